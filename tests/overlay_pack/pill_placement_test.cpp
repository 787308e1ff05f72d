// The cog pill on a desk of three monitors: a primary at 100 %, one at 150 % to its left
// (negative x) and one at 125 % above it (negative y). Where a saved pill shows, where a drag
// takes it, what an unplugged monitor does, and the pill's size on each monitor.
#include "overlay_pack/pill_placement.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fake_monitors.hpp"
#include "overlay_pack/pill_art.hpp"

namespace vessik::pack {
namespace {

using vessik::testing::FakeMonitors;
using vessik::testing::LEFT_MONITOR;
using vessik::testing::PRIMARY_MONITOR;
using vessik::testing::UPPER_MONITOR;

using Desk = vessik::testing::MonitorDesk;

const imaging::Font& font() {
    static const imaging::Font f = imaging::Font::builtin(PILL_FONT_PX);
    return f;
}

// The pill as the shell draws it: the icon alone (the gear) and the caret, so its width is
// the metrics' alone: 57 px at 100 %, 72 at 125 %, 86 at 150 %.
PillSize pill_at(double scale) {
    const PillPicture pill = draw_pill("", true, std::nullopt, font(), scale);
    return {pill.image.width(), pill.image.height()};
}

const PillDrawing DRAW = [](double scale) { return pill_at(scale); };

TEST(PillPlacement, TheDeskIsWhatTheTablesSayItIs) {
    EXPECT_EQ(pill_at(1.0), (PillSize{57, 38}));
    EXPECT_EQ(pill_at(1.25), (PillSize{72, 48}));
    EXPECT_EQ(pill_at(1.5), (PillSize{86, 57}));
    EXPECT_EQ(LEFT_MONITOR.work.right, PRIMARY_MONITOR.work.left);
    EXPECT_EQ(UPPER_MONITOR.bounds.bottom, PRIMARY_MONITOR.bounds.top);
}

TEST(PillPlacement, ASavedPillShowsOnItsMonitorAtThatMonitorsScale) {
    struct Case {
        const char* name;
        std::optional<WorkArea> unplugged;
        int x, y;  // the saved top-left (the pill's size as last drawn: 100 %)
        ScreenPoint at;
        double scale;
        PillSize size;
    };
    const Case cases[] = {
        {"on the primary: kept", std::nullopt, 48, 8, {48, 8}, 1.0, {57, 38}},
        {"on the left monitor, negative x: kept, at 150 %", std::nullopt, -1200, 300, {-1200, 300}, 1.5, {86, 57}},
        {"on the upper monitor, negative y: kept, at 125 %", std::nullopt, 600, -600, {600, -600}, 1.25, {72, 48}},
        {"past the left monitor's far edge: back on it", std::nullopt, -3000, 300, {-2560, 300}, 1.5, {86, 57}},
        {"in the left monitor's taskbar: above it", std::nullopt, -1200, 1420, {-1200, 1392 - 57}, 1.5, {86, 57}},
        {"in the upper monitor's taskbar (at its top): below it", std::nullopt, 600, -1075, {600, -1040}, 1.25,
         {72, 48}},
        {"right of every monitor, level with the upper one: onto it", std::nullopt, 50000, -300, {1920 - 72, -300},
         1.25, {72, 48}},
        {"the left monitor unplugged: on the primary", LEFT_MONITOR.work, -1200, 300, {0, 300}, 1.0, {57, 38}},
        {"the upper monitor unplugged: on the primary", UPPER_MONITOR.work, 600, -600, {600, 0}, 1.0, {57, 38}},
        {"the primary unplugged: on the nearest, the upper one", PRIMARY_MONITOR.work, 48, 8, {48, -48}, 1.25,
         {72, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        if (c.unplugged) desk.monitors.unplug(*c.unplugged);
        const PillPlace place = place_pill(c.x, c.y, 57, 38, DRAW, desk);
        EXPECT_EQ(place.at, c.at);
        EXPECT_EQ(place.scale, c.scale);
        EXPECT_EQ(place.size, c.size);
    }
}

TEST(PillPlacement, ADragCarriesThePillOntoEveryMonitorAndItsScale) {
    // Pressed at (100, 100) on the primary; each step is the pointer's travel from the press.
    struct Case {
        const char* name;
        int dx, dy;
        ScreenPoint dragged;  // where the drag step puts the 57 x 38 pill
        ScreenPoint placed;   // where it stays once drawn at the new monitor's scale
        double scale;
    };
    const Case cases[] = {
        {"along the primary", 300, 200, {400, 300}, {400, 300}, 1.0},
        {"mostly still on the primary: stops at its left edge", -120, 0, {0, 100}, {0, 100}, 1.0},
        {"mostly on the left monitor: crosses wholly onto it, then grows", -130, 0, {-57, 100}, {-86, 100}, 1.5},
        {"well onto the left monitor", -300, 0, {-200, 100}, {-200, 100}, 1.5},
        {"far past the left monitor: its far edge", -5000, 0, {-2560, 100}, {-2560, 100}, 1.5},
        {"mostly still on the primary: stops at its top edge", 0, -110, {100, 0}, {100, 0}, 1.0},
        {"up onto the upper monitor", 0, -400, {100, -300}, {100, -300}, 1.25},
        {"up and left, nearest the upper monitor", -300, -300, {0, -200}, {0, -200}, 1.25},
        {"far right of every monitor: the primary's right edge", 3000, 0, {1920 - 57, 100}, {1920 - 57, 100}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        const ScreenPoint dragged = drag_pill({100, 100}, c.dx, c.dy, 57, 38, desk);
        EXPECT_EQ(dragged, c.dragged);
        const PillPlace place = place_pill(dragged.x, dragged.y, 57, 38, DRAW, desk);
        EXPECT_EQ(place.at, c.placed);
        EXPECT_EQ(place.scale, c.scale);
        EXPECT_EQ(place.size, pill_at(c.scale));
    }
}

TEST(PillPlacement, TheScaleWindowsGivesWinsOverTheMonitorsAnswer) {
    // WM_DPICHANGED says the DPI the window now has; the pill is drawn at it and kept on the
    // monitor its suggested rectangle is on.
    Desk desk;
    const PillPlace place = place_pill(-60, 200, 86, 57, DRAW, desk, 2.0);
    EXPECT_EQ(place.scale, 2.0);
    EXPECT_EQ(place.size, pill_at(2.0));
    EXPECT_EQ(place.at, (ScreenPoint{-pill_at(2.0).width, 200}));
}

}  // namespace
}  // namespace vessik::pack
