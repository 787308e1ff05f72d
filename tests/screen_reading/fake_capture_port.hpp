#pragma once
// An in-memory game window for the capture tests: its picture, where it is, and what each
// capture costs. Like BitBlt, a window-context rectangle that runs past the window comes
// back with black pixels there instead of failing.
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "imaging/image.hpp"
#include "screen_reading/capture_view.hpp"

namespace vessik::screen::test {

// A picture in which every pixel is different from its neighbours, so a crop taken from
// the wrong place cannot pass for the right one.
inline imaging::RgbImage patterned(int w, int h) {
    imaging::RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.at(x, y) = {static_cast<std::uint8_t>(x * 7 + 1), static_cast<std::uint8_t>(y * 5 + 1),
                            static_cast<std::uint8_t>((x + y) | 1)};
    return img;
}

class FakeCapturePort : public CapturePort {
public:
    static constexpr WindowHandle HWND = 0x1234;

    imaging::RgbImage window = patterned(640, 480);
    int left = 100;
    int top = 50;
    bool running = true;  // false: no window, or a minimised one
    bool print_fails = false;
    bool blit_fails = false;
    // The screen's pixel at a screen position; default: the window where it is, else black.
    std::function<imaging::Rgb(int, int)> screen_pixel;
    // What the window's own context holds where it differs from the render: black for a
    // game presenting through DirectX flip model, an older picture for a stale surface.
    std::optional<imaging::RgbImage> window_dc_surface;
    // Called before each window-context capture; may throw.
    std::function<void()> before_window_blit;

    int print_calls = 0;
    int blit_calls = 0;
    int screen_calls = 0;

    std::optional<ClientWindow> find_client() override {
        if (!running) return std::nullopt;
        return ClientWindow{HWND, left, top, window.width(), window.height()};
    }

    std::optional<imaging::RgbImage> print_window(WindowHandle hwnd, int width, int height) override {
        ++print_calls;
        if (print_fails || hwnd != HWND || width != window.width() || height != window.height())
            return std::nullopt;
        return window;
    }

    std::optional<imaging::RgbImage> blit_window_rect(WindowHandle hwnd, int x, int y, int w, int h) override {
        ++blit_calls;
        if (before_window_blit) before_window_blit();
        if (blit_fails || hwnd != HWND || w <= 0 || h <= 0) return std::nullopt;
        imaging::RgbImage out(w, h);  // black past the window's edge, as BitBlt gives it
        imaging::paste(out, window_dc_surface ? *window_dc_surface : window, -x, -y);
        return out;
    }

    std::optional<imaging::RgbImage> blit_screen_rect(int x, int y, int w, int h) override {
        ++screen_calls;
        if (w <= 0 || h <= 0) return std::nullopt;
        imaging::RgbImage out(w, h);
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                const int sx = x + xx, sy = y + yy;
                if (screen_pixel) {
                    out.at(xx, yy) = screen_pixel(sx, sy);
                } else if (window.contains(sx - left, sy - top)) {
                    out.at(xx, yy) = window.at(sx - left, sy - top);
                }
            }
        return out;
    }
};

// Puts the process-wide backend back to the default around each test.
class BackendReset : public ::testing::Test {
protected:
    void SetUp() override { set_backend(BACKEND_PRINT_WINDOW); }
    void TearDown() override { set_backend(BACKEND_PRINT_WINDOW); }
};

}  // namespace vessik::screen::test
