// The Buff Tracker's application object against a stand-in game window drawn by the scene
// renderer and a scripted desktop: ticks and the windows they ask for, the status line and
// its file, Set up from start to end, the settings watch, the report.
#include "buff_tracker/app.hpp"

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "buff_tracker/potion_row.hpp"
#include "buff_tracker/own_row_store.hpp"
#include "app_fakes.hpp"
#include "inventory_scene.hpp"
#include "overlay_common/json_text.hpp"
#include "base/whole_file.hpp"
#include "screen_reading/capture_view.hpp"

#include "scratch_folder.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;
using test::ui_font;
using test::SceneCapturePort;
using test::ScriptedDesktop;

const std::string SEP(STATUS_SEPARATOR);

// A client with the inventory (mana and healing rows first) and the party window.
stand_in::Scenario game_scenario(int mana_marks = 2, int heal_marks = 1,
                                 std::vector<std::string> own_tags = {"RA", "MR", "INT++"}) {
    stand_in::Scenario s = test::inventory_scenario(
        {test::list({test::row("Greater Mana Potions", 12, mana_marks), test::row("Greater Heal Potions", 7, heal_marks),
                     test::row("Arrows", 143), test::row("Longsword", 1, 0, 2), test::row("Bandages", 20)})},
        1024, 768);
    stand_in::PartyWindow party;
    party.position = {500, 60};  // inside a 1024 px client up to UI scale 1.5
    stand_in::PartyMember own;
    own.name = "Corwen";
    own.tags = std::move(own_tags);
    stand_in::PartyMember other;
    other.name = "Ilsabet";
    other.tags = {"DEX+"};
    party.members = {own, other};
    s.party = party;
    return s;
}

// One row's Set up box: `rows` row pitches tall from the row's top, across its window.
Region row_box(const imaging::Rect& window, int row_top, double scale, int rows = 1) {
    const int band = screen::scaled(19, scale, 1);
    const int pitch = screen::scaled(18, scale, 1);
    return Region{window.left + 4, row_top - (rows - 1) / 2 * pitch, window.right - window.left - 8,
                  band + (rows - 1) * pitch};
}

// The windows as the last scene left them, in the form the checks below read.
struct ShownWindows {
    std::optional<ShownPicture> readout;  // none: hidden
    std::map<BoxKind, FrameWindow> boxes;
    std::optional<ScreenPoint> done;

    void take(const std::optional<Scene>& scene) {
        if (!scene) return;
        readout = scene->readout;
        boxes.clear();
        for (const BoxSpec& spec : BOX_SPECS) {
            if (const auto& box = scene->boxes[static_cast<std::size_t>(spec.kind)])
                boxes[spec.kind] = FrameWindow{box->x, box->y, box->width(), box->height()};
        }
        done = scene->done_button;
    }
};

class BuffTrackerAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.path();
        fs::create_directories(dir_ / "state");
        desktop_.game = &capture_;
        show(game_scenario());
        set_log_sink([this](const std::string& line) { log_ += line + "\n"; });
    }
    void TearDown() override {
        app_.reset();
        set_log_sink({});
    }

    void show(const stand_in::Scenario& scenario) {
        rendered_ = stand_in::render_scene_with_layout(scenario, scale_, ui_font());
        capture_.picture = rendered_.image;
    }

    // The boxes over the mana row, the healing row and the player's own row.
    // A party box `party_rows` rows tall is fitted to one row when Set up ends.
    std::string boxes_json(int party_rows = 1) const {
        const auto& l = rendered_.layout;
        const Region mana = row_box(l.lists[0], l.inventory_rows[0].top, scale_);
        const Region heal = row_box(l.lists[0], l.inventory_rows[1].top, scale_);
        const Region party = row_box(l.party, l.party_rows[0].top, scale_, party_rows);
        auto r = [](const Region& b) {
            return "{\"x\": " + std::to_string(b.x) + ", \"y\": " + std::to_string(b.y) + ", \"w\": " +
                   std::to_string(b.w) + ", \"h\": " + std::to_string(b.h) + "}";
        };
        return "\"potion_region\": " + r(mana) + ", \"heal_region\": " + r(heal) + ", \"party_region\": " + r(party);
    }

    void write_settings(const std::string& body) {
        ASSERT_TRUE(write_whole_file(settings_path(), "{" + body + "}").ok());
        // Whole-second file systems: make sure the watcher sees a new time.
        fs::last_write_time(settings_path(), fs::last_write_time(settings_path()) + std::chrono::seconds(++bumps_));
    }

    void start() {
        app_ = std::make_unique<BuffTrackerApp>(
            AppFolders{fs::path(VESSIK_SOURCE_DATA_DIR) / "buff_tracker",
                       fs::path(VESSIK_SOURCE_DATA_DIR) / "party_overlay" / "party_tag_templates", dir_ / "state",
                       fs::path(VESSIK_SOURCE_DATA_DIR)},
            capture_, desktop_, imaging::Font::builtin(12));
        screen::CheckResult passed;
        passed.passed = true;
        passed.reason = "fast capture verified";
        app_->set_self_test(passed);
    }

    // A tick, the watch and Done as the shell runs them: each shows what the app asks for.
    int tick() {
        const Frame frame = app_->tick();
        windows_.take(frame.scene);
        return frame.next_tick_ms;
    }
    void watch() {
        app_->watch();
        windows_.take(app_->scene());
    }
    void done() {
        app_->done();
        windows_.take(app_->scene());
    }

    // Polls and ticks once, as the two threads would.
    int cycle() {
        app_->poll_once();
        return tick();
    }

    std::string status_file() {
        const Result<std::string> read = read_whole_file(dir_ / "state" / "status.txt");
        return read.ok() ? read.value() : std::string();
    }
    fs::path settings_path() const { return dir_ / "state" / "settings.json"; }
    Json settings_file() { return Json::parse(read_whole_file(settings_path()).value()); }
    int count_in_log(const std::string& text) const {
        int n = 0;
        for (std::size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
        return n;
    }
    // The segment of the status line that starts with `prefix`.
    static std::string segment(const std::string& line, const std::string& prefix) {
        const std::size_t at = line.find(prefix);
        if (at == std::string::npos) return "";
        const std::size_t end = line.find(SEP, at);
        return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    // Set up through the settings file as the pack does it: on, boxes, off.
    void set_up_through_the_file(const std::string& extra = "") {
        write_settings("\"character\": \"Corwen\", \"setup_mode\": true, " + boxes_json() + extra);
        watch();
        cycle();
        write_settings("\"character\": \"Corwen\", \"setup_mode\": false, " + boxes_json() + extra);
        watch();
    }

    vessik::testing::ScratchFolder scratch_;
    fs::path dir_;
    double scale_ = 1.4;  // the game's UI scale
    int bumps_ = 0;
    SceneCapturePort capture_;
    ScriptedDesktop desktop_;
    ShownWindows windows_;
    stand_in::RenderedScene rendered_;
    std::string log_;
    std::unique_ptr<BuffTrackerApp> app_;
};

TEST_F(BuffTrackerAppTest, NothingSetUpSaysSoSegmentBySegment) {
    start();
    tick();
    EXPECT_EQ(status_file(), "not set up yet" + SEP + "potions: can't read — starting up" + SEP +
                                 "healing: can't read — starting up" + SEP + "buffs: can't read — starting up" + SEP +
                                 "scale: 1.40 (assumed — run Set up)" + SEP + "capture: fast\n");
    cycle();
    const std::string not_set_up = "can't read — not set up yet — Set up from the pack's window";
    EXPECT_EQ(status_file(), "not set up yet" + SEP + "potions: " + not_set_up + SEP + "healing: " + not_set_up + SEP +
                                 "buffs: " + not_set_up + SEP + "scale: 1.40 (assumed — run Set up)" + SEP +
                                 "capture: fast\n");
    // Question-mark tiles: a read that failed is never drawn as a clean one.
    ASSERT_TRUE(windows_.readout);
    EXPECT_FALSE(windows_.readout->grabbable);
}

TEST_F(BuffTrackerAppTest, SetUpThroughTheFileLearnsMeasuresAndThenReads) {
    write_settings("\"character\": \"Corwen\", \"setup_mode\": true, " + boxes_json());
    start();
    cycle();
    // Set up on: all three boxes, the Done button, a grabbable readout.
    EXPECT_EQ(windows_.boxes.size(), 3u);
    ASSERT_TRUE(windows_.done);
    ASSERT_TRUE(windows_.readout);
    EXPECT_TRUE(windows_.readout->grabbable);
    EXPECT_EQ(cycle(), 112);

    write_settings("\"character\": \"Corwen\", \"setup_mode\": false, " + boxes_json());
    watch();
    EXPECT_EQ(count_in_log("Set up ended from the settings window"), 1);
    EXPECT_EQ(app_->setup_message(), "learned your potion row; learned your healing row; learned your row");
    for (const char* file : {"potion_row/Corwen.png", "heal_row/Corwen.png", "own_row/Corwen.png"})
        EXPECT_TRUE(fs::exists(dir_ / "state" / file)) << file;
    EXPECT_TRUE(windows_.boxes.empty());
    EXPECT_FALSE(windows_.done);
    const Json saved = settings_file();
    EXPECT_NEAR(saved["ui_scale"].get<double>(), 1.4, 0.02);
    EXPECT_EQ(saved["setup_mode"], false);

    cycle();
    const std::string line = status_file();
    EXPECT_EQ(line.rfind("Set up: learned your potion row; learned your healing row; learned your row" + SEP, 0), 0u)
        << line;
    EXPECT_EQ(segment(line, "potions:"), "potions: penalty (--)");
    EXPECT_EQ(segment(line, "healing:"), "healing: penalty (-)");
    EXPECT_EQ(segment(line, "buffs:"), "buffs: RA, MR, INT_greater");
    EXPECT_EQ(segment(line, "scale:").substr(0, 11), "scale: 1.40");
    EXPECT_EQ(cycle(), 112) << "a flashing tile ticks fast";

    // The marks change in the game; the learned pictures still find the rows.
    for (const auto& [mana, heal, potions, healing] :
         {std::tuple{1, 0, "potions: penalty (-)", "healing: no penalty"},
          std::tuple{3, 2, "potions: penalty (---)", "healing: penalty (--)"},
          std::tuple{0, 0, "potions: no penalty", "healing: no penalty"}}) {
        show(game_scenario(mana, heal, {"MR"}));
        cycle();
        EXPECT_EQ(segment(status_file(), "potions:"), potions);
        EXPECT_EQ(segment(status_file(), "healing:"), healing);
        EXPECT_EQ(segment(status_file(), "buffs:"), "buffs: MR");
    }
    EXPECT_EQ(cycle(), 250) << "nothing flashing: half the poll interval";
}

// The same walk at the game's other UI scales, with a party box three rows tall that Set up
// fits to the one row it points at.
class BuffTrackerAppAtScale : public BuffTrackerAppTest, public ::testing::WithParamInterface<double> {};

TEST_P(BuffTrackerAppAtScale, SetUpMeasuresTheScaleFitsThePartyBoxAndReads) {
    scale_ = GetParam();
    show(game_scenario());
    write_settings("\"character\": \"Corwen\", \"setup_mode\": true, " + boxes_json(3));
    start();
    cycle();
    done();
    ASSERT_EQ(app_->setup_message(), "learned your potion row; learned your healing row; learned your row");
    EXPECT_NEAR(settings_file()["ui_scale"].get<double>(), scale_, 0.02);
    const Json party = settings_file()["party_region"];
    EXPECT_EQ(party["h"], min_height_px(app_->settings().ui_scale));
    const auto& own = rendered_.layout.party_rows[0];
    const int own_centre = own.top + screen::scaled(19, scale_, 1) / 2;
    EXPECT_LE(std::abs(party["y"].get<int>() + party["h"].get<int>() / 2 - own_centre), 2) << "centred on the own row";

    cycle();
    const std::string line = status_file();
    EXPECT_EQ(segment(line, "potions:"), "potions: penalty (--)");
    EXPECT_EQ(segment(line, "healing:"), "healing: penalty (-)");
    EXPECT_EQ(segment(line, "buffs:"), "buffs: RA, MR, INT_greater");
    EXPECT_EQ(segment(line, "scale:"), fmt::format("scale: {:.2f} (measured)", app_->settings().ui_scale));
}

INSTANTIATE_TEST_SUITE_P(UiScales, BuffTrackerAppAtScale, ::testing::Values(1.0, 1.1, 1.2, 1.3, 1.4, 1.5));

TEST_F(BuffTrackerAppTest, DoneLearnsOnceAndClearsTheModeInTheFile) {
    write_settings("\"character\": \"Corwen\", \"setup_mode\": true, " + boxes_json());
    start();
    cycle();
    done();
    EXPECT_EQ(settings_file()["setup_mode"], false);
    EXPECT_EQ(count_in_log("Set up (Corwen): "), 1);
    // The program wrote the file itself: the watch sees no change and ends nothing again.
    watch();
    done();
    EXPECT_EQ(count_in_log("Set up (Corwen): "), 1);
    EXPECT_EQ(count_in_log("Set up ended from the settings window"), 0);
}

// The boxes lie over the rows Set up learns from, and a capture may see windows over the
// game: the shell is asked to show the scene (boxes gone) before the game is captured.
TEST_F(BuffTrackerAppTest, EndingSetUpHidesTheBoxesBeforeCapturingTheGame) {
    write_settings("\"character\": \"Corwen\", \"setup_mode\": true, " + boxes_json());
    start();
    cycle();
    int calls = 0;
    int captures_at_call = -1;
    std::optional<Scene> shown_then;
    app_->on_setup_ending([&] {
        ++calls;
        captures_at_call = capture_.captures;
        shown_then = app_->scene();
    });
    const int captures_before = capture_.captures;
    done();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(captures_at_call, captures_before) << "nothing captured before the boxes went";
    EXPECT_GT(capture_.captures, captures_before) << "then learned from the game";
    ASSERT_TRUE(shown_then);
    for (const auto& box : shown_then->boxes) EXPECT_FALSE(box);
    EXPECT_FALSE(shown_then->done_button);
}

TEST_F(BuffTrackerAppTest, DoneAfterThePacksSaveEndsSetUpOnceAndKeepsThePacksEdits) {
    write_settings("\"character\": \"Corwen\", \"setup_mode\": true, " + boxes_json());
    start();
    cycle();
    // The pack saved (Set up off, a new tile size) and the user clicks Done before the watch ran.
    write_settings("\"character\": \"Corwen\", \"setup_mode\": false, \"tile_px\": 30, " + boxes_json());
    done();
    watch();
    EXPECT_EQ(count_in_log("Set up (Corwen): "), 1);
    EXPECT_EQ(settings_file()["tile_px"], 30);
}

TEST_F(BuffTrackerAppTest, SetUpWithTheGameMinimisedKeepsTheScaleAndSaysWhy) {
    write_settings("\"character\": \"Corwen\", \"ui_scale\": 1.3, \"setup_mode\": true, " + boxes_json());
    start();
    cycle();
    capture_.running = false;
    done();
    EXPECT_EQ(app_->setup_message(), "couldn't see the game; couldn't see the game; couldn't see the game");
    EXPECT_DOUBLE_EQ(app_->settings().ui_scale, 1.3);
    ASSERT_TRUE(app_->calibration());
    EXPECT_FALSE(app_->calibration()->measured);
    cycle();
    EXPECT_EQ(segment(status_file(), "scale:"), "scale: " + app_->calibration()->reason);
    EXPECT_EQ(segment(status_file(), "potions:"), "potions: can't read — can't see the Vessik window");
}

TEST_F(BuffTrackerAppTest, HealingSwitchedOffIsNeitherShownNorLearned) {
    write_settings("\"character\": \"Corwen\", \"show_heals\": false, \"setup_mode\": true, " + boxes_json());
    start();
    cycle();
    EXPECT_EQ(windows_.boxes.count(BoxKind::heal), 0u);
    EXPECT_EQ(windows_.boxes.count(BoxKind::mana), 1u);
    done();
    EXPECT_FALSE(fs::exists(dir_ / "state" / "heal_row" / "Corwen.png"));
    cycle();
    EXPECT_EQ(segment(status_file(), "healing:"), "healing: off for Corwen");
    EXPECT_EQ(status_file().find("Set up needed"), std::string::npos);
}

TEST_F(BuffTrackerAppTest, NeverPlacedBoxesOpenStackedInTheMiddleOfTheGame) {
    write_settings("\"setup_mode\": true");
    start();
    tick();
    // 1024 x 768 game at 1.4: one row is 22 px; the stack is 3 x 22 + 2 x 10 tall.
    const int h = 22, x = (1024 - 300) / 2, y = (768 - 86) / 2;
    EXPECT_EQ(app_->settings().potion_region, (Region{x, y, 300, h}));
    EXPECT_EQ(app_->settings().heal_region, (Region{x, y + 32, 300, h}));
    EXPECT_EQ(app_->settings().party_region, (Region{x, y + 64, 300, h}));
    // Each box's window: caption above, relative to the game window's top-left.
    EXPECT_EQ(windows_.boxes.at(BoxKind::mana), (FrameWindow{40 + x, 30 + y - CAPTION_H, 300, h + CAPTION_H}));
    EXPECT_EQ(*windows_.done, (ScreenPoint{40 + 1120 + windows_.readout->width() + DONE_GAP_PX,
                                           30 + 380}));
}

TEST_F(BuffTrackerAppTest, AnotherProgramInFrontHidesEverythingAndTheStatusStillUpdates) {
    write_settings("\"setup_mode\": true");
    start();
    cycle();
    ASSERT_TRUE(windows_.readout);
    desktop_.may_show = false;
    write_settings("\"setup_mode\": true, \"show_potions\": false");
    watch();
    cycle();
    EXPECT_FALSE(windows_.readout);
    EXPECT_TRUE(windows_.boxes.empty());
    EXPECT_FALSE(windows_.done);
    EXPECT_EQ(segment(status_file(), "potions:"), "potions: off for this character");
}

TEST_F(BuffTrackerAppTest, TheStatusFileIsWrittenOnlyWhenTheLineChanges) {
    start();
    cycle();
    fs::remove(app_->status_path());
    cycle();
    cycle();
    EXPECT_FALSE(fs::exists(app_->status_path())) << "an idle tick writes nothing";
    write_settings("\"show_heals\": false");
    watch();
    cycle();
    EXPECT_EQ(segment(status_file(), "healing:"), "healing: off for this character");
}

TEST_F(BuffTrackerAppTest, ABrokenSettingsFileLeadsTheLineAndKeepsTheLastValues) {
    write_settings("\"character\": \"Corwen\", \"tile_px\": 24");
    start();
    ASSERT_TRUE(write_whole_file(settings_path(), "{\"tile_px\": ").ok());
    fs::last_write_time(settings_path(), fs::last_write_time(settings_path()) + std::chrono::seconds(30));
    watch();
    cycle();
    const std::string line = status_file();
    ASSERT_FALSE(app_->settings_store().last_error().empty());
    EXPECT_EQ(line.rfind(app_->settings_store().last_error() + SEP, 0), 0u) << line;
    EXPECT_EQ(app_->settings().tile_px, 24);
    EXPECT_EQ(app_->settings().character, "Corwen");
}

TEST_F(BuffTrackerAppTest, SwitchingToACharacterWithoutPicturesNeverBorrowsAnothersSet) {
    start();
    set_up_through_the_file();
    app_.reset();
    start();  // a restart reads the learned set from disk
    cycle();
    EXPECT_EQ(segment(status_file(), "buffs:"), "buffs: RA, MR, INT_greater");

    write_settings("\"character\": \"Ilsabet\", " + boxes_json());
    watch();
    cycle();
    const std::string line = status_file();
    EXPECT_EQ(line.rfind("Set up needed for Ilsabet" + SEP, 0), 0u) << line;
    EXPECT_EQ(segment(line, "buffs:"), "buffs: can't read — Set up needed for Ilsabet — your row hasn't been learned");
    EXPECT_EQ(segment(line, "healing:"),
              "healing: can't read — Set up needed for Ilsabet — your healing row hasn't been learned");
    // The mana row alone still reads, from the shipped pictures.
    EXPECT_EQ(segment(line, "potions:"), "potions: penalty (--)");
    EXPECT_EQ(count_in_log("character switched: 'Corwen' -> 'Ilsabet'"), 1);
}

TEST_F(BuffTrackerAppTest, AReportIsWrittenOnRequestAndTheRequestCleared) {
    start();
    cycle();
    write_settings("\"save_report\": true");
    watch();
    const fs::path zip = dir_ / "state" / "reports" / "report_2026-12-14_093005.zip";
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_EQ(settings_file()["save_report"], false);
    EXPECT_EQ(app_->setup_message().rfind("report saved — report_2026-12-14_093005.zip in ", 0), 0u);
    ASSERT_EQ(desktop_.opened.size(), 1u);
    EXPECT_EQ(desktop_.opened[0], zip.parent_path());

    // A report that cannot be written still clears the request and says so.
    fs::remove_all(dir_ / "state" / "reports");
    ASSERT_TRUE(write_whole_file(dir_ / "state" / "reports", "a file where the folder goes").ok());
    write_settings("\"save_report\": true");
    watch();
    EXPECT_EQ(app_->setup_message(), "couldn't save the report — see the log");
    EXPECT_EQ(settings_file()["save_report"], false);
}

TEST_F(BuffTrackerAppTest, AReadoutDraggedOffScreenComesBackAndTheOffsetsFollow) {
    write_settings("\"setup_mode\": true, \"cluster_x\": 5000, \"cluster_y\": -400");
    start();
    tick();
    ASSERT_TRUE(windows_.readout);
    const auto& r = *windows_.readout;
    EXPECT_EQ(r.x + r.width(), 1920);
    EXPECT_EQ(r.y, 0);
    // The stored offsets are the glyphs' place: the drag plate's padding inside the window.
    EXPECT_EQ(app_->settings().cluster_x, r.x + DRAG_PLATE_PAD_PX - 40);
    EXPECT_EQ(app_->settings().cluster_y, r.y + DRAG_PLATE_PAD_PX - 30);

    // A drag moves the offsets with the pointer and saves once on release.
    const int y_before = app_->settings().cluster_y;
    FrameDrag drag(app_->readout_drag_callbacks());
    drag.press(100, 100, 5, 5);
    drag.motion(60, 150);
    drag.release();
    EXPECT_EQ(settings_file()["cluster_x"], app_->settings().cluster_x);
    EXPECT_EQ(app_->settings().cluster_y, y_before + 50);
}

// A desk of three monitors: the primary at (0, 0), a 2560 x 1440 one to its left (negative x,
// taskbar at the bottom) and a 1920 x 1080 one above it (negative y, taskbar at the top). The
// readout and the Set up boxes follow the 1024 x 768 game window onto any of them, and each
// is kept inside the work area of the monitor it is on.
TEST_F(BuffTrackerAppTest, TheReadoutAndTheBoxesStayOnTheMonitorTheyAreOn) {
    using vessik::testing::FakeMonitors;
    using vessik::testing::LEFT_MONITOR;
    // The never-placed boxes open stacked in the game's middle: the mana box's rectangle.
    const int box_x = (1024 - 300) / 2, box_y = (768 - 86) / 2;
    struct Case {
        const char* name;
        std::optional<WorkArea> unplugged;
        int game_left, game_top;
        int cluster_x, cluster_y;  // as saved
        int readout_x;
        std::optional<int> readout_y;  // none: at the foot of the left monitor's work area
        int cluster_x_after;           // in memory, following any correction
    };
    const Case cases[] = {
        {"the game on the primary", std::nullopt, 40, 30, 100, 50, 130, 70, 100},
        {"the game on the left monitor (negative x)", std::nullopt, -2400, 100, 100, 50, -2310, 140, 100},
        {"the game on the upper monitor (negative y)", std::nullopt, 200, -1000, 100, 50, 290, -960, 100},
        {"the game low on the left monitor: the readout comes up off its taskbar", std::nullopt, -2400, 600, 100, 780,
         -2310, std::nullopt, 100},
        {"the game on the primary, the readout kept on the left monitor", std::nullopt, 40, 30, -1500, 50, -1470, 70,
         -1500},
        {"that left monitor unplugged: the readout back on the primary", LEFT_MONITOR.work, 40, 30, -1500, 50, 0, 70,
         -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_.monitors = FakeMonitors::three();
        if (c.unplugged) desktop_.monitors.unplug(*c.unplugged);
        capture_.left = c.game_left;
        capture_.top = c.game_top;
        write_settings("\"setup_mode\": true, \"cluster_x\": " + std::to_string(c.cluster_x) +
                       ", \"cluster_y\": " + std::to_string(c.cluster_y));
        start();
        tick();
        ASSERT_TRUE(windows_.readout);
        EXPECT_EQ(windows_.readout->x, c.readout_x);
        EXPECT_EQ(windows_.readout->y, c.readout_y ? *c.readout_y : LEFT_MONITOR.work.bottom - windows_.readout->height());
        EXPECT_EQ(app_->settings().cluster_x, c.cluster_x_after);
        EXPECT_EQ(windows_.boxes.at(BoxKind::mana),
                  (FrameWindow{c.game_left + box_x, c.game_top + box_y - CAPTION_H, 300, 22 + CAPTION_H}));
        app_.reset();
    }
}

TEST_F(BuffTrackerAppTest, ADragCarriesTheReadoutAndABoxOntoAnotherMonitor) {
    desktop_.monitors = vessik::testing::FakeMonitors::three();
    write_settings("\"setup_mode\": true, \"cluster_x\": 100, \"cluster_y\": 50");
    start();
    tick();
    const Region mana_before = app_->settings().potion_region;

    FrameDrag readout(app_->readout_drag_callbacks());
    readout.press(200, 200, 5, 5);
    readout.motion(200 - 1000, 200 + 200);
    readout.release();
    FrameDrag box(app_->box_drag_callbacks(BoxKind::mana));
    box.press(600, 400, 40, 30);
    box.motion(600 - 1500, 400 + 600);
    box.release();
    tick();

    // Onto the left monitor, negative x and all: nothing pulls them back to the primary.
    ASSERT_TRUE(windows_.readout);
    EXPECT_EQ(windows_.readout->x, 40 + 100 - 1000 - DRAG_PLATE_PAD_PX);
    EXPECT_EQ(windows_.readout->y, 30 + 50 + 200 - DRAG_PLATE_PAD_PX);
    EXPECT_EQ(windows_.boxes.at(BoxKind::mana).x, 40 + mana_before.x - 1500);
    EXPECT_EQ(windows_.boxes.at(BoxKind::mana).y, 30 + mana_before.y + 600 - CAPTION_H);
    EXPECT_EQ(settings_file()["cluster_x"], -900);
    EXPECT_EQ(app_->settings().potion_region.x, mana_before.x - 1500);
}

TEST_F(BuffTrackerAppTest, TileSizesAreUsedWithinTheirBounds) {
    for (const auto& [tile_px, drawn] : {std::pair{3, MIN_BUFF_PX}, std::pair{24, 24}, std::pair{1000000, MAX_TILE_PX}}) {
        write_settings("\"tile_px\": " + std::to_string(tile_px));
        if (!app_) start();
        watch();
        cycle();
        ASSERT_TRUE(windows_.readout) << tile_px;
        EXPECT_EQ(windows_.readout->height(), drawn) << tile_px;
        EXPECT_EQ(app_->settings().tile_px, drawn) << "a value outside its field's range is used as its nearest bound";
    }
}

TEST_F(BuffTrackerAppTest, TheReadoutCannotBeDraggedOutsideSetUp) {
    start();
    cycle();
    const int before = app_->settings().cluster_x;
    FrameDrag drag(app_->readout_drag_callbacks());
    drag.press(100, 100, 5, 5);
    drag.motion(160, 100);
    drag.release();
    EXPECT_EQ(app_->settings().cluster_x, before);
}

TEST_F(BuffTrackerAppTest, ThePollThreadReplacesTheReadings) {
    start();
    app_->start_polling();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (app_->latest_readings().potion(potion_row::Kind::mana).reason == REASON_STARTING_UP && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    app_->stop_polling();
    EXPECT_EQ(app_->latest_readings().potion(potion_row::Kind::mana).reason, "not set up yet — Set up from the pack's window");
}

TEST_F(BuffTrackerAppTest, AReadingThePollThreadStoppedRenewingIsShownAsUnknown) {
    start();
    set_up_through_the_file();
    cycle();
    ASSERT_EQ(segment(status_file(), "potions:"), "potions: penalty (--)");
    const std::optional<ShownPicture> fresh = windows_.readout;
    // A capture that never returns: the poll thread hands nothing over for ten seconds.
    desktop_.now += 10.0;
    tick();
    const std::string stale = "can't read — " + std::string(REASON_STALE);
    EXPECT_EQ(segment(status_file(), "potions:"), "potions: " + stale);
    EXPECT_EQ(segment(status_file(), "healing:"), "healing: " + stale);
    EXPECT_EQ(segment(status_file(), "buffs:"), "buffs: " + stale);
    ASSERT_TRUE(windows_.readout);
    EXPECT_NE(*windows_.readout->picture, *fresh->picture) << "question-mark tiles, never the last good reading";
    cycle();
    EXPECT_EQ(segment(status_file(), "potions:"), "potions: penalty (--)") << "a new reading is shown again";
}

TEST(TickInterval, FastWhileAnythingFlashesElseHalfThePollNeverBelow200) {
    const auto ok = [](int marks) {
        PotionReading r;
        r.state = ReadState::OK;
        r.marks = marks;
        return r;
    };
    const PotionReading failed = PotionReading::not_read(ReadState::NO_FRAME, "x");
    struct Case {
        PotionReading mana, heal;
        bool setup;
        double poll;
        int expected;
    } cases[] = {
        {ok(0), ok(0), false, 0.5, 250}, {ok(0), ok(0), false, 0.05, 200}, {ok(0), ok(0), false, 2.0, 1000},
        {ok(2), ok(0), false, 0.5, 112}, {ok(0), ok(1), false, 0.5, 112},  {failed, failed, true, 0.5, 112},
        {failed, ok(0), false, -3.0, 200},
    };
    for (const Case& c : cases) EXPECT_EQ(tick_interval_ms(c.mana, c.heal, c.setup, c.poll), c.expected) << c.poll;
}

TEST(SearchCropOfABox, PaddedClampedAndBanded) {
    SceneCapturePort port;
    port.picture = imaging::RgbImage(800, 600);
    const auto view = screen::open_client_view(port);
    ASSERT_TRUE(view);
    struct Case {
        Region box;
        std::optional<imaging::Rect> crop;  // where the crop lies in the window
        int band_top, band_bottom;
    } cases[] = {
        {{300, 250, 100, 20}, imaging::Rect{100, 30, 600, 490}, 220, 240},  // the box's edges
        {{10, 5, 100, 20}, imaging::Rect{0, 0, 310, 245}, 5, 25},           // padding clamped at the corner
        {{750, 580, 100, 40}, std::nullopt, 0, 0},                     // mostly off the window
        {{0, 0, 0, 0}, std::nullopt, 0, 0},                            // never placed
    };
    for (const Case& c : cases) {
        const auto crop = search_crop(&*view, c.box);
        ASSERT_EQ(crop.has_value(), c.crop.has_value()) << c.box.x;
        if (!crop) continue;
        EXPECT_EQ(crop->image.width(), c.crop->right - c.crop->left);
        EXPECT_EQ(crop->image.height(), c.crop->bottom - c.crop->top);
        EXPECT_EQ(crop->band_top, c.band_top);
        EXPECT_EQ(crop->band_bottom, c.band_bottom);
    }
    EXPECT_FALSE(search_crop(nullptr, {300, 250, 100, 20}));
}

}  // namespace
}  // namespace vessik::buff_tracker

namespace vessik::buff_tracker {
namespace {

// The line's notes and segments that the app tests above do not reach through a game.
TEST(StatusLine, ScaleCaptureAndBuffWordings) {
    struct Case {
        const char* what;
        double ui_scale;
        std::string character;
        std::optional<screen::Calibration> calibration;
        std::optional<screen::CheckResult> self_test;
        own_row::BuffReading buffs;
        std::string expected_tail;  // the line from the buffs segment on
    };
    screen::Calibration refused;
    refused.measured = false;
    refused.reason = "couldn't measure your UI scale — leaving it at the standard 1.4";
    screen::CheckResult slow;
    slow.reason = "fast capture sees other windows here — using the slower one";
    own_row::BuffReading none_active;
    none_active.found = true;
    own_row::BuffReading tail = none_active;
    tail.tags = {"RA", "DEX_lesser"};
    tail.unread_tail = true;
    const std::string advice =
        "but there is more on your row the pictures can't read — is your UI font DejaVu Sans, size Base? (Fonts menu)";
    const Case cases[] = {
        {"never measured, named", 0.0, "Corwen", std::nullopt, std::nullopt, none_active,
         "buffs: none active" + SEP + "scale: 1.40 (assumed — run Set up for Corwen)" + SEP + "capture: starting up"},
        {"refused calibration wins", 1.2, "", refused, slow, tail,
         "buffs: read RA, DEX_lesser, " + advice + SEP + "scale: " + refused.reason + SEP + "capture: slower — " +
             slow.reason},
        {"outside the tested range", 1.62, "", std::nullopt, std::nullopt, none_active,
         "buffs: none active" + SEP + "scale: 1.62 (measured, but outside the 1.0-1.5 this build was tested at)" + SEP +
             "capture: starting up"},
        {"1.504 is shown and judged as 1.50", 1.504, "", std::nullopt, std::nullopt, none_active,
         "buffs: none active" + SEP + "scale: 1.50 (measured)" + SEP + "capture: starting up"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.ui_scale = c.ui_scale;
        s.character = c.character;
        Readings r;
        r.buffs = c.buffs;
        StatusInputs in;
        in.settings = &s;
        in.readings = &r;
        in.calibration = c.calibration;
        in.self_test = c.self_test;
        const std::string line = status_line(in);
        EXPECT_EQ(line.substr(line.find("buffs:")), c.expected_tail) << c.what;
    }
}

TEST(StatusLine, TheSettingsErrorGoesFirstThenSetUpThenWhatIsNeeded) {
    Settings s;
    s.character = "Corwen";
    s.show_potions = false;
    const Readings r;
    StatusInputs in;
    in.settings = &s;
    in.readings = &r;
    in.settings_error = "settings.json unreadable (line 1)";
    in.setup_message = "learned your row";
    in.setup_needed = "Set up needed for Corwen";
    EXPECT_EQ(status_line(in).substr(0, status_line(in).find("healing:")),
              "settings.json unreadable (line 1)" + SEP + "Set up: learned your row" + SEP + "Set up needed for Corwen" +
                  SEP + "potions: off for Corwen" + SEP);
}

}  // namespace
}  // namespace vessik::buff_tracker
