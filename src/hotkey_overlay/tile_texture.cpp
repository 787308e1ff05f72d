/*
 * Builds the parchment paper for tiles from a seed. tile_seed turns a binding's key label and item
 * id into a CRC-32. PaperCache::get looks up (size, seed) and calls paper_texture only on a miss.
 * paper_texture draws every random value from one PaperRandom in a fixed order, so the same seed
 * always gives the same paper. Adding, removing or reordering any draw changes every paper, even
 * for seeds that were already in use.
 */
#include "hotkey_overlay/tile_texture.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <zlib.h>

#include "imaging/blur.hpp"
#include "imaging/draw.hpp"
#include "imaging/resample.hpp"

namespace vessik::hotkey {

using imaging::Box;
using imaging::Ink;
using imaging::PointF;
using imaging::Rgb;
using imaging::RgbImage;

std::uint64_t PaperRandom::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double PaperRandom::uniform(double lo, double hi) {
    // The top 53 bits, times 2^-53, give an evenly spaced fraction that a double holds with no
    // rounding.
    const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * unit;
}

int PaperRandom::integer(int lo, int hi) {
    // The span is worked out in 64 bits, so hi − lo + 1 cannot overflow an int. For example,
    // integer(24, 52) has span 29 and returns 24 to 52.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
    return lo + static_cast<int>(next() % span);
}

std::uint32_t tile_seed(std::string_view raw_key_label, std::string_view item_id) {
    std::string text;
    text.reserve(raw_key_label.size() + 1 + item_id.size());
    // One "?" per character outside ASCII, not per byte of its UTF-8 form.
    const auto ascii = [&](std::string_view s) {
        for (const char c : s) {
            const auto byte = static_cast<unsigned char>(c);
            // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are dropped. Every other
            // high byte starts a character and becomes one "?", so "é" (C3 A9) gives "?".
            if (byte < 0x80)
                text.push_back(c);
            else if ((byte & 0xC0) != 0x80)
                text.push_back('?');
        }
    };
    ascii(raw_key_label);
    text.push_back('|');
    ascii(item_id);
    // The first call gives zlib's starting value, and the second runs it over the text. A key
    // label "Q" with item id "x" hashes "Q|x".
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    return static_cast<std::uint32_t>(crc);
}

namespace {

int px(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

RgbImage paper_texture(int size, std::uint32_t seed) {
    if (size < 1) return {};
    // The paper is drawn at double size so that the thin fibres and the vignette steps are
    // smoothed by the Lanczos shrink at the end.
    const int s = 2 * size;
    const double sd = s;
    RgbImage paper(s, s, PARCHMENT);
    PaperRandom random(seed);

    // There are 42 flattened blotches, each 0.7 as tall as it is wide. About 45% of them are light
    // and the rest dark, all at a low alpha.
    for (int i = 0; i < 42; ++i) {
        const double cx = random.uniform(0, sd);
        const double cy = random.uniform(0, sd);
        const double r = random.uniform(0.04 * sd, 0.2 * sd);
        const Rgb tone = random.uniform(0, 1) < 0.45 ? PARCHMENT_LIGHT : PARCHMENT_DARK;
        const auto alpha = static_cast<std::uint8_t>(random.integer(24, 52));
        imaging::draw_ellipse(paper, Box{px(cx - r), px(cy - 0.7 * r), px(cx + r), px(cy + 0.7 * r)},
                              Ink::blended(tone, alpha));
    }
    for (int i = 0; i < 18; ++i) {
        const double x1 = random.uniform(0, sd);
        const double y1 = random.uniform(0, sd);
        const double x2 = x1 + random.uniform(-0.35 * sd, 0.35 * sd);
        const double y2 = y1 + random.uniform(-0.08 * sd, 0.08 * sd);
        const auto alpha = static_cast<std::uint8_t>(random.integer(14, 28));
        imaging::draw_line(paper, PointF{x1, y1}, PointF{x2, y2}, Ink::blended(PARCHMENT_DARK, alpha));
    }
    // Scorch spots keep within the middle 80% so that they never touch the edge.
    const int spots = random.integer(2, 4);
    for (int i = 0; i < spots; ++i) {
        const double cx = random.uniform(0.1 * sd, 0.9 * sd);
        const double cy = random.uniform(0.1 * sd, 0.9 * sd);
        const double r = random.uniform(0.015 * sd, 0.045 * sd);
        const auto alpha = static_cast<std::uint8_t>(random.integer(28, 48));
        imaging::draw_ellipse(paper, Box{px(cx - r), px(cy - r), px(cx + r), px(cy + r)},
                              Ink::blended(PARCHMENT_SCORCH, alpha));
    }
    // The blur radius grows with the picture, so the softness looks the same at every tile size.
    paper = imaging::gaussian_blur(paper, 0.012 * sd);

    // The vignette is n nested one-pixel frames with alpha floor(78·(1 − i/n)^1.6). At size 64 (s
    // = 128, n = 12) the alphas run from 78 at the edge down to 1 at i = 11. From n = 16 on, the
    // innermost frames floor to 0 and are skipped.
    const int n = std::max(4, s / 10);
    for (int i = 0; i < n; ++i) {
        const auto alpha = static_cast<int>(std::floor(78.0 * std::pow(1.0 - static_cast<double>(i) / n, 1.6)));
        if (alpha <= 0) continue;
        imaging::draw_rectangle(paper, Box{i, i, s - 1 - i, s - 1 - i}, std::nullopt,
                                Ink::blended(PARCHMENT_SCORCH, static_cast<std::uint8_t>(alpha)));
    }
    return imaging::resize(paper, size, size, imaging::Filter::lanczos);
}

const RgbImage& PaperCache::get(int size, std::uint32_t seed) {
    const auto key = std::make_pair(size, seed);
    auto it = papers_.find(key);
    // Paper is built only on a miss. The returned reference stays valid because inserting into a
    // std::map never moves its existing entries.
    if (it == papers_.end()) it = papers_.emplace(key, paper_texture(size, seed)).first;
    return it->second;
}

}  // namespace vessik::hotkey
