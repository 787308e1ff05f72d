// The Buff Tracker's windows against real windows, under Wine: each kind takes its place,
// its styles and its layered attributes, paints the picture it was given pixel for pixel,
// never takes the front, and the main window ends the program through `closing`.
#include <windows.h>

#include <array>
#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "buff_tracker/win32/shell_windows.hpp"
#include "support/child_process.hpp"
#include "support/capture_target.hpp"
#include "support/window_search.hpp"
#include "win32/handles.hpp"
#include "win32/work_area.hpp"

namespace vessik::buff_tracker {
namespace {

DWORD ex_style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)); }

RECT rect_of(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

struct Layered {
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
};
Layered layered(HWND window) {
    Layered l;
    EXPECT_TRUE(GetLayeredWindowAttributes(window, &l.key, &l.alpha, &l.flags));
    return l;
}

HWND window_titled(const wchar_t* title) { return test::find_top_level(GetCurrentProcessId(), title); }

// The window's client area as it paints it for WM_PRINTCLIENT.
imaging::RgbImage printed(HWND window, int width, int height) {
    const test::CaptureTarget target(width, height);
    if (!target.ok()) return imaging::RgbImage(width, height);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target.dc()), PRF_CLIENT);
    return target.picture();
}

// A picture whose every pixel differs, with the colour key in one corner.
imaging::RgbImage pattern(int width, int height) {
    imaging::RgbImage picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                                static_cast<std::uint8_t>(x + y)};
    picture.at(0, 0) = {0xff, 0x00, 0xff};
    return picture;
}

class ShellWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShellEvents events;
        events.closing = [this] { ++closings_; };
        ASSERT_EQ(windows_.create(std::move(events)), "");
        readout_ = windows_.main_window();
        done_ = window_titled(L"VessikBuffTrackerDone");
        ASSERT_NE(readout_, nullptr);
        ASSERT_NE(done_, nullptr);
        EXPECT_FALSE(IsWindowVisible(readout_)) << "created hidden";
        EXPECT_FALSE(IsWindowVisible(done_)) << "created hidden";
    }

    ShellWindows windows_;
    HWND readout_ = nullptr;
    HWND done_ = nullptr;
    int closings_ = 0;
};

TEST_F(ShellWindowsTest, ReadoutShowsThePictureClickThroughOrGrabbable) {
    const imaging::RgbImage picture = pattern(30, 12);
    windows_.show_readout(picture, 140, 120, false);
    test::pump_messages();
    EXPECT_TRUE(IsWindowVisible(readout_));
    const RECT r = rect_of(readout_);
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right - r.left, 30);
    EXPECT_EQ(r.bottom - r.top, 12);
    const DWORD click_through = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST;
    EXPECT_EQ(ex_style(readout_) & click_through, click_through);
    const Layered l = layered(readout_);
    EXPECT_EQ(l.flags, DWORD{LWA_COLORKEY});
    EXPECT_EQ(l.key, RGB(0xff, 0x00, 0xff));
    EXPECT_EQ(printed(readout_, 30, 12), picture);

    // During Set up it is pressed and dragged; the key stays, so the glyphs' gaps stay see-through.
    const imaging::RgbImage bigger = pattern(44, 20);
    windows_.show_readout(bigger, 150, 130, true);
    EXPECT_EQ(ex_style(readout_) & (WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_NOACTIVATE),
              DWORD{WS_EX_LAYERED | WS_EX_NOACTIVATE});
    EXPECT_EQ(layered(readout_).flags, DWORD{LWA_COLORKEY});
    EXPECT_EQ(rect_of(readout_).right - rect_of(readout_).left, 44);
    EXPECT_EQ(printed(readout_, 44, 20), bigger);

    windows_.show_readout(bigger, 150, 130, false);
    EXPECT_NE(ex_style(readout_) & WS_EX_TRANSPARENT, 0u);
    windows_.hide_readout();
    EXPECT_FALSE(IsWindowVisible(readout_));
}

TEST_F(ShellWindowsTest, BoxesTakeTheirPlaceAtTheirOpacityAndTakeTheMouse) {
    const imaging::RgbImage picture = pattern(120, 40);
    windows_.show_box(BoxKind::heal, FrameWindow{50, 60, 120, 40}, picture);
    const HWND box = window_titled(L"VessikBuffTracker healing box");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindowVisible(box));
    const RECT r = rect_of(box);
    EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{50, 60, 170, 100}));
    EXPECT_EQ(ex_style(box) & (WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOPMOST),
              DWORD{WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOPMOST});
    const Layered l = layered(box);
    EXPECT_EQ(l.flags, DWORD{LWA_ALPHA});
    EXPECT_EQ(l.alpha, 97) << "0.38 of full opacity";
    EXPECT_EQ(printed(box, 120, 40), picture);

    EXPECT_FALSE(IsWindowVisible(window_titled(L"VessikBuffTracker mana box"))) << "only the box asked for";
    windows_.hide_box(BoxKind::heal);
    EXPECT_FALSE(IsWindowVisible(box));
}

TEST_F(ShellWindowsTest, DoneButtonIsDrawnAndKeptOnScreen) {
    windows_.show_done_button(100000, 100000);
    EXPECT_TRUE(IsWindowVisible(done_));
    const RECT r = rect_of(done_);
    const WorkArea area = win32::nearest_work_area(r.left, r.top, r.right - r.left, r.bottom - r.top);
    EXPECT_EQ(r.right, area.right);
    EXPECT_EQ(r.bottom, area.bottom);
    EXPECT_GT(r.right - r.left, 2 * DONE_PAD_X_PX + 40) << "room for its text";
    EXPECT_EQ(ex_style(done_) & (WS_EX_TRANSPARENT | WS_EX_LAYERED), DWORD{WS_EX_LAYERED});
    // A layered window without attributes would not be drawn at all.
    const Layered l = layered(done_);
    EXPECT_EQ(l.flags, DWORD{LWA_ALPHA});
    EXPECT_EQ(l.alpha, 255);
    const imaging::RgbImage face = printed(done_, r.right - r.left, r.bottom - r.top);
    EXPECT_EQ(face.at(1, 1), (imaging::Rgb{0x18, 0x18, 0x18}));
    bool white = false;
    for (const imaging::Rgb& p : face.pixels()) white = white || (p.r > 0xe0 && p.g > 0xe0 && p.b > 0xe0);
    EXPECT_TRUE(white) << "white text";
    windows_.hide_done_button();
    EXPECT_FALSE(IsWindowVisible(done_));
}

TEST_F(ShellWindowsTest, ShowingNeverTakesTheFront) {
    win32::UniqueWindow front(CreateWindowExW(0, L"STATIC", L"front", WS_POPUP | WS_VISIBLE, 300, 300, 80, 80,
                                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(front);
    SetForegroundWindow(front.get());
    ASSERT_TRUE(test::wait_until([&] { return GetForegroundWindow() == front.get(); }, std::chrono::seconds(5)));

    windows_.show_readout(pattern(20, 10), 10, 10, true);
    windows_.show_box(BoxKind::mana, FrameWindow{40, 40, 100, 40}, pattern(100, 40));
    windows_.show_done_button(200, 10);
    test::pump_messages();
    EXPECT_EQ(GetForegroundWindow(), front.get());
}

TEST_F(ShellWindowsTest, ClosingTheMainWindowStopsTheProgramOnce) {
    PostMessageW(readout_, WM_CLOSE, 0, 0);
    // The loop here, not test::wait_until's, which would swallow the WM_QUIT.
    MSG msg{};
    bool quit = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!quit && std::chrono::steady_clock::now() < deadline) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            DispatchMessageW(&msg);
        }
        if (!quit) Sleep(10);
    }
    ASSERT_TRUE(quit);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(closings_, 1);
    EXPECT_FALSE(IsWindow(readout_));
    EXPECT_EQ(windows_.main_window(), nullptr);
}

}  // namespace
}  // namespace vessik::buff_tracker
