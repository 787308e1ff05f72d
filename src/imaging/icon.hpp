#pragma once
// Windows icon files (.ico): reading one frame by its size, and writing a multi-size icon.
// Frames may be stored as PNG or as device-independent bitmaps (1, 4, 8, 24 or 32 bits
// per pixel with the transparency mask); every frame reads as RGBA.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "imaging/image.hpp"
#include "base/result.hpp"

namespace vessik::imaging {

struct IconFrameInfo {
    int width = 0;
    int height = 0;
    int bit_count = 0;  // bits per pixel (32 for PNG frames)
    bool png = false;
};

Result<std::vector<IconFrameInfo>> read_icon_directory(const std::filesystem::path& path);
// The frame of exactly size x size pixels (of several, the deepest colour); a missing size
// is a failure naming the sizes the file has.
Result<RgbaImage> read_icon_frame(const std::filesystem::path& path, int size);
// The smallest square frame at least `size` wide, else the largest one.
Result<RgbaImage> read_icon_at_least(const std::filesystem::path& path, int size);

Result<std::vector<IconFrameInfo>> decode_icon_directory(std::span<const std::uint8_t> bytes);
Result<RgbaImage> decode_icon_frame(std::span<const std::uint8_t> bytes, int size);

// Frames of 1 to 256 pixels a side, written in the order given: 256-pixel frames as PNG,
// smaller ones as 32-bit bitmaps with their mask (what every Windows version reads).
Result<std::vector<std::uint8_t>> encode_icon(std::span<const RgbaImage> frames);
Status write_icon(const std::filesystem::path& path, std::span<const RgbaImage> frames);

}  // namespace vessik::imaging
