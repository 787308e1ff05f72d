// The capture primitives and the self-test against real windows: a stand-in game window
// that paints a known picture (on WM_PAINT and WM_PRINTCLIENT, so PrintWindow sees it under
// Wine too) and another program's window lying over part of it.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screen_reading/capture_check.hpp"
#include "screen_reading/capture_view.hpp"
#include "screen_reading/win32/capture.hpp"
#include "screen_reading/win32/probe_window.hpp"
#include "support/child_process.hpp"
#include "support/test_window.hpp"
#include "win32/base_window.hpp"
#include "win32/client_window.hpp"
#include "win32/handles.hpp"
#include "win32/program_logger.hpp"

namespace vessik::screen {
namespace {

using namespace std::chrono_literals;

constexpr imaging::Rgb COVER_RGB{0, 200, 0};

// Every pixel differs from its neighbours, so a rectangle read from the wrong place or with
// swapped channels cannot pass for the right one. Green stays at 90 or more and red below
// 250: no pixel has the probe's colour or the cover's.
// `shift` gives another picture of the same kind.
imaging::RgbImage known_picture(int w, int h, int shift = 0) {
    imaging::RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.at(x, y) = {static_cast<std::uint8_t>(((x + shift) * 3 + 1) % 250),
                            static_cast<std::uint8_t>(90 + ((y + shift) * 7) % 160),
                            static_cast<std::uint8_t>(0x80 | ((x + y + 2 * shift) & 0x7f))};
    return img;
}

// Draws a picture into its client area, top-left aligned.
void paint_picture(HDC dc, const imaging::RgbImage& picture) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width();
    info.bmiHeader.biHeight = -picture.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgrx;
    bgrx.reserve(static_cast<std::size_t>(picture.width()) * picture.height() * 4);
    for (const imaging::Rgb p : picture.pixels()) bgrx.insert(bgrx.end(), {p.b, p.g, p.r, 0});
    SetDIBitsToDevice(dc, 0, 0, picture.width(), picture.height(), 0, 0, 0, picture.height(), bgrx.data(), &info,
                      DIB_RGB_COLORS);
}

template <class T>
class PaintedWindow : public win32::BaseWindow<T> {
public:
    imaging::RgbImage picture;
    // What WM_PAINT leaves in the window's own surface instead of the picture, as a game
    // presenting through DirectX flip model does; a render still gets the picture.
    std::optional<imaging::RgbImage> on_screen;

    // Wine's PrintWindow only sends WM_PRINT, and its default handling draws the client
    // area at the window's top-left, frame left out: the frame is drawn by the default
    // handling here and the client area at its own place in the window.
    void print(HDC dc, LPARAM flags) noexcept {
        POINT at{0, 0};
        if ((flags & PRF_NONCLIENT) != 0) {
            this->default_handling(WM_PRINT, reinterpret_cast<WPARAM>(dc), flags & ~(PRF_CLIENT | PRF_ERASEBKGND));
            RECT window{};
            POINT origin{0, 0};
            if (GetWindowRect(this->handle(), &window) && ClientToScreen(this->handle(), &origin))
                at = {origin.x - window.left, origin.y - window.top};
        }
        if ((flags & PRF_CLIENT) != 0) {
            const POINT old = [&] {
                POINT p{};
                SetViewportOrgEx(dc, at.x, at.y, &p);
                return p;
            }();
            paint_picture(dc, picture);
            SetViewportOrgEx(dc, old.x, old.y, nullptr);
        }
    }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            if (HDC dc = BeginPaint(this->handle(), &ps)) {
                paint_picture(dc, on_screen ? *on_screen : picture);
                EndPaint(this->handle(), &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            paint_picture(reinterpret_cast<HDC>(wparam), picture);
            return 0;
        case WM_PRINT:
            print(reinterpret_cast<HDC>(wparam), lparam);
            return 0;
        default:
            return this->default_handling(message, wparam, lparam);
        }
    }
};

class GameWindow : public PaintedWindow<GameWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikCaptureTestGame";
};

class CoverWindow : public PaintedWindow<CoverWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikCaptureTestCover";
};

bool all_pixels(const imaging::RgbImage& img, imaging::Rgb colour) {
    for (const imaging::Rgb p : img.pixels())
        if (p != colour) return false;
    return !img.empty();
}

int count_pixels(const imaging::RgbImage& img, imaging::Rgb colour) {
    int n = 0;
    for (const imaging::Rgb p : img.pixels()) n += p == colour ? 1 : 0;
    return n;
}

// The game window (framed, so window and client coordinates differ) and a topmost window of
// another program over part of its client area.
class Capture : public ::testing::Test {
protected:
    static constexpr int LEFT = 100, TOP = 80, WIDTH = 640, HEIGHT = 480;

    GameWindow game;
    CoverWindow cover;
    int frame_x = 0, frame_y = 0;  // the client area's origin in window coordinates
    Region covered;                // the cover, in window coordinates

    void SetUp() override {
        set_backend(BACKEND_PRINT_WINDOW);
        ASSERT_EQ(win32::find_window_by_title(), nullptr) << "a window titled Vessik Client already exists";
        win32::WindowOptions o;
        o.title = std::wstring(win32::WINDOW_TITLE);
        o.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
        o.x = LEFT;
        o.y = TOP;
        o.width = WIDTH;
        o.height = HEIGHT;
        ASSERT_EQ(game.create(o), "");
        RECT client{};
        GetClientRect(game.handle(), &client);
        game.picture = known_picture(client.right, client.bottom);
        POINT origin{0, 0};
        ClientToScreen(game.handle(), &origin);
        frame_x = origin.x - LEFT;
        frame_y = origin.y - TOP;
        InvalidateRect(game.handle(), nullptr, FALSE);

        covered = {frame_x + 200, frame_y + 150, 220, 160};
        cover.picture = imaging::RgbImage(covered.w, covered.h, COVER_RGB);
        win32::WindowOptions c;
        c.title = L"Another program";
        c.style = WS_POPUP | WS_VISIBLE;
        c.ex_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
        c.x = LEFT + covered.x;
        c.y = TOP + covered.y;
        c.width = covered.w;
        c.height = covered.h;
        ASSERT_EQ(cover.create(c), "");

        // The screen must really show both, or the test proves nothing.
        ASSERT_TRUE(test::wait_until(
            [&] {
                const auto on_screen = blit_screen_rect(LEFT + covered.x, TOP + covered.y, covered.w, covered.h);
                const auto beside = blit_screen_rect(LEFT + frame_x, TOP + frame_y, 50, 50);
                return on_screen && all_pixels(*on_screen, COVER_RGB) && beside &&
                       *beside == expected(frame_x, frame_y, 50, 50);
            },
            10s))
            << "the cover and the game never reached the screen";
    }

    void TearDown() override { set_backend(BACKEND_PRINT_WINDOW); }

    // The game's own pixels of a rectangle in window coordinates (inside the client area).
    imaging::RgbImage expected(int x, int y, int w, int h) const {
        return imaging::crop(game.picture, imaging::Rect::from_size(x - frame_x, y - frame_y, w, h));
    }
    // The rectangle under the cover and around it, in window coordinates.
    Region around_cover() const { return {covered.x - 30, covered.y - 30, covered.w + 60, covered.h + 60}; }
};

TEST_F(Capture, PrintWindowReadsTheGameNotTheWindowOverIt) {
    const auto whole = print_window(game.handle(), WIDTH, HEIGHT);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->width(), WIDTH);
    ASSERT_EQ(whole->height(), HEIGHT);
    const imaging::RgbImage client_part =
        imaging::crop(*whole, imaging::Rect::from_size(frame_x, frame_y, game.picture.width(), game.picture.height()));
    EXPECT_EQ(count_pixels(client_part, COVER_RGB), 0);
    EXPECT_TRUE(client_part == game.picture) << "channels, rows and placement as painted";

    // The reference capture and a slow view say the same.
    const auto reference = capture_client();
    ASSERT_TRUE(reference);
    EXPECT_TRUE(*reference == *whole);
    const auto view = open_client_view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->backend(), BACKEND_PRINT_WINDOW);
    EXPECT_EQ(view->width(), WIDTH);
    EXPECT_EQ(view->height(), HEIGHT);
    const Region r = around_cover();
    EXPECT_TRUE(view->region(r) == expected(r.x, r.y, r.w, r.h));
}

TEST_F(Capture, ScreenCaptureSeesTheCover) {
    const auto seen = blit_screen_rect(LEFT + covered.x, TOP + covered.y, covered.w, covered.h);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(all_pixels(*seen, COVER_RGB));
    EXPECT_FALSE(blit_screen_rect(0, 0, 0, 10));
}

TEST_F(Capture, FastPathIsUsedOnlyAfterThePassAndThenReadsTheGame) {
    const CheckResult verdict = verify_backend(nullptr);
    std::cout << "[ VERDICT  ] capture self-test on this desktop: \"" << verdict.reason << "\" (window "
              << verdict.window_dc_fraction << ", screen " << verdict.screen_fraction << ", copy agrees "
              << verdict.copy_match_fraction << ")"
              << (test::running_under_wine() ? " [Wine]" : "") << std::endl;
    EXPECT_GE(verdict.screen_fraction, MIN_VISIBLE_FRACTION) << "the probe never reached the screen";
    EXPECT_EQ(win32::find_window_by_title(L"Vessik capture probe"), nullptr) << "the probe is gone";

    // What the window's own context shows under the other program's window, read directly.
    const Region r = around_cover();
    const auto direct = blit_window_rect(game.handle(), r.x, r.y, r.w, r.h);
    ASSERT_TRUE(direct);
    const bool direct_clean = *direct == expected(r.x, r.y, r.w, r.h);
    std::cout << "[ VERDICT  ] window-context capture under a covering window: "
              << (direct_clean ? "the game's own pixels" : "sees the covering window") << std::endl;

    const auto view = open_client_view();
    ASSERT_TRUE(view);
    if (verdict.passed) {
        EXPECT_EQ(backend(), BACKEND_WINDOW_DC);
        EXPECT_EQ(view->backend(), BACKEND_WINDOW_DC);
        EXPECT_FALSE(view->frame());
        EXPECT_TRUE(direct_clean) << "the self-test passed, yet the window context sees the cover";
    } else {
        EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);
        EXPECT_EQ(view->backend(), BACKEND_PRINT_WINDOW);
        EXPECT_TRUE(view->frame());
    }
    // Whichever path the self-test chose reads the game, not the window over it.
    const auto read = view->region(r);
    ASSERT_TRUE(read);
    EXPECT_EQ(count_pixels(*read, COVER_RGB), 0);
    EXPECT_TRUE(*read == expected(r.x, r.y, r.w, r.h));

    // Off the window's edge the view clamps, where a raw BitBlt would hand back black.
    const auto edge = view->rect(WIDTH - 40, HEIGHT - 30, 100, 100);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->width(), 40);
    EXPECT_EQ(edge->height(), 30);
    EXPECT_FALSE(view->rect(WIDTH, 0, 50, 50));

    // The reference capture never follows the backend.
    const auto reference = capture_client();
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->width(), WIDTH);
    EXPECT_TRUE(imaging::crop(*reference, imaging::Rect::from_size(r.x, r.y, r.w, r.h)) == expected(r.x, r.y, r.w, r.h));
}

// The game's own surface misses what it shows (black, or an older picture) while the render
// shows the game: the probe alone would pass, the comparison with the render must not.
TEST_F(Capture, AWindowContextThatMissesTheGameIsNeverVerified) {
    struct Case {
        const char* name;
        imaging::RgbImage surface;
    };
    const Case cases[] = {
        {"black", imaging::RgbImage(game.picture.width(), game.picture.height(), {0, 0, 0})},
        {"stale", known_picture(game.picture.width(), game.picture.height(), 41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_backend(BACKEND_PRINT_WINDOW);
        game.on_screen = c.surface;
        InvalidateRect(game.handle(), nullptr, FALSE);
        const Region probe_free{frame_x + 10, frame_y + 150, 60, 60};
        ASSERT_TRUE(test::wait_until(
            [&] {
                const auto own =
                    blit_window_rect(game.handle(), probe_free.x, probe_free.y, probe_free.w, probe_free.h);
                return own && *own == imaging::crop(c.surface, imaging::Rect::from_size(10, 150, 60, 60));
            },
            10s))
            << "the window's own surface never took the other picture";

        const auto render = print_window(game.handle(), WIDTH, HEIGHT);
        const bool render_shows_game =
            render && imaging::crop(*render, imaging::Rect::from_size(frame_x, frame_y, game.picture.width(),
                                                                      game.picture.height())) == game.picture;
        const CheckResult r = verify_backend(nullptr);
        std::cout << "[ VERDICT  ] self-test on a " << c.name << " window surface: \"" << r.reason << "\" (copy agrees "
                  << r.copy_match_fraction << "; the render " << (render_shows_game ? "shows the game" : "does not")
                  << ")" << std::endl;
        // Wine renders through WM_PRINT, which draws the picture; a Windows that renders the
        // window's own surface gives the same as the copy, and nothing tells the two apart.
        if (test::running_under_wine()) {
            ASSERT_TRUE(render_shows_game) << "the test proves nothing without a render of the game";
        }
        if (render_shows_game) {
            EXPECT_FALSE(r.passed);
            EXPECT_EQ(r.reason, REASON_SEES_NOTHING);
            EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);
        }
        EXPECT_EQ(win32::find_window_by_title(L"Vessik capture probe"), nullptr) << "the probe is gone";
    }
}

TEST_F(Capture, MinimisedGameGivesNoViewAndNoSelfTest) {
    ShowWindow(game.handle(), SW_MINIMIZE);
    ASSERT_TRUE(test::wait_until([&] { return IsIconic(game.handle()) != FALSE; }, 5s));
    EXPECT_NE(win32::find_window_by_title(), nullptr);
    EXPECT_FALSE(open_client_view());
    EXPECT_FALSE(capture_client());
    const CheckResult r = verify_backend(nullptr);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.reason, REASON_GAME_NOT_VISIBLE);
    set_backend(BACKEND_WINDOW_DC);
    EXPECT_FALSE(open_client_view()) << "not on the fast path either";
}

TEST(CaptureWithoutGame, NoWindowNoViewAndTheSlowPathStays) {
    set_backend(BACKEND_PRINT_WINDOW);
    ASSERT_EQ(win32::find_window_by_title(), nullptr);
    EXPECT_FALSE(open_client_view());
    EXPECT_FALSE(capture_client());
    const CheckResult r = verify_backend(nullptr);
    EXPECT_EQ(r.reason, REASON_GAME_NOT_VISIBLE);
    EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);
    EXPECT_FALSE(print_window(nullptr, 10, 10));
    EXPECT_FALSE(blit_window_rect(nullptr, 0, 0, 10, 10));
}

// Where PrintWindow works through WM_PRINT (Wine), a window that paints only on WM_PAINT
// is rendered as nothing at all; that must come back as none, never as a blank frame that
// would read as a game with nothing in it. Where the desktop composes (Windows), the render
// is the window's picture.
TEST(PrintWindowOfAWindowThatPaintsOnlyOnScreen, IsItsPictureOrNone) {
    constexpr imaging::Rgb PAINT{200, 40, 60};
    test::TestWindow window;
    window.on_message = [&](UINT message, WPARAM, LPARAM) {
        if (message != WM_PAINT) return false;
        PAINTSTRUCT ps{};
        if (HDC dc = BeginPaint(window.handle(), &ps)) {
            RECT r{};
            GetClientRect(window.handle(), &r);
            win32::UniqueBrush brush(CreateSolidBrush(RGB(PAINT.r, PAINT.g, PAINT.b)));
            FillRect(dc, &r, brush.get());
            EndPaint(window.handle(), &ps);
        }
        return true;
    };
    ASSERT_EQ(window.create(test::popup_options(L"Vessik paint-only window", 700, 500, 200, 150)), "");
    ASSERT_TRUE(test::wait_until(
        [&] {
            const auto seen = blit_screen_rect(700, 500, 200, 150);
            return seen && all_pixels(*seen, PAINT);
        },
        10s));
    const auto render = print_window(window.handle(), 200, 150);
    std::cout << "[ VERDICT  ] PrintWindow of a window that paints only on WM_PAINT: "
              << (render ? "its picture" : "none") << std::endl;
    if (render) {
        EXPECT_TRUE(all_pixels(*render, PAINT));
    }
    // Wine's PrintWindow only sends WM_PRINT and returns TRUE even when nothing was drawn.
    if (test::running_under_wine()) {
        EXPECT_FALSE(render);
    }
}

// A bitmap whose every pixel says where it is, read back whole; asked for more lines than it
// has, GetDIBits copies only those it has, and the rest of the buffer would come back black.
TEST(ReadBitmap, AllLinesOrNoneAndAPartialCopyIsLoggedOnce) {
    constexpr int W = 16, H = 5;
    win32::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const win32::WindowDc screen = win32::WindowDc::screen();
    ASSERT_TRUE(screen);
    win32::UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), W, H));
    ASSERT_TRUE(bitmap);
    const imaging::RgbImage picture = known_picture(W, H);
    {
        win32::SelectedObject selected(dc.get(), bitmap.get());
        ASSERT_TRUE(selected.ok());
        paint_picture(dc.get(), picture);
    }

    std::mutex guard;
    std::vector<std::string> lines;
    set_log_sink([&](const std::string& line) {
        const std::lock_guard lock(guard);
        lines.push_back(line);
    });
    const auto whole = read_bitmap(dc.get(), bitmap.get(), W, H);
    const auto taller = read_bitmap(dc.get(), bitmap.get(), W, H + 3);
    const auto again = read_bitmap(dc.get(), bitmap.get(), W, H + 3);
    set_log_sink({});

    ASSERT_TRUE(whole);
    EXPECT_TRUE(*whole == picture) << "channels and rows as painted";
    EXPECT_FALSE(taller) << "three black lines must not pass for game pixels";
    EXPECT_FALSE(again);
    ASSERT_EQ(lines.size(), 1u) << "one line for a failure that repeats";
    EXPECT_NE(lines[0].find(".capture WARNING GetDIBits of every line failed ("), std::string::npos) << lines[0];
}

TEST(ReadBitmap, NothingToReadIsNone) {
    win32::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    EXPECT_FALSE(read_bitmap(dc.get(), nullptr, 4, 4));
    EXPECT_FALSE(read_bitmap(nullptr, nullptr, 4, 4));
}

// The found window's own rectangle, even when another window carries the same title: the
// handle and the size of one ClientWindow always belong together.
TEST(FindClient, TheRectangleIsTheFoundWindowsOwn) {
    const std::wstring title = L"Vessik capture twin";
    test::TestWindow small, large;
    ASSERT_EQ(small.create(test::popup_options(title, 60, 70, 200, 120)), "");
    ASSERT_EQ(large.create(test::popup_options(title, 400, 300, 500, 360)), "");
    Win32CapturePort port(title);
    const auto found = port.find_client();
    ASSERT_TRUE(found);
    const HWND hwnd = to_hwnd(found->hwnd);
    ASSERT_TRUE(hwnd == small.handle() || hwnd == large.handle());
    RECT r{};
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    EXPECT_EQ(found->left, r.left);
    EXPECT_EQ(found->top, r.top);
    EXPECT_EQ(found->width, r.right - r.left);
    EXPECT_EQ(found->height, r.bottom - r.top);

    EXPECT_FALSE(win32::window_rect(nullptr));
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(test::wait_until([&] { return IsIconic(hwnd) != FALSE; }, 5s));
    EXPECT_FALSE(win32::window_rect(hwnd)) << "a minimised window is far off screen";
}

// A capture of a window that is gone fails in Windows and is said once, with the system's
// text, however often the poll tries again.
TEST(CaptureOfAClosedWindow, IsNoneAndLoggedOnce) {
    HWND gone = nullptr;
    {
        test::TestWindow window;
        ASSERT_EQ(window.create(test::popup_options(L"Vessik closing window", 60, 70, 100, 80)), "");
        gone = window.handle();
    }
    ASSERT_FALSE(IsWindow(gone));
    win32::set_program_folder_id("capture_test");
    std::mutex guard;
    std::vector<std::string> lines;
    set_log_sink([&](const std::string& line) {
        const std::lock_guard lock(guard);
        lines.push_back(line);
    });
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_FALSE(blit_window_rect(gone, 0, 0, 10, 10));
        EXPECT_FALSE(print_window(gone, 100, 80));
    }
    set_log_sink({});
    std::cout << "[ VERDICT  ] capture of a closed window logs:";
    for (const std::string& line : lines) std::cout << "\n    " << line;
    std::cout << std::endl;
    ASSERT_FALSE(lines.empty()) << "a failed Win32 call must be heard";
    EXPECT_LE(lines.size(), 2u) << "once per distinct failure, not once per poll";
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(" capture_test.capture WARNING "), std::string::npos) << line;
        EXPECT_NE(line.find(" failed (error "), std::string::npos) << line;
    }
}

TEST(ProbeWindow, StyledClickThroughUnactivatedAndOnScreenUntilDestroyed) {
    const HWND before = GetForegroundWindow();
    Win32ProbeHost host;
    host.show_probe(300, 200, PROBE_SIZE_PX);
    const HWND probe = host.probe_handle();
    ASSERT_NE(probe, nullptr);
    const auto ex = static_cast<DWORD>(GetWindowLongW(probe, GWL_EXSTYLE));
    for (DWORD bit : {DWORD{WS_EX_TOOLWINDOW}, DWORD{WS_EX_NOACTIVATE}, DWORD{WS_EX_TRANSPARENT},
                      DWORD{WS_EX_LAYERED}, DWORD{WS_EX_TOPMOST}})
        EXPECT_EQ(ex & bit, bit) << std::hex << bit;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(probe, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(flags & LWA_ALPHA, DWORD{LWA_ALPHA});
    EXPECT_EQ(GetForegroundWindow(), before) << "putting the probe up must not activate it";
    EXPECT_TRUE(test::wait_until(
        [&] { return probe_fraction(blit_screen_rect(300, 200, PROBE_SIZE_PX, PROBE_SIZE_PX)) >= 0.99; }, 5s));

    host.destroy_probe();
    EXPECT_EQ(host.probe_handle(), nullptr);
    EXPECT_FALSE(IsWindow(probe));
}

}  // namespace
}  // namespace vessik::screen
