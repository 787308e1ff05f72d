// The Buff Tracker's windows against real windows, under Wine: each kind takes the part of
// the scene it is given (place, styles, layered attributes, the picture pixel for pixel),
// never takes the front, and WM_CLOSE to any of them closes the program's main window.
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

// GetWindowLongW returns a LONG; the cast lets the style masks compare as DWORD.
DWORD ex_style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)); }

RECT rect_of(HWND window) {
    // Zero-initialised, so a failed GetWindowRect yields an empty rectangle at the origin.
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
    // Fails the test when the window has no layered attributes, and the zero defaults are then
    // returned.
    EXPECT_TRUE(GetLayeredWindowAttributes(window, &l.key, &l.alpha, &l.flags));
    return l;
}

// Only this process's top-level windows are searched, so same-titled windows of other programs are
// ignored.
HWND window_titled(const wchar_t* title) { return test::find_top_level(GetCurrentProcessId(), title); }

// The window's client area as it paints it for WM_PRINTCLIENT.
imaging::RgbImage printed(HWND window, int width, int height) {
    const test::CaptureTarget target(width, height);
    // Without a capture target, an image of the requested size with default pixels is returned, so
    // the comparison fails rather than crashes.
    if (!target.ok()) return imaging::RgbImage(width, height);
    // PRF_CLIENT asks for the client area only; SendMessageW returns after the painting is done.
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
    // This corner is the colour key, so the printed picture must carry key pixels unchanged.
    picture.at(0, 0) = {0xff, 0x00, 0xff};
    return picture;
}

// A scene of one readout at (x, y).
Scene readout_at(const imaging::RgbImage& picture, int x, int y, bool grabbable) {
    Scene scene;
    scene.readout = ShownPicture{x, y, share(picture), grabbable};
    return scene;
}

// Stands in for the runner's main window: counts the WM_CLOSE it is sent.
class CountingMainWindow : public win32::BaseWindow<CountingMainWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikTestCountingMain";
    int closes = 0;
    // Returning 0 without default handling keeps the window alive, so several closes can be
    // counted.
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        if (message == WM_CLOSE) {
            ++closes;
            return 0;
        }
        return default_handling(message, wparam, lparam);
    }
};

class ShellWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        win32::WindowOptions options;
        options.title = L"test main";
        // An empty string means success, as these assertions expect; the main window comes first
        // because ShellWindows is created with its handle.
        ASSERT_EQ(main_.create(options), "");
        ASSERT_EQ(windows_.create(main_.handle()), "");
        readout_ = windows_.readout();
        done_ = window_titled(L"VessikBuffTrackerDone");
        ASSERT_NE(readout_, nullptr);
        ASSERT_NE(done_, nullptr);
        EXPECT_FALSE(IsWindowVisible(readout_)) << "created hidden";
        EXPECT_FALSE(IsWindowVisible(done_)) << "created hidden";
    }

    CountingMainWindow main_;
    ShellWindows windows_;
    HWND readout_ = nullptr;
    HWND done_ = nullptr;
};

TEST_F(ShellWindowsTest, ReadoutShowsThePictureClickThroughOrGrabbable) {
    const imaging::RgbImage picture = pattern(30, 12);
    windows_.apply(readout_at(picture, 140, 120, false));
    // Runs queued show and paint messages before the window is inspected.
    test::pump_messages();
    EXPECT_TRUE(IsWindowVisible(readout_));
    const RECT r = rect_of(readout_);
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right - r.left, 30);
    EXPECT_EQ(r.bottom - r.top, 12);
    // Layered, mouse passes through, off the taskbar, never activated, kept on top.
    const DWORD click_through = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST;
    EXPECT_EQ(ex_style(readout_) & click_through, click_through);
    const Layered l = layered(readout_);
    EXPECT_EQ(l.flags, DWORD{LWA_COLORKEY});
    EXPECT_EQ(l.key, RGB(0xff, 0x00, 0xff));
    // Compared pixel for pixel, including the key-coloured corner.
    EXPECT_EQ(printed(readout_, 30, 12), picture);

    // During Set up it is pressed and dragged; the key stays, so the glyphs' gaps stay see-through.
    const imaging::RgbImage bigger = pattern(44, 20);
    windows_.apply(readout_at(bigger, 150, 130, true));
    // Grabbable drops only WS_EX_TRANSPARENT; the window stays layered and non-activating.
    EXPECT_EQ(ex_style(readout_) & (WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_NOACTIVATE),
              DWORD{WS_EX_LAYERED | WS_EX_NOACTIVATE});
    EXPECT_EQ(layered(readout_).flags, DWORD{LWA_COLORKEY});
    EXPECT_EQ(rect_of(readout_).right - rect_of(readout_).left, 44);
    EXPECT_EQ(printed(readout_, 44, 20), bigger);

    windows_.apply(readout_at(bigger, 150, 130, false));
    // Turning grabbable off again brings WS_EX_TRANSPARENT back.
    EXPECT_NE(ex_style(readout_) & WS_EX_TRANSPARENT, 0u);
    windows_.apply(Scene{});
    EXPECT_FALSE(IsWindowVisible(readout_));
}

TEST_F(ShellWindowsTest, BoxesTakeTheirPlaceAtTheirOpacityAndTakeTheMouse) {
    const imaging::RgbImage picture = pattern(120, 40);
    Scene scene;
    // Boxes are indexed by BoxKind; only the heal slot is filled.
    scene.boxes[static_cast<std::size_t>(BoxKind::heal)] = ShownPicture{50, 60, share(picture), true};
    windows_.apply(scene);
    const HWND box = window_titled(L"VessikBuffTracker healing box");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindowVisible(box));
    const RECT r = rect_of(box);
    // Placed at 50,60 with the picture's 120 by 40 size, giving right 170 and bottom 100.
    EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{50, 60, 170, 100}));
    // Unlike the ungrabbable readout, the box lacks WS_EX_TRANSPARENT, so it takes mouse input.
    EXPECT_EQ(ex_style(box) & (WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOPMOST),
              DWORD{WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOPMOST});
    const Layered l = layered(box);
    EXPECT_EQ(l.flags, DWORD{LWA_ALPHA});
    // 0.38 times 255 is 96.9, rounded to 97.
    EXPECT_EQ(l.alpha, 97) << "0.38 of full opacity";
    EXPECT_EQ(printed(box, 120, 40), picture);

    EXPECT_FALSE(IsWindowVisible(window_titled(L"VessikBuffTracker mana box"))) << "only the box asked for";
    windows_.apply(Scene{});
    EXPECT_FALSE(IsWindowVisible(box));
}

TEST_F(ShellWindowsTest, DoneButtonIsDrawnAndKeptOnScreen) {
    Scene scene;
    // A point far past any screen, so the button has to be pulled back inside.
    scene.done_button = ScreenPoint{100000, 100000};
    windows_.apply(scene);
    EXPECT_TRUE(IsWindowVisible(done_));
    const RECT r = rect_of(done_);
    const WorkArea area = win32::nearest_work_area(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // Its right and bottom edges end flush with the work area nearest its final place.
    EXPECT_EQ(r.right, area.right);
    EXPECT_EQ(r.bottom, area.bottom);
    EXPECT_GT(r.right - r.left, 2 * DONE_PAD_X_PX + 40) << "room for its text";
    // Layered but not click-through, so it can be pressed.
    EXPECT_EQ(ex_style(done_) & (WS_EX_TRANSPARENT | WS_EX_LAYERED), DWORD{WS_EX_LAYERED});
    // A layered window without attributes would not be drawn at all.
    const Layered l = layered(done_);
    EXPECT_EQ(l.flags, DWORD{LWA_ALPHA});
    EXPECT_EQ(l.alpha, 255);
    const imaging::RgbImage face = printed(done_, r.right - r.left, r.bottom - r.top);
    EXPECT_EQ(face.at(1, 1), (imaging::Rgb{0x18, 0x18, 0x18}));
    bool white = false;
    // Any near-white pixel counts; the glyphs' exact placement is not pinned.
    for (const imaging::Rgb& p : face.pixels()) white = white || (p.r > 0xe0 && p.g > 0xe0 && p.b > 0xe0);
    EXPECT_TRUE(white) << "white text";
    windows_.apply(Scene{});
    EXPECT_FALSE(IsWindowVisible(done_));
}

TEST_F(ShellWindowsTest, ShowingNeverTakesTheFront) {
    win32::UniqueWindow front(CreateWindowExW(0, L"STATIC", L"front", WS_POPUP | WS_VISIBLE, 300, 300, 80, 80,
                                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(front);
    SetForegroundWindow(front.get());
    // Waits up to five seconds, since the foreground change may not happen at once.
    ASSERT_TRUE(test::wait_until([&] { return GetForegroundWindow() == front.get(); }, std::chrono::seconds(5)));

    Scene scene = readout_at(pattern(20, 10), 10, 10, true);
    scene.boxes[static_cast<std::size_t>(BoxKind::mana)] = ShownPicture{40, 40, share(pattern(100, 40)), true};
    scene.done_button = ScreenPoint{200, 10};
    // Shows all three kinds at once: readout, a box and the Done button.
    windows_.apply(scene);
    test::pump_messages();
    EXPECT_EQ(GetForegroundWindow(), front.get());
}

TEST_F(ShellWindowsTest, ClosingAnyOfItsWindowsClosesTheProgramsMainWindow) {
    // PostMessageW only queues, so the wait below is needed before the count can reach two.
    PostMessageW(readout_, WM_CLOSE, 0, 0);
    PostMessageW(done_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(test::wait_until([&] { return main_.closes == 2; }, std::chrono::seconds(5)));
    EXPECT_TRUE(IsWindow(readout_)) << "the main window decides; the readout only passes it on";
}

// A press on the Done button followed by a release elsewhere is no click, and neither is a
// release over it that no press on it began.
TEST_F(ShellWindowsTest, DoneClicksOnlyOnAPressAndReleaseOnTheButton) {
    int clicks = 0;
    windows_.on_done([&] { ++clicks; });
    Scene scene;
    scene.done_button = ScreenPoint{200, 200};
    windows_.apply(scene);
    const LPARAM inside = MAKELPARAM(5, 5);
    // The casts pack -30 into both 16-bit halves, a point above and to the left of the button.
    const LPARAM outside = MAKELPARAM(static_cast<WORD>(-30), static_cast<WORD>(-30));
    // SendMessageW runs the handler at once, so the count can be checked right after each message.
    SendMessageW(done_, WM_LBUTTONDOWN, MK_LBUTTON, inside);
    SendMessageW(done_, WM_LBUTTONUP, 0, outside);
    EXPECT_EQ(clicks, 0) << "released off the button";
    SendMessageW(done_, WM_LBUTTONUP, 0, inside);
    // The earlier release ended that press, so this release has no press on the button to finish.
    EXPECT_EQ(clicks, 0) << "a release without a press";
    SendMessageW(done_, WM_LBUTTONDOWN, MK_LBUTTON, inside);
    SendMessageW(done_, WM_LBUTTONUP, 0, inside);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace vessik::buff_tracker
