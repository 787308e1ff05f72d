// The puck against its real window, under Wine: the styles that keep it from taking the
// focus, where it shows, and a click against a drag, fed through its own message queue.
#include "base/utf8.hpp"
#include "map_overlay/win32/puck_window.hpp"

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/test_window.hpp"

namespace vessik::map {
namespace {

// Drains and dispatches every queued message of this thread, the one that made the puck. A posted
// mouse message has therefore been handled by the time the test checks.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Only stale varies, so two calls with the same flag give equal markers and different flags give
// differing ones.
MarkerState marker(bool stale) {
    MarkerState m;
    m.map_x = 10;
    m.map_y = 20;
    m.text = "150 N by 1069 E";
    m.stale = stale;
    return m;
}

class PuckWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const imaging::Font font = imaging::Font::load_or_builtin(
            path_from_utf8(VESSIK_DATA_DIR) / "fonts" / "DejaVuSans.ttf", CAPTION_PX);
        // The callbacks tie the puck to the fixture. The place read and written is saved, save and
        // on_restore bump counters, and place clamps saved into an 800 × 600 work area. Tests
        // watch the puck only through these.
        puck = std::make_unique<PuckWindow>(
            load_puck_icon(path_from_utf8(VESSIK_DATA_DIR) / "map_overlay"), font,
            PuckCallbacks{
                .position = [this] { return saved; },
                .set_position = [this](PuckPosition p) { saved = p; },
                .save = [this] { ++saves; },
                .on_restore = [this] { ++restores; },
                .place = [this](int w, int h) { return place_puck(saved.x, saved.y, w, h, WorkArea{0, 0, 800, 600}); },
            });
        ASSERT_EQ(puck->create(nullptr), "");
    }
    void TearDown() override { puck.reset(); }

    RECT place() const {
        RECT r{};
        GetWindowRect(puck->handle(), &r);
        return r;
    }
    // A left-button message at a screen point, through the puck's place now.
    void post(UINT message, int screen_x, int screen_y) {
        // The screen point is mapped to client coordinates at the puck's current place, since a
        // drag moves the window between posts. MK_LBUTTON is held on everything but the release.
        POINT p{screen_x, screen_y};
        ScreenToClient(puck->handle(), &p);
        PostMessageW(puck->handle(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(p.x, p.y));
        pump();
    }

    PuckPosition saved{100, 100};
    int saves = 0;
    int restores = 0;
    std::unique_ptr<PuckWindow> puck;
};

TEST_F(PuckWindowTest, NeverActivatesStaysOnTopAndTakesClicks) {
    puck->show();
    pump();
    const HWND window = puck->handle();
    EXPECT_TRUE(puck->shown());
    wchar_t title[64]{};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"VessikMapOverlayPuck");
    const LONG ex = GetWindowLongW(window, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(ex & WS_EX_TRANSPARENT) << "the puck is clicked";
    // Sent as a click would ask. MA_NOACTIVATE means a click leaves the focus where it was.
    EXPECT_EQ(SendMessageW(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);
    EXPECT_NE(GetForegroundWindow(), window);
    puck->hide();
    EXPECT_FALSE(puck->shown());
}

TEST_F(PuckWindowTest, ShowsInsideTheWorkAreaWithoutRewritingTheSavedPlace) {
    // Clamped: 52 wide, so left = 800 − 52 = 748 and top = 0. The saved place stays {5000, −300}
    // and nothing is saved.
    saved = {5000, -300};
    puck->show();
    const RECT r = place();
    EXPECT_EQ(r.right - r.left, 52);
    EXPECT_EQ(r.bottom - r.top, 52);
    EXPECT_EQ(r.left, 800 - 52);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(saved, (PuckPosition{5000, -300}));
    EXPECT_EQ(saves, 0);
}

TEST_F(PuckWindowTest, AMarkerWidensThePictureAndTheSameMarkerDrawsNothingNew) {
    // The first marker widens the picture. The same marker again gives back the same picture, a
    // stale one makes a new one, and nullopt returns to the 52-pixel icon.
    puck->refresh(marker(false));
    const auto live = puck->picture();
    ASSERT_TRUE(live);
    EXPECT_GT(live->width(), 52);
    puck->refresh(marker(false));
    EXPECT_EQ(puck->picture(), live);
    puck->refresh(marker(true));
    EXPECT_NE(puck->picture(), live);
    puck->refresh(std::nullopt);
    EXPECT_EQ(puck->picture()->width(), 52);
    puck->show();
    EXPECT_EQ(place().right - place().left, 52);
}

TEST_F(PuckWindowTest, AWiggleIsAClickAndThreePixelsADrag) {
    puck->show();
    const RECT r = place();
    const int x = r.left + 20;
    const int y = r.top + 20;
    // A move of (2, −2) stays a click, so there is one restore and no save. A 3-pixel move starts
    // a drag that moves saved to 103 at once, and the release at (+40, +25) saves 140, 125 once.
    post(WM_LBUTTONDOWN, x, y);
    post(WM_MOUSEMOVE, x + 2, y - 2);
    post(WM_LBUTTONUP, x + 2, y - 2);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(saved, (PuckPosition{100, 100}));

    post(WM_LBUTTONDOWN, x, y);
    post(WM_MOUSEMOVE, x + 3, y);
    EXPECT_EQ(saved, (PuckPosition{103, 100}));
    EXPECT_EQ(place().left, r.left + 3) << "shown again at once";
    post(WM_MOUSEMOVE, x + 40, y + 25);
    post(WM_LBUTTONUP, x + 40, y + 25);
    EXPECT_EQ(saved, (PuckPosition{140, 125}));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(restores, 1) << "a drag is no click";
}

TEST_F(PuckWindowTest, APressThatLosesTheMouseEndsThereAndNothingAfterMovesThePuck) {
    // Alt+Tab or a UAC prompt mid-press: another window takes the capture, the system cancels
    // the mode, or someone else lets the capture go.
    test::TestWindow thief;
    // A second window away from the puck, at 700, 500, that can take the capture.
    ASSERT_EQ(thief.create(test::popup_options(L"Vessik capture thief", 700, 500, 40, 40)), "");
    const struct {
        const char* name;
        std::function<void()> lose;
    } losses[] = {
        {"WM_CAPTURECHANGED", [&] { SetCapture(thief.handle()); }},
        {"WM_CANCELMODE", [&] { SendMessageW(puck->handle(), WM_CANCELMODE, 0, 0); }},
        {"ReleaseCapture from elsewhere", [] { ReleaseCapture(); }},
    };
    // Each loss is tried on a bare press and mid-drag. The counters and place are reset every
    // round because the puck is shared.
    for (const bool dragged : {false, true}) {
        for (const auto& c : losses) {
            SCOPED_TRACE(std::string(dragged ? "dragging: " : "pressed: ") + c.name);
            saved = {100, 100};
            saves = 0;
            restores = 0;
            puck->show();
            const RECT r = place();
            const int x = r.left + 20;
            const int y = r.top + 20;
            post(WM_LBUTTONDOWN, x, y);
            ASSERT_EQ(GetCapture(), puck->handle());
            // This drag moves saved to 110, 105, the place a loss is expected to keep and save.
            if (dragged) post(WM_MOUSEMOVE, x + 10, y + 5);
            const RECT kept = place();
            c.lose();
            pump();
            EXPECT_EQ(saves, dragged ? 1 : 0) << "the place so far is kept and saved";
            // The next hover, the button still held, a release on the puck: nothing.
            POINT hover{x + 60, y + 40};
            ScreenToClient(puck->handle(), &hover);
            // A hover without MK_LBUTTON, then a held move and a release, all after the loss. None
            // may move the puck or count as a click.
            PostMessageW(puck->handle(), WM_MOUSEMOVE, 0, MAKELPARAM(hover.x, hover.y));
            pump();
            post(WM_MOUSEMOVE, x + 80, y + 60);
            post(WM_LBUTTONUP, x, y);
            EXPECT_EQ(saved, dragged ? (PuckPosition{110, 105}) : (PuckPosition{100, 100}));
            EXPECT_EQ(place().left, kept.left);
            EXPECT_EQ(place().top, kept.top);
            EXPECT_EQ(saves, dragged ? 1 : 0);
            EXPECT_EQ(restores, 0) << "a press taken away is no click";
            // Drops any capture left over so the next round starts without one.
            if (GetCapture() != nullptr) ReleaseCapture();
        }
    }
}

}  // namespace
}  // namespace vessik::map
