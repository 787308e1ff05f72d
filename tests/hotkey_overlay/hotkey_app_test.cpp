/*
 * Drives HotkeyApp end to end through AppRig. The rig provides a scratch settings file that the
 * pack side edits as another process would, a scratch log folder for hotkey dumps and chat logs,
 * and a scripted desktop whose work area ends at 1920 x 1040. The app tests call tick() or
 * refresh() and inspect the frame: whether the grid and panel are shown, where, and whether they
 * are grabbable. The counters of dump reads and grid renders prove that files are read and
 * pictures drawn only on change. Drags run through FrameDrag on the app's drag callbacks and are
 * checked against both the shown position and the settings saved on disk.
 */
#include "hotkey_overlay/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "hotkey_app_fakes.hpp"
#include "test_support.hpp"

namespace vessik::hotkey::test {
namespace {

namespace fs = std::filesystem;

// True when any captured line contains the text anywhere.
bool logged(const LogCapture& log, std::string_view text) {
    return std::any_of(log.lines().begin(), log.lines().end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The character name is trimmed before use. An empty name swaps the last two lines for an
// instruction to pick a character, and a folder of spaces only adds a fourth line asking for the
// log folder.
TEST(NoteLines, SayWhatToDoForWhatIsMissing) {
    struct Case {
        std::string character;
        std::string folder;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"  Corwen ", "C:/logs",
         {"Hotkey bar: nothing to show yet.", "In the game, type  /display hotkeys  once on Corwen.",
          "Then it appears here."}},
        {"", "C:/logs",
         {"Hotkey bar: nothing to show yet.", "In the game, type  /display hotkeys  once, then pick your",
          "character in the Vessik Vazurodo settings window."}},
        {"Corwen", "   ",
         {"Hotkey bar: nothing to show yet.", "In the game, type  /display hotkeys  once on Corwen.",
          "Then it appears here.", "Also pick the game's log folder in that window."}},
    };
    for (const Case& c : cases) EXPECT_EQ(note_lines(c.character, c.folder), c.lines) << c.character << "|" << c.folder;
}

TEST(HotkeyApp, ShowsTheGridAnchoredBottomRightThenComposesNothingWhileNothingChanged) {
    AppRig rig;
    rig.write_dump(CASTER_BINDS);
    const TickResult first = rig.app->tick();
    ASSERT_TRUE(first.frame);
    ASSERT_TRUE(first.frame->grid);
    const ShownPicture& grid = *first.frame->grid;
    const Settings& s = rig.app->settings();
    EXPECT_EQ(grid.x + grid.width(), 1920 - s.margin_right_px);
    EXPECT_EQ(grid.y + grid.height(), 1040 - s.margin_bottom_px);
    EXPECT_FALSE(grid.grabbable);  // locked: click-through
    // With the tile grid locked and no tracker on, the app asks to be ticked again in 250 ms.
    EXPECT_EQ(first.next_tick_ms, 250);
    EXPECT_FALSE(first.frame->panel);  // neither tracker is on

    // Ticks with no change return no frame, and the counters stay at one read and one render.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(rig.app->tick().frame) << "tick " << i;
    EXPECT_EQ(rig.app->counters().dump_reads, 1);
    EXPECT_EQ(rig.app->counters().grid_renders, 1);
}

// A layout-only change renders again without rereading the dump. A changed dump is both read and
// rendered.
TEST(HotkeyApp, RereadsTheDumpOnlyWhenItChanges) {
    AppRig rig;
    const fs::path dump = rig.write_dump(CASTER_BINDS);
    ASSERT_TRUE(rig.app->tick().frame);

    // Only the tile size: drawn again from the bindings in memory.
    rig.pack_edit([](Settings& s) { s.tile_size_px = 40; });
    const TickResult smaller = rig.app->tick();
    ASSERT_TRUE(smaller.frame && smaller.frame->grid);
    EXPECT_EQ(rig.app->counters().dump_reads, 1);
    EXPECT_EQ(rig.app->counters().grid_renders, 2);
    EXPECT_EQ(smaller.frame->grid->width(), grid_size(4, 40, 4, 6).width);

    // A new dump time: read and drawn again.
    rig.write_dump({"(ABILITY) /bind F1 -> Action: Poison"});
    // Rewriting the file may leave its modification time unchanged, so it is moved 5 s on to make
    // the new dump visible.
    fs::last_write_time(dump, fs::last_write_time(dump) + std::chrono::seconds(5));
    ASSERT_TRUE(rig.app->tick().frame);
    EXPECT_EQ(rig.app->counters().dump_reads, 2);
    ASSERT_NE(rig.app->bindings(), nullptr);
    EXPECT_EQ(rig.app->bindings()->size(), 1u);
}

// A file one byte over MAX_HOTKEYS_DUMP_BYTES is refused. The bindings from the last good read
// stay in place, and the refused attempt still counts as a read.
TEST(HotkeyApp, AnUnreadableDumpKeepsTheLastGoodTiles) {
    AppRig rig;
    const fs::path dump = rig.write_dump(CASTER_BINDS);
    ASSERT_TRUE(rig.app->tick().frame);
    LogCapture log;
    // Too big to be a dump: refused unread.
    rig.logs.write(dump.filename(), std::string(MAX_HOTKEYS_DUMP_BYTES + 1, 'x'));
    (void)rig.app->tick();
    EXPECT_TRUE(logged(log, "hotkey dump unreadable this tick, keeping last good tiles"));
    ASSERT_NE(rig.app->bindings(), nullptr);
    EXPECT_EQ(rig.app->bindings()->size(), CASTER_BINDS.size());
    // The refused dump is not tried again until it changes.
    EXPECT_FALSE(rig.app->tick().frame);  // read once per change, not every tick
    EXPECT_EQ(rig.app->counters().dump_reads, 2);
}

// The warning is tied to reading the dump, not to drawing the grid. Three renders give one
// warning, and a reread gives a second.
TEST(HotkeyApp, WarnsAboutAnUnknownBindingOncePerDumpHoweverOftenTheGridIsDrawn) {
    AppRig rig;
    LogCapture log;
    const auto warnings = [&] {
        return std::count_if(log.lines().begin(), log.lines().end(), [](const std::string& line) {
            return line.find("unknown ABILITY 'Summon Dragon' bound to F6") != std::string::npos;
        });
    };
    const fs::path dump = rig.write_dump({"(ABILITY) /bind F1 -> Action: Magic Arrow",
                                          "(ABILITY) /bind F6 -> Action: Summon Dragon"});
    ASSERT_TRUE(rig.app->tick().frame);
    EXPECT_EQ(warnings(), 1);

    // Drawn again for every layout change and unlock: not said again.
    rig.pack_edit([](Settings& s) { s.tile_size_px = 40; });
    (void)rig.app->tick();
    // Unlocking renders again, and refresh() draws once more: three renders against a single read.
    rig.pack_edit([](Settings& s) { s.overlay_unlocked = true; });
    (void)rig.app->tick();
    (void)rig.app->refresh();
    EXPECT_EQ(rig.app->counters().grid_renders, 3);
    EXPECT_EQ(warnings(), 1);

    // The dump written again: its bindings are new, and so is the warning.
    fs::last_write_time(dump, fs::last_write_time(dump) + std::chrono::seconds(5));
    (void)rig.app->tick();
    EXPECT_EQ(rig.app->counters().dump_reads, 2);
    EXPECT_EQ(warnings(), 2);
}

// With no dump, the note is drawn as the grid picture and the missing file is logged once. A later
// dump replaces the note on the next tick.
TEST(HotkeyApp, WithoutADumpTheNoteShowsAndSaysSoOnce) {
    AppRig rig;
    LogCapture log;
    const TickResult first = rig.app->tick();
    ASSERT_TRUE(first.frame && first.frame->grid);
    EXPECT_TRUE(logged(log, "no hotkeys dump for character \"Corwen\" in"));
    EXPECT_EQ(rig.app->bindings(), nullptr);
    EXPECT_EQ(rig.app->counters().dump_reads, 0);
    // The second tick must add no log lines, so the "no dump" message is not repeated every tick.
    const std::size_t lines = log.lines().size();
    EXPECT_FALSE(rig.app->tick().frame);
    EXPECT_EQ(log.lines().size(), lines);

    // The dump appears: the tiles replace the note.
    rig.write_dump(CASTER_BINDS);
    const TickResult tiles = rig.app->tick();
    ASSERT_TRUE(tiles.frame && tiles.frame->grid);
    EXPECT_NE(*tiles.frame->grid->picture, *first.frame->grid->picture);
    EXPECT_EQ(rig.app->counters().dump_reads, 1);
}

// Setting reset_session moves the session start to the desktop's local time on the next tick. The
// flag is then written back false both in memory and on disk, without touching other settings.
TEST(HotkeyApp, ResetSessionStartsTheCountsAnewAndIsWrittenBackFalse) {
    AppRig rig;
    const LocalTime started = rig.app->session_start();
    (void)rig.app->tick();
    rig.pack_edit([](Settings& s) { s.reset_session = true; });
    rig.desktop.local = make_local_time(LocalDate{std::chrono::year{2025} / 3 / 14}, 11, 0, 0);
    (void)rig.app->tick();
    EXPECT_EQ(rig.app->session_start(), rig.desktop.local);
    EXPECT_NE(rig.app->session_start(), started);
    EXPECT_FALSE(rig.app->settings().reset_session);
    EXPECT_FALSE(rig.on_disk().reset_session);
    EXPECT_EQ(rig.on_disk().character, "Corwen");  // nothing else lost
}

// Unlocking changes both pictures as well as their grab state, but does not reread the dump.
TEST(HotkeyApp, UnlockingMakesBothWindowsGrabbableAndRedrawsThem) {
    AppRig rig;
    rig.write_dump(CASTER_BINDS);
    rig.pack_edit([](Settings& s) { s.cast_tracker_enabled = true; });
    const TickResult locked = rig.app->tick();
    ASSERT_TRUE(locked.frame && locked.frame->grid && locked.frame->panel);
    EXPECT_FALSE(locked.frame->grid->grabbable);
    EXPECT_FALSE(locked.frame->panel->grabbable);

    rig.pack_edit([](Settings& s) { s.overlay_unlocked = true; });
    const TickResult unlocked = rig.app->tick();
    ASSERT_TRUE(unlocked.frame && unlocked.frame->grid && unlocked.frame->panel);
    EXPECT_TRUE(unlocked.frame->grid->grabbable);
    EXPECT_TRUE(unlocked.frame->panel->grabbable);
    EXPECT_NE(*unlocked.frame->grid->picture, *locked.frame->grid->picture);  // border and grip
    EXPECT_NE(*unlocked.frame->panel->picture, *locked.frame->panel->picture);  // the backing
    EXPECT_EQ(rig.app->counters().dump_reads, 1);
}

// While the overlay may not show, the frame hides both windows and the newer dump dated 03-15 is
// not read. Once showing is allowed again, that dump is read.
TEST(HotkeyApp, InTheBackgroundBothWindowsHideAndNoFileIsRead) {
    AppRig rig;
    rig.write_dump(CASTER_BINDS);
    rig.pack_edit([](Settings& s) { s.cast_tracker_enabled = true; });
    ASSERT_TRUE(rig.app->tick().frame);
    rig.desktop.may_show = false;
    rig.write_dump({"(ABILITY) /bind F1 -> Action: Poison"}, "2025-03-15");
    const TickResult hidden = rig.app->tick();
    ASSERT_TRUE(hidden.frame);
    EXPECT_FALSE(hidden.frame->grid);
    EXPECT_FALSE(hidden.frame->panel);
    EXPECT_EQ(rig.app->counters().dump_reads, 1);
    // Staying hidden with nothing changed produces no frame.
    EXPECT_FALSE(rig.app->tick().frame);

    rig.desktop.may_show = true;
    const TickResult back = rig.app->tick();
    ASSERT_TRUE(back.frame && back.frame->grid && back.frame->panel);
    EXPECT_EQ(rig.app->counters().dump_reads, 2);  // the newer dump
}

// The pointer over a locked grid sets grid_alpha to hover_fade_alpha. One pixel outside the grid,
// or anywhere over an unlocked grid, it stays 1.0.
TEST(HotkeyApp, ThePointerFadesALockedWindowOnly) {
    AppRig rig;
    rig.write_dump(CASTER_BINDS);
    const ShownPicture grid = *rig.app->tick().frame->grid;
    rig.pointer = ScreenPoint{grid.x + 3, grid.y + 3};
    const TickResult over = rig.app->tick();
    ASSERT_TRUE(over.frame);
    EXPECT_DOUBLE_EQ(over.frame->grid_alpha, rig.app->settings().hover_fade_alpha);
    rig.pointer = ScreenPoint{grid.x - 1, grid.y + 3};
    const TickResult beside = rig.app->tick();
    ASSERT_TRUE(beside.frame);
    EXPECT_DOUBLE_EQ(beside.frame->grid_alpha, 1.0);

    rig.pack_edit([](Settings& s) { s.overlay_unlocked = true; });
    rig.pointer = ScreenPoint{grid.x + 30, grid.y + 30};
    const TickResult reached = rig.app->tick();
    ASSERT_TRUE(reached.frame);
    EXPECT_DOUBLE_EQ(reached.frame->grid_alpha, 1.0);
}

// The grid is anchored bottom-right with its grip near the top-left corner. Dragging the grip
// right by 2 × 68 px takes the columns from 4 to 2, one column per 68 px. A press away from the
// grip moves the grid instead, and each release saves to disk.
TEST(HotkeyApp, GridDragsResizeOnTheGripMoveElsewhereAndSaveOnRelease) {
    AppRig rig;
    rig.write_dump(CASTER_BINDS);
    rig.pack_edit([](Settings& s) {
        s.overlay_unlocked = true;
        s.columns = 4;
    });
    const ShownPicture before = *rig.app->tick().frame->grid;

    FrameDrag drag(rig.app->grid_drag_callbacks());
    // The grip: dragging right by two steps narrows the grid to two columns.
    drag.press(before.x + 5, before.y + 5, 5, 5);
    drag.motion(before.x + 5 + 2 * 68, before.y + 5);
    drag.release();
    EXPECT_EQ(rig.app->settings().columns, 2);
    const Frame narrowed = rig.app->refresh();
    ASSERT_TRUE(narrowed.grid);
    EXPECT_EQ(narrowed.grid->width(), grid_size(4, 64, 4, 2).width);
    // The resize is redrawn from the bindings in memory, with no new read.
    EXPECT_EQ(rig.app->counters().dump_reads, 1);
    EXPECT_EQ(rig.on_disk().columns, 2);

    // The body: the margins follow the pointer, bottom-right anchored.
    const int right = rig.app->settings().margin_right_px;
    const int bottom = rig.app->settings().margin_bottom_px;
    drag.press(narrowed.grid->x + 40, narrowed.grid->y + 40, 40, 40);
    drag.motion(narrowed.grid->x + 40 - 30, narrowed.grid->y + 40 - 20);
    drag.release();
    // Because the grid is anchored at the bottom-right, moving it 30 px left and 20 px up grows
    // the right and bottom margins by those amounts.
    EXPECT_EQ(rig.app->settings().margin_right_px, right + 30);
    EXPECT_EQ(rig.app->settings().margin_bottom_px, bottom + 20);
    EXPECT_EQ(rig.on_disk().margin_right_px, right + 30);
    const Frame moved = rig.app->refresh();
    EXPECT_EQ(moved.grid->x, narrowed.grid->x - 30);
}

// A saved left margin of 5000 is clamped so the panel's right edge sits at 1920. The in-memory
// margin is set to the shown x, while the disk keeps 5000 until the next save. A 100 px drag left
// then moves the panel from where it is shown.
TEST(HotkeyApp, APanelPastTheEdgeIsPulledInAndTheNextDragStartsThere) {
    AppRig rig;
    rig.pack_edit([](Settings& s) {
        s.arrow_tracker_enabled = true;
        s.overlay_unlocked = true;
        s.cast_margin_left_px = 5000;
    });
    const TickResult shown = rig.app->tick();
    ASSERT_TRUE(shown.frame && shown.frame->panel);
    const ShownPicture panel = *shown.frame->panel;
    EXPECT_EQ(panel.x + panel.width(), 1920);
    EXPECT_EQ(rig.app->settings().cast_margin_left_px, 1920 - panel.width());
    EXPECT_EQ(rig.on_disk().cast_margin_left_px, 5000);  // saved only with the next save

    FrameDrag drag(rig.app->panel_drag_callbacks());
    drag.press(panel.x + 2, panel.y + 2, 2, 2);
    drag.motion(panel.x + 2 - 100, panel.y + 2);
    drag.release();
    EXPECT_EQ(rig.app->refresh().panel->x, panel.x - 100);
    EXPECT_EQ(rig.on_disk().cast_margin_left_px, 1920 - panel.width() - 100);
}

// A new log folder or character drops the counts: the panel shows that at once, as a bar
// started afresh on them would, even when the first look there finds nothing.
TEST(HotkeyApp, CountsDroppedByANewFolderOrCharacterAreRedrawn) {
    struct Case {
        const char* name;
        bool new_folder;
        std::string character;  // afterwards
    };
    const Case cases[] = {
        {"another log folder", true, "Corwen"},
        {"another character", false, "Ilsabet"},
    };
    // Each case builds a rig that has counted two chat lines for Corwen and a fresh rig started on
    // the new source. After the switch, the first rig's panel must match the fresh one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        rig.write_dump(CASTER_BINDS);
        rig.write_dump(CASTER_BINDS, "2025-03-14", "Ilsabet");
        rig.pack_edit([](Settings& s) { s.cast_tracker_enabled = true; });
        rig.logs.write("Log 2025-03-14 - Corwen.txt", crlf({log_line("2025-03-14 09:31:00", "(Corwen): * bol flas *"),
                                                            log_line("2025-03-14 09:31:05", "(Corwen): * bol flas *")}));
        rig.desktop.local = make_local_time(LocalDate{std::chrono::year{2025} / 3 / 14}, 9, 32, 0);
        (void)rig.app->tick();  // the dump is read after the first panel
        const Frame counted = rig.app->refresh();
        ASSERT_TRUE(counted.panel);

        // The same bar started afresh on the new source: what the panel must show.
        AppRig fresh(c.character);
        // Both rigs take their session start from the same scripted desktop time, so their panels
        // can be compared picture for picture.
        ASSERT_EQ(fresh.app->session_start(), rig.app->session_start());
        fresh.write_dump(CASTER_BINDS, "2025-03-14", c.character);
        fresh.pack_edit([](Settings& s) { s.cast_tracker_enabled = true; });
        fresh.desktop.local = rig.desktop.local;
        (void)fresh.app->tick();  // the dump is read after the first panel
        const Frame expected = fresh.app->refresh();
        ASSERT_TRUE(expected.panel);
        // Without this difference, the final equality would not prove that the counts were
        // dropped.
        ASSERT_NE(*expected.panel->picture, *counted.panel->picture) << "the casts were counted";

        rig.pack_edit([&](Settings& s) {
            s.character = c.character;
            if (c.new_folder) s.log_dir = fresh.logs.path().string();
        });
        const TickResult after = rig.app->tick();
        ASSERT_TRUE(after.frame && after.frame->panel);
        EXPECT_EQ(*after.frame->panel->picture, *expected.panel->picture);
    }
}

// A drag starts from where the grid and the panel are shown: a margin saved past the far
// edge leaves no dead zone, the window moves by the pointer's travel, held only at the edges,
// and the margins saved are the ones shown.
TEST(HotkeyApp, ADragMovesTheShownWindowByThePointersTravelAndSavesWhatIsShown) {
    enum class Window { grid, panel };
    struct Case {
        const char* name;
        Window window;
        int margin_x, margin_y;  // as saved: the grid's right and bottom, the panel's left and top
        int dx, dy;
        int moved_x, moved_y;  // how far the shown window moved
    };
    // Margins of 5000 put the window past the screen edge. A margin of 0 puts it on its corner,
    // where a drag outward leaves it in place.
    const Case cases[] = {
        {"the grid saved past the left edge, dragged right", Window::grid, 5000, 20, 100, 0, 100, 0},
        {"the grid saved past the top, dragged down", Window::grid, 20, 5000, 0, 100, 0, 100},
        {"the grid on screen", Window::grid, 20, 20, -30, -20, -30, -20},
        {"the grid on its corner, dragged on outward: held", Window::grid, 0, 0, 50, 50, 0, 0},
        {"the panel saved past the right edge, dragged left", Window::panel, 5000, 20, -100, 0, -100, 0},
        {"the panel on screen", Window::panel, 20, 20, 30, 40, 30, 40},
        {"the panel on its corner, dragged on outward: held", Window::panel, 0, 0, -50, -50, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        rig.write_dump(CASTER_BINDS);
        rig.pack_edit([&](Settings& s) {
            s.arrow_tracker_enabled = true;
            s.overlay_unlocked = true;
            if (c.window == Window::grid) {
                s.margin_right_px = c.margin_x;
                s.margin_bottom_px = c.margin_y;
            } else {
                s.cast_margin_left_px = c.margin_x;
                s.cast_margin_top_px = c.margin_y;
            }
        });
        const TickResult first = rig.app->tick();
        ASSERT_TRUE(first.frame);
        const std::optional<ShownPicture> before = c.window == Window::grid ? first.frame->grid : first.frame->panel;
        ASSERT_TRUE(before);
        // The drag starts at the shown window's position, not the saved margins, so a window
        // clamped back on screen answers the first pixel of travel.
        FrameDrag drag(c.window == Window::grid ? rig.app->grid_drag_callbacks() : rig.app->panel_drag_callbacks());
        drag.press(before->x + 40, before->y + 40, 40, 40);  // the body, not the grid's grip
        drag.motion(before->x + 40 + c.dx, before->y + 40 + c.dy);
        drag.release();
        const Frame after = rig.app->refresh();
        const std::optional<ShownPicture> shown = c.window == Window::grid ? after.grid : after.panel;
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->x - before->x, c.moved_x) << "the window follows the pointer";
        EXPECT_EQ(shown->y - before->y, c.moved_y);
        const Settings saved = rig.on_disk();
        if (c.window == Window::grid) {
            // The grid's saved margins are measured from the right and bottom of the work area.
            // The shown x must equal 1920 minus the right margin minus the width, and likewise for
            // y against 1040.
            EXPECT_EQ(1920 - saved.margin_right_px - shown->width(), shown->x) << "what is saved is what is shown";
            EXPECT_EQ(1040 - saved.margin_bottom_px - shown->height(), shown->y);
        } else {
            // The panel's margins are its left and top edges, so they equal the shown position
            // directly.
            EXPECT_EQ(saved.cast_margin_left_px, shown->x) << "what is saved is what is shown";
            EXPECT_EQ(saved.cast_margin_top_px, shown->y);
        }
    }
}

}  // namespace
}  // namespace vessik::hotkey::test
