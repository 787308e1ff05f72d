/*
 * Tests the buff tracker's settings store against real files in a per-test temporary directory:
 * loading, creating a missing file, laying a named character's block over the top-level values,
 * saving, hot reloading and clamping. The fixture writes the file as an outside process would and
 * moves its modification time on with each write, so reload_if_changed sees every edit. Each
 * fixture test builds a store with make_settings_store, calls load before reading any value, then
 * calls save or reload_if_changed. Two plain tests check the shipped example file and the
 * per-character key order against the schema without touching a temporary file.
 */
#include "buff_tracker/settings.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "buff_tracker/readout_cluster.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the bytes come back with no newline translation and can be compared
// exactly with example_settings_text.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps only the value member of what parse_json_text returns; the tests use it to inspect what
// the store wrote.
Json read_json(const fs::path& path) { return parse_json_text(read_text(path)).value; }

class TrackerSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory is named after the running test so no two tests share a settings file, and
        // remove_all first clears anything an earlier run left behind.
        dir_ = fs::path(::testing::TempDir()) /
               ("vessik_bt_settings_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / SETTINGS_FILE_NAME;
        // A sink that drops every message keeps the store's logging out of the test output;
        // TearDown puts back an empty sink.
        set_log_sink([](const std::string&) {});
    }
    void TearDown() override {
        set_log_sink({});
        fs::remove_all(dir_);
    }
    // Writes as another process would; the time is moved on so the watcher cannot miss it
    // on a file system with a coarse clock.
    void write(const std::string& text) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        // With writes_ starting at 0, the first write lands one second after its own timestamp,
        // the second two seconds after, and so on, so two writes within the same clock tick still
        // get different times.
        fs::last_write_time(path_, fs::last_write_time(path_) + std::chrono::seconds(++writes_));
    }
    fs::path dir_;
    fs::path path_;
    int writes_ = 0;
};

// Reads the example from the source data directory rather than the temporary one, so it needs no
// fixture.
TEST(TrackerSettingsExample, ShippedFileIsWhatTheSchemaWrites) {
    // The pack takes its defaults from the shipped example; it must never drift from the code.
    const fs::path shipped = fs::path(VESSIK_SOURCE_DATA_DIR) / "buff_tracker" / SETTINGS_EXAMPLE_FILE_NAME;
    ASSERT_TRUE(fs::exists(shipped)) << shipped;
    EXPECT_EQ(read_text(shipped), example_settings_text());

    const Json example = example_settings_document();
    std::vector<std::string> keys;
    // The expected list is not alphabetical, so this passes only if the Json type keeps keys in
    // the order they were inserted.
    for (const auto& [key, value] : example.items()) keys.push_back(key);
    const std::vector<std::string> file_order = {
        "settings_version", "character", "cluster_x", "cluster_y", "potion_region", "party_region",
        "heal_region", "ui_scale", "show_potions", "show_heals", "show_buffs", "track_reflective_armor",
        "track_magic_reflection", "track_stat_buff", "show_countdown", "tile_px", "poll_interval_s",
        "setup_mode", "save_report", "characters"};
    EXPECT_EQ(keys, file_order);
    // The example character's block must hold exactly the per-character keys, each equal to the
    // top-level value of the same name.
    const Json& block = example["characters"][std::string(EXAMPLE_CHARACTER)];
    ASSERT_EQ(block.size(), per_character_fields().size());
    for (const std::string& key : per_character_fields()) EXPECT_EQ(block.at(key), example.at(key)) << key;
}

TEST(TrackerSettingsSchema, CharacterBlocksKeepTheirOrder) {
    // The pack and older files expect a block's keys in this order, not the file's.
    const std::vector<std::string> order = {"ui_scale", "cluster_x", "cluster_y", "show_potions", "show_heals"};
    EXPECT_EQ(per_character_fields(), order);
    // The pointer is dereferenced without a check, so the schema's options must always supply
    // character_blocks.
    EXPECT_EQ(settings_file_options().character_blocks->keys, order);
}

TEST_F(TrackerSettingsFile, ExampleLoadsAsTheDefaults) {
    write(example_settings_text());
    SettingsStore store = make_settings_store();
    store.load(path_);
    EXPECT_EQ(store.last_error(), "");
    // Loading the shipped example must give a default-constructed Settings with no error, which
    // ties the example to the code's defaults.
    EXPECT_EQ(store.values(), Settings{});
    EXPECT_FALSE(store->potion_region.is_set());
}

TEST_F(TrackerSettingsFile, MissingFileIsCreatedFromTheDefaults) {
    SettingsStore store = make_settings_store();
    store.load(path_);
    ASSERT_TRUE(fs::exists(path_));
    const Json written = read_json(path_);
    // With no character named, no block is created on first write.
    EXPECT_EQ(written["characters"], Json::object());  // nothing filed for the unnamed set
    EXPECT_EQ(written["poll_interval_s"], 0.5);
    EXPECT_EQ(written["heal_region"], Json::parse(R"({"x":0,"y":0,"w":0,"h":0})"));
}

TEST_F(TrackerSettingsFile, CurrentCharactersBlockOverTheTopLevel) {
    struct Case {
        const char* name;
        const char* file;
        double ui_scale;
        int cluster_x;
        int cluster_y;
        bool show_heals;
    };
    // The defaults these cases fall back to are ui_scale 0.0, cluster_x 1120, cluster_y 380,
    // show_heals true and tile_px 17. In the first case Ann's block supplies 1.0 and 900, and
    // cluster_y, missing from both block and top level, stays 380. In the last case the block's
    // tile_px of 40 is ignored and stays 17.
    const Case cases[] = {
        {"block applies, the rest defaults",
         R"({"character": "Ann", "characters": {"Ann": {"ui_scale": 1.0, "cluster_x": 900}}})", 1.0, 900, 380, true},
        {"empty block: top level stands",
         R"({"character": "Ann", "cluster_x": 50, "characters": {"Ann": {}}})", 0.0, 50, 380, true},
        {"no block: top level stands",
         R"({"character": "Ann", "cluster_y": 7, "characters": {"Bo": {"cluster_y": 99}}})", 0.0, 1120, 7, true},
        {"unnamed set: blocks ignored",
         R"({"character": "", "show_heals": false, "characters": {"": {"show_heals": true}}})", 0.0, 1120, 380,
         false},
        {"block that is not an object",
         R"({"character": "Ann", "cluster_x": 5, "characters": {"Ann": [1, 2]}})", 0.0, 5, 380, true},
        {"characters that is not an object", R"({"character": "Ann", "cluster_x": 6, "characters": 3})", 0.0, 6, 380,
         true},
        {"only the five keys come from a block",
         R"({"character": "Ann", "characters": {"Ann": {"tile_px": 40, "show_heals": false}}})", 0.0, 1120, 380,
         false},
    };
    for (const Case& c : cases) {
        write(c.file);
        // A new store for each case, so no value from a previous case can leak into the next.
        SettingsStore store = make_settings_store();
        store.load(path_);
        EXPECT_EQ(store.last_error(), "") << c.name;
        EXPECT_EQ(store->ui_scale, c.ui_scale) << c.name;
        EXPECT_EQ(store->cluster_x, c.cluster_x) << c.name;
        EXPECT_EQ(store->cluster_y, c.cluster_y) << c.name;
        EXPECT_EQ(store->show_heals, c.show_heals) << c.name;
        EXPECT_EQ(store->tile_px, 17) << c.name;
    }
}

TEST_F(TrackerSettingsFile, UnknownAndExtraKeysGoAtTheNextSaveMissingOnesReturn) {
    // move_mode is unknown, colour is an extra key in a region and legacy is an extra key in a
    // block; all three must disappear when saved.
    write(R"({"character": "Ann", "move_mode": true,
              "potion_region": {"x": 10, "y": 20, "w": 30, "h": 40, "colour": "blue"},
              "characters": {"Ann": {"cluster_x": 900, "legacy": 1}}})");
    SettingsStore store = make_settings_store();
    store.load(path_);
    EXPECT_EQ(store->potion_region, (Region{10, 20, 30, 40}));
    EXPECT_TRUE(store->potion_region.is_set());
    // save writes the document out from the schema, not from the text it loaded.
    ASSERT_TRUE(store.save());
    const Json written = read_json(path_);
    EXPECT_FALSE(written.contains("move_mode"));
    EXPECT_EQ(written["potion_region"], Json::parse(R"({"x":10,"y":20,"w":30,"h":40})"));
    EXPECT_EQ(written["tile_px"], 17);
    // The current character's block is written afresh: its five values, nothing else.
    EXPECT_EQ(written["characters"]["Ann"],
              Json::parse(R"({"ui_scale":0.0,"cluster_x":900,"cluster_y":380,"show_potions":true,"show_heals":true})"));
    // The block's value is also written at the top level, so a reader that ignores blocks still
    // sees 900.
    EXPECT_EQ(written["cluster_x"], 900);  // the current values also stand at the top level
}

TEST_F(TrackerSettingsFile, SaveWithNoCharacterPassesTheBlocksThrough) {
    // The odd key and the empty Bo block show the blocks are copied verbatim when no character is
    // set.
    const std::string blocks = R"({"Ann": {"cluster_x": 900, "odd": [1]}, "Bo": {}})";
    write(R"({"character": "", "cluster_x": 12, "characters": )" + blocks + "}");
    SettingsStore store = make_settings_store();
    store.load(path_);
    // With no character the edit goes only to the top level; no block picks it up.
    store->cluster_y = 44;
    ASSERT_TRUE(store.save());
    const Json written = read_json(path_);
    EXPECT_EQ(written["characters"], Json::parse(blocks));
    EXPECT_EQ(written["cluster_x"], 12);
    EXPECT_EQ(written["cluster_y"], 44);
}

TEST_F(TrackerSettingsFile, NamedCharacterWithoutABlockGetsOneAtSave) {
    // Cy has no block, so ui_scale 1.2 comes from the top level; save then files a block for Cy
    // while leaving Ann's single key untouched.
    write(R"({"character": "Cy", "ui_scale": 1.2, "characters": {"Ann": {"cluster_x": 900}}})");
    SettingsStore store = make_settings_store();
    store.load(path_);
    EXPECT_EQ(store->ui_scale, 1.2);
    ASSERT_TRUE(store.save());
    const Json written = read_json(path_);
    EXPECT_EQ(written["characters"]["Ann"], Json::parse(R"({"cluster_x": 900})"));
    EXPECT_EQ(written["characters"]["Cy"]["ui_scale"], 1.2);
}

TEST_F(TrackerSettingsFile, SwitchingCharacterReloadsInPlace) {
    write(R"({"character": "Ann", "potion_region": {"x": 1, "y": 2, "w": 3, "h": 4},
              "characters": {"Ann": {"ui_scale": 1.0, "cluster_x": 900, "show_potions": false},
                             "Bo": {"ui_scale": 1.6, "cluster_x": 300, "cluster_y": 90,
                                    "show_potions": true, "show_heals": false}}})");
    SettingsStore store = make_settings_store();
    store.load(path_);
    // What the Set up boxes and the tick hold on to.
    const Settings* record = &store.values();
    Region& box = store->potion_region;
    const int& box_x = box.x;
    EXPECT_FALSE(store->show_potions);

    // Our own save is no change to reload.
    ASSERT_TRUE(store.save());
    // The store records its own write, so the file it just saved does not count as changed; an
    // empty string means no error.
    EXPECT_EQ(store.reload_if_changed(), "");

    Json edited = read_json(path_);
    edited["character"] = "Bo";
    edited["potion_region"] = Json::parse(R"({"x": 11, "y": 12, "w": 13, "h": 14})");
    write(to_json_text(edited));
    EXPECT_EQ(store.reload_if_changed(), "");
    // Same address: a reload overwrites the existing Settings in place rather than swapping in a
    // new object.
    EXPECT_EQ(&store.values(), record);
    EXPECT_EQ(box_x, 11);
    EXPECT_EQ(box, (Region{11, 12, 13, 14}));
    EXPECT_EQ(store->ui_scale, 1.6);
    EXPECT_EQ(store->cluster_x, 300);
    EXPECT_EQ(store->cluster_y, 90);
    EXPECT_TRUE(store->show_potions);
    EXPECT_FALSE(store->show_heals);

    ASSERT_TRUE(store.save());
    const Json written = read_json(path_);
    // Ann's block was rewritten with all five values at the first save, and switching to Bo leaves
    // it as it was.
    EXPECT_EQ(written["characters"]["Ann"],
              Json::parse(R"({"ui_scale":1.0,"cluster_x":900,"cluster_y":380,"show_potions":false,"show_heals":true})"));
    EXPECT_EQ(written["characters"]["Bo"]["cluster_x"], 300);
}

TEST_F(TrackerSettingsFile, BrokenFileWhileRunningKeepsTheLastGoodValues) {
    write(R"({"character": "Ann", "tile_px": 22, "party_region": {"x": 5, "y": 6, "w": 7, "h": 8}})");
    SettingsStore store = make_settings_store();
    store.load(path_);
    // A partial object that fails to parse must not replace any value.
    write(R"({"character": "Ann", "tile_px": 3)");  // caught half-written
    const std::string error = store.reload_if_changed();
    // rfind with position 0 checks only the prefix; the text after the parenthesis depends on the
    // parse error.
    EXPECT_EQ(error.rfind("settings file unreadable — keeping the last good values (", 0), 0u) << error;
    EXPECT_EQ(store->tile_px, 22);
    EXPECT_EQ(store->party_region, (Region{5, 6, 7, 8}));

    // Valid JSON that is not an object is rejected the same way, with a fixed reason.
    write("[1, 2]");
    EXPECT_EQ(store.reload_if_changed(),
              "settings file unreadable — keeping the last good values (the file is not a JSON object)");
    EXPECT_EQ(store->tile_px, 22);

    write(R"({"character": "Ann", "tile_px": 30, "save_report": true})");
    EXPECT_EQ(store.reload_if_changed(), "");
    EXPECT_EQ(store->tile_px, 30);
    EXPECT_TRUE(store->save_report);
    // A good reload replaces everything rather than merging, so a key left out of the file returns
    // to its default.
    EXPECT_FALSE(store->party_region.is_set());  // absent from the file: back to unset
}

TEST_F(TrackerSettingsFile, ValuesAreKeptWithinWhatTheReadersCanUse) {
    struct Case {
        const char* file;
        int (*value)(const Settings&);
        int expected;
    };
    // The cases show the ranges: cluster coordinates and region x and y end up in -32768 to 32768,
    // region w and h in 0 to 32768, tile_px in MIN_BUFF_PX to MAX_TILE_PX; a value taken from a
    // character block is clamped the same way.
    const Case cases[] = {
        {R"({"cluster_x": 99999})", [](const Settings& s) { return s.cluster_x; }, 32768},
        {R"({"cluster_y": -99999})", [](const Settings& s) { return s.cluster_y; }, -32768},
        {R"({"character": "Ann", "characters": {"Ann": {"cluster_x": 40000}}})",
         [](const Settings& s) { return s.cluster_x; }, 32768},
        {R"({"party_region": {"x": -40000}})", [](const Settings& s) { return s.party_region.x; }, -32768},
        {R"({"heal_region": {"y": 40000}})", [](const Settings& s) { return s.heal_region.y; }, 32768},
        {R"({"potion_region": {"w": 2000000000}})", [](const Settings& s) { return s.potion_region.w; }, 32768},
        {R"({"potion_region": {"h": -3}})", [](const Settings& s) { return s.potion_region.h; }, 0},
        {R"({"tile_px": 3})", [](const Settings& s) { return s.tile_px; }, MIN_BUFF_PX},
        {R"({"tile_px": 1000000})", [](const Settings& s) { return s.tile_px; }, MAX_TILE_PX},
    };
    for (const Case& c : cases) {
        write(c.file);
        SettingsStore store = make_settings_store();
        store.load(path_);
        EXPECT_EQ(c.value(store.values()), c.expected) << c.file;
    }

    // ui_scale outside the accepted range is reset to 0.0 rather than pulled to the nearest bound,
    // so 2.5 and 0.49 both give 0.0 while 1.4 is kept; poll_interval_s is clamped to 0.2 to 3600.
    const std::pair<const char*, double> reals[] = {
        {R"({"ui_scale": 2.5})", 0.0},          // not a scale the meter gives: never measured
        {R"({"ui_scale": 0.49})", 0.0},
        {R"({"ui_scale": 1.4})", 1.4},
        {R"({"poll_interval_s": 0.05})", 0.2},
        {R"({"poll_interval_s": 1e9})", 3600.0},
    };
    for (const auto& [text, expected] : reals) {
        write(text);
        SettingsStore store = make_settings_store();
        store.load(path_);
        // Picks the field to check from the case's text, since each case sets only one of the two.
        const double got = std::string_view(text).find("ui_scale") != std::string_view::npos ? store->ui_scale
                                                                                              : store->poll_interval_s;
        EXPECT_EQ(got, expected) << text;
    }
}

}  // namespace
}  // namespace vessik::buff_tracker
