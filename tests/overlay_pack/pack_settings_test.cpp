/*
 * Checks how PackSettings loads, repairs and saves its JSON file. A missing file gives the
 * defaults, written at once along with any folders above it. Known keys of a usable type are read,
 * while unknown keys and unknown start_on_launch ids are dropped at the next save. A file that
 * fails to parse or is not an object gives the defaults and is left as it was. Each test works in
 * its own ScratchFolder, and the Warnings helper collects log lines through set_log_sink so tests
 * can check the warning text.
 */
#include "overlay_pack/pack_settings.hpp"

#include <gtest/gtest.h>

#include "overlay_common/logging.hpp"
#include "scratch_folder.hpp"

namespace vessik::pack {
namespace {

namespace fs = std::filesystem;

using testing::read_text;
using testing::ScratchFolder;
using testing::write_text;

// The exact text load writes when no file exists; the first test compares it byte for byte, so key
// order, the two-space indent and the empty last_update_check all matter.
constexpr std::string_view DEFAULT_FILE = R"({
  "settings_version": 1,
  "start_on_launch": {
    "hotkey": true,
    "party": true,
    "buff": true,
    "map": true
  },
  "cog_x": 48,
  "cog_y": 8,
  "window_x": 200,
  "window_y": 160,
  "check_updates_weekly": true,
  "last_update_check": ""
})";

// The warnings logged while it lives.
class Warnings {
public:
    // Every log line goes into lines for as long as this object lives; the sink captures this, so
    // the object has to stay where it is while the sink is set.
    Warnings() {
        set_log_sink([this](const std::string& line) { lines.push_back(line); });
    }
    // Clearing the sink on destruction keeps later log lines from writing through a pointer to a
    // destroyed object.
    ~Warnings() { set_log_sink({}); }
    // True only if one line carries both the settings warning tag and the given text, so messages
    // from other sources or levels do not count.
    bool any_with(std::string_view text) const {
        for (const std::string& line : lines)
            if (line.find("overlay_pack.settings WARNING") != std::string::npos && line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

TEST(PackSettings, NoFileGivesTheDefaultsSavedAtOnceInTheirFolder) {
    ScratchFolder dir;
    const fs::path file = dir / "roaming" / "overlay_pack" / "settings.json";
    const PackSettings settings = PackSettings::load(file);
    EXPECT_EQ(read_text(file), DEFAULT_FILE);
    EXPECT_EQ(settings.cog_x, 48);
    // Every known app starts on launch when no file existed.
    for (const App& app : APPS) EXPECT_TRUE(settings.starts_on_launch(app.id)) << app.id;
}

TEST(PackSettings, StartMapKeepsKnownIdsAndDropsOthers) {
    struct Case {
        const char* start;
        bool hotkey, party, buff, map;
    };
    // Each row gives the raw start_on_launch value and the flags expected from it. In the second
    // row, 0 and an empty string turn party and buff off, and 1 leaves hotkey on. Unknown ids such
    // as chat are ignored, and an array or a bare value leaves all four at true.
    const Case cases[] = {
        {R"({"map": false, "chat": false})", true, true, true, false},
        {R"({"party": 0, "buff": "", "hotkey": 1})", true, false, false, true},
        {R"({})", true, true, true, true},
        {R"([false, false])", true, true, true, true},
        {R"(false)", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ScratchFolder dir;
        const fs::path file = dir / "settings.json";
        write_text(file, std::string(R"({"start_on_launch": )") + c.start + "}");
        PackSettings settings = PackSettings::load(file);
        EXPECT_EQ(settings.starts_on_launch("hotkey"), c.hotkey);
        EXPECT_EQ(settings.starts_on_launch("party"), c.party);
        EXPECT_EQ(settings.starts_on_launch("buff"), c.buff);
        EXPECT_EQ(settings.starts_on_launch("map"), c.map);
        // Whatever the input held, the saved map has exactly the four known ids and no chat.
        ASSERT_TRUE(settings.save(file).ok());
        const Json saved = Json::parse(read_text(file));
        EXPECT_EQ(saved["start_on_launch"].size(), 4u);
        EXPECT_FALSE(saved["start_on_launch"].contains("chat"));
    }
}

TEST(PackSettings, KnownKeysAreTakenUnknownOnesGoAtTheNextSave) {
    ScratchFolder dir;
    const fs::path file = dir / "settings.json";
    // theme is unknown, window_x is the float 10.0 and is still read as 10, and window_y is
    // absent, so it keeps its default of 160.
    write_text(file, R"({"theme": "dark", "cog_x": 300, "cog_y": -20, "window_x": 10.0,
                         "check_updates_weekly": false, "last_update_check": "2024-05-01T10:20:30"})");
    const PackSettings settings = PackSettings::load(file);
    EXPECT_EQ(settings.cog_x, 300);
    EXPECT_EQ(settings.cog_y, -20);
    EXPECT_EQ(settings.window_x, 10);
    EXPECT_EQ(settings.window_y, 160);
    EXPECT_FALSE(settings.check_updates_weekly);
    EXPECT_EQ(settings.last_update_check, "2024-05-01T10:20:30");
    // Only known keys are written, so theme drops out of the file.
    ASSERT_TRUE(settings.save(file).ok());
    const Json saved = Json::parse(read_text(file));
    EXPECT_FALSE(saved.contains("theme"));
    EXPECT_EQ(saved["cog_x"], 300);
}

TEST(PackSettings, BadFilesGiveTheDefaultsAndStayUntouched) {
    struct Case {
        const char* text;
        const char* warning;  // nullptr: none
    };
    // An array parses but is not an object, so it falls back without a warning. Truncated or empty
    // text fails to parse and logs the unreadable warning, with a reason in parentheses.
    const Case cases[] = {
        {"[1, 2]", nullptr},
        {"{\"cog_x\": ", "settings.json unreadable ("},
        {"", "settings.json unreadable ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchFolder dir;
        const fs::path file = dir / "settings.json";
        write_text(file, c.text);
        Warnings warnings;
        const PackSettings settings = PackSettings::load(file);
        EXPECT_EQ(settings.to_json(), PackSettings{}.to_json());
        // load leaves the bad file's text exactly as it found it.
        EXPECT_EQ(read_text(file), c.text);
        if (c.warning) {
            EXPECT_TRUE(warnings.any_with(c.warning));
            EXPECT_TRUE(warnings.any_with("), using defaults"));
        }
    }
}

TEST(PackSettings, AValueOfTheWrongTypeKeepsItsDefaultWithAWarning) {
    ScratchFolder dir;
    const fs::path file = dir / "settings.json";
    // Each wrongly typed key warns by name and keeps its default, while a correctly typed
    // neighbour such as cog_y is still read.
    write_text(file, R"({"cog_x": "left", "cog_y": 30, "check_updates_weekly": "yes"})");
    Warnings warnings;
    const PackSettings settings = PackSettings::load(file);
    EXPECT_EQ(settings.cog_x, 48);
    EXPECT_EQ(settings.cog_y, 30);
    EXPECT_TRUE(settings.check_updates_weekly);
    EXPECT_TRUE(warnings.any_with("cog_x"));
    EXPECT_TRUE(warnings.any_with("check_updates_weekly"));
}

TEST(PackSettings, AFailedSaveIsLoggedAndGivenBack) {
    ScratchFolder dir;
    // A plain file sits where the parent folder has to go, so creating the folder, and with it the
    // save, fails.
    write_text(dir / "blocker", "a file where the folder should be");
    Warnings warnings;
    PackSettings settings;
    settings.cog_x = 5;
    EXPECT_FALSE(settings.save(dir / "blocker" / "settings.json").ok());
    EXPECT_TRUE(warnings.any_with("could not save pack settings ("));
    // A failed save is reported through its status and a warning, and the values in memory stay as
    // they were.
    EXPECT_EQ(settings.cog_x, 5);
}

TEST(PackSettings, LivesInThePacksStateFolder) {
    // With portable folders rooted at a game folder, the settings file lives in its overlay_pack
    // subfolder.
    EXPECT_EQ(pack_settings_path(portable_folders("/games/vessik")), fs::path("/games/vessik/overlay_pack/settings.json"));
}

}  // namespace
}  // namespace vessik::pack
