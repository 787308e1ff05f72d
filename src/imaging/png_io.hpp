#pragma once
// Reading pictures (PNG, and also JPEG and BMP through the same decoder) and writing PNG.
// Files are read whole and decoded from memory, so paths work the same on Windows (wide)
// and Linux; PNGs are encoded in memory (compressed with zlib) and written through the
// one atomic writer.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "imaging/image.hpp"
#include "base/result.hpp"

namespace vessik::imaging {

// A picture whose header declares more pixels than its use allows is refused before any
// pixel is decoded: a corrupt or hostile header cannot make a reader allocate gigabytes.
// Learned rows, tag pictures and icons are a few hundred thousand pixels at most.
inline constexpr std::int64_t MAX_PICTURE_PIXELS = std::int64_t{1} << 20;
// A screen picture, up to an 8K screen.
inline constexpr std::int64_t MAX_SCREEN_PIXELS = std::int64_t{7680} * 4320;

// Gray, paletted and 16-bit pictures are converted to 8-bit RGB or RGBA; reading as RGB
// drops any alpha channel (it does not composite it). Over `max_pixels`: "the picture is
// <w> × <h> px — larger than <max_pixels> pixels". A file is read whole under a byte cap
// that an uncompressed picture of `max_pixels` fits in.
Result<RgbImage> decode_image_rgb(std::span<const std::uint8_t> bytes, std::int64_t max_pixels = MAX_PICTURE_PIXELS);
Result<RgbaImage> decode_image_rgba(std::span<const std::uint8_t> bytes, std::int64_t max_pixels = MAX_PICTURE_PIXELS);
Result<RgbImage> read_image_rgb(const std::filesystem::path& path, std::int64_t max_pixels = MAX_PICTURE_PIXELS);
Result<RgbaImage> read_image_rgba(const std::filesystem::path& path, std::int64_t max_pixels = MAX_PICTURE_PIXELS);

// Fails only for an empty image.
Result<std::vector<std::uint8_t>> encode_png(const RgbImage& image);
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);
Status write_png(const std::filesystem::path& path, const RgbImage& image);
Status write_png(const std::filesystem::path& path, const RgbaImage& image);

}  // namespace vessik::imaging
