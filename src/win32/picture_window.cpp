#include "win32/picture_window.hpp"

namespace vessik::win32 {

bool WindowPicture::set(const std::shared_ptr<const imaging::RgbImage>& shared) {
    if (shared == shared_) return false;
    const imaging::RgbImage& picture = *shared;
    if (picture == source_) {
        shared_ = shared;
        return false;
    }
    // Everything that may throw comes first, so a failed copy leaves the held picture whole
    // (its pixels and its size agree) and never passes for the new one.
    std::vector<std::uint32_t> bgrx(picture.pixels().size());
    std::size_t i = 0;
    for (const imaging::Rgb& p : picture.pixels()) {
        bgrx[i++] = (static_cast<std::uint32_t>(p.r) << 16) | (static_cast<std::uint32_t>(p.g) << 8) | p.b;
    }
    imaging::RgbImage copy = picture;
    source_ = std::move(copy);
    bgrx_ = std::move(bgrx);
    shared_ = shared;
    return true;
}

void WindowPicture::paint(HDC dc) const noexcept {
    if (dc == nullptr || source_.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = source_.width();
    info.bmiHeader.biHeight = -source_.height();  // top-down, as the picture's rows run
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(source_.width()), static_cast<DWORD>(source_.height()), 0, 0, 0,
                      static_cast<UINT>(source_.height()), bgrx_.data(), &info, DIB_RGB_COLORS);
}

}  // namespace vessik::win32
