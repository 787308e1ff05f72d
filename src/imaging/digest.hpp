#pragma once
// SHA-256 (FIPS 180-4) and zlib's CRC-32.
//
// SHA-256 is written here because neither build has a portable library for it (the
// Windows one would be bcrypt, which the portable core cannot call); it is checked
// against the FIPS test vectors and against sha256sum.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vessik::imaging {

class Sha256 {
public:
    Sha256();
    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view text);
    // The digest; the object is then spent (make a new one for another message).
    std::array<std::uint8_t, 32> finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes so far
};

// Lower-case hexadecimal.
std::string to_hex(std::span<const std::uint8_t> bytes);

std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view text);
// The file's digest as 64 lower-case hex digits, read 1 MiB at a time (large files are
// never held in memory whole).
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

inline constexpr std::size_t DIGEST_READ_CHUNK = 1u << 20;

// CRC-32 with zlib's polynomial; `crc` continues an earlier value (0 to start).
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t crc32_of(std::string_view text, std::uint32_t crc = 0);

}  // namespace vessik::imaging
