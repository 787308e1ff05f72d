/*
 * Drives MapApp end to end through the scripted desktop, UI and log folder, with its settings.json
 * in a scratch folder. Each test builds the app with start, or by hand, then calls its input
 * methods and its tick, watch and poll_once steps. It then checks the frame returned, the app's
 * state and the file on disk. Settings written by the pack reach the app through watch, and the
 * app's own saves rewrite the file. Window and puck positions are clamped for showing but saved as
 * the player left them until the player drags them. Cases within one test rebuild the app and
 * reset it at the end.
 */
#include "map_overlay/app.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map_app_fakes.hpp"
#include "scratch_folder.hpp"

namespace vessik::map {
namespace {

namespace fs = std::filesystem;
using test::FakeDesktop;
using test::FakeLogFolder;
using test::FakeUi;
using test::TODAY;

// A 400 × 400 window at (100, 100) looking at the 600 × 600 picture at zoom 1 around
// (300, 300), with one pin "Harbour" in the middle: the drawing area is 400 × 352, so the
// pin's point is at (200, 176) of the area, (200, 202) of the window.
constexpr std::string_view ONE_PIN_SETTINGS = R"({"window_x": 100, "window_y": 100, "window_w": 400,
    "window_h": 400, "center_x": 300, "center_y": 300, "zoom": 1.0,
    "pins": [{"pin_id": "pin1", "name": "Harbour", "map_x": 300, "map_y": 300}]})";

class MapAppTest : public ::testing::Test {
protected:
    // An empty settings string skips writing, so the file stays as last written. The app gets the
    // scratch folder, the assets, the fixture's desktop and ui, and an access built over logs.
    void start(MapAssets assets = test::small_map(), std::string_view settings = ONE_PIN_SETTINGS) {
        if (!settings.empty()) write_settings(settings);
        app = std::make_unique<MapApp>(state.path(), std::move(assets), desktop, ui, logs.access());
    }

    // As the pack writes it: a new stamp every time.
    void write_settings(std::string_view text) {
        const fs::path path = state / "settings.json";
        testing::write_text(path, text);
        // Each write is stamped ++writes seconds past now, so stamps rise strictly from write to
        // write within a test and a later watch sees every write as new.
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(++writes));
    }
    Json on_disk() const { return Json::parse(testing::read_text(state / "settings.json")); }

    // The client point of the pin's head, where a click lands on it.
    static imaging::Rect pin_head_in_window() {
        // pin_hit_rect gives the head's box in drawing-area coordinates for a pin drawn at (200,
        // 176); moving it down by HEADER_H gives window client coordinates, which press and
        // menu_at take.
        imaging::Rect r = pin_hit_rect(200, 176);
        r.top += HEADER_H;
        r.bottom += HEADER_H;
        return r;
    }

    testing::ScratchFolder state;
    FakeDesktop desktop;
    FakeUi ui;
    FakeLogFolder logs;
    // app is declared after the objects it is given, so it is destroyed before them.
    std::unique_ptr<MapApp> app;
    int writes = 0;
};

// ---------------------------------------------------------------- the pack drives it

TEST_F(MapAppTest, SyncNowFromThePackIsConsumedWrittenBackFalseAndAnswered) {
    start();
    logs.append("Aldric", make_local_time(TODAY, 9, 29, 0), "100 N by 200 E");
    app->tick();
    // The pack's file sets sync_now but carries no pins.
    write_settings(R"({"window_x": 100, "window_y": 100, "window_w": 400, "window_h": 400, "sync_now": true})");

    // watch acts on the flag and writes false back, so the request runs once; the pin still on
    // disk shows that the app's pins are kept over the pack's pinless file.
    app->watch();

    EXPECT_FALSE(app->settings().sync_now);
    EXPECT_EQ(on_disk().at("sync_now"), false);
    ASSERT_TRUE(app->toast().has_value());
    // rfind(…, 0) == 0 checks only the prefix; what follows the comma is not fixed here.
    EXPECT_EQ(app->toast()->rfind("synced — 100 N by 200 E, ", 0), 0u) << *app->toast();
    ASSERT_TRUE(app->marker().has_value());
    EXPECT_EQ(app->marker()->text, "100 N by 200 E");
    // The pins of the app survive the pack's file, which has none.
    EXPECT_EQ(on_disk().at("pins").size(), 1u);
}

TEST_F(MapAppTest, SyncWithNothingNewSaysTheGameWritesLater) {
    start();
    logs.append("Aldric", make_local_time(TODAY, 9, 29, 0), "100 N by 200 E");
    app->sync_location();
    // The second sync finds no line newer than the first, so its toast explains the game's log
    // pace instead.
    app->sync_location();
    ASSERT_TRUE(app->toast().has_value());
    EXPECT_EQ(app->toast()->rfind("nothing new yet — the game writes its log about every 90 seconds", 0), 0u)
        << *app->toast();
}

TEST_F(MapAppTest, CollapsedWrittenByThePackCollapsesAndRestores) {
    start();
    MapFrame frame = app->tick();
    ASSERT_TRUE(frame.map_window.has_value());
    EXPECT_FALSE(frame.puck_shown);

    // collapsed true gives no map window but a puck, and false the reverse, each taking effect at
    // the next watch and tick.
    write_settings(R"({"window_x": 100, "window_y": 100, "window_w": 400, "window_h": 400, "collapsed": true})");
    app->watch();
    frame = app->tick();
    EXPECT_FALSE(frame.map_window.has_value());
    EXPECT_TRUE(frame.puck_shown);

    write_settings(R"({"window_x": 100, "window_y": 100, "window_w": 400, "window_h": 400, "collapsed": false})");
    app->watch();
    frame = app->tick();
    EXPECT_TRUE(frame.map_window.has_value());
    EXPECT_FALSE(frame.puck_shown);
}

TEST_F(MapAppTest, CollapseIsSavedAtOnceAndAClickOnThePuckRestores) {
    start();
    app->tick();
    // collapse and restore write the file straight away, without waiting for a tick.
    app->collapse();
    EXPECT_EQ(on_disk().at("collapsed"), true);
    EXPECT_TRUE(app->refresh().puck_shown);
    app->restore();
    EXPECT_EQ(on_disk().at("collapsed"), false);
    EXPECT_TRUE(app->refresh().map_window.has_value());
}

TEST_F(MapAppTest, HiddenWhileAnotherProgramIsInFront) {
    start();
    // With may_show false, neither the map window nor the puck is shown.
    desktop.may_show = false;
    const MapFrame frame = app->tick();
    EXPECT_FALSE(frame.map_window.has_value());
    EXPECT_FALSE(frame.puck_shown);
}

// ---------------------------------------------------------------- mouse

// The pack writes the file a moment before one of the map's own saves (a wheel notch, a pan
// or a move released). The save takes the file in first: what it brought is applied (the
// new log folder searched, the poll's pace changed) and the pack's width stays.
TEST_F(MapAppTest, APackEditTakenInByTheMapsOwnSaveIsAppliedAndKept) {
    struct Case {
        const char* name;
        std::function<void(MapApp&)> own_save;
        int window_x;  // afterwards
    };
    const Case cases[] = {
        {"a wheel notch", [](MapApp& a) { a.wheel(300, 300, 1); }, 100},
        {"a pan released",
         [](MapApp& a) {
             a.press(150, 200, 50, 100);
             a.motion(170, 200);
             a.release();
         },
         100},
        {"the title moved",
         [](MapApp& a) {
             a.press(120, 110, 20, 10);
             a.motion(80, 110);
             a.release();
         },
         60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        app->tick();
        app->watch();
        // The search count before the pack's edit, to show that the changed log_dir is searched
        // afresh.
        const int searches = logs.searches;
        write_settings(R"({"window_x": 100, "window_y": 100, "window_w": 520, "window_h": 400,
            "center_x": 300, "center_y": 300, "zoom": 1.0, "log_dir": "D:/Other logs", "poll_interval_s": 7.5,
            "pins": [{"pin_id": "pin1", "name": "Harbour", "map_x": 300, "map_y": 300}]})");
        // The pack's file is written before the app's own save, and watch runs only after that
        // save. The save must take in the pack's window_w of 520, its log_dir and its poll
        // interval rather than overwrite them. Only the title move changes window_x: 120 to 80 is
        // −40, so 100 becomes 60.
        c.own_save(*app);
        app->watch();
        EXPECT_GT(logs.searches, searches) << "the new log folder is searched";
        EXPECT_EQ(app->applied_poll_interval_s(), 7.5);
        EXPECT_EQ(app->settings().window_w, 520);
        EXPECT_EQ(on_disk().at("window_w"), 520) << "the pack's width is not put back";
        EXPECT_EQ(on_disk().at("log_dir"), "D:/Other logs");
        EXPECT_EQ(on_disk().at("window_x"), c.window_x);
        app.reset();
    }
}

TEST_F(MapAppTest, PressDragRelease) {
    const imaging::Rect head = pin_head_in_window();
    const int head_x = (head.left + head.right) / 2;
    const int head_y = (head.top + head.bottom) / 2;
    struct Case {
        const char* name;
        int x, y;    // the press, window client coordinates
        int dx, dy;  // the pointer's travel before the release
        int window_x, window_y, window_w, window_h;  // afterwards
        bool pin_selected;
        bool centre_moved;
    };
    // The window is at (100, 100) and 400 × 400. A title travel of (2, 2) stays a click, while (3,
    // 0) already moves the window. The grip drag asks for height 400 − 200 = 200 but stops at the
    // 280 minimum that ClampMapWindow also shows, while the width takes the full +30. A click hits
    // the pin 4 px right of its head but not 6 px right, and a press in the drawing area with 10
    // px of travel pans.
    const std::vector<Case> cases = {
        {"title wobbled 2 px: no drag", 20, 10, 2, 2, 100, 100, 400, 400, false, false},
        {"title moved 3 px", 20, 10, 3, 0, 103, 100, 400, 400, false, false},
        {"title moved far", 20, 10, -40, 25, 60, 125, 400, 400, false, false},
        {"grip dragged", 395, 390, 30, -200, 100, 100, 430, 280, false, false},
        {"click on the pin's head", head_x, head_y, 2, 0, 100, 100, 400, 400, true, false},
        {"click 4 px beside the head", head.right + 4, head_y, 0, 0, 100, 100, 400, 400, true, false},
        {"click 6 px beside the head", head.right + 6, head_y, 0, 0, 100, 100, 400, 400, false, false},
        {"map panned", 50, 100, 10, 0, 100, 100, 400, 400, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        app->tick();
        const double centre_x = app->view().center_x;
        // Screen coordinates are the client point plus the window's (100, 100).
        const int sx = 100 + c.x;
        const int sy = 100 + c.y;
        app->press(sx, sy, c.x, c.y);
        app->motion(sx + c.dx, sy + c.dy);
        app->release();
        EXPECT_EQ(app->settings().window_x, c.window_x);
        EXPECT_EQ(app->settings().window_y, c.window_y);
        EXPECT_EQ(app->settings().window_w, c.window_w);
        EXPECT_EQ(app->settings().window_h, c.window_h);
        EXPECT_EQ(app->selected_pin().has_value(), c.pin_selected);
        EXPECT_EQ(app->view().center_x != centre_x, c.centre_moved);
        EXPECT_EQ(on_disk().at("window_x"), c.window_x) << "a drag saves everything";
        app.reset();
    }
}

TEST_F(MapAppTest, AClickAwayFromEveryPinClearsTheSelection) {
    start();
    app->tick();
    const imaging::Rect head = pin_head_in_window();
    // press takes screen then client coordinates. The client point just inside the head selects
    // the pin even though the screen point given is (0, 0).
    app->press(0, 0, head.left + 1, head.top + 1);
    app->release();
    ASSERT_EQ(app->selected_pin(), "pin1");
    // Client (20, 300) is in the drawing area, far from the only pin at (200, 202).
    app->press(0, 0, 20, 300);
    app->release();
    EXPECT_FALSE(app->selected_pin().has_value());
}

TEST_F(MapAppTest, WheelZoomsAboutThePointerOrTheAreaCentre) {
    struct Case {
        const char* name;
        int screen_x, screen_y;  // the window is at (100, 100)
        double anchor_x, anchor_y;  // in the drawing area
        int notches;
    };
    // Screen (150, 226) is client (50, 126), which is area (50, 100), and the zoom keeps that
    // point fixed. Over the header (client y 10) and over the status bar (client y 390, past the
    // area's bottom at 26 + 352 = 378), the anchor falls back to the area's centre (200, 176).
    const std::vector<Case> cases = {
        {"over the map", 150, 226, 50, 100, 1},
        {"backwards over the map", 150, 226, 50, 100, -1},
        {"over the header", 150, 110, 200, 176, 1},
        {"over the status bar", 150, 490, 200, 176, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        app->tick();
        MapView expected = app->view();
        // The expected view applies the same zoom_at to a copy: one notch forward multiplies the
        // zoom by ZOOM_STEP and one back divides by it.
        expected.zoom_at(c.notches > 0 ? ZOOM_STEP : 1.0 / ZOOM_STEP, c.anchor_x, c.anchor_y, 400, 352);
        app->wheel(c.screen_x, c.screen_y, c.notches);
        EXPECT_DOUBLE_EQ(app->view().zoom, expected.zoom);
        EXPECT_DOUBLE_EQ(app->view().center_x, expected.center_x);
        EXPECT_DOUBLE_EQ(app->view().center_y, expected.center_y);
        EXPECT_NEAR(on_disk().at("zoom").get<double>(), expected.zoom, 1e-9);
        app.reset();
    }
}

TEST_F(MapAppTest, WheelWhileCollapsedDoesNothing) {
    start();
    app->tick();
    app->collapse();
    const double zoom = app->view().zoom;
    // Once collapsed, a wheel notch leaves the zoom unchanged.
    app->wheel(300, 300, 1);
    EXPECT_EQ(app->view().zoom, zoom);
}

TEST_F(MapAppTest, HoveringTheMarkerShowsItsCaptionOnce) {
    start();
    logs.append("Aldric", make_local_time(TODAY, 9, 29, 0), "150 N by 250 E");  // map (263, 163)
    app->poll_once();
    app->tick();
    ASSERT_TRUE(app->marker().has_value());
    // The marker's tip on the area: (263 - 100, 163 - 124) at zoom 1.
    const imaging::Rect tile = marker_tile_rect(163, 39);
    // A change of hover composes one frame. A further move that stays on the marker's tile
    // composes none, and leaving composes one more, hence before + 1 and then before + 2.
    const std::uint64_t before = app->frames_composed();
    app->pointer_moved(tile.left + 2, tile.top + 2 + HEADER_H);
    EXPECT_TRUE(app->hovering_marker());
    app->pointer_moved(tile.left + 3, tile.top + 3 + HEADER_H);
    EXPECT_EQ(app->frames_composed(), before + 1) << "a move that keeps the hover draws nothing";
    app->pointer_left();
    EXPECT_FALSE(app->hovering_marker());
    EXPECT_EQ(app->frames_composed(), before + 2);
}

// ---------------------------------------------------------------- placement

TEST(ClampMapWindow, KeepsEightyPixelsAndTheHeaderOnScreen) {
    // Against a 1920 × 1040 area, a 900 × 680 window keeps 80 px on screen sideways (−820 = 80 −
    // 900, 1840 = 1920 − 80). Its top is held at or below 0, and at most HEADER_H above the bottom
    // (1014 = 1040 − 26). A window that is too small is grown to at least 360 × 280.
    const WorkArea area{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        int x, y, w, h;
        WindowRect expected;
    };
    const std::vector<Case> cases = {
        {"on screen", 120, 120, 900, 680, {120, 120, 900, 680}},
        {"far left", -5000, 100, 900, 680, {-820, 100, 900, 680}},
        {"far right", 5000, 100, 900, 680, {1840, 100, 900, 680}},
        {"above", 100, -300, 900, 680, {100, 0, 900, 680}},
        {"below", 100, 3000, 900, 680, {100, 1014, 900, 680}},
        {"too small", 100, 100, 100, 90, {100, 100, 360, 280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clamp_map_window(c.x, c.y, c.w, c.h, area), c.expected);
    }
}

TEST_F(MapAppTest, AFarOffSavedPositionIsBroughtBackButNotWrittenBack) {
    // The window is shown at (1840, 0), but window_x stays 9000 on disk: the clamp only affects
    // display until the player moves the window.
    start(test::small_map(), R"({"window_x": 9000, "window_y": -700, "window_w": 500, "window_h": 400})");
    const MapFrame frame = app->tick();
    ASSERT_TRUE(frame.map_window.has_value());
    EXPECT_EQ(*frame.map_window, (WindowRect{1840, 0, 500, 400}));
    EXPECT_EQ(on_disk().at("window_x"), 9000);
}

// On a desk of three monitors: the primary at (0, 0), a 2560 x 1440 one to its left (negative
// x, taskbar at the bottom) and a 1920 x 1080 one above it (negative y, taskbar at the top).
TEST_F(MapAppTest, TheMapWindowStaysOnTheMonitorItIsOnWhateverTheSignOfItsCoordinates) {
    using vessik::testing::FakeMonitors;
    struct Case {
        const char* name;
        std::optional<WorkArea> unplugged;
        int x, y;  // the saved top-left of a 500 x 400 window
        int shown_x, shown_y;
    };
    // The left monitor's work area ends at y 1392 and the upper one's starts at −1040. A window is
    // kept where it is on any monitor. One far off is brought onto the nearest monitor with its
    // header inside. When its monitor is unplugged the primary's rule applies, e.g. x −2000
    // becomes 80 − 500 = −420.
    const std::vector<Case> cases = {
        {"on the primary: kept", std::nullopt, 100, 100, 100, 100},
        {"on the left monitor: kept", std::nullopt, -2000, 300, -2000, 300},
        {"on the upper monitor: kept", std::nullopt, 300, -900, 300, -900},
        {"mostly on the taller left monitor: below the primary's foot", std::nullopt, -300, 1200, -300, 1200},
        {"in the upper monitor's taskbar: below it", std::nullopt, 300, -1075, 300, -1040},
        {"far below the left monitor: onto the nearest, the left one", std::nullopt, -2000, 5000, -2000,
         1392 - HEADER_H},
        {"the left monitor unplugged: back on the primary, 80 px showing", vessik::testing::LEFT_MONITOR.work, -2000,
         300, 80 - 500, 300},
        {"the upper monitor unplugged: back on the primary", vessik::testing::UPPER_MONITOR.work, 300, -900, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.monitors = FakeMonitors::three();
        if (c.unplugged) desktop.monitors.unplug(*c.unplugged);
        start(test::small_map(), R"({"window_x": )" + std::to_string(c.x) + R"(, "window_y": )" +
                                     std::to_string(c.y) + R"(, "window_w": 500, "window_h": 400})");
        const MapFrame frame = app->tick();
        ASSERT_TRUE(frame.map_window.has_value());
        EXPECT_EQ(*frame.map_window, (WindowRect{c.shown_x, c.shown_y, 500, 400}));
        EXPECT_EQ(on_disk().at("window_x"), c.x) << "the saved place is kept";
        app.reset();
    }
}

TEST_F(MapAppTest, ADragOfTheTitleCarriesTheMapOntoAnotherMonitor) {
    struct Case {
        const char* name;
        int dx, dy;  // the pointer's travel from a press on the title of the window at (100, 100)
        int shown_x, shown_y;
    };
    // A title press at client (20, 10) of the window at (100, 100). The window moves by the
    // pointer's travel onto whichever monitor holds most of it; a travel of −150 leaves it mostly
    // on the primary, so y −50 is held at 0.
    const std::vector<Case> cases = {
        {"left onto the left monitor", -2200, 0, -2100, 100},
        {"up onto the upper monitor", 0, -900, 100, -800},
        {"up, but mostly still on the primary: held at its top", 0, -150, 100, 0},
        {"left and down, past the primary's foot: onto the taller left monitor", -1000, 1100, -900, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.monitors = vessik::testing::FakeMonitors::three();
        start(test::small_map(), R"({"window_x": 100, "window_y": 100, "window_w": 500, "window_h": 400})");
        app->tick();
        app->press(120, 110, 20, 10);
        app->motion(120 + c.dx, 110 + c.dy);
        // refresh during the drag shows the window's place before the release, and the release
        // saves that same place.
        const MapFrame during = app->refresh();
        ASSERT_TRUE(during.map_window.has_value());
        EXPECT_EQ(during.map_window->x, c.shown_x);
        EXPECT_EQ(during.map_window->y, c.shown_y);
        app->release();
        EXPECT_EQ(on_disk().at("window_x"), c.shown_x) << "what is saved is what is shown";
        EXPECT_EQ(on_disk().at("window_y"), c.shown_y);
        app.reset();
    }
}

// A drag starts from where the window is shown, which for a place saved off screen is its
// clamp: the window moves by the pointer's travel at once (held only at the edge), and the
// place saved is the place shown, so the next drag starts there too.
TEST_F(MapAppTest, ADragMovesTheShownWindowByThePointersTravelAndSavesWhatIsShown) {
    struct Case {
        const char* name;
        int x, y, w, h;    // as saved
        WindowRect shown;  // before the drag
        bool grip;         // a resize from the grip, else a move by the title
        int dx, dy;
        WindowRect after;  // shown and saved
    };
    // Saved at (9000, −700), the window shows at (1840, 0), and a travel of (−300, 200) lands at
    // (1540, 200): the travel applies to the shown place, not the saved one. Dragged past the left
    // edge, it holds at 80 − 500 = −420. At the right edge, dragged outward, it stays at 1840, and
    // y −50 stays 0. A grip resize keeps the shown (1840, 0) and grows the window to 530 × 420.
    const std::vector<Case> cases = {
        {"saved far off to the right and above", 9000, -700, 500, 400, {1840, 0, 500, 400}, false, -300, 200,
         {1540, 200, 500, 400}},
        {"saved far off to the left", -5000, 100, 500, 400, {-420, 100, 500, 400}, false, 300, 0,
         {-120, 100, 500, 400}},
        {"saved far below", 100, 3000, 500, 400, {100, 1040 - HEADER_H, 500, 400}, false, 0, -300,
         {100, 1040 - HEADER_H - 300, 500, 400}},
        {"on screen", 100, 100, 500, 400, {100, 100, 500, 400}, false, -300, 200, {-200, 300, 500, 400}},
        {"on screen, dragged past the left edge: held there", 100, 100, 500, 400, {100, 100, 500, 400}, false, -900,
         0, {-420, 100, 500, 400}},
        {"on the right edge, dragged on outward: held", 1840, 0, 500, 400, {1840, 0, 500, 400}, false, 300, -50,
         {1840, 0, 500, 400}},
        {"on the right edge, dragged back in", 1840, 0, 500, 400, {1840, 0, 500, 400}, false, -300, 50,
         {1540, 50, 500, 400}},
        {"saved off screen, resized from the grip: the shown place is kept", 9000, -700, 500, 400,
         {1840, 0, 500, 400}, true, 30, 20, {1840, 0, 530, 420}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(test::small_map(), R"({"window_x": )" + std::to_string(c.x) + R"(, "window_y": )" +
                                     std::to_string(c.y) + R"(, "window_w": )" + std::to_string(c.w) +
                                     R"(, "window_h": )" + std::to_string(c.h) + "}");
        const MapFrame before = app->tick();
        ASSERT_TRUE(before.map_window.has_value());
        ASSERT_EQ(*before.map_window, c.shown);
        // A grip press lands 5 px inside the bottom-right corner; a title press lands at (20, 10).
        const int px = c.grip ? c.shown.width - 5 : 20;
        const int py = c.grip ? c.shown.height - 5 : 10;
        app->press(c.shown.x + px, c.shown.y + py, px, py);
        app->motion(c.shown.x + px + c.dx, c.shown.y + py + c.dy);
        const MapFrame during = app->refresh();
        ASSERT_TRUE(during.map_window.has_value());
        EXPECT_EQ(*during.map_window, c.after) << "the window follows the pointer";
        app->release();
        EXPECT_EQ(*app->refresh().map_window, c.after);
        const WindowRect saved{on_disk().at("window_x"), on_disk().at("window_y"), on_disk().at("window_w"),
                               on_disk().at("window_h")};
        EXPECT_EQ(saved, c.after) << "what is saved is what is shown";
        app.reset();
    }
}

// The puck's drag, as its window drives it: from the place shown, each step kept as shown.
TEST_F(MapAppTest, ThePuckDragsFromWhereItIsShownAndSavesWhatIsShown) {
    struct Case {
        const char* name;
        int x, y;  // the saved puck_x, puck_y of a 52 x 52 puck
        PuckPosition shown;
        int dx, dy;
        PuckPosition after;
    };
    // A 52 × 52 puck on the 1920 × 1040 area. (5000, −300) shows at (1920 − 52, 0) = (1868, 0),
    // and the travel is applied to that shown place. The bottom-right corner is (1868, 1040 − 52)
    // = (1868, 988); dragged outward from it the puck holds, and dragged back in it moves by the
    // full travel.
    const std::vector<Case> cases = {
        {"saved off screen to the right and above", 5000, -300, {1868, 0}, -100, 50, {1768, 50}},
        {"on screen", 400, 300, {400, 300}, -100, 50, {300, 350}},
        {"on screen, dragged past the left edge: held there", 40, 300, {40, 300}, -100, 50, {0, 350}},
        {"in the bottom-right corner, dragged on outward: held", 1868, 988, {1868, 988}, 100, 100, {1868, 988}},
        {"in the bottom-right corner, dragged back in", 1868, 988, {1868, 988}, -100, -50, {1768, 938}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(test::small_map(), R"({"puck_x": )" + std::to_string(c.x) + R"(, "puck_y": )" + std::to_string(c.y) +
                                     R"(, "collapsed": true})");
        ASSERT_TRUE(app->tick().puck_shown);
        // puck_place gives where the puck is shown for that size; move_puck takes the new
        // top-left, and save_puck writes the shown place.
        const PuckPosition origin = app->puck_place(52, 52);
        ASSERT_EQ(origin, c.shown);
        app->move_puck({origin.x + c.dx, origin.y + c.dy}, 52, 52);
        EXPECT_EQ(app->puck_place(52, 52), c.after) << "the puck follows the pointer";
        app->save_puck();
        EXPECT_EQ(on_disk().at("puck_x"), c.after.x) << "what is saved is what is shown";
        EXPECT_EQ(on_disk().at("puck_y"), c.after.y);
        app.reset();
    }
}

TEST_F(MapAppTest, ThePuckStaysOnTheMonitorItIsOnAndASavedPlaceIsNotRewritten) {
    struct Case {
        const char* name;
        std::optional<WorkArea> unplugged;
        int x, y;  // the saved puck_x, puck_y of a 52 x 52 puck
        PuckPosition shown;
    };
    // Saved puck_x and puck_y stay as written while the shown place moves. In the left monitor's
    // taskbar, y 1380 is lifted to 1392 − 52 = 1340. A puck at x −30 has 30 of its 52 px on the
    // left monitor, so it moves wholly onto that monitor at −52. An unplugged monitor sends the
    // puck to the primary's nearest edge.
    const std::vector<Case> cases = {
        {"on the primary: kept", std::nullopt, 40, 300, {40, 300}},
        {"on the left monitor: kept", std::nullopt, -1000, 700, {-1000, 700}},
        {"on the upper monitor: kept", std::nullopt, 500, -500, {500, -500}},
        {"in the left monitor's taskbar: above it", std::nullopt, -1000, 1380, {-1000, 1392 - 52}},
        {"straddling the primary's left edge, mostly left: onto the left monitor", std::nullopt, -30, 500,
         {-52, 500}},
        {"the left monitor unplugged: on the primary", vessik::testing::LEFT_MONITOR.work, -1000, 700, {0, 700}},
        {"the upper monitor unplugged: on the primary", vessik::testing::UPPER_MONITOR.work, 500, -500, {500, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.monitors = vessik::testing::FakeMonitors::three();
        if (c.unplugged) desktop.monitors.unplug(*c.unplugged);
        start(test::small_map(), R"({"puck_x": )" + std::to_string(c.x) + R"(, "puck_y": )" + std::to_string(c.y) +
                                     R"(, "collapsed": true})");
        EXPECT_TRUE(app->tick().puck_shown);
        EXPECT_EQ(app->puck_place(52, 52), c.shown);
        EXPECT_EQ(app->settings().puck_x, c.x);
        EXPECT_EQ(app->settings().puck_y, c.y);
        app.reset();
    }
}

// ---------------------------------------------------------------- typed readings

TEST_F(MapAppTest, GoToASouthOrWestReadingIsRefusedAndChangesNothing) {
    start();
    app->tick();
    const Json before = on_disk();
    const MapView view = app->view();
    // A south or west reading is refused with the sentence refusal_sentence builds. Nothing moves:
    // the pin count, the view and the JSON on disk are all unchanged.
    ui.answers = {"80 S by 1230 W"};
    app->go_to();
    ASSERT_TRUE(app->toast().has_value());
    EXPECT_EQ(*app->toast(), refusal_sentence(HEMISPHERE_UNMAPPED, "80 S by 1230 W"));
    EXPECT_EQ(app->pins().size(), 1u);
    EXPECT_EQ(app->view().center_x, view.center_x);
    EXPECT_EQ(app->view().zoom, view.zoom);
    EXPECT_EQ(on_disk(), before);
    // The dialog was opened once, with this title and button.
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].title, "Go to coordinates");
    EXPECT_EQ(ui.asked[0].button, "Go");
}

TEST_F(MapAppTest, TextThatIsNoReadingIsNamedInTheToast) {
    struct Case {
        std::optional<std::string> typed;
        std::optional<std::string> toast;
    };
    // The toast quotes the text with its outer spaces trimmed, and text that is all spaces is
    // quoted as 'nothing'. A cancelled dialog (nullopt) leaves no toast at all.
    const std::vector<Case> cases = {
        {"  hello there ",
         "'hello there' is not a reading — type it the way the game prints it, e.g. '150 N by 1069 E', or just "
         "'150 1069'"},
        {"   ",
         "'nothing' is not a reading — type it the way the game prints it, e.g. '150 N by 1069 E', or just "
         "'150 1069'"},
        {std::nullopt, std::nullopt},  // cancelled: nothing at all
    };
    for (const Case& c : cases) {
        start();
        ui.answers = {c.typed};
        app->set_location_by_hand();
        EXPECT_EQ(app->toast(), c.toast);
        EXPECT_FALSE(app->hand_set().has_value());
        app.reset();
    }
}

TEST_F(MapAppTest, GoToCentresDropsASelectedPinAndSaves) {
    start();
    app->tick();
    // Bare "150 250" is read as 150 N by 250 E. The new pin is named in the game's wording,
    // selected and saved alongside the existing one, and the marker stays unset.
    ui.answers = {"150 250"};
    app->go_to();
    ASSERT_EQ(app->pins().size(), 2u);
    const Pin& pin = app->pins().pins().back();
    EXPECT_EQ(pin.name, "150 N by 250 E");
    EXPECT_EQ(app->selected_pin(), pin.pin_id);
    EXPECT_EQ(on_disk().at("pins").size(), 2u);
    EXPECT_EQ(app->toast(), "went to 150 N by 250 E and dropped a pin  ·  approximate — several tiles");
    EXPECT_FALSE(app->marker().has_value()) << "going somewhere never sets the marker";
}

TEST_F(MapAppTest, AHandSetPositionGivesWayToALaterReading) {
    start();
    logs.append("Aldric", make_local_time(TODAY, 9, 0, 0), "100 N by 200 E");
    app->poll_once();
    app->tick();
    // The first reading's line is stamped earlier than the desk's clock at the moment of the hand
    // setting, so even after 60 s and a tick it does not take over.
    ui.answers = {"150 N by 250 E"};
    app->set_location_by_hand();
    ASSERT_TRUE(app->marker().has_value());
    EXPECT_TRUE(app->marker()->typed);
    EXPECT_EQ(app->toast(),
              "set to 150 N by 250 E by hand  ·  approximate — several tiles  ·  a real sextant reading will take over");

    desktop.advance(60);
    app->tick();
    EXPECT_TRUE(app->marker()->typed) << "the older reading does not take over";

    // Stamped with the desk's current time, this reading is newer than the hand setting, so it
    // replaces it and clears hand_set.
    logs.append("Aldric", desktop.local_now(), "120 N by 220 E");
    app->poll_once();
    app->tick();
    ASSERT_TRUE(app->marker().has_value());
    EXPECT_FALSE(app->marker()->typed);
    EXPECT_EQ(app->marker()->text, "120 N by 220 E");
    EXPECT_FALSE(app->hand_set().has_value());
    EXPECT_EQ(app->toast(), "a real sextant reading arrived — following the game again");
}

TEST_F(MapAppTest, AHandSetPositionWithTheMarkerOffSaysSo) {
    start(test::small_map(), R"({"show_marker": false})");
    ui.answers = {"150 250"};
    app->set_location_by_hand();
    // With show_marker false, the toast says the marker is off instead of giving the usual
    // approximate note.
    EXPECT_EQ(app->toast(), "set to 150 N by 250 E, but *Show my position* is off — switch it on to see it");
}

// ---------------------------------------------------------------- drawing

TEST_F(MapAppTest, ASteadyMapComposesNoNewFrame) {
    start();
    // After the first frame, ticks with nothing changed return the same picture and compose
    // nothing. redraw() also reports nothing to draw, while redraw(true) draws anyway.
    const MapFrame first = app->tick();
    ASSERT_TRUE(first.picture);
    const std::uint64_t composed = app->frames_composed();
    for (int i = 0; i < 4; ++i) {
        desktop.advance(0.25);
        const MapFrame again = app->tick();
        EXPECT_EQ(again.picture, first.picture);
    }
    EXPECT_EQ(app->frames_composed(), composed);
    EXPECT_FALSE(app->redraw());
    EXPECT_TRUE(app->redraw(true));
}

// The status line is the log's forecast counting down: it is recomputed on every tick and
// after every new write, whether a marker is drawn or not (nothing else on the map changes).
TEST_F(MapAppTest, TheStatusLineCountsDownOnEveryTickAndShowsEveryNewWrite) {
    // The file's stamp is the clock of the disk: the desk's local clock is set to match it.
    constexpr std::int64_t WRITTEN = 1'800'000'000;
    struct Step {
        double advance_s;
        bool new_write;
        const char* expected;  // in the status line
    };
    // The forecast period is 90 s: written 10 s ago gives ~80 s, and 40 s ago gives ~50 s. The
    // 0.25 s step leaves the desk's local clock where it was, so the text stays at 40. The write
    // at 45 s sets the stamp to WRITTEN + 45, the desk's time, so the age goes back to 0 and the
    // forecast to ~90.
    const std::vector<Step> steps = {
        {10, false, "log written 10 s ago · next write in ~80 s"},
        {30, false, "log written 40 s ago · next write in ~50 s"},
        {0.25, false, "log written 40 s ago · next write in ~50 s"},
        {5, true, "log written 0 s ago · next write in ~90 s"},
        {20, false, "log written 20 s ago · next write in ~70 s"},
    };
    for (const bool marker : {true, false}) {
        SCOPED_TRACE(marker ? "with the marker" : "with the marker off");
        start(test::small_map(), std::string(R"({"window_x": 100, "window_y": 100, "window_w": 1400,
            "window_h": 600, "show_marker": )") + (marker ? "true" : "false") + "}");
        const std::string file = "Log " + format_date(TODAY) + " - Aldric.txt";
        logs.append("Aldric", make_local_time(TODAY, 9, 29, 0), "100 N by 200 E");
        logs.mtimes[file] = WRITTEN;
        // The file stamp is converted to the desk's clock, so at the start the log is exactly 0 s
        // old.
        desktop.local = *local_time_from_unix(WRITTEN);
        app->poll_once();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.expected);
            desktop.advance(step.advance_s);
            if (step.new_write) {
                // append also bumps mtimes by one, so the stamp is then overwritten with WRITTEN
                // plus the desk's elapsed seconds.
                logs.append("Aldric", make_local_time(TODAY, 9, 29, 30), "100 N by 200 E");
                logs.mtimes[file] = WRITTEN + static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                  desktop.local - *local_time_from_unix(WRITTEN))
                                                                           .count());
                app->poll_once();
            }
            const MapFrame frame = app->tick();
            EXPECT_NE(frame.status_text.find(step.expected), std::string::npos) << frame.status_text;
        }
        app.reset();
    }
}

TEST_F(MapAppTest, AToastGoesAfterEightSeconds) {
    start();
    app->tick();
    // With the clipboard failing, copy_reading puts the reading itself in the toast. The toast is
    // still up after 7 s and gone at 8 s.
    ui.clipboard_error = "busy";
    app->copy_reading("100 N by 200 E");
    EXPECT_EQ(app->toast(), "could not copy to the clipboard (busy) — the reading is 100 N by 200 E");
    desktop.advance(7);
    app->tick();
    EXPECT_TRUE(app->toast().has_value());
    desktop.advance(1);
    app->tick();
    EXPECT_FALSE(app->toast().has_value());
}

TEST_F(MapAppTest, CopyPutsOnlyTheReadingOnTheClipboard) {
    start();
    app->copy_reading("100 N by 200 E");
    // Only the reading goes on the clipboard; the toast carries the extra notes.
    EXPECT_EQ(ui.clipboard, "100 N by 200 E");
    EXPECT_EQ(app->toast(), "copied  100 N by 200 E   ·   paste it in chat, or into Go to coordinates   ·   "
                            "approximate — several tiles");
}

TEST_F(MapAppTest, WithoutAMapTheMessageScreenShowsAndTheMapControlsDoNothing) {
    // With no_map the frame is a message picture as wide as the 400 px window. The menu is empty,
    // and the wheel, double-click and drag change neither the zoom nor the centre on disk, and
    // open no dialog.
    start(test::no_map());
    const MapFrame frame = app->tick();
    ASSERT_TRUE(frame.picture);
    EXPECT_EQ(frame.picture->width(), 400);
    EXPECT_EQ(frame.status_text, "map not loaded");
    EXPECT_TRUE(app->menu_at(100, 100).empty());
    const Json before = on_disk();
    app->wheel(200, 200, 1);
    app->double_click(100, 100);
    app->press(200, 200, 100, 100);
    app->motion(220, 220);
    app->release();
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(on_disk().at("zoom"), before.at("zoom"));
    EXPECT_EQ(on_disk().at("center_x"), before.at("center_x"));

    // The two commands that need the map answer with a toast before asking anything.
    app->set_location_by_hand();
    EXPECT_EQ(app->toast(), "the map is not loaded, so there is nowhere to put you — nothing was changed");
    app->go_to();
    EXPECT_EQ(app->toast(), "the map is not loaded, so there is nowhere to go — nothing was changed");
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_NE(app->tick().picture, frame.picture) << "the toast is drawn over the message";
}

// ---------------------------------------------------------------- menu

std::vector<std::string> texts(const std::vector<MenuEntry>& menu) {
    // Keeps only the texts, so whole menus compare as string lists; enabled is checked separately.
    std::vector<std::string> out;
    for (const MenuEntry& e : menu) out.push_back(e.text);
    return out;
}

TEST_F(MapAppTest, TheMenuOverAPinAndOverTheMap) {
    start();
    app->tick();
    const imaging::Rect head = pin_head_in_window();
    // Every menu ends with this same tail of commands and information lines.
    const std::vector<std::string> tail = {
        "", "Centre on me", "Fit the whole map", "", "Sync location now", "Where are my logs?…",
        "Manually set my location…", "", menu_credit_line(), "Position is approximate — several tiles",
        "The client writes its log every ~90 s", version_line()};

    // Over the pin, its name comes first as a disabled entry, then a copy entry with the pin's
    // reading: map (300, 300) reads 300 − 13 = 287 both ways.
    std::vector<std::string> on_pin = {"Harbour", copy_label("287 N by 287 E"), "", "Rename…", "Delete"};
    on_pin.insert(on_pin.end(), tail.begin(), tail.end());
    const std::vector<MenuEntry> pin_menu = app->menu_at(head.left + 2, head.top + 2);
    EXPECT_EQ(texts(pin_menu), on_pin);
    EXPECT_FALSE(pin_menu[0].enabled);
    // Index 6 counts the name, the copy entry, an empty entry, Rename…, Delete and another empty
    // entry, then "Centre on me".
    EXPECT_FALSE(pin_menu[6].enabled) << "Centre on me without a marker";

    // The area's (0, 0) is map (100, 124).
    std::vector<std::string> on_map = {copy_label("111 N by 87 E"), "", "Add a pin here…"};
    on_map.insert(on_map.end(), tail.begin(), tail.end());
    // Map (100, 124) reads 124 − 13 = 111 N and 100 − 13 = 87 E, so y gives N and x gives E; with
    // no pin under the point, the pin entries are absent.
    EXPECT_EQ(texts(app->menu_at(0, HEADER_H)), on_map);
}

// The menu is about a point of the map: a right-click on the header or the status bar
// opens none.
TEST_F(MapAppTest, TheMenuOpensOnlyOverTheDrawingArea) {
    start();
    app->tick();
    // 26 + 352 = 378: rows 26 to 377 belong to the map, and 378 onward to the status bar.
    const int area_bottom = HEADER_H + app->area_height();
    struct Case {
        const char* name;
        int x, y;
        bool menu;
    };
    const Case cases[] = {
        {"the header", 50, HEADER_H - 1, false},
        {"the map's top row", 50, HEADER_H, true},
        {"the map's bottom row", 50, area_bottom - 1, true},
        {"the status bar", 50, area_bottom, false},
        {"the status bar's foot", 50, 400 - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!app->menu_at(c.x, c.y).empty(), c.menu);
    }
}

TEST_F(MapAppTest, MenuActionsRenameDeleteAndAddPins) {
    start();
    app->tick();
    const imaging::Rect head = pin_head_in_window();
    const std::vector<MenuEntry> menu = app->menu_at(head.left + 2, head.top + 2);
    ui.answers = {"Old harbour"};
    // menu[3] is Rename…: the dialog starts from the current name, with the pin's reading as the
    // hint.
    app->run_menu(menu[3]);
    EXPECT_EQ(ui.asked.back().title, "Rename this pin");
    EXPECT_EQ(ui.asked.back().start, "Harbour");
    EXPECT_EQ(ui.asked.back().hint, "287 N by 287 E  (approximate — several tiles)");
    EXPECT_EQ(app->pins().get("pin1")->name, "Old harbour");

    // An empty name from the double-click dialog still adds a pin.
    ui.answers = {""};
    app->double_click(10, HEADER_H + 10);
    EXPECT_EQ(ui.asked.back().title, "Name this pin");
    EXPECT_EQ(ui.asked.back().button, "Save");
    ASSERT_EQ(app->pins().size(), 2u);
    EXPECT_EQ(app->pins().pins().back().name, "") << "an empty name is a pin without a label";

    // The menu was taken before the rename and the new pin, and menu[4] still deletes pin1,
    // leaving only the new pin on disk.
    app->run_menu(menu[4]);
    EXPECT_FALSE(app->pins().get("pin1").has_value());
    EXPECT_EQ(on_disk().at("pins").size(), 1u);

    // A cancelled name (nullopt) adds no pin.
    ui.answers = {std::nullopt};
    app->double_click(300, HEADER_H + 300);
    EXPECT_EQ(app->pins().size(), 1u) << "cancel adds nothing";
}

// "Sync location now" answers why the poll found nothing, whether the marker is shown or not:
// "marker off" says nothing about the log.
TEST_F(MapAppTest, SyncWithNothingFoundAnswersThePollsReasonAlsoWithTheMarkerOff) {
    // Each loop's toast is kept so the two can be compared: the poll's reason must be the same
    // with show_marker true and false, and it must never contain MARKER_OFF_REASON.
    std::vector<std::string> answers;
    for (const bool marker : {true, false}) {
        SCOPED_TRACE(marker ? "with the marker" : "with the marker off");
        start(test::small_map(), std::string(R"({"show_marker": )") + (marker ? "true" : "false") + "}");
        app->sync_location();
        ASSERT_TRUE(app->toast().has_value());
        EXPECT_EQ(app->toast()->find(MARKER_OFF_REASON), std::string::npos) << *app->toast();
        answers.push_back(*app->toast());
        app.reset();
    }
    EXPECT_EQ(answers[0], answers[1]);
}

// The poll thread searches outside the lock; a folder the player chooses meanwhile (the GUI
// thread rebuilds the reader for it) stands, and the poll reads that folder.
TEST_F(MapAppTest, AFolderChosenWhileThePollSearchesIsNotUndoneByThePoll) {
    // The app is built by hand because search is replaced. Its first call, made inside poll_once,
    // has the player choose a folder through where_are_my_logs while the poll is searching, and
    // that call searches again with the chosen folder.
    write_settings(ONE_PIN_SETTINGS);
    logs.append("Aldric", make_local_time(TODAY, 9, 29, 0), "100 N by 200 E");
    LogAccess access = logs.access();
    bool chosen_meanwhile = false;
    access.search = [&](const fs::path& override_dir) {
        if (!chosen_meanwhile) {
            // The poll's search, with no folder chosen yet: the player picks one now.
            chosen_meanwhile = true;
            ui.chosen_log_dir = logs.folder;
            app->where_are_my_logs();
        }
        // Only a chosen folder is ever found, so a marker can only come from the folder chosen
        // meanwhile.
        LogDirSearch search;  // nothing found without a chosen folder
        if (!override_dir.empty()) search.candidates.push_back({"the folder you chose", override_dir, ""});
        return search;
    };
    app = std::make_unique<MapApp>(state.path(), test::small_map(), desktop, ui, std::move(access));
    app->poll_once();
    ASSERT_TRUE(chosen_meanwhile);
    app->tick();
    ASSERT_TRUE(app->marker().has_value()) << app->marker_reason().value_or("");
    EXPECT_EQ(app->marker()->text, "100 N by 200 E");
}

TEST_F(MapAppTest, AChosenLogFolderIsStoredAndSyncedAtOnce) {
    start();
    logs.append("Aldric", make_local_time(TODAY, 9, 29, 0), "100 N by 200 E");
    ui.chosen_log_dir = fs::path("/logs");
    // where_are_my_logs opens the dialog once, saves log_dir and syncs straight away, so the
    // marker and a "synced" toast follow with no poll called.
    app->where_are_my_logs();
    EXPECT_EQ(ui.log_dir_asks, 1);
    EXPECT_EQ(on_disk().at("log_dir"), "/logs");
    ASSERT_TRUE(app->marker().has_value());
    EXPECT_EQ(app->toast()->rfind("synced — ", 0), 0u);
}

// Ctrl+C or the end of the Windows session reach the program through the runner's stop,
// not through Quit: a pan still held is saved all the same.
TEST_F(MapAppTest, TheRunnersStopSavesWhatIsInMemory) {
    start();
    app->tick();
    // The pan is pressed and moved 40 px but never released.
    app->press(150, 200, 50, 100);
    app->motion(190, 200);
    const double centre_x = app->view().center_x;
    // stop returns true, and the centre in memory, moved by the pan, is what lands on disk.
    EXPECT_TRUE(app->stop());
    EXPECT_DOUBLE_EQ(on_disk().at("center_x").get<double>(), centre_x);
    EXPECT_NE(centre_x, 300.0) << "the pan moved the centre";
}

TEST_F(MapAppTest, QuitSavesAndStopsAtTheNextTick) {
    start();
    app->start_polling();
    app->tick();
    app->wheel(300, 300, 1);
    // quit only asks the app to stop: the tick after it reports quit, and by then the zoom from
    // the wheel notch has been saved.
    app->quit();
    EXPECT_TRUE(app->tick().quit);
    EXPECT_NEAR(on_disk().at("zoom").get<double>(), app->view().zoom, 1e-9);
}

}  // namespace
}  // namespace vessik::map
