// The header strip against its real child window, under Wine: hover hints, clicks that run
// their commands, and a press on the title that drags, fed through its own message queue.
#include "map_overlay/win32/header_strip.hpp"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/test_window.hpp"

namespace vessik::map {
namespace {

// Drains every queued message, so the handlers have run before the next expectation is checked.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class HeaderStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(parent.create(test::popup_options(L"Vessik map stand-in", 100, 100, 360, 300)), "");
        header = std::make_unique<HeaderStrip>(HeaderCommands{
            {"quit", [this] { ++runs["quit"]; }},
            {"collapse", [this] { ++runs["collapse"]; }},
            {"goto", [this] { ++runs["goto"]; }},
        });
        MapDragCallbacks drag;
        // Every point on the title counts as a move handle, so any press there can start a drag.
        drag.hit_test = [](int, int) { return std::string(MODE_MOVE); };
        drag.read_origin = [](const std::string&) { return DragOrigin(0); };
        drag.apply = [this](const std::string&, const DragOrigin&, int dx, int) { last_dx = dx; };
        drag.moved = [](const std::string&) {};
        drag.commit = [this](const std::string&) { ++commits; };
        drag.on_click = [this](int, int, const std::string&) { ++title_clicks; };
        // Set before `create`, so the title drag is in place before the window exists.
        header->title_drag.emplace(FrameDrag(std::move(drag)));
        ASSERT_EQ(header->create(parent.handle(), 360), "");
        pump();
    }

    // Posts the message and then pumps, so each call finishes its handling before returning.
    void post(UINT message, int x, int y, WPARAM buttons = 0) {
        // The real pointer too: a leave tracker set up with the pointer elsewhere fires at once.
        if (message == WM_MOUSEMOVE) {
            POINT screen{x, y};
            ClientToScreen(header->handle(), &screen);
            SetCursorPos(screen.x, screen.y);
        }
        PostMessageW(header->handle(), message, buttons, MAKELPARAM(x, y));
        pump();
    }
    void click(int x, int y) {
        post(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        post(WM_LBUTTONUP, x, y);
    }
    // Gives the centre of a control's box at half the header height, or {-1, -1} when the key is
    // not laid out.
    POINT centre_of(std::string_view key) const {
        for (const PlacedControl& c : header->layout().controls)
            if (c.key == key) return {(c.box.left + c.box.right) / 2, HEADER_H / 2};
        return {-1, -1};
    }

    test::TestWindow parent;
    std::unique_ptr<HeaderStrip> header;
    std::map<std::string, int> runs;
    int commits = 0;
    int title_clicks = 0;
    int last_dx = 0;
};

// At 360 pixels the quit control sits at the right edge, every box keeps the minimum hit width,
// quit is separated by its own gap, and the title ends before the leftmost control.
TEST_F(HeaderStripTest, AtTheMinimumWidthEveryControlKeepsItsHitBox) {
    RECT r{};
    GetClientRect(header->handle(), &r);
    EXPECT_EQ(r.right, 360);
    EXPECT_EQ(r.bottom, HEADER_H);
    const HeaderLayout& layout = header->layout();
    ASSERT_EQ(layout.controls.size(), 3u);
    EXPECT_EQ(layout.controls[0].box.right, 360);
    for (const PlacedControl& c : layout.controls) EXPECT_GE(c.box.width(), MIN_HIT_W_PX) << c.key;
    EXPECT_EQ(layout.controls[0].box.left - layout.controls[1].box.right, QUIT_GAP_PX);
    EXPECT_LT(layout.title.right, layout.controls[2].box.left);
}

TEST_F(HeaderStripTest, HoveringShowsTheHintAndLeavingClearsIt) {
    const POINT collapse = centre_of("collapse");
    post(WM_MOUSEMOVE, collapse.x, collapse.y);
    EXPECT_EQ(header->hovered(), std::optional<std::string_view>("collapse"));
    EXPECT_EQ(header->hint(), "Collapse to a puck");
    EXPECT_GT(header->layout().hint.width(), 0);
    // Moving onto the title clears the hint, even though the pointer stays inside the strip.
    post(WM_MOUSEMOVE, 20, 10);  // the title
    EXPECT_EQ(header->hint(), "");
    post(WM_MOUSEMOVE, collapse.x, collapse.y);
    post(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(header->hovered(), std::nullopt);
    EXPECT_EQ(header->hint(), "");
}

// Each control runs only its own command, exactly once per click.
TEST_F(HeaderStripTest, AClickRunsItsControlsCommandOnly) {
    for (const char* key : {"quit", "collapse", "goto"}) {
        const POINT at = centre_of(key);
        click(at.x, at.y);
        EXPECT_EQ(runs[key], 1) << key;
    }
    EXPECT_EQ(runs.size(), 3u);
    // Pressed on one control and released on another: nothing.
    const POINT quit = centre_of("quit");
    const POINT go = centre_of("goto");
    // A press and release on different controls runs neither command and does not touch the title
    // drag.
    post(WM_LBUTTONDOWN, quit.x, quit.y, MK_LBUTTON);
    post(WM_LBUTTONUP, go.x, go.y);
    EXPECT_EQ(runs["quit"], 1);
    EXPECT_EQ(runs["goto"], 1);
    EXPECT_EQ(commits + title_clicks, 0) << "a control is no move handle";
}

// Pressing at x 20 and moving to x 30 gives dx 10 and one commit. A press without movement counts
// as a title click instead.
TEST_F(HeaderStripTest, APressOnTheTitleDragsTheWindow) {
    post(WM_LBUTTONDOWN, 20, 10, MK_LBUTTON);
    post(WM_MOUSEMOVE, 30, 10, MK_LBUTTON);
    post(WM_LBUTTONUP, 30, 10);
    EXPECT_EQ(last_dx, 10);
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(runs.empty());
    click(20, 10);  // no movement: not a drag
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(title_clicks, 1);
}

// Each way of losing the mouse is tried during a plain press and during a drag. Counters are reset
// on each pass so the results do not mix.
TEST_F(HeaderStripTest, ATitlePressThatLosesTheMouseEndsThereAndNothingAfterDrags) {
    // Alt+Tab or a UAC prompt mid-press: another window takes the capture, the system cancels
    // the mode, or someone else lets the capture go.
    test::TestWindow thief;
    ASSERT_EQ(thief.create(test::popup_options(L"Vessik capture thief", 800, 500, 50, 50)), "");
    const struct {
        const char* name;
        std::function<void()> lose;
    } losses[] = {
        {"WM_CAPTURECHANGED", [&] { SetCapture(thief.handle()); }},
        {"WM_CANCELMODE", [&] { SendMessageW(header->handle(), WM_CANCELMODE, 0, 0); }},
        {"ReleaseCapture from elsewhere", [] { ReleaseCapture(); }},
    };
    for (const bool dragged : {false, true}) {
        for (const auto& c : losses) {
            SCOPED_TRACE(std::string(dragged ? "dragging: " : "pressed: ") + c.name);
            commits = 0;
            title_clicks = 0;
            last_dx = 0;
            post(WM_LBUTTONDOWN, 20, 10, MK_LBUTTON);
            ASSERT_EQ(GetCapture(), header->handle());
            if (dragged) post(WM_MOUSEMOVE, 30, 10, MK_LBUTTON);
            c.lose();
            pump();
            EXPECT_FALSE(header->title_drag->drag().pressed());
            EXPECT_EQ(commits, dragged ? 1 : 0) << "the place so far is kept and saved";
            // The next hover, the button still held, a release on the title: nothing.
            post(WM_MOUSEMOVE, 60, 12);
            post(WM_MOUSEMOVE, 80, 12, MK_LBUTTON);
            post(WM_LBUTTONUP, 20, 10);
            EXPECT_EQ(last_dx, dragged ? 10 : 0);
            EXPECT_EQ(commits, dragged ? 1 : 0);
            EXPECT_EQ(title_clicks, 0) << "a press taken away is no click";
            // Frees any capture left over, so the next case starts from a clean press.
            if (GetCapture() != nullptr) ReleaseCapture();
        }
    }
    EXPECT_TRUE(runs.empty());
}

// A command table missing the collapse and goto entries is rejected at construction.
TEST(HeaderStrip, EveryControlNeedsACommand) {
    EXPECT_THROW(HeaderStrip(HeaderCommands{{"quit", [] {}}}), std::invalid_argument);
}

}  // namespace
}  // namespace vessik::map
