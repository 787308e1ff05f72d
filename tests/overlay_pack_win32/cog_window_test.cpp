// The cog pill's real window on a stand-in desk of three monitors: a primary at 100 %, one at
// 150 % to its left (negative x) and one at 125 % above it (negative y). Wine has one monitor
// and never sends WM_DPICHANGED on its own, so the desk comes from the desktop port and the
// message is sent by the test, as Windows would send it.
#include "overlay_pack/win32/cog_window.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "../support/fake_monitors.hpp"
#include "overlay_pack/pill_art.hpp"

namespace vessik::pack {
namespace {

using vessik::testing::FakeMonitors;
using vessik::testing::LEFT_MONITOR;
using vessik::testing::PRIMARY_MONITOR;
using vessik::testing::UPPER_MONITOR;

using Desk = vessik::testing::MonitorDesk;

// A mouse message's point; negative client points too, as Windows sends them.
LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

RECT window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

class CogWindowTest : public ::testing::Test {
protected:
    // The pill at (x, y), its icon a plain square at whatever size it is asked for.
    void create(int x, int y) {
        CogHooks hooks;
        hooks.moved = [this](int mx, int my) { moves.push_back({mx, my}); };
        hooks.drag_ended = [this] { ++drags_ended; };
        const PillIconSource icon_at = [this](int px) {
            icon_sizes.push_back(px);
            return std::optional<imaging::RgbaImage>(imaging::RgbaImage(px, px, imaging::Rgba{200, 10, 10, 255}));
        };
        ASSERT_EQ(cog.create(x, y, icon_at, imaging::Font::builtin(PILL_FONT_PX), hooks, desk), "");
    }
    void TearDown() override { cog.destroy(); }

    Desk desk;
    CogWindow cog;
    std::vector<ScreenPoint> moves;
    std::vector<int> icon_sizes;
    int drags_ended = 0;
};

TEST_F(CogWindowTest, OnEachMonitorThePillIsDrawnAtThatMonitorsScaleWhereverItsCoordinatesAre) {
    struct Case {
        const char* name;
        int x, y;
        int height, icon_px;
    };
    const Case cases[] = {
        {"the primary at 100 %", 48, 8, 38, 32},
        {"the left monitor at 150 %, negative x", -1200, 300, 57, 48},
        {"the upper monitor at 125 %, negative y", 600, -600, 48, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        icon_sizes.clear();
        create(c.x, c.y);
        cog.set_character("Corwen");
        const RECT r = window_rect(cog.handle());
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(r.bottom - r.top, c.height);
        EXPECT_EQ(cog.size().cy, c.height);
        EXPECT_EQ(cog.split_x(), pill_metrics(cog.scale()).split_x);
        ASSERT_FALSE(icon_sizes.empty());
        EXPECT_EQ(icon_sizes.back(), c.icon_px) << "the icon read at the size it is drawn at";
        cog.destroy();
    }
}

TEST_F(CogWindowTest, ADragCrossesOntoTheLeftMonitorAndThePillGrowsToItsScale) {
    create(100, 100);
    const HWND pill = cog.handle();
    ASSERT_EQ(cog.size().cy, 38);
    // Pressed on the icon; the pointer then travels 500 px left, past the primary's edge.
    SendMessageW(pill, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 19));
    SendMessageW(pill, WM_MOUSEMOVE, MK_LBUTTON, at(10 - 500, 19));
    EXPECT_TRUE(cog.dragging());
    EXPECT_EQ(cog.position().x, -400) << "no longer held at the primary's left edge";
    EXPECT_EQ(cog.position().y, 100);
    EXPECT_EQ(cog.size().cy, 57) << "drawn at the left monitor's 150 %";
    const RECT r = window_rect(pill);
    EXPECT_EQ(r.left, -400);
    EXPECT_EQ(r.bottom - r.top, 57);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (ScreenPoint{-400, 100}));

    // And back: the same pointer travel from the press, now measured through the moved window.
    POINT back{100 + 10 + 50, 100 + 19};
    ScreenToClient(pill, &back);
    SendMessageW(pill, WM_MOUSEMOVE, MK_LBUTTON, at(back.x, back.y));
    EXPECT_EQ(cog.position().x, 150);
    EXPECT_EQ(cog.size().cy, 38);
    SendMessageW(pill, WM_LBUTTONUP, 0, at(back.x, back.y));
    EXPECT_FALSE(cog.dragging());
    EXPECT_EQ(drags_ended, 1);
}

TEST_F(CogWindowTest, WmDpiChangedLaysThePillOutAgainInTheSuggestedRectangle) {
    create(100, 100);
    ASSERT_EQ(cog.size().cy, 38);
    struct Case {
        const char* name;
        UINT dpi;
        RECT suggested;
        std::optional<int> x;  // none: against the left monitor's right edge
        int y;
        int height;
    };
    const Case cases[] = {
        {"to 150 %, on the left monitor", 144, {-600, 200, -600 + 86, 200 + 57}, -600, 200, 57},
        {"to 200 %, suggested over the left monitor's right edge: pulled wholly onto it", 192,
         {-60, 200, -60 + 114, 200 + 76}, std::nullopt, 200, 76},
        {"back to 100 % on the primary", 96, {300, 300, 300 + 57, 300 + 38}, 300, 300, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moves.clear();
        SendMessageW(cog.handle(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&c.suggested));
        const int x = c.x ? *c.x : LEFT_MONITOR.work.right - cog.size().cx;
        EXPECT_EQ(cog.position().x, x);
        EXPECT_EQ(cog.position().y, c.y);
        EXPECT_EQ(cog.size().cy, c.height);
        EXPECT_EQ(cog.scale(), c.dpi / 96.0);
        const RECT r = window_rect(cog.handle());
        EXPECT_EQ(r.left, x);
        EXPECT_EQ(r.bottom - r.top, c.height);
        ASSERT_FALSE(moves.empty()) << "the new place goes into the pack settings";
        EXPECT_EQ(moves.back(), (ScreenPoint{x, c.y}));
    }
}

}  // namespace
}  // namespace vessik::pack
