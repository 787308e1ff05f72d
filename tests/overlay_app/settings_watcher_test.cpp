// The settings watcher: another writer's changes fire their hooks once, whichever path took
// them in; the program's own edits fire none and never overwrite a change made on disk a
// moment before.
#include "overlay_app/settings_watcher.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/whole_file.hpp"
#include "overlay_common/json_text.hpp"
#include "scratch_folder.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;

// The settings record the tests read and write: settings_version, character, the setup_mode flag
// and the integer x.
struct Record {
    int settings_version = 1;
    std::string character;
    bool setup_mode = false;
    int x = 0;
};

// Maps each Record member to the JSON key of the same name, so on_disk() can check each field by
// that key.
SettingsSchema<Record> schema() {
    return {field("settings_version", &Record::settings_version), field("character", &Record::character),
            field("setup_mode", &Record::setup_mode), field("x", &Record::x)};
}

class SettingsWatcherTest : public ::testing::Test {
protected:
    // Each hook appends a line to events_, so a test can check both which hooks fired and in what
    // order.
    void SetUp() override {
        file_.load(dir_ / "settings.json");
        watcher_.on_reloaded([this] { events_.push_back("reloaded"); })
            .on_character_changed(&Record::character,
                                  [this](const std::string& from, const std::string& to) {
                                      // An empty previous character gives two spaces in the line:
                                      // "character  -> Corwen".
                                      events_.push_back("character " + from + " -> " + to);
                                  })
            .on_mode_ended(&Record::setup_mode, [this] { events_.push_back("setup ended"); });
    }

    // Another process rewrites the file.
    void write_outside(const std::string& body) {
        const fs::path path = dir_ / "settings.json";
        ASSERT_TRUE(write_whole_file(path, "{" + body + "}").ok());
        // Moves the modification time forward by a larger step on each call (1 s, then 2 s, and so
        // on), so that two outside writes within one clock tick still have different, later time
        // stamps.
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(++bumps_));
    }
    Json on_disk() { return Json::parse(read_whole_file(dir_ / "settings.json").value()); }

    testing::ScratchFolder dir_;
    // Members start in the order they are declared, so file_ exists before watcher_ takes a
    // reference to it; the file is not loaded until SetUp.
    SettingsFile<Record> file_{schema(), SettingsFileOptions{.logger_name = "test.settings"}};
    SettingsWatcher<Record> watcher_{file_};
    std::vector<std::string> events_;
    int bumps_ = 0;
};

TEST_F(SettingsWatcherTest, AnotherWritersChangesFireTheirHooksOnce) {
    write_outside(R"("character": "Corwen", "setup_mode": true)");
    // Hooks fire here yet the call returns false: only the second check below, where setup_mode
    // goes from true to false, returns true.
    EXPECT_FALSE(watcher_.take_in_changes());
    EXPECT_EQ(events_, (std::vector<std::string>{"reloaded", "character  -> Corwen"}));
    events_.clear();
    EXPECT_FALSE(watcher_.take_in_changes());
    EXPECT_TRUE(events_.empty()) << "nothing changed since";

    write_outside(R"("character": "Corwen", "setup_mode": false)");
    EXPECT_TRUE(watcher_.take_in_changes()) << "a mode ended";
    EXPECT_EQ(events_, (std::vector<std::string>{"reloaded", "setup ended"}));
}

TEST_F(SettingsWatcherTest, TheProgramsOwnEditsFireNothingAndReachTheFile) {
    write_outside(R"("character": "Corwen", "setup_mode": true)");
    watcher_.take_in_changes();
    events_.clear();
    watcher_.edit([](Record& r) {
        r.setup_mode = false;
        r.character = "Ilsabet";
    });
    EXPECT_TRUE(events_.empty());
    // Taking in changes after the program's own edit finds nothing new, so no hooks fire.
    EXPECT_FALSE(watcher_.take_in_changes()) << "its own write is no change";
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(on_disk()["setup_mode"], false);
    EXPECT_EQ(on_disk()["character"], "Ilsabet");
}

TEST_F(SettingsWatcherTest, AChangeOnDiskJustBeforeAnEditIsTakenInFirstAndKept) {
    write_outside(R"("setup_mode": true)");
    watcher_.take_in_changes();
    events_.clear();
    // The pack ends the mode and names a character; a moment later the program saves a drag.
    write_outside(R"("character": "Corwen", "setup_mode": false, "x": 3)");
    // The outside write lands just before the edit, so edit first takes it in (firing the hooks)
    // and only then applies x = 40. The character and mode from disk survive in the file, and only
    // x is replaced: 3 on disk becomes 40.
    watcher_.edit([](Record& r) { r.x = 40; });
    EXPECT_EQ(events_, (std::vector<std::string>{"reloaded", "character  -> Corwen", "setup ended"}));
    EXPECT_EQ(on_disk()["x"], 40);
    EXPECT_EQ(on_disk()["character"], "Corwen");
    EXPECT_EQ(on_disk()["setup_mode"], false);
}

}  // namespace
}  // namespace vessik
