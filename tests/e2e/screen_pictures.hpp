#pragma once
// What the player sees: the screen's pixels inside a window's rectangle, read the way a
// screenshot reads them (whatever is on top included), and the questions the scenarios ask
// of such a picture.
#include <windows.h>

#include <algorithm>

#include "imaging/image.hpp"
#include "stand_in_session.hpp"
#include "support/capture_target.hpp"

namespace vessik::test {

inline RECT work_area() {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

inline imaging::RgbImage on_screen(HWND window) {
    const RECT r = rect_of(window);
    CaptureTarget target(std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top));
    if (!target.ok()) return {};
    const HDC screen = GetDC(nullptr);
    BitBlt(target.dc(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return target.picture();
}

inline int count_of(const imaging::RgbImage& picture, imaging::Rgb colour) {
    return static_cast<int>(std::count(picture.pixels().begin(), picture.pixels().end(), colour));
}

}  // namespace vessik::test
