#pragma once
// A picture a test draws a window into (PrintWindow, WM_PRINTCLIENT, BitBlt): a 32-bit
// top-down DIB selected into a memory DC, read back as an RGB image.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "imaging/image.hpp"
#include "win32/handles.hpp"

namespace vessik::test {

inline constexpr std::uint32_t UNTOUCHED = 0x00FF00FF;  // what a capture that drew nothing leaves

// A 32-bit DIB of `width` x `height`, filled with UNTOUCHED, selected into a memory DC.
class CaptureTarget {
public:
    CaptureTarget(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        if (dc_) bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
        if (bitmap_ && bits_ != nullptr) {
            std::fill_n(static_cast<std::uint32_t*>(bits_), static_cast<std::size_t>(width) * height, UNTOUCHED);
            selected_.emplace(dc_.get(), bitmap_.get());
        }
    }
    bool ok() const { return selected_ && selected_->ok(); }
    HDC dc() const { return dc_.get(); }

    bool untouched() const {
        const auto* px = static_cast<const std::uint32_t*>(bits_);
        return std::all_of(px, px + static_cast<std::size_t>(width_) * height_,
                           [](std::uint32_t p) { return (p & 0x00FFFFFF) == UNTOUCHED; });
    }
    imaging::RgbImage picture() const {
        GdiFlush();
        imaging::RgbImage out(width_, height_);
        const auto* px = static_cast<const std::uint32_t*>(bits_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const std::uint32_t p = px[static_cast<std::size_t>(y) * width_ + x];
                out.at(x, y) = {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                static_cast<std::uint8_t>(p)};
            }
        return out;
    }

private:
    int width_;
    int height_;
    win32::UniqueMemoryDc dc_;
    win32::UniqueBitmap bitmap_;
    void* bits_ = nullptr;
    std::optional<win32::SelectedObject> selected_;
};

}  // namespace vessik::test
