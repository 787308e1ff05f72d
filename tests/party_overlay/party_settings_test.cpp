/*
 * Checks that SettingsStore keeps settings.json in step with the Settings values. A missing file
 * is written out with every key in FILE_ORDER and its default. Older or broken files load without
 * being rewritten, and edit saves the whole file. Each fixture test gets its own scratch folder
 * and captures log lines through the log sink. write acts as another process would, moving the
 * file's modification time on so changes are seen. The free functions for poll timing and member
 * visibility are checked directly on values.
 */
#include "party_overlay/settings.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "overlay_common/logging.hpp"
#include "scratch_folder.hpp"

namespace vessik::party {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScratchFolder;

// Order of keys in every file the store writes and in the shipped example, with settings_version
// first.
const std::vector<std::string> FILE_ORDER = {"settings_version", "hide_offline",           "margin_right_px",
                                             "margin_top_px",    "anchor_to_game_monitor", "font_px",
                                             "poll_interval_s",  "ticked_members",         "picker_name_scale"};

// Keys come out in the order the parsed object yields them, so comparing with FILE_ORDER checks
// their order as well as their names.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

class PartySettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this, so TearDown must clear it before the fixture is destroyed.
        set_log_sink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override { set_log_sink({}); }

    // Written as another process would; the time moves on so a coarse clock cannot hide it.
    void write(const std::string& text) {
        testing::write_text(path_, text);
        // Each call adds one second more than the last (1 s, then 2 s, ...) to the fresh write
        // time, so successive writes never share a timestamp, even on a file system with coarse
        // times.
        fs::last_write_time(path_, fs::last_write_time(path_) + std::chrono::seconds(++writes_));
    }
    SettingsStore loaded() {
        // Loading a path with no file creates the file, as the next test shows.
        SettingsStore store = make_settings_store();
        store.load(path_);
        return store;
    }
    // Reads the file back as parsed JSON, apart from the store's in-memory values.
    Json on_disk() const { return parse_json_text(read_text(path_)).value; }

    ScratchFolder scratch_;
    // Initialised from scratch_, which is declared first and so already exists; swapping the two
    // declarations would read an unconstructed folder.
    fs::path path_ = scratch_ / SETTINGS_FILE_NAME;
    std::vector<std::string> log_;
    int writes_ = 0;
};

TEST(PartySettingsExample, ShippedFileIsWhatTheSchemaWrites) {
    // The pack takes its defaults from the shipped example; it must never drift from the code.
    const fs::path shipped = fs::path(VESSIK_DATA_DIR) / "party_overlay" / SETTINGS_EXAMPLE_FILE_NAME;
    ASSERT_TRUE(fs::exists(shipped)) << shipped;
    // Byte-for-byte: any change to a default or to the formatting in example_settings_text has to
    // be matched in the shipped file.
    EXPECT_EQ(read_text(shipped), example_settings_text());
    EXPECT_EQ(keys_of(parse_json_text(example_settings_text()).value), FILE_ORDER);
}

TEST_F(PartySettingsFile, MissingFileIsCreatedWithEveryKeyAndItsDefault) {
    ASSERT_FALSE(fs::exists(path_));
    SettingsStore store = loaded();
    EXPECT_EQ(store.last_error(), "");
    EXPECT_EQ(store.values(), Settings{});
    ASSERT_TRUE(fs::exists(path_));
    const Json written = on_disk();
    EXPECT_EQ(keys_of(written), FILE_ORDER);
    // Every default is written out, including ticked_members as an empty object rather than a
    // missing key.
    EXPECT_EQ(written, Json::parse(R"({"settings_version": 1, "hide_offline": false, "margin_right_px": 40,
        "margin_top_px": 40, "anchor_to_game_monitor": false, "font_px": 14, "poll_interval_s": 1.0,
        "ticked_members": {}, "picker_name_scale": 1.5})"));
    // The created file matches the shipped example byte for byte, not just as equal JSON.
    EXPECT_EQ(read_text(path_), example_settings_text());
}

TEST_F(PartySettingsFile, AFileFromBeforeTheMonitorKeyLoadsAsItWasWithThePanelOnThePrimary) {
    const std::string before = R"({"settings_version": 1, "hide_offline": true, "margin_right_px": 120,
        "margin_top_px": 64, "font_px": 18, "poll_interval_s": 2.0, "ticked_members": {"a": true},
        "picker_name_scale": 2.0})";
    write(before);
    // The file has no anchor_to_game_monitor key. The missing key takes its default false, no
    // error is reported, and every other value is read as written.
    const SettingsStore store = loaded();
    EXPECT_EQ(store.last_error(), "");
    Settings expected;
    expected.hide_offline = true;
    expected.margin_right_px = 120;
    expected.margin_top_px = 64;
    expected.font_px = 18;
    expected.poll_interval_s = 2.0;
    expected.ticked_members = {{"a", true}};
    expected.picker_name_scale = 2.0;
    EXPECT_EQ(store.values(), expected);
    EXPECT_FALSE(store->anchor_to_game_monitor);
    EXPECT_EQ(read_text(path_), before) << "loading leaves the file as it was";
}

TEST_F(PartySettingsFile, ListFileStartsOnDefaultsUntilTheFirstSaveWritesThemOverIt) {
    // Valid JSON that is not an object is rejected as a whole, so every value falls back to its
    // default.
    write("[1, 2, 3]");
    SettingsStore store = loaded();
    EXPECT_EQ(store.last_error(), "the file is not a JSON object");
    EXPECT_EQ(store.values(), Settings{});
    EXPECT_EQ(read_text(path_), "[1, 2, 3]") << "a broken file is left for the user until the app saves";
    // reload_if_changed returns the same error while log_ still holds one line, so the failure is
    // logged only once.
    EXPECT_EQ(store.reload_if_changed(), "the file is not a JSON object");
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_NE(log_.front().find("settings.json unreadable (the file is not a JSON object), using defaults"),
              std::string::npos)
        << log_.front();

    // The end of a drag saves the margins.
    ASSERT_TRUE(store.edit([](Settings& s) {
        s.margin_right_px = 120;
        s.margin_top_px = 64;
    }));
    EXPECT_EQ(store.last_error(), "");
    Settings expected;
    expected.margin_right_px = 120;
    expected.margin_top_px = 64;
    EXPECT_EQ(store.values(), expected);
    const Json written = on_disk();
    EXPECT_EQ(keys_of(written), FILE_ORDER);
    EXPECT_EQ(written["margin_right_px"], 120);
    // Keys the edit did not touch are written with their defaults.
    EXPECT_EQ(written["font_px"], 14);
    // A fresh load of the saved file gives the same values.
    EXPECT_EQ(loaded().values(), expected);
}

TEST_F(PartySettingsFile, PollIntervalGivesThePollWaitAndTheTick) {
    const struct {
        const char* file_value;
        double wait_s;
        int tick_ms;
    } cases[] = {{"0.05", 0.2, 200}, {"0.2", 0.2, 200}, {"0.3", 0.3, 200}, {"1.0", 1.0, 500}, {"3.0", 3.0, 1500}};
    for (const auto& c : cases) {
        write(std::string(R"({"poll_interval_s": )") + c.file_value + "}");
        const SettingsStore store = loaded();
        EXPECT_EQ(store.last_error(), "") << c.file_value;
        EXPECT_DOUBLE_EQ(poll_wait_s(store->poll_interval_s), c.wait_s) << c.file_value;
        EXPECT_EQ(tick_interval_ms(store->poll_interval_s), c.tick_ms) << c.file_value;
    }
}

TEST(PartySettingsPoll, IntervalsAtTheirBounds) {
    const struct {
        double interval_s;
        double wait_s;
        int tick_ms;
    } cases[] = {{0.05, 0.2, 200}, {1.0, 1.0, 500}, {3.0, 3.0, 1500}, {0.0, 0.2, 200}, {-5.0, 0.2, 200}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(poll_wait_s(c.interval_s), c.wait_s) << c.interval_s;
        EXPECT_EQ(tick_interval_ms(c.interval_s), c.tick_ms) << c.interval_s;
    }
}

TEST(PartySettingsMembership, EmptyMapShowsEveryoneOtherwiseOnlyTheTicked) {
    // An empty map means no choice has been made, so everyone shows. Once the map has any entry,
    // only ids mapped to true show, so an id missing from it, like bbbbbbbbbbbb in the second
    // case, is hidden.
    const struct {
        const char* name;
        TickedMembers ticked;
        bool shows_a;
        bool shows_b;
    } cases[] = {
        {"nobody chosen yet", {}, true, true},
        {"one ticked", {{"aaaaaaaaaaaa", true}}, true, false},
        {"one unticked", {{"aaaaaaaaaaaa", false}}, false, false},
        {"one of two ticked", {{"aaaaaaaaaaaa", false}, {"bbbbbbbbbbbb", true}}, false, true},
    };
    for (const auto& c : cases) {
        Settings s;
        s.ticked_members = c.ticked;
        EXPECT_EQ(s.shows_member("aaaaaaaaaaaa"), c.shows_a) << c.name;
        EXPECT_EQ(s.shows_member("bbbbbbbbbbbb"), c.shows_b) << c.name;
    }
}

TEST_F(PartySettingsFile, TickedMembersKeepTheirFlagsAndDropOtherValues) {
    // Entries whose value is not a boolean are dropped one by one, and a ticked_members that is
    // not an object becomes empty. Neither raises an error or stops the other keys from being
    // read.
    const struct {
        const char* name;
        const char* ticked;
        TickedMembers expected;
    } cases[] = {
        {"flags", R"({"aaaaaaaaaaaa": true, "bbbbbbbbbbbb": false})",
         {{"aaaaaaaaaaaa", true}, {"bbbbbbbbbbbb", false}}},
        {"a non-flag entry keeps the others", R"({"aaaaaaaaaaaa": true, "bbbbbbbbbbbb": 1, "cccccccccccc": false})",
         {{"aaaaaaaaaaaa", true}, {"cccccccccccc", false}}},
        {"not an object", R"(["aaaaaaaaaaaa"])", {}},
        {"empty", R"({})", {}},
    };
    for (const auto& c : cases) {
        // font_px 16 differs from the default 14, so the check below shows the rest of the file
        // was still read.
        write(std::string(R"({"font_px": 16, "ticked_members": )") + c.ticked + "}");
        const SettingsStore store = loaded();
        EXPECT_EQ(store.last_error(), "") << c.name;
        EXPECT_EQ(store->ticked_members, c.expected) << c.name;
        EXPECT_EQ(store->font_px, 16) << c.name << ": the other keys are read";
    }
}

TEST_F(PartySettingsFile, PickerTicksRoundTripThroughTheFile) {
    SettingsStore store = loaded();
    ASSERT_TRUE(store.edit([](Settings& s) {
        // One true and one false entry, so the round trip has to keep false flags rather than drop
        // them.
        s.ticked_members = {{"0123456789ab", true}, {"ba9876543210", false}};
        s.hide_offline = true;
    }));
    EXPECT_EQ(on_disk()["ticked_members"], Json::parse(R"({"0123456789ab": true, "ba9876543210": false})"));
    const SettingsStore again = loaded();
    EXPECT_EQ(again.values(), store.values());
    EXPECT_TRUE(again->shows_member("0123456789ab"));
    EXPECT_FALSE(again->shows_member("ba9876543210"));
    // The map is non-empty, so an id never written to it is hidden.
    EXPECT_FALSE(again->shows_member("ffffffffffff"));
}

}  // namespace
}  // namespace vessik::party
