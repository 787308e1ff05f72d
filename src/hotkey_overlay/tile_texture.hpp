#pragma once
// The aged-parchment paper of the hotkey bar's tiles and note: procedural noise around a
// palette sampled from the game's own panels, drawn from a seeded generator so that one
// binding's paper is the same on every refresh (it never shimmers) and differs from the
// next binding's.
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include "imaging/image.hpp"

namespace vessik::hotkey {

inline constexpr imaging::Rgb PARCHMENT{225, 199, 158};
inline constexpr imaging::Rgb PARCHMENT_LIGHT{238, 217, 180};
inline constexpr imaging::Rgb PARCHMENT_DARK{203, 172, 126};
inline constexpr imaging::Rgb PARCHMENT_SCORCH{140, 104, 62};
inline constexpr imaging::Rgb PARCHMENT_BORDER{96, 71, 43};

// The note's paper is always the same.
inline constexpr std::uint32_t NOTE_SEED = 7;

// A small deterministic generator (SplitMix64): the same seed gives the same draws on
// every platform and compiler, which the standard library's distributions do not promise.
class PaperRandom {
public:
    explicit PaperRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [lo, hi].
    double uniform(double lo, double hi);
    // A whole number from lo to hi, both included.
    int integer(int lo, int hi);

private:
    std::uint64_t state_;
};

// CRC-32 (zlib's polynomial) of "<raw key label>|<item id>", every byte outside ASCII
// taken as "?".
std::uint32_t tile_seed(std::string_view raw_key_label, std::string_view item_id);

// The paper of `size` × `size` pixels: drawn at twice the size (blotches, fibres, scorch
// spots, a blur and a vignette) and shrunk with a Lanczos filter. A size below 1 gives an
// empty picture.
imaging::RgbImage paper_texture(int size, std::uint32_t seed);

// Papers made once per (size, seed) for the life of the process.
class PaperCache {
public:
    const imaging::RgbImage& get(int size, std::uint32_t seed);
    std::size_t size() const { return papers_.size(); }

private:
    std::map<std::pair<int, std::uint32_t>, imaging::RgbImage> papers_;
};

}  // namespace vessik::hotkey
