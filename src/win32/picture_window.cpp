#include "win32/picture_window.hpp"

namespace vessik::win32 {

bool WindowPicture::set(const std::shared_ptr<const imaging::RgbImage>& shared) {
    if (shared == shared_) return false;
    shared_ = shared;
    const imaging::RgbImage& picture = *shared;
    if (picture == source_) return false;
    source_ = picture;
    bgrx_.resize(static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()));
    std::size_t i = 0;
    for (const imaging::Rgb& p : picture.pixels()) {
        bgrx_[i++] = (static_cast<std::uint32_t>(p.r) << 16) | (static_cast<std::uint32_t>(p.g) << 8) | p.b;
    }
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
