#pragma once
// Reading pictures (PNG, and also JPEG and BMP through the same decoder) and writing PNG.
// Files are read whole and decoded from memory, so paths work the same on Windows (wide)
// and Linux; PNGs are written whole through a temporary file and compressed with zlib.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "imaging/image.hpp"
#include "imaging/result.hpp"

namespace vessik::imaging {

// Pictures larger than this many pixels are refused before decoding (a 5286 x 5286 map is
// 28 million); a corrupt or hostile header cannot make a reader allocate gigabytes.
inline constexpr std::int64_t MAX_DECODED_PIXELS = std::int64_t{1} << 27;

// Gray, paletted and 16-bit pictures are converted to 8-bit RGB or RGBA; reading as RGB
// drops any alpha channel (it does not composite it).
Result<RgbImage> decode_image_rgb(std::span<const std::uint8_t> bytes);
Result<RgbaImage> decode_image_rgba(std::span<const std::uint8_t> bytes);
Result<RgbImage> read_image_rgb(const std::filesystem::path& path);
Result<RgbaImage> read_image_rgba(const std::filesystem::path& path);

// Fails only for an empty image.
Result<std::vector<std::uint8_t>> encode_png(const RgbImage& image);
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);
Status write_png(const std::filesystem::path& path, const RgbImage& image);
Status write_png(const std::filesystem::path& path, const RgbaImage& image);

}  // namespace vessik::imaging
