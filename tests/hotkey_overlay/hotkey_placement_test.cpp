// Where the tile grid and the cast panel go on a desk of three monitors: a primary at (0, 0),
// a 2560 x 1440 one to its left (negative x) and a 1920 x 1080 one above it (negative y). Both
// anchor to the primary work area's edges unless anchor_to_game_monitor puts them on the
// monitor the game window is on.
#include <optional>

#include <gtest/gtest.h>

#include "hotkey_app_fakes.hpp"
#include "hotkey_overlay/app.hpp"

namespace vessik::hotkey::test {
namespace {

using vessik::testing::FakeMonitors;
using vessik::testing::LEFT_MONITOR;
using vessik::testing::PRIMARY_MONITOR;
using vessik::testing::UPPER_MONITOR;

// The comment on GAME_MOSTLY_LEFT reads these as left, top, width and height: -1000 plus 1600 puts
// 1000 px left of x = 0 and 600 px on the primary. The other three windows each lie on a single
// monitor.
const GameWindow GAME_ON_PRIMARY{200, 100, 1280, 800};
const GameWindow GAME_ON_LEFT{-2400, 100, 1600, 900};
const GameWindow GAME_ON_UPPER{200, -1000, 1600, 900};
const GameWindow GAME_MOSTLY_LEFT{-1000, 100, 1600, 900};  // 1000 px on the left monitor, 600 on the primary

// The bar with both windows up, on the three monitors; the pack's settings as given.
struct Desk {
    // Holds the fake desktop and the app. The constructor sets the monitors and the game window
    // before it writes the binds dump and edits the pack's settings.
    AppRig rig;

    explicit Desk(bool anchored, std::optional<GameWindow> game) {
        rig.desktop.monitors = FakeMonitors::three();
        rig.desktop.game = game;
        rig.write_dump(CASTER_BINDS);
        rig.pack_edit([&](Settings& s) {
            s.cast_tracker_enabled = true;
            s.overlay_unlocked = true;
            s.anchor_to_game_monitor = anchored;
        });
    }
    // When the tick returns no frame, refresh() supplies the current one, so callers always get a
    // frame. Both the grid and the panel must be present in it.
    Frame shown() {
        const TickResult tick = rig.app->tick();
        Frame frame = tick.frame ? *tick.frame : rig.app->refresh();
        EXPECT_TRUE(frame.grid && frame.panel);
        return frame;
    }
};

// Each case builds a fresh Desk, so the anchoring flag, the game window and any unplugged monitor
// never carry over into the next case.
TEST(HotkeyPlacement, TheGridAndThePanelAnchorToThePrimaryOrToTheGamesMonitor) {
    struct Case {
        const char* name;
        bool anchored;
        std::optional<GameWindow> game;
        std::optional<WorkArea> unplugged;
        WorkArea area;  // the work area both anchor to
    };
    const Case cases[] = {
        {"not anchored, the game on the primary", false, GAME_ON_PRIMARY, std::nullopt, PRIMARY_MONITOR.work},
        {"not anchored, the game on the left monitor: the primary all the same", false, GAME_ON_LEFT, std::nullopt,
         PRIMARY_MONITOR.work},
        {"anchored, the game on the primary", true, GAME_ON_PRIMARY, std::nullopt, PRIMARY_MONITOR.work},
        {"anchored, the game on the left monitor (negative x)", true, GAME_ON_LEFT, std::nullopt, LEFT_MONITOR.work},
        {"anchored, the game on the upper monitor (negative y)", true, GAME_ON_UPPER, std::nullopt,
         UPPER_MONITOR.work},
        {"anchored, the game mostly on the left monitor", true, GAME_MOSTLY_LEFT, std::nullopt, LEFT_MONITOR.work},
        {"anchored, no game window: the primary", true, std::nullopt, std::nullopt, PRIMARY_MONITOR.work},
        {"anchored, the game's monitor unplugged: the nearest one", true, GAME_ON_LEFT, LEFT_MONITOR.work,
         PRIMARY_MONITOR.work},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk(c.anchored, c.game);
        // Unplugging happens after the Desk is built but before the first frame. Placement must
        // then leave the game's monitor and fall back to the primary.
        if (c.unplugged) desk.rig.desktop.monitors.unplug(*c.unplugged);
        const Frame frame = desk.shown();
        // If a picture is missing, shown() has already reported the failure. Skipping avoids
        // dereferencing an empty optional.
        if (!frame.grid || !frame.panel) continue;
        const Settings& s = desk.rig.app->settings();
        // The grid is measured from the area's bottom-right corner, inset by the right and bottom
        // margins. The panel below is measured from the top-left corner, inset by its own left and
        // top margins.
        EXPECT_EQ(frame.grid->x + frame.grid->width(), c.area.right - s.margin_right_px);
        EXPECT_EQ(frame.grid->y + frame.grid->height(), c.area.bottom - s.margin_bottom_px);
        EXPECT_EQ(frame.panel->x, c.area.left + s.cast_margin_left_px);
        EXPECT_EQ(frame.panel->y, c.area.top + s.cast_margin_top_px);
        // The saved margins are kept: they fit every monitor here.
        EXPECT_EQ(desk.rig.on_disk().cast_margin_left_px, 40);
        EXPECT_EQ(desk.rig.on_disk().margin_right_px, 50);
    }
}

// A drag far past any edge must leave the window flush against the work area it is anchored to. It
// must never spill onto the next monitor, even when that monitor lies in the direction of the
// drag.
TEST(HotkeyPlacement, ADragStopsAtTheEdgeOfTheMonitorTheWindowsAnchorTo) {
    enum class Window { grid, panel };
    struct Case {
        const char* name;
        bool anchored;
        GameWindow game;
        Window window;
        int dx, dy;
        WorkArea area;
        bool at_left, at_right, at_top, at_bottom;  // which edges of the area it ends against
    };
    const Case cases[] = {
        {"the panel, not anchored, dragged left toward the left monitor: the primary's left edge", false,
         GAME_ON_LEFT, Window::panel, -3000, 0, PRIMARY_MONITOR.work, true, false, false, false},
        {"the panel, anchored to the left monitor, dragged right toward the primary: that monitor's right edge",
         true, GAME_ON_LEFT, Window::panel, 4000, 0, LEFT_MONITOR.work, false, true, false, false},
        {"the panel, anchored to the upper monitor, dragged down toward the primary: that monitor's foot", true,
         GAME_ON_UPPER, Window::panel, 0, 3000, UPPER_MONITOR.work, false, false, false, true},
        {"the grid, not anchored, dragged left past the primary: its left edge", false, GAME_ON_LEFT, Window::grid,
         -5000, 0, PRIMARY_MONITOR.work, true, false, false, false},
        {"the grid, anchored to the left monitor, dragged far left: that monitor's left edge", true, GAME_ON_LEFT,
         Window::grid, -5000, 0, LEFT_MONITOR.work, true, false, false, false},
        {"the grid, anchored to the upper monitor, dragged far up: that monitor's top", true, GAME_ON_UPPER,
         Window::grid, 0, -5000, UPPER_MONITOR.work, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk(c.anchored, c.game);
        (void)desk.shown();
        // The same FrameDrag drives either window; only the callbacks differ.
        FrameDrag drag(c.window == Window::grid ? desk.rig.app->grid_drag_callbacks()
                                                : desk.rig.app->panel_drag_callbacks());
        drag.press(1000, 500, 40, 40);  // on the window's body: a move, not the grip at its top-left
        // A single motion of thousands of pixels overshoots every monitor, so whatever position
        // remains after release is produced by the clamp.
        drag.motion(1000 + c.dx, 500 + c.dy);
        drag.release();
        // The frame is taken from refresh() after release, so the checks see the placement the app
        // holds once the drag is over.
        const Frame after = desk.rig.app->refresh();
        const std::optional<ShownPicture>& shown = c.window == Window::grid ? after.grid : after.panel;
        ASSERT_TRUE(shown);
        // Only the edges named by the case are pinned exactly. The four bounds checks below hold
        // for every case.
        if (c.at_left) {
            EXPECT_EQ(shown->x, c.area.left);
        }
        if (c.at_right) {
            EXPECT_EQ(shown->x + shown->width(), c.area.right);
        }
        if (c.at_top) {
            EXPECT_EQ(shown->y, c.area.top);
        }
        if (c.at_bottom) {
            EXPECT_EQ(shown->y + shown->height(), c.area.bottom);
        }
        EXPECT_GE(shown->x, c.area.left);
        EXPECT_LE(shown->x + shown->width(), c.area.right);
        EXPECT_GE(shown->y, c.area.top);
        EXPECT_LE(shown->y + shown->height(), c.area.bottom);
    }
}

// Changing only the flag through the pack, with the game window left where it was, moves the grid
// on the very next tick.
TEST(HotkeyPlacement, ThePackSwitchingTheKeyOnMovesTheBarAtTheNextTick) {
    AppRig rig;
    rig.desktop.monitors = FakeMonitors::three();
    rig.desktop.game = GAME_ON_LEFT;
    rig.write_dump(CASTER_BINDS);
    EXPECT_FALSE(rig.on_disk().anchor_to_game_monitor) << "off unless the player asks";
    const TickResult tick = rig.app->tick();
    ASSERT_TRUE(tick.frame && tick.frame->grid);
    // 50 is the saved margin_right_px, the same value the first test finds on disk, so the grid's
    // right edge sits 50 px inside the primary's work area.
    EXPECT_EQ(tick.frame->grid->x + tick.frame->grid->width(), PRIMARY_MONITOR.work.right - 50);

    // Switched on: the next tick follows the game to its monitor.
    rig.pack_edit([](Settings& s) { s.anchor_to_game_monitor = true; });
    const TickResult anchored = rig.app->tick();
    ASSERT_TRUE(anchored.frame && anchored.frame->grid);
    // The same 50 px margin now applies against the left monitor's work area instead of the
    // primary's.
    EXPECT_EQ(anchored.frame->grid->x + anchored.frame->grid->width(), LEFT_MONITOR.work.right - 50);
}

}  // namespace
}  // namespace vessik::hotkey::test
