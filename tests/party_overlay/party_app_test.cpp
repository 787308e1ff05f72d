// The party overlay's app against a stand-in client window and a scripted desktop: what the
// panel shows, when it redraws, where it goes, and what it keeps across a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "party_app_fakes.hpp"
#include "party_overlay/app.hpp"
#include "scratch_folder.hpp"

namespace vessik::party::test {
namespace {

namespace fs = std::filesystem;

// Data folder read by every rig from the source tree; all state a run writes goes to the separate
// state folder the rig is given, so tests share this folder without touching each other.
fs::path shipped_data() { return stand_in::source_tree_data_dir() / "party_overlay"; }

// Owns the client and desktop the app talks to. Members are built in declaration order and
// destroyed in reverse, so app, declared last, is destroyed before client and desktop.
struct AppRig {
    // start() runs in the body, after client and state_dir are set, because the app is built from
    // both.
    explicit AppRig(stand_in::Scenario scenario, const fs::path& state) : client(std::move(scenario)), state_dir(state) {
        start();
    }
    // Calling this again acts as a restart: the old app is destroyed before the new one is built,
    // so the two never coexist over the same state folder, and the new one sees only what the old
    // one left on disk. The config lambda asks the client on each call, so a later change to
    // config_readable reaches the app.
    void start() {
        app.reset();
        app = std::make_unique<PartyApp>(AppFolders{shipped_data(), state_dir}, client, desktop,
                                         [this] { return client.read_config(); });
    }
    // One poll, then one tick.
    Frame poll_and_tick() {
        // The poll comes first so the tick's frame is built from the reading just taken.
        app->poll_once();
        return app->tick();
    }
    // Returns a set, so comparisons ignore directory order. The members folder must already exist,
    // or directory_iterator throws.
    std::set<std::string> member_files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(state_dir / MEMBERS_FOLDER))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Rewrites settings.json the way the pack would, a moment later than the last write.
    void write_settings(const std::string& text) {
        // Example: the last stamp is T and this write also lands at T; the stamp is then set to T
        // + 2 s, so the file always looks newer than before, even when both writes fall in one
        // timestamp tick.
        const fs::path file = state_dir / SETTINGS_FILE_NAME;
        // With no file yet, before is the zero file time, so the max below keeps the real write
        // time.
        const auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type{};
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the stamp is read.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(file, std::max(fs::last_write_time(file), before + std::chrono::seconds(2)));
    }

    ScenarioClient client;
    ScriptedDesktop desktop;
    fs::path state_dir;
    std::unique_ptr<PartyApp> app;
};

// Three members online with tags and one offline with none, so one reading holds both dot colours;
// one name has a space in it.
std::vector<stand_in::PartyMember> four_members() {
    return {member("Corwen", true, {"RA", "MR", "INT++"}), member("Ilsabet", true, {"DEX+"}),
            member("Thorn Aldric", true, {"STR++", "RA"}), member("Mirela", false)};
}

// Exact colour match over every pixel, so one stray pixel counts.
bool has_colour(const imaging::RgbImage& picture, imaging::Rgb colour) {
    return std::any_of(picture.pixels().begin(), picture.pixels().end(), [&](imaging::Rgb p) { return p == colour; });
}

// One scratch folder per test; tests that loop over cases make their own folder per case so member
// files and settings never carry over.
class PartyAppTest : public ::testing::Test {
protected:
    vessik::testing::ScratchFolder scratch;
};

TEST_F(PartyAppTest, NothingIsShownBeforeTheFirstPollThenThePanelSitsAtTheTopRight) {
    AppRig rig(party_client(four_members()), scratch.path());
    // A tick with no poll behind it has nothing to draw.
    EXPECT_FALSE(rig.app->tick().panel) << "no reading yet";

    const Frame frame = rig.poll_and_tick();
    ASSERT_TRUE(frame.panel);
    const ShownPicture& panel = *frame.panel;
    EXPECT_TRUE(panel.grabbable);
    // Default margins of 40 px from the top-right of the 1920 px work area: a panel 200 px wide
    // would sit at x 1680.
    EXPECT_EQ(panel.x, 1920 - 40 - panel.width());
    EXPECT_EQ(panel.y, 40);
    // The panel is drawn opaque: no pixel may equal the transparent key.
    EXPECT_FALSE(has_colour(*panel.picture, TRANSPARENT_KEY));
    EXPECT_TRUE(has_colour(*panel.picture, DOT_ONLINE));
    EXPECT_TRUE(has_colour(*panel.picture, DOT_OFFLINE));
    // One file per member in the state folder after the very first poll.
    EXPECT_EQ(rig.member_files().size(), 4u) << "every member registered at once";
    EXPECT_EQ(rig.app->online_by_id().size(), 4u);
    // 500 ms is the tick for the default poll interval; the interval cases below pin more values.
    EXPECT_EQ(frame.next_tick_ms, 500);
}

TEST_F(PartyAppTest, ASteadyPartyKeepsItsPictureAndAChangeRedraws) {
    AppRig rig(party_client(four_members()), scratch.path());
    const Frame first = rig.poll_and_tick();
    ASSERT_TRUE(first.panel);
    const Frame steady = rig.poll_and_tick();
    ASSERT_TRUE(steady.panel);
    // Rows unchanged, so the picture must be the same one as before.
    EXPECT_EQ(steady.panel->picture, first.panel->picture) << "same rows: no new picture";

    auto members = four_members();
    // A tag added changes the picture but not the member count: identity does not hang on tags.
    members[1].tags.push_back("RA");  // Ilsabet gains reflective armor
    rig.client.show(party_client(members));
    const Frame changed = rig.poll_and_tick();
    ASSERT_TRUE(changed.panel);
    EXPECT_NE(changed.panel->picture, first.panel->picture);
    EXPECT_EQ(rig.member_files().size(), 4u) << "a new tag is no new member";
}

TEST_F(PartyAppTest, AnotherProgramInFrontHidesThePanelWhilePollingGoesOn) {
    AppRig rig(party_client(four_members()), scratch.path());
    // The app may not show, yet the poll still runs and its reading is kept.
    rig.desktop.may_show = false;
    EXPECT_FALSE(rig.poll_and_tick().panel);
    rig.desktop.may_show = true;
    // No poll between: the tick draws the reading taken while hidden.
    EXPECT_TRUE(rig.app->tick().panel) << "the reading taken while hidden shows at once";
}

TEST_F(PartyAppTest, RefusalsShowWhyOnThePanel) {
    struct Case {
        const char* name;
        std::function<void(ScenarioClient&)> change;
    };
    // One failure per case, switched on after a good first frame: the party window redrawn closed,
    // the client gone, the client minimised, or config.cfg refusing to be read.
    const Case cases[] = {
        {"party window closed", [](ScenarioClient& c) { auto s = c.scenario; s.party->open = false; c.show(s); }},
        {"client gone", [](ScenarioClient& c) { c.running = false; }},
        {"client minimised", [](ScenarioClient& c) { c.minimised = true; }},
        {"config unreadable", [](ScenarioClient& c) { c.config_readable = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vessik::testing::ScratchFolder state;
        AppRig rig(party_client(four_members()), state.path());
        const Frame members = rig.poll_and_tick();
        ASSERT_TRUE(members.panel);
        c.change(rig.client);
        const Frame refused = rig.poll_and_tick();
        ASSERT_TRUE(refused.panel) << "the reason is shown, always on top";
        // The refusal is a single line in NOT_VISIBLE_COLOR with no online dot, so it is shorter
        // than the four member rows.
        EXPECT_LT(refused.panel->height(), members.panel->height()) << "one line instead of four rows";
        EXPECT_TRUE(has_colour(*refused.panel->picture, NOT_VISIBLE_COLOR));
        EXPECT_FALSE(has_colour(*refused.panel->picture, DOT_ONLINE));
    }
}

TEST_F(PartyAppTest, UntickingAMemberDropsTheRowAtTheNextTickAndSurvivesARestart) {
    AppRig rig(party_client(four_members()), scratch.path());
    const Frame all = rig.poll_and_tick();
    ASSERT_TRUE(all.panel);
    // The ids are taken after the first poll has registered all four members.
    const std::vector<std::string> ids = rig.app->identity().known_ids();
    ASSERT_EQ(ids.size(), 4u);

    // What the picker does: everyone materialised, one member unticked, then the callback.
    (void)rig.app->settings_store().edit([&](Settings& s) {
        // Every id is ticked first, so only the one unticked member drops out.
        for (const std::string& id : ids) s.ticked_members[id] = true;
        s.ticked_members[ids[0]] = false;
    });
    // As the picker's callback does, so the tick right after the edit redraws with three rows and
    // no poll between.
    rig.app->reset_render_key();
    const Frame fewer = rig.app->tick();
    ASSERT_TRUE(fewer.panel);
    EXPECT_LT(fewer.panel->height(), all.panel->height());

    // Restart over the same state folder: an equal panel height and the same ids in the same order
    // show that the ticked choice and the identities were read back from disk.
    rig.start();
    const Frame again = rig.poll_and_tick();
    ASSERT_TRUE(again.panel);
    EXPECT_EQ(again.panel->height(), fewer.panel->height()) << "the choice and the identities outlive the run";
    EXPECT_EQ(rig.app->identity().known_ids(), ids);
}

TEST_F(PartyAppTest, IdentitiesHoldWhenRowsChangeOrder) {
    AppRig rig(party_client(four_members()), scratch.path());
    (void)rig.poll_and_tick();
    const auto before = rig.app->online_by_id();
    const auto files = rig.member_files();

    auto members = four_members();
    // Reversed rows: the online map and the member files must stay as they were, so ids follow the
    // member, not the row position.
    std::reverse(members.begin(), members.end());
    rig.client.show(party_client(members));
    (void)rig.poll_and_tick();
    EXPECT_EQ(rig.app->online_by_id(), before);
    EXPECT_EQ(rig.member_files(), files);
}

TEST_F(PartyAppTest, ABrokenSettingsFileShowsItsNoticeAndTheFirstDragSavesOverIt) {
    AppRig rig(party_client(four_members()), scratch.path());
    const Frame good = rig.poll_and_tick();
    ASSERT_TRUE(good.panel);

    // Valid JSON but not an object, so the store keeps a NOT_A_JSON_OBJECT error.
    rig.write_settings("[1, 2, 3]");
    const std::optional<Frame> noticed = rig.app->watch();
    ASSERT_TRUE(noticed && noticed->panel) << "a change that shows reaches the panel at once";
    EXPECT_NE(rig.app->settings_store().last_error().find(NOT_A_JSON_OBJECT), std::string::npos)
        << rig.app->settings_store().last_error();
    // The notice line is drawn under the rows, making the panel taller.
    EXPECT_GT(noticed->panel->height(), good.panel->height()) << "the notice line under the rows";

    // 30 px left and 10 px down, past the drag threshold; release saves settings over the broken
    // file, which clears the error and the notice.
    FrameDrag drag(rig.app->drag_callbacks());
    drag.press(100, 100, 5, 5);
    drag.motion(70, 110);
    drag.release();
    EXPECT_EQ(rig.app->settings_store().last_error(), "");
    const Frame after = rig.app->tick();
    ASSERT_TRUE(after.panel);
    EXPECT_EQ(after.panel->height(), good.panel->height());
}

TEST_F(PartyAppTest, DraggingMovesTheMarginsAndSavesOnceOnRelease) {
    AppRig rig(party_client(four_members()), scratch.path());
    (void)rig.poll_and_tick();
    const fs::path file = scratch.path() / SETTINGS_FILE_NAME;

    FrameDrag wobble(rig.app->drag_callbacks());
    // The settings file must already exist here, or last_write_time throws.
    const auto stamp = fs::last_write_time(file);
    wobble.press(500, 500, 5, 5);
    // A 2 px, 1 px wobble stays under the 4 px threshold, so release saves nothing and the stamp
    // is unchanged.
    wobble.motion(502, 501);
    wobble.release();
    EXPECT_EQ(fs::last_write_time(file), stamp) << "under 4 px: no drag, nothing saved";

    FrameDrag drag(rig.app->drag_callbacks());
    drag.press(500, 500, 5, 5);
    drag.motion(480, 505);
    // Net travel from the press is (-30, +10), so from the default 40/40 the right margin becomes
    // 40 + 30 = 70 and the top margin 40 + 10 = 50.
    drag.motion(470, 510);  // 30 px left, 10 px down
    // Margins already follow the pointer in memory before release; the reload below shows the save
    // on release.
    EXPECT_EQ(rig.app->settings().margin_right_px, 70);
    EXPECT_EQ(rig.app->settings().margin_top_px, 50);
    drag.release();

    auto reloaded = make_settings_store();
    reloaded.load(file);
    EXPECT_EQ(reloaded->margin_right_px, 70);
    EXPECT_EQ(reloaded->margin_top_px, 50);
    // refresh() redraws from the current settings with no new poll.
    const Frame moved = rig.app->refresh();
    ASSERT_TRUE(moved.panel);
    EXPECT_EQ(moved.panel->x, 1920 - 70 - moved.panel->width());
    EXPECT_EQ(moved.panel->y, 50);
}

TEST_F(PartyAppTest, AMarginPastTheWorkAreaIsClampedInMemoryAndTheNextDragStartsThere) {
    AppRig rig(party_client(four_members()), scratch.path());
    rig.desktop.monitors = vessik::testing::FakeMonitors::one({0, 0, 1920, 1040});
    (void)rig.app->settings_store().edit([](Settings& s) { s.margin_top_px = 5000; });
    const Frame frame = rig.poll_and_tick();
    ASSERT_TRUE(frame.panel);
    // Clamped so the panel's foot is on the work area's bottom edge.
    EXPECT_EQ(frame.panel->y + frame.panel->height(), 1040) << "kept on the work area";
    const int clamped_top = rig.app->settings().margin_top_px;
    // The clamped value replaces the margin in memory, so the next drag starts from what is shown.
    EXPECT_EQ(clamped_top, 1040 - frame.panel->height());

    auto on_disk = make_settings_store();
    on_disk.load(scratch.path() / SETTINGS_FILE_NAME);
    // The file keeps the 5000 that was written.
    EXPECT_EQ(on_disk->margin_top_px, 5000) << "the clamp is not saved";

    FrameDrag drag(rig.app->drag_callbacks());
    drag.press(500, 500, 5, 5);
    drag.motion(500, 490);
    // 10 px up from the clamped margin, not from 5000: a margin of 4990 would still sit past the
    // edge and the panel would not move.
    EXPECT_EQ(rig.app->settings().margin_top_px, clamped_top - 10);
    drag.release();
}

// A drag starts from where the panel is shown: a margin saved past the far edge (the panel
// held at the left) leaves no dead zone, the panel moves by the pointer's travel, held only
// at the edges, and the margins saved are the ones shown.
TEST_F(PartyAppTest, ADragMovesTheShownPanelByThePointersTravelAndSavesWhatIsShown) {
    struct Case {
        const char* name;
        // Margins as written to the settings file before the first frame; they may lie past the
        // work area.
        int margin_right, margin_top;  // as saved
        int dx, dy;
        // Where the panel shows after the drag: its gap to the left or to the right edge, and to the top.
        bool from_left;
        // A top_gap of -1 marks a gap that depends on the panel height and is worked out in the
        // loop.
        int x_gap, top_gap;
    };
    // Worked cases: a right margin of 5000 holds the panel at x 0, a 100 px drag right puts it at
    // x 100; a top margin of 5000 holds its foot on 1040, 100 px up leaves 1040 - h - 100; 40/40
    // dragged (-30, +10) gives 70/50; a right margin of 0 dragged further right stays 0; a drag of
    // -5000 stops at x 0.
    const Case cases[] = {
        {"saved past the left edge, dragged right", 5000, 40, 100, 0, true, 100, 40},
        {"saved past the foot, dragged up", 40, 5000, 0, -100, false, 40, -1},
        {"on screen", 40, 40, -30, 10, false, 70, 50},
        {"on the right edge, dragged on outward: held", 0, 40, 50, 0, false, 0, 40},
        {"on screen, dragged past the left edge: held", 40, 40, -5000, 0, true, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vessik::testing::ScratchFolder state;
        AppRig rig(party_client(four_members()), state.path());
        rig.desktop.monitors = vessik::testing::FakeMonitors::one({0, 0, 1920, 1040});
        (void)rig.app->settings_store().edit([&](Settings& s) {
            s.margin_right_px = c.margin_right;
            s.margin_top_px = c.margin_top;
        });
        const Frame before = rig.poll_and_tick();
        ASSERT_TRUE(before.panel);
        const int w = before.panel->width();
        const int h = before.panel->height();
        // The panel starts with its foot on the 1040 px bottom edge and rises 100 px.
        const int top_gap = c.top_gap >= 0 ? c.top_gap : 1040 - h - 100;
        FrameDrag drag(rig.app->drag_callbacks());
        drag.press(500, 500, 5, 5);
        drag.motion(500 + c.dx, 500 + c.dy);
        const Frame during = rig.app->refresh();
        ASSERT_TRUE(during.panel);
        EXPECT_EQ(during.panel->x, c.from_left ? c.x_gap : 1920 - c.x_gap - w) << "the panel follows the pointer";
        EXPECT_EQ(during.panel->y, top_gap);
        drag.release();
        auto on_disk = make_settings_store();
        on_disk.load(state.path() / SETTINGS_FILE_NAME);
        // The saved right margin is measured from the panel as shown: at x 100 with a width of 200
        // it is 1920 - 100 - 200 = 1620, not 5000 less 100.
        EXPECT_EQ(on_disk->margin_right_px, 1920 - during.panel->x - w) << "what is saved is what is shown";
        EXPECT_EQ(on_disk->margin_top_px, during.panel->y);
    }
}

// A desk of three monitors: the primary at (0, 0), a 2560 x 1440 one to its left (negative x)
// and a 1920 x 1080 one above it (negative y). The panel anchors to the primary work area's
// top-right unless anchor_to_game_monitor puts it on the game window's monitor.
TEST_F(PartyAppTest, ThePanelAnchorsToThePrimaryOrToTheGamesMonitor) {
    using vessik::testing::FakeMonitors;
    using vessik::testing::LEFT_MONITOR;
    using vessik::testing::PRIMARY_MONITOR;
    using vessik::testing::UPPER_MONITOR;
    // Wholly at negative x, inside the left monitor's 2560 px width.
    const GameWindow on_left{-2400, 100, 1600, 900};
    // Wholly at negative y, inside the upper monitor's 1080 px height.
    const GameWindow on_upper{200, -1000, 1600, 900};
    // Spans x -1000 to 600: 1000 px on the left monitor, 600 on the primary, so most of it is on
    // the left.
    const GameWindow mostly_left{-1000, 100, 1600, 900};
    struct Case {
        const char* name;
        bool anchored;
        std::optional<GameWindow> game;
        // A work area removed from the layout before the first frame, so the game sits where no
        // monitor is.
        std::optional<WorkArea> unplugged;
        int margin_right, margin_top;  // as saved
        WorkArea area;                 // where the panel anchors
        int right_gap, top_gap;        // the margins it is shown at
    };
    // The last case keeps a top margin of 1200: it fits the left monitor's 1440 px height but
    // would not fit the primary's 1040, so it is checked only against the monitor the panel
    // anchors to.
    const Case cases[] = {
        {"not anchored, the game on the left monitor: the primary's corner", false, on_left, std::nullopt, 40, 40,
         PRIMARY_MONITOR.work, 40, 40},
        {"anchored, the game on the left monitor (negative x): its corner", true, on_left, std::nullopt, 40, 40,
         LEFT_MONITOR.work, 40, 40},
        {"anchored, the game on the upper monitor (negative y): its corner", true, on_upper, std::nullopt, 40, 40,
         UPPER_MONITOR.work, 40, 40},
        {"anchored, the game mostly on the left monitor", true, mostly_left, std::nullopt, 40, 40, LEFT_MONITOR.work,
         40, 40},
        {"anchored, no game window: the primary", true, std::nullopt, std::nullopt, 40, 40, PRIMARY_MONITOR.work, 40,
         40},
        {"anchored, the game's monitor unplugged: the nearest, the primary", true, on_left, LEFT_MONITOR.work, 40, 40,
         PRIMARY_MONITOR.work, 40, 40},
        {"anchored, a margin that fits the left monitor but not the primary: kept", true, on_left, std::nullopt, 40,
         1200, LEFT_MONITOR.work, 40, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vessik::testing::ScratchFolder state;
        AppRig rig(party_client(four_members()), state.path());
        rig.desktop.monitors = FakeMonitors::three();
        if (c.unplugged) rig.desktop.monitors.unplug(*c.unplugged);
        rig.desktop.game = c.game;
        (void)rig.app->settings_store().edit([&](Settings& s) {
            s.anchor_to_game_monitor = c.anchored;
            s.margin_right_px = c.margin_right;
            s.margin_top_px = c.margin_top;
        });
        const Frame frame = rig.poll_and_tick();
        ASSERT_TRUE(frame.panel);
        // Right edge right_gap px inside the chosen area's right edge and top top_gap px below its
        // top, in desktop coordinates that may be negative.
        EXPECT_EQ(frame.panel->x + frame.panel->width(), c.area.right - c.right_gap);
        EXPECT_EQ(frame.panel->y, c.area.top + c.top_gap);
        // The margin in memory is left as saved when it fits, so no clamp shows here.
        EXPECT_EQ(rig.app->settings().margin_top_px, c.top_gap);
    }
}

TEST_F(PartyAppTest, ADragStopsAtTheEdgesOfTheMonitorThePanelAnchorsTo) {
    using vessik::testing::LEFT_MONITOR;
    using vessik::testing::PRIMARY_MONITOR;
    using vessik::testing::UPPER_MONITOR;
    struct Case {
        const char* name;
        bool anchored;
        GameWindow game;
        int dx, dy;
        WorkArea area;
        bool at_left, at_right, at_top, at_bottom;
    };
    // Drags of 3000 to 4000 px head toward or past another monitor; the panel must stop at the
    // edges of the monitor it anchors to, not of the whole desktop.
    const Case cases[] = {
        {"not anchored, dragged left toward the left monitor: the primary's left edge", false,
         {-2400, 100, 1600, 900}, -3000, 0, PRIMARY_MONITOR.work, true, false, false, false},
        {"anchored to the left monitor, dragged right toward the primary: that monitor's right edge", true,
         {-2400, 100, 1600, 900}, 3000, 0, LEFT_MONITOR.work, false, true, false, false},
        {"anchored to the left monitor, dragged far left: its left edge", true, {-2400, 100, 1600, 900}, -4000, 0,
         LEFT_MONITOR.work, true, false, false, false},
        {"anchored to the upper monitor, dragged down toward the primary: that monitor's foot", true,
         {200, -1000, 1600, 900}, 0, 3000, UPPER_MONITOR.work, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vessik::testing::ScratchFolder state;
        AppRig rig(party_client(four_members()), state.path());
        rig.desktop.monitors = vessik::testing::FakeMonitors::three();
        rig.desktop.game = c.game;
        (void)rig.app->settings_store().edit([&](Settings& s) { s.anchor_to_game_monitor = c.anchored; });
        ASSERT_TRUE(rig.poll_and_tick().panel);
        FrameDrag drag(rig.app->drag_callbacks());
        drag.press(500, 500, 5, 5);
        drag.motion(500 + c.dx, 500 + c.dy);
        drag.release();
        const Frame frame = rig.app->refresh();
        ASSERT_TRUE(frame.panel);
        const ShownPicture& p = *frame.panel;
        if (c.at_left) {
            EXPECT_EQ(p.x, c.area.left);
        }
        if (c.at_right) {
            EXPECT_EQ(p.x + p.width(), c.area.right);
        }
        if (c.at_bottom) {
            EXPECT_EQ(p.y + p.height(), c.area.bottom);
        }
        // Every case must also keep all four edges of the panel inside that area.
        EXPECT_GE(p.x, c.area.left);
        EXPECT_LE(p.x + p.width(), c.area.right);
        EXPECT_GE(p.y, c.area.top);
        EXPECT_LE(p.y + p.height(), c.area.bottom);
    }
}

TEST_F(PartyAppTest, SwitchingTheMonitorKeyInTheFileMovesThePanelAtTheNextWatch) {
    AppRig rig(party_client(four_members()), scratch.path());
    rig.desktop.monitors = vessik::testing::FakeMonitors::three();
    // The game on the left monitor, but the default settings anchor to the primary.
    rig.desktop.game = GameWindow{-2400, 100, 1600, 900};
    const Frame on_primary = rig.poll_and_tick();
    ASSERT_TRUE(on_primary.panel);
    EXPECT_EQ(on_primary.panel->x + on_primary.panel->width(), 1920 - 40);

    auto text = example_settings_text();
    // 31 is the length of the quoted key, its ": " and false; only that text is replaced.
    text.replace(text.find("\"anchor_to_game_monitor\": false"), 31, "\"anchor_to_game_monitor\": true");
    rig.write_settings(text);
    const std::optional<Frame> moved = rig.app->watch();
    ASSERT_TRUE(moved && moved->panel) << "shown at once, not at the next tick";
    // With the anchor on, the panel moves to the left monitor; its right edge 40 px inside an area
    // ending at x 0 gives -40.
    EXPECT_EQ(moved->panel->x + moved->panel->width(), 0 - 40);
}

TEST_F(PartyAppTest, TheTickFollowsThePollInterval) {
    // Interval in seconds against the tick in ms: half the interval for 1.0 and 3.0 s, while 0.1 s
    // gives 200 ms rather than 50.
    const std::pair<double, int> cases[] = {{1.0, 500}, {0.1, 200}, {3.0, 1500}};
    for (const auto& [interval, tick_ms] : cases) {
        SCOPED_TRACE(interval);
        vessik::testing::ScratchFolder state;
        AppRig rig(party_client(four_members()), state.path());
        (void)rig.app->settings_store().edit([&](Settings& s) { s.poll_interval_s = interval; });
        // No poll needed: the tick interval comes from settings alone.
        EXPECT_EQ(rig.app->tick().next_tick_ms, tick_ms);
    }
}

TEST_F(PartyAppTest, FontSizeChangedInTheFileRedrawsAtTheNextWatch) {
    AppRig rig(party_client(four_members()), scratch.path());
    const Frame small = rig.poll_and_tick();
    ASSERT_TRUE(small.panel);
    // watch() gives nothing when the file has not changed.
    EXPECT_FALSE(rig.app->watch()) << "nothing changed";

    auto text = example_settings_text();
    // 13 is the length of the quoted key, its ": " and the old size 14.
    text.replace(text.find("\"font_px\": 14"), 13, "\"font_px\": 20");
    // A larger font makes a wider panel.
    rig.write_settings(text);
    const std::optional<Frame> large = rig.app->watch();
    ASSERT_TRUE(large && large->panel);
    EXPECT_GT(large->panel->width(), small.panel->width());
}

// The pack writes a new font size and poll interval a moment before one of the panel's own
// saves (a picker click, a drag released), which takes the file in first. The next watch
// still applies both.
TEST_F(PartyAppTest, APackEditTakenInByAnOwnSaveReachesThePollAndThePanel) {
    AppRig rig(party_client(four_members()), scratch.path());
    const Frame small = rig.poll_and_tick();
    ASSERT_TRUE(small.panel);

    auto text = example_settings_text();
    text.replace(text.find("\"font_px\": 14"), 13, "\"font_px\": 20");
    // 22 is the length of the quoted key, its ": " and 1.0.
    text.replace(text.find("\"poll_interval_s\": 1.0"), 22, "\"poll_interval_s\": 2.5");
    rig.write_settings(text);
    (void)rig.app->settings_store().edit([](Settings& s) { s.picker_name_scale = 1.2; });
    ASSERT_EQ(rig.app->settings().font_px, 20) << "the own save took the file in";

    // Even though the file was already taken in, watch() must still redraw at the new font and
    // apply the 2.5 s interval to the poll.
    const std::optional<Frame> large = rig.app->watch();
    ASSERT_TRUE(large && large->panel);
    EXPECT_GT(large->panel->width(), small.panel->width());
    EXPECT_EQ(rig.app->applied_poll_interval_s(), 2.5);
}

TEST_F(PartyAppTest, APollThatThrowsKeepsThePreviousReading) {
    AppRig rig(party_client(four_members()), scratch.path());
    const Frame good = rig.poll_and_tick();
    ASSERT_TRUE(good.panel);
    // Every capture now throws; the poll must swallow it and keep the earlier reading.
    rig.client.throw_on_capture = true;
    const Frame after = rig.poll_and_tick();
    ASSERT_TRUE(after.panel);
    EXPECT_EQ(after.panel->picture, good.panel->picture);
}

TEST_F(PartyAppTest, TheMenuListsItsEntriesInOrder) {
    AppRig rig(party_client(four_members()), scratch.path());
    rig.app->poll_once();
    const std::vector<MenuEntry> menu = rig.app->menu();
    // Seven entries in fixed order: manage members, a separator, the disabled title, the capture
    // status, a disabled line whose text is not pinned, a separator, quit.
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_EQ(menu[0], (MenuEntry{"Manage members...", true, MenuEntry::Action::manage_members}));
    EXPECT_EQ(menu[1].text, "");
    EXPECT_EQ(menu[2], (MenuEntry{"Party overlay v3.3.7", false, MenuEntry::Action::none}));
    EXPECT_EQ(menu[3].text, "capture: not self-tested yet — using the slower capture");
    // Only that the line has text and is disabled; its wording is left open.
    EXPECT_FALSE(menu[4].text.empty());
    EXPECT_FALSE(menu[4].enabled);
    EXPECT_EQ(menu[5].text, "");
    EXPECT_EQ(menu[6], (MenuEntry{"Quit Party overlay", true, MenuEntry::Action::quit}));
}

TEST(ReadingSignature, ComparesByContentAndSeesANameChangeOfEqualWidth) {
    PartyPanelReading a;
    a.visible = true;
    PartyRow row;
    row.online = true;
    // A 20 x 19 crop of one colour stands for the name.
    row.name_crop = imaging::RgbImage(20, 19, {214, 181, 132});
    row.tags.push_back(TagMatch{"RA", {}, 0.9, std::nullopt});
    a.rows.push_back(row);
    PartyPanelReading b = a;
    // A copy gives an equal signature, so it compares content and not addresses.
    EXPECT_EQ(reading_signature(a), reading_signature(b));
    // One pixel in the middle changes while the width stays 20, so the signature must read pixels,
    // not only sizes.
    b.rows[0].name_crop.at(10, 10) = {0, 0, 0};  // the cursor crossing the name
    EXPECT_NE(reading_signature(a), reading_signature(b));
}

// An unread tag is drawn from its crop: a crop that changed, with the label still "unknown",
// is a picture that changed.
TEST(ReadingSignature, SeesAChangedCropOfAnUnreadTag) {
    PartyPanelReading a;
    a.visible = true;
    PartyRow row;
    row.online = true;
    row.name_crop = imaging::RgbImage(20, 19, {214, 181, 132});
    row.tags.push_back(TagMatch{"RA", {}, 0.9, std::nullopt});
    // The second tag is unread: UNKNOWN_TAG with a score of 0 and its own 12 x 19 crop, which is
    // what the panel draws for it.
    row.tags.push_back(TagMatch{std::string(UNKNOWN_TAG), {}, 0.0, imaging::RgbImage(12, 19, {214, 181, 132})});
    a.rows.push_back(row);
    struct Case {
        const char* name;
        // Captureless lambdas below convert to this plain function pointer.
        void (*change)(TagMatch& unread);
        bool same;
    };
    // The same crop must match; one more pixel of ink, or a crop 2 px wider of the same colour,
    // must not, though the label stays unknown in every case.
    const Case cases[] = {
        {"the same crop", [](TagMatch&) {}, true},
        {"one pixel of ink more", [](TagMatch& t) { t.crop->at(5, 9) = {0, 0, 0}; }, false},
        {"a wider crop", [](TagMatch& t) { t.crop = imaging::RgbImage(14, 19, {214, 181, 132}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartyPanelReading b = a;
        c.change(b.rows[0].tags[1]);
        // Compares equality with the expected outcome, so both the same and the different cases go
        // through one check.
        EXPECT_EQ(reading_signature(a) == reading_signature(b), c.same);
    }
}

}  // namespace
}  // namespace vessik::party::test
