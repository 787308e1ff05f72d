// "vessik-tool replay" on reports the Buff Tracker itself wrote: the tracker runs against a
// stand-in game window drawn by the scene renderer, a report is asked for through the
// settings file, and the built tool reads it again without the tracker's state.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Defined before the includes below, so any use of VESSIK_SOURCE_DATA_DIR in them resolves to the
// build's data folder.
#define VESSIK_SOURCE_DATA_DIR VESSIK_DATA_DIR
#include "../buff_tracker/app_fakes.hpp"
#include "../buff_tracker/inventory_scene.hpp"
#include "base/whole_file.hpp"
#include "buff_tracker/app.hpp"
#include "buff_tracker/report.hpp"
#include "overlay_common/logging.hpp"
#include "scratch_folder.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;
using ToolJson = nlohmann::json;

// exit_code stays -1 when the pipe cannot be opened or the tool does not end with an exit of its
// own.
struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Wraps the argument in single quotes for the shell. Each ' becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (const char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// popen gives only one stream, so stdout is read through the pipe while stderr is sent to a file.
// That file is read after pclose, once the tool has ended.
ToolRun replay(const fs::path& zip, const fs::path& err_file) {
    const std::string command =
        quoted(VESSIK_TOOL) + " replay " + quoted(zip.string()) + " 2>" + quoted(err_file.string());
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Reads until fread returns 0, which is at the end of output or on an error.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Result<std::string> err = read_whole_file(err_file);
    if (err.ok()) run.err = err.value();
    return run;
}

// The inventory with both potion rows and the party window with the player's own row.
stand_in::Scenario game_scenario() {
    // The inventory list holds two potion rows and two other rows. The first test expects mark
    // counts of 2 and 1 from the two potion rows.
    stand_in::Scenario s = test::inventory_scenario(
        {test::list({test::row("Greater Mana Potions", 12, 2), test::row("Greater Heal Potions", 7, 1),
                     test::row("Arrows", 143), test::row("Bandages", 20)})},
        1024, 768);
    stand_in::PartyWindow party;
    party.position = {500, 60};
    stand_in::PartyMember own;
    own.name = "Corwen";
    // The first test expects these tags back from the replay as RA, MR and INT_greater.
    own.tags = {"RA", "MR", "INT++"};
    stand_in::PartyMember other;
    other.name = "Ilsabet";
    other.tags = {"DEX+"};
    party.members = {own, other};
    s.party = party;
    return s;
}

// A box 4 px inside each side of the window and centred on the row. With rows = 3 the top moves up
// one pitch and the height grows by two pitches. Integer division means rows = 2 does not move the
// top at all.
Region row_box(const imaging::Rect& window, int row_top, double scale, int rows = 1) {
    const int band = screen::scaled(19, scale, 1);
    const int pitch = screen::scaled(18, scale, 1);
    return Region{window.left + 4, row_top - (rows - 1) / 2 * pitch, window.right - window.left - 8,
                  band + (rows - 1) * pitch};
}

class ReplayCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The capture returns the one picture drawn here, and the desktop's game points at that
        // capture. The log sink is silenced so the tracker's messages stay out of the test output.
        dir_ = scratch_.path();
        fs::create_directories(state());
        desktop_.game = &capture_;
        rendered_ = stand_in::render_scene_with_layout(game_scenario(), SCALE, test::ui_font());
        capture_.picture = rendered_.image;
        set_log_sink([](const std::string&) {});
    }
    void TearDown() override {
        // The app is destroyed before the sink is reset, so anything logged while it shuts down
        // still goes to the silent sink.
        app_.reset();
        set_log_sink({});
    }

    fs::path state() const { return dir_ / "state"; }

    // A JSON fragment without braces, spliced into a settings body after a comma. Potions is
    // inventory row 0, healing is row 1, and the party box is the first party row, Corwen's.
    std::string boxes_json() const {
        const auto& l = rendered_.layout;
        auto r = [](const Region& b) {
            return "{\"x\": " + std::to_string(b.x) + ", \"y\": " + std::to_string(b.y) + ", \"w\": " +
                   std::to_string(b.w) + ", \"h\": " + std::to_string(b.h) + "}";
        };
        return "\"potion_region\": " + r(row_box(l.lists[0], l.inventory_rows[0].top, SCALE)) +
               ", \"heal_region\": " + r(row_box(l.lists[0], l.inventory_rows[1].top, SCALE)) +
               ", \"party_region\": " + r(row_box(l.party, l.party_rows[0].top, SCALE));
    }

    void write_settings(const std::string& body) {
        const fs::path path = state() / "settings.json";
        ASSERT_TRUE(write_whole_file(path, "{" + body + "}").ok());
        // Each write moves the file's modification time ahead by a count that grows, so every
        // write is later than the one before, even when two writes fall in the same clock tick.
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(++bumps_));
    }

    void start() {
        app_ = std::make_unique<BuffTrackerApp>(
            AppFolders{fs::path(VESSIK_DATA_DIR) / "buff_tracker",
                       fs::path(VESSIK_DATA_DIR) / "party_overlay" / "party_tag_templates", state(),
                       fs::path(VESSIK_DATA_DIR)},
            capture_, desktop_, imaging::Font::builtin(12));
        screen::CheckResult passed;
        passed.passed = true;
        passed.reason = "fast capture verified";
        // The capture self-test is marked passed by hand, so the tracker treats the capture as
        // verified.
        app_->set_self_test(passed);
    }
    void cycle() {
        // poll_once runs before tick on each cycle.
        app_->poll_once();
        app_->tick();
    }
    // Set up as the pack runs it, so the tracker learns the player's three rows.
    void set_up() {
        // With setup_mode on, one cycle lets the tracker learn the rows. The second write turns
        // setup mode off again.
        write_settings("\"character\": \"Corwen\", \"setup_mode\": true, " + boxes_json());
        app_->watch();
        cycle();
        write_settings("\"character\": \"Corwen\", \"setup_mode\": false, " + boxes_json());
        app_->watch();
    }
    // The report the tracker writes when the settings ask for one.
    fs::path report(const std::string& settings_body) {
        // Returns the path where the report is expected; nothing checks it here, so callers test
        // that the file exists.
        write_settings(settings_body + ", \"save_report\": true");
        app_->watch();
        return state() / "reports" / "report_2026-12-14_093005.zip";
    }

    // The same scale draws the scene and sizes the boxes, so the boxes fall on the drawn rows.
    static constexpr double SCALE = 1.4;
    vessik::testing::ScratchFolder scratch_;
    fs::path dir_;
    int bumps_ = 0;
    test::SceneCapturePort capture_;
    test::ScriptedDesktop desktop_;
    stand_in::RenderedScene rendered_;
    std::unique_ptr<BuffTrackerApp> app_;
};

TEST_F(ReplayCommand, ALearnedCharactersReportReplaysToTheSameLine) {
    start();
    set_up();
    cycle();
    const fs::path zip = report("\"character\": \"Corwen\", " + boxes_json());
    ASSERT_TRUE(fs::exists(zip));

    const ToolRun run = replay(zip, dir_ / "err.txt");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const ToolJson doc = ToolJson::parse(run.out);
    EXPECT_EQ(doc["status_line"], doc["report_status_line"]);
    EXPECT_EQ(doc["same"], true) << run.out;
    EXPECT_EQ(doc["reads"]["potions"]["state"], "OK") << run.out;
    EXPECT_EQ(doc["reads"]["potions"]["marks"], 2);
    EXPECT_EQ(doc["reads"]["healing"]["marks"], 1);
    EXPECT_EQ(doc["reads"]["buffs"]["found"], true);
    EXPECT_EQ(doc["reads"]["buffs"]["tags"], ToolJson::parse(R"(["RA", "MR", "INT_greater"])"));
    // The self-test is no part of the frame: the replay takes it from the report's line.
    const ToolJson& taken = doc["taken_from_report"];
    EXPECT_NE(std::find(taken.begin(), taken.end(), "capture self-test"), taken.end()) << run.out;
}

TEST_F(ReplayCommand, NothingLearnedYetReplaysTheSetupNeededLine) {
    // Settings are written before start and no set_up runs, so the tracker begins for Ilsabet with
    // nothing learned.
    write_settings("\"character\": \"Ilsabet\", " + boxes_json());
    start();
    cycle();
    const ToolRun run = replay(report("\"character\": \"Ilsabet\", " + boxes_json()), dir_ / "err.txt");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const ToolJson doc = ToolJson::parse(run.out);
    EXPECT_EQ(doc["same"], true) << run.out;
    EXPECT_EQ(doc["status_line"].get<std::string>().rfind("Set up needed for Ilsabet", 0), 0u) << run.out;
    // The mana row still reads from the shipped pictures; the others need Set up.
    EXPECT_EQ(doc["reads"]["potions"]["state"], "OK") << run.out;
    EXPECT_EQ(doc["reads"]["buffs"]["found"], false);
}

TEST_F(ReplayCommand, ALineTheFrameDoesNotBearOutIsNotTheSame) {
    write_settings("\"character\": \"Corwen\", " + boxes_json());
    ReportInfo info;
    info.character = "Corwen";
    info.capture_backend = "print_window";
    // A line claiming no penalty for both rows, written straight into a report; the replay of the
    // frame must give a different line.
    const std::string claimed = "potions: no penalty   \u00b7   healing: no penalty";
    auto zip = write_report(dir_ / "out", &rendered_.image, state() / "settings.json", claimed, {}, info,
                            desktop_.local_now());
    ASSERT_TRUE(zip.ok()) << zip.error();
    const ToolRun run = replay(zip.value(), dir_ / "err.txt");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const ToolJson doc = ToolJson::parse(run.out);
    EXPECT_EQ(doc["report_status_line"], claimed);
    EXPECT_EQ(doc["same"], false);
    EXPECT_NE(doc["status_line"], claimed);
}

TEST_F(ReplayCommand, AReportWithoutItsFrameOrSettingsIsRefusedWithTheReason) {
    struct Case {
        const char* what;
        bool frame;
        bool settings;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"no frame", false, true, "holds no frame.png"},
        {"no settings", true, false, "holds no settings.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path settings = dir_ / (std::string(c.what) + ".json");
        if (c.settings) ASSERT_TRUE(write_whole_file(settings, "{}").ok());
        // A null frame pointer, or a settings path never written, gives a report missing that
        // file. The replay must then exit 1 with nothing on stdout and the missing file's name on
        // stderr.
        auto zip = write_report(dir_ / c.what, c.frame ? &rendered_.image : nullptr, settings, "x", {}, ReportInfo{},
                                desktop_.local_now());
        ASSERT_TRUE(zip.ok()) << zip.error();
        const ToolRun run = replay(zip.value(), dir_ / "err.txt");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

TEST_F(ReplayCommand, AFileThatIsNoZipIsRefused) {
    // Three files that are not readable reports: an empty one, plain text, and bytes that begin
    // like a zip record but are cut short.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"empty", ""},
        {"text", "this is a settings file, not a report"},
        {"cut short", std::string("PK\x05\x06", 4) + std::string(18, '\0') + "trailing"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const fs::path file = dir_ / (what + ".zip");
        ASSERT_TRUE(write_whole_file(file, bytes).ok());
        const ToolRun run = replay(file, dir_ / "err.txt");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_FALSE(run.err.empty());
    }
    // A path that does not exist also exits 1, and its name appears on stderr.
    const ToolRun missing = replay(dir_ / "nowhere.zip", dir_ / "err.txt");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("nowhere.zip"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace vessik::buff_tracker
