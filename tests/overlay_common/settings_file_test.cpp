/*
 * Exercises SettingsFile through a small schema shaped like the overlays' own. It covers creating
 * and loading the file, reloading only when another writer changes its stamp, keeping the last
 * good values when the text is broken, per-character blocks, range rules, schema mistakes caught
 * when the table is built, and saves that merge rather than lose edits. The fixture routes the
 * global log sink into a vector so tests can assert on exact log lines, and each test gets its own
 * scratch folder. Writes that stand for another process go through external_write, which gives
 * each one a distinct modification time.
 */
#include "overlay_common/settings_file.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.hpp"

namespace vessik {
namespace {

using testing::read_text;
using testing::ScratchFolder;
using testing::write_text;
namespace fs = std::filesystem;

// A small schema shaped like the overlays' own: a version, a character, a nested screen
// rectangle, per-character values and an action key.
struct Region {
    int x = 0, y = 0, w = 0, h = 0;
};

// A missing file is created from these defaults, and each default must lie inside its field's
// usable range, or building the SettingsFile throws.
struct Example {
    int settings_version = 2;
    std::string character;
    int cluster_x = 1120;
    int cluster_y = 380;
    Region potion_region;
    // 0.0 lies outside 0.5–2.0 yet loads with no note, and out-of-range values fall back to it,
    // through otherwise(0.0).
    double ui_scale = 0.0;
    bool show_potions = true;
    int tile_px = 17;
    double poll_interval_s = 0.5;
    bool setup_mode = false;
};

// w and h carry ranges, so a negative or huge size is bounded on load and on save; x and y take
// any int, as the end of the range test shows.
const SettingsSchema<Region> REGION{field("x", &Region::x), field("y", &Region::y),
                                    field("w", &Region::w).usable(0, 32768), field("h", &Region::h).usable(0, 32768)};

// per_character(n) gives a field's place in a character block. The places 0–3 must be dense and
// follow the order of CharacterBlocks::keys, which is why ui_scale (place 0) comes first in
// example_blocks although it is declared later here.
const SettingsSchema<Example> EXAMPLE{
    field("settings_version", &Example::settings_version),
    field("character", &Example::character),
    field("cluster_x", &Example::cluster_x).per_character(1),
    field("cluster_y", &Example::cluster_y).per_character(2),
    field("potion_region", &Example::potion_region, REGION),
    field("ui_scale", &Example::ui_scale).per_character(0).usable(0.5, 2.0).otherwise(0.0),
    field("show_potions", &Example::show_potions).per_character(3),
    field("tile_px", &Example::tile_px).usable(12, 256),
    field("poll_interval_s", &Example::poll_interval_s).usable(0.2, 3600),
    field("setup_mode", &Example::setup_mode),
};

// Passing false gives the blocks-only layout, in which the per-character keys are written only
// inside characters.
CharacterBlocks example_blocks(bool at_top_level = true) {
    return {.keys = {"ui_scale", "cluster_x", "cluster_y", "show_potions"}, .keys_at_top_level = at_top_level};
}

// Where a save cannot land: the rename over a folder fails.
void block_writes(const fs::path& file) {
    fs::remove_all(file);
    // The child entry keeps the folder non-empty; fs::remove_all(file) in a test is what clears
    // the way again.
    fs::create_directories(file / "in-the-way");
}

// The exact bytes of a fresh save: two-space indent, keys in schema order, doubles always written
// with a point, and characters last even when it is empty.
const char* const DEFAULT_TEXT = R"({
  "settings_version": 2,
  "character": "",
  "cluster_x": 1120,
  "cluster_y": 380,
  "potion_region": {
    "x": 0,
    "y": 0,
    "w": 0,
    "h": 0
  },
  "ui_scale": 0.0,
  "show_potions": true,
  "tile_px": 17,
  "poll_interval_s": 0.5,
  "setup_mode": false,
  "characters": {}
})";

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Captured lines let tests match whole records by their ending, since the timestamp at the
        // front varies.
        set_log_sink([this](const std::string& line) { log.push_back(line); });
    }
    // The sink is process-wide, so it is cleared before the fixture's vector goes away.
    void TearDown() override { set_log_sink({}); }

    SettingsFile<Example> open(SettingsFileOptions options = {.logger_name = "buff_tracker.settings"}) {
        // Callers that give only a logger name still get the four-key block layout; a test that
        // sets its own blocks keeps them.
        if (!options.character_blocks) options.character_blocks = example_blocks();
        return load_settings(file, EXAMPLE, std::move(options));
    }

    // Another process's write: a time of its own, so no check depends on the clock's step.
    void external_write(std::string_view text) {
        write_text(file, text);
        // Static, so stamps keep rising across all tests in the process; each call moves the time
        // on by 1'000'000'007 ns, so no two external writes share a stamp.
        static std::int64_t next = 1'600'000'000'000'000'000;
        next += 1'000'000'007;
        fs::last_write_time(file, std::chrono::file_clock::from_sys(
                                      std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(next))));
    }

    // Matching the end of a line lets callers give the logger name, level and message without the
    // timestamp.
    bool logged(std::string_view text) const {
        for (const std::string& line : log)
            if (line.ends_with(text)) return true;
        return false;
    }

    ScratchFolder dir;
    // Declared after dir, so it is initialised from the folder; tests may reassign it before
    // calling open.
    fs::path file = dir / "settings.json";
    std::vector<std::string> log;
};

TEST_F(SettingsFileTest, MissingFileIsCreatedFromTheDefaults) {
    auto settings = open();
    // With no file, loading writes the defaults at once, so the watcher already has a stamp and no
    // error is reported.
    EXPECT_EQ(read_text(file), DEFAULT_TEXT);
    EXPECT_EQ(settings.last_error(), "");
    EXPECT_TRUE(settings.watcher().ever_seen());
    EXPECT_EQ(settings->tile_px, 17);
}

TEST_F(SettingsFileTest, OwnSaveIsNotReloaded) {
    auto settings = open();
    settings->cluster_x = 10;
    ASSERT_TRUE(settings.save());
    // The save recorded its own stamp, so the next check sees no change and logs no reload.
    EXPECT_EQ(settings.reload_if_changed(), "");
    EXPECT_FALSE(logged("settings: reloaded from disk"));
}

TEST_F(SettingsFileTest, OneKeyWrittenElsewhereIsReloadedInPlace) {
    auto settings = open();
    settings->tile_px = 24;
    settings->potion_region = {5, 6, 7, 8};
    settings.save();
    Example& record = settings.values();
    // These references are taken before the reload to prove that it updates the same Example
    // object in place rather than replacing it.
    const Region& box = settings->potion_region;  // as a Set up box holds it

    std::string text = read_text(file);
    // The six characters of "x": 5 become "x": 50, so only the nested x changes on disk.
    text.replace(text.find("\"x\": 5"), 6, "\"x\": 50");
    external_write(text);
    EXPECT_EQ(settings.reload_if_changed(), "");
    EXPECT_TRUE(logged("buff_tracker.settings INFO settings: reloaded from disk"));
    EXPECT_EQ(box.x, 50);
    EXPECT_EQ(box.h, 8);
    EXPECT_EQ(record.tile_px, 24);
    EXPECT_EQ(&record, &settings.values());
}

TEST_F(SettingsFileTest, BrokenFileKeepsTheLastGoodValuesUntilItChangesAgain) {
    auto settings = open();
    settings->tile_px = 30;
    settings.save();

    external_write("{\"tile_px\": 40");  // caught half-written
    const std::string error = settings.reload_if_changed();
    // The reload error says the last good values stay, and last_error repeats it until a later
    // read succeeds.
    EXPECT_TRUE(error.starts_with("settings file unreadable — keeping the last good values (parse error")) << error;
    EXPECT_EQ(settings.last_error(), error);
    EXPECT_EQ(settings->tile_px, 30);

    // Not parsed again while its stamp stands: even good text of the same size at the same
    // time is not read.
    const auto time = fs::last_write_time(file);
    write_text(file, R"({"tile_px":44})");
    // Both texts are 14 bytes long, so with the old time restored both the size and the time match
    // the failed read.
    fs::last_write_time(file, time);
    EXPECT_EQ(settings.reload_if_changed(), error);
    EXPECT_EQ(settings->tile_px, 30);

    external_write(R"({"tile_px": 44})");
    EXPECT_EQ(settings.reload_if_changed(), "");
    EXPECT_EQ(settings.last_error(), "");
    EXPECT_EQ(settings->tile_px, 44);
}

TEST_F(SettingsFileTest, ListAtStartGivesDefaultsAndIsNotRewrittenUntilTheFirstSave) {
    write_text(file, "[1, 2]");
    auto settings = open();
    EXPECT_EQ(settings.last_error(), "the file is not a JSON object");
    EXPECT_TRUE(logged("WARNING settings.json unreadable (the file is not a JSON object), using defaults"));
    // Unreadable content is left on disk untouched; only an explicit save overwrites it.
    EXPECT_EQ(read_text(file), "[1, 2]");
    EXPECT_EQ(settings->tile_px, 17);
    EXPECT_EQ(settings.reload_if_changed(), "the file is not a JSON object");  // not re-read

    settings->cluster_y = 1;
    // The first successful save clears the error and replaces the list with a full object.
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(settings.last_error(), "");
    EXPECT_NE(read_text(file).find("\"cluster_y\": 1,"), std::string::npos);
}

TEST_F(SettingsFileTest, NotAnObjectCanLogTheProgramsOwnLine) {
    write_text(file, "\"text\"");
    // not_object_log replaces the standard warning text for this one case, and the logger name
    // still comes from the options.
    auto settings = open({.logger_name = "map_overlay.settings",
                          .not_object_log = "settings.json is not an object, using defaults"});
    EXPECT_EQ(settings.last_error(), "the file is not a JSON object");
    EXPECT_TRUE(logged("map_overlay.settings WARNING settings.json is not an object, using defaults"));
}

TEST_F(SettingsFileTest, UnreadableFileAtStartKeepsItsOwnErrorText) {
    fs::create_directories(file);  // a folder where the file should be
    auto settings = open();
    // The system's error text is kept as it stands, and the folder is left in place.
    EXPECT_EQ(settings.last_error(), "Is a directory");
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(SettingsFileTest, DeletedFileIsReportedAndReloadedWhenItComesBack) {
    auto settings = open();
    settings->tile_px = 33;
    settings.save();
    fs::remove(file);
    // The in-memory values survive the deletion, and the next external write is picked up as a
    // change.
    EXPECT_EQ(settings.reload_if_changed(), "settings file unreadable (No such file or directory)");
    EXPECT_EQ(settings->tile_px, 33);

    external_write(R"({"tile_px": 21})");
    EXPECT_EQ(settings.reload_if_changed(), "");
    EXPECT_EQ(settings->tile_px, 21);
}

TEST_F(SettingsFileTest, FailedSaveIsLoggedAndChangesNothingElse) {
    write_text(dir / "blocked", "a file");
    // With a regular file as its parent, every write below that path fails with "Not a directory".
    file = dir / "blocked" / "settings.json";
    auto settings = open();  // the first save, from the defaults, fails
    EXPECT_TRUE(logged("buff_tracker.settings WARNING could not save settings (Not a directory)"));
    EXPECT_FALSE(settings.watcher().ever_seen());
    EXPECT_EQ(settings.reload_if_changed(), "");  // a file that never existed: nothing to say

    file = dir / "settings.json";
    external_write(R"({"tile_px": 20})");
    auto healthy = open();
    const auto remembered = healthy.watcher().remembered();
    // Blocking after a good load checks that a failed save leaves the watcher's remembered stamp
    // and the in-memory edit alone.
    block_writes(file);
    healthy->tile_px = 99;
    EXPECT_FALSE(healthy.save());
    EXPECT_EQ(healthy->tile_px, 99);
    EXPECT_EQ(healthy.watcher().remembered(), remembered);
    // Two entries are expected: the "blocked" file and the folder standing at settings.json; a
    // third would be the failed save's temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "the temporary file was left behind";
}

TEST_F(SettingsFileTest, UnknownKeysGoAndMissingKeysComeAtTheNextSave) {
    // Unknown keys at either level are read past, and keys missing from the text keep their
    // defaults.
    write_text(file, R"({"move_mode": true, "tile_px": 20, "potion_region": {"x": 3, "extra": 1}})");
    auto settings = open();
    EXPECT_EQ(settings.last_error(), "");
    EXPECT_EQ(settings->tile_px, 20);
    EXPECT_EQ(settings->potion_region.x, 3);
    EXPECT_EQ(settings->poll_interval_s, 0.5);
    // The save writes from the schema alone, so unknown keys vanish and missing ones appear.
    settings.save();
    const std::string text = read_text(file);
    EXPECT_EQ(text.find("move_mode"), std::string::npos);
    EXPECT_EQ(text.find("extra"), std::string::npos);
    EXPECT_NE(text.find("\"poll_interval_s\": 0.5,"), std::string::npos);
}

TEST_F(SettingsFileTest, WrongTypeTakesTheDefaultWithAWarning) {
    // Each wrong field falls back to its default with its own warning, while the rest of the file
    // still loads.
    write_text(file, R"({"tile_px": "big", "cluster_x": 900.0, "cluster_y": 12.5, "ui_scale": 1,
                          "potion_region": {"x": true, "w": 40}, "show_potions": 0})");
    auto settings = open();
    EXPECT_EQ(settings.last_error(), "");
    EXPECT_EQ(settings->tile_px, 17);
    EXPECT_EQ(settings->cluster_x, 900);  // a whole number written with a point
    // 12.5 has a fraction, so it is not a whole number and cluster_y keeps 380.
    EXPECT_EQ(settings->cluster_y, 380);
    // An integer is taken for a double without a warning.
    EXPECT_EQ(settings->ui_scale, 1.0);
    EXPECT_EQ(settings->potion_region.x, 0);
    EXPECT_EQ(settings->potion_region.w, 40);
    // 0 is not taken as false, so the default true stands.
    EXPECT_TRUE(settings->show_potions);
    for (const char* line : {"WARNING settings: tile_px is not a whole number — using the default",
                             "WARNING settings: cluster_y is not a whole number — using the default",
                             "WARNING settings: potion_region.x is not a whole number — using the default",
                             "WARNING settings: show_potions is not true or false — using the default"})
        EXPECT_TRUE(logged(line)) << line;
}

TEST_F(SettingsFileTest, MigrationAtLoadIsSavedAtOnce) {
    write_text(file, R"({"settings_version": 1, "tile_px": 11})");
    // on_load gets the parsed document before the fields are read. Returning true marks it
    // changed, so the migrated text is on disk at once and the later check finds nothing new.
    auto settings = open({.on_load = [](Json& document) {
        // Returning false for current versions keeps ordinary loads from rewriting the file.
        if (document.value("settings_version", 1) >= 2) return false;
        if (document.value("tile_px", 0) == 11) document["tile_px"] = 14;
        document["settings_version"] = 2;
        return true;
    }});
    EXPECT_EQ(settings->tile_px, 14);
    EXPECT_NE(read_text(file).find("\"tile_px\": 14,"), std::string::npos);
    EXPECT_EQ(settings.reload_if_changed(), "");
}

// ---- per-character blocks

TEST_F(SettingsFileTest, CurrentCharactersBlockAppliesOverTheTopLevel) {
    // Only keys present in the current character's block override the top level; absent ones, like
    // cluster_y, keep the top-level value.
    write_text(file, R"({"character": "Ann", "characters": {"Ann": {"ui_scale": 1.0, "cluster_x": 900}}})");
    auto settings = open();
    EXPECT_EQ(settings->ui_scale, 1.0);
    EXPECT_EQ(settings->cluster_x, 900);
    EXPECT_EQ(settings->cluster_y, 380);
    EXPECT_EQ(settings->tile_px, 17);
}

TEST_F(SettingsFileTest, EmptyBlockLeavesTheTopLevelStanding) {
    write_text(file, R"({"character": "Ann", "cluster_x": 5, "characters": {"Ann": {}, "Bo": 3}})");
    auto settings = open();
    // An empty block overrides nothing, so the top-level cluster_x of 5 stands.
    EXPECT_EQ(settings->cluster_x, 5);
    EXPECT_EQ(settings->ui_scale, 0.0);
    EXPECT_EQ(settings.characters(), Json::parse(R"({"Ann": {}})"));  // "Bo" is not a block
}

TEST_F(SettingsFileTest, SaveFilesTheCurrentValuesAndPassesOtherBlocksThrough) {
    write_text(file, R"({"character": "Ann", "characters": {"Bo": {"cluster_x": 7, "odd": 1}, "Ann": {"ui_scale": 1.2, "odd": 2}}})");
    auto settings = open();
    settings->cluster_y = 400;
    settings.save();
    const Json saved = Json::parse(read_text(file));
    EXPECT_EQ(saved["cluster_y"], 400);  // also at the top level
    // The current character's block is rewritten with all four per-character keys in block order
    // and its unknown key dropped. The other block passes through unchanged, unknown key included,
    // and the blocks keep their order from the file.
    EXPECT_EQ(saved["characters"].dump(),
              R"({"Bo":{"cluster_x":7,"odd":1},"Ann":{"ui_scale":1.2,"cluster_x":1120,"cluster_y":400,"show_potions":true}})");
    // characters is always the last key of the saved object.
    EXPECT_EQ(std::prev(saved.end()).key(), "characters");
}

TEST_F(SettingsFileTest, SwitchingCharacterTakesTheOtherBlockAndLeavesTheFirstAlone) {
    write_text(file, R"({"character": "Ann", "characters": {"Ann": {"cluster_x": 1}, "Bo": {"cluster_x": 2, "ui_scale": 1.6}}})");
    auto settings = open();
    ASSERT_EQ(settings->cluster_x, 1);
    Json document = Json::parse(read_text(file));
    document["character"] = "Bo";
    // Only the character key changes, and the reload must switch the values to the other block.
    external_write(to_json_text(document));
    EXPECT_EQ(settings.reload_if_changed(), "");
    EXPECT_EQ(settings->cluster_x, 2);
    EXPECT_EQ(settings->ui_scale, 1.6);
    settings.save();
    // Saving under the new character rewrites only that block, so the first character's cluster_x
    // of 1 stays.
    EXPECT_EQ(Json::parse(read_text(file))["characters"]["Ann"]["cluster_x"], 1);
}

TEST_F(SettingsFileTest, NoCharacterNamedFilesNothing) {
    // An empty character name selects no block: values come from the top level, and the save
    // neither creates nor updates a block.
    write_text(file, R"({"character": "", "cluster_x": 3, "characters": {"Ann": {"cluster_x": 1}}})");
    auto settings = open();
    EXPECT_EQ(settings->cluster_x, 3);
    settings.save();
    const Json saved = Json::parse(read_text(file));
    EXPECT_EQ(saved["cluster_x"], 3);
    EXPECT_EQ(saved["characters"].dump(), R"({"Ann":{"cluster_x":1}})");
}

TEST_F(SettingsFileTest, BlocksOnlyLayoutKeepsPerCharacterKeysOutOfTheTopLevel) {
    SettingsFileOptions options{.logger_name = "hotkey_overlay.settings", .character_blocks = example_blocks(false)};
    auto settings = open(options);
    // In the blocks-only layout the four per-character keys are absent from the top level, even in
    // the first save from the defaults.
    EXPECT_EQ(Json::parse(read_text(file)).dump(),
              R"({"settings_version":2,"character":"","potion_region":{"x":0,"y":0,"w":0,"h":0},"tile_px":17,)"
              R"("poll_interval_s":0.5,"setup_mode":false,"characters":{}})");

    // A new character goes at the end; a key that is not per-character is dropped from its block.
    external_write(R"({"character": "Cy", "characters": {"Ann": {"cluster_x": 1}, "Cy": {"cluster_x": 9, "tile_px": 50}}})");
    settings.reload_if_changed();
    EXPECT_EQ(settings->cluster_x, 9);
    // A tile_px inside a block is not applied, so the default stays; Cy's block is not current at
    // the save, so it passes through with that key.
    EXPECT_EQ(settings->tile_px, 17);
    // Naming a character that has no block makes the save add one, built from the current values.
    settings->character = "Dee";
    settings.save();
    const Json saved = Json::parse(read_text(file));
    EXPECT_FALSE(saved.contains("cluster_x"));
    EXPECT_EQ(saved["characters"].dump(),
              R"({"Ann":{"cluster_x":1},"Cy":{"cluster_x":9,"tile_px":50},)"
              R"("Dee":{"ui_scale":0.0,"cluster_x":9,"cluster_y":380,"show_potions":true}})");
}

TEST_F(SettingsFileTest, ListsOfRecordsAndCustomFields) {
    struct Pin {
        std::string name;
        double x = 0, y = 0;
    };
    struct Map {
        std::vector<Pin> pins;
        Json ticked;
        int mode = 0;
    };
    // list_field reads each array element with the nested schema, a Json field keeps any JSON as
    // it stands, and custom_field reads and writes through the two lambdas.
    const SettingsSchema<Map> schema{
        list_field("pins", &Map::pins, SettingsSchema<Pin>{field("name", &Pin::name), field("x", &Pin::x), field("y", &Pin::y)}),
        field("ticked", &Map::ticked),
        custom_field<Map, int>(
            "mode", &Map::mode, "\"a\" or \"b\"",
            [](const Json& j, int& out) {
                // For anything but the two strings, out is left untouched and false is returned.
                if (j == "a" || j == "b") out = j == "a" ? 1 : 2;
                return j == "a" || j == "b";
            },
            [](const int& v) { return Json(v == 1 ? "a" : "b"); }),
    };
    write_text(file, R"({"pins": [{"name": "Home", "x": 1.5, "y": 2}, 7], "ticked": {"z": true, "a": false}, "mode": "a"})");
    // Empty options mean no character blocks.
    auto settings = load_settings(file, schema, {});
    ASSERT_EQ(settings->pins.size(), 1u);
    EXPECT_EQ(settings->pins[0].name, "Home");
    EXPECT_EQ(settings->mode, 1);
    // An element that is not an object is dropped with a note, and the rest of the list still
    // loads.
    EXPECT_TRUE(logged("settings: pins[1] is not an object — left out"));
    settings.save();
    // The ticked object keeps its key order, z before a, and a y written as 2 comes back as 2.0
    // because the field is a double.
    EXPECT_EQ(read_text(file), R"({
  "pins": [
    {
      "name": "Home",
      "x": 1.5,
      "y": 2.0
    }
  ],
  "ticked": {
    "z": true,
    "a": false
  },
  "mode": "a"
})");
}

// ---- rules of the fields

TEST_F(SettingsFileTest, NumbersOutsideTheirRangeAreBoundedWithANote) {
    struct Case {
        const char* file;
        double (*value)(const Example&);
        double expected;
        const char* note;  // empty: the value is used as it stands
    };
    const auto ui_scale = [](const Example& e) { return e.ui_scale; };
    const auto tile_px = [](const Example& e) { return double(e.tile_px); };
    // ui_scale falls to its otherwise value 0.0 on either side of its range, while fields without
    // otherwise are clamped to the nearer bound: tile_px 3 becomes 12 and 1000000 becomes 256. The
    // block case notes 7.0 because the field is a double.
    const Case cases[] = {
        {R"({"ui_scale": 2.5})", ui_scale, 0.0, "settings: ui_scale 2.5 is outside 0.5–2.0 — using 0.0"},
        {R"({"ui_scale": 0.3})", ui_scale, 0.0, "settings: ui_scale 0.3 is outside 0.5–2.0 — using 0.0"},
        {R"({"ui_scale": 0.0})", ui_scale, 0.0, ""},  // never measured
        {R"({"ui_scale": 2.0})", ui_scale, 2.0, ""},
        {R"({"character": "Ann", "characters": {"Ann": {"ui_scale": 7}}})", ui_scale, 0.0,
         "settings: ui_scale 7.0 is outside 0.5–2.0 — using 0.0"},
        {R"({"tile_px": 3})", tile_px, 12, "settings: tile_px 3 is outside 12–256 — using 12"},
        {R"({"tile_px": 1000000})", tile_px, 256, "settings: tile_px 1000000 is outside 12–256 — using 256"},
        {R"({"tile_px": 12})", tile_px, 12, ""},
        {R"({"poll_interval_s": 0})", [](const Example& e) { return e.poll_interval_s; }, 0.2,
         "settings: poll_interval_s 0.0 is outside 0.2–3600.0 — using 0.2"},
        {R"({"potion_region": {"x": -40000, "w": -5}})", [](const Example& e) { return double(e.potion_region.w); }, 0,
         "settings: potion_region.w -5 is outside 0–32768 — using 0"},
    };
    for (const Case& c : cases) {
        log.clear();
        write_text(file, c.file);
        auto settings = open();
        EXPECT_EQ(c.value(settings.values()), c.expected) << c.file;
        EXPECT_EQ(settings.last_error(), "") << c.file;
        // An empty note means the load must log nothing at all.
        if (*c.note)
            EXPECT_TRUE(logged(std::string("WARNING ") + c.note)) << c.file;
        else
            EXPECT_TRUE(log.empty()) << c.file << ": " << (log.empty() ? "" : log.front());
    }
    // A field without a range keeps any value of its type.
    write_text(file, R"({"potion_region": {"x": -40000}})");
    EXPECT_EQ(open()->potion_region.x, -40000);
}

TEST_F(SettingsFileTest, TheProgramsOwnValuesAreBoundedBeforeTheyAreWritten) {
    auto settings = open();
    // edit applies the change, bounds the result by the same rules as a load, then saves it, and
    // returns whether that save landed.
    ASSERT_TRUE(settings.edit([](Example& e) {
        e.poll_interval_s = std::numeric_limits<double>::quiet_NaN();
        e.ui_scale = 3.0;
        e.potion_region.h = 1 << 30;
    }));
    // NaN is not finite, so the default 0.5 is used; 3.0 is over 2.0 and takes its otherwise
    // value; 1 << 30 is over 32768 and is clamped to it.
    EXPECT_EQ(settings->poll_interval_s, 0.5);
    EXPECT_EQ(settings->ui_scale, 0.0);
    EXPECT_EQ(settings->potion_region.h, 32768);
    const Json saved = Json::parse(read_text(file));
    EXPECT_EQ(saved["poll_interval_s"], 0.5);
    EXPECT_EQ(saved["ui_scale"], 0.0);
    EXPECT_TRUE(logged("WARNING settings: poll_interval_s nan is not a finite number — using 0.5"));

    // A plain save keeps the rules too: a NaN would otherwise go out as null.
    settings->poll_interval_s = -std::numeric_limits<double>::infinity();
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(Json::parse(read_text(file))["poll_interval_s"], 0.5);
}

TEST(SettingsSchemaRules, MistakesInTheTableAreCaughtWhenItIsBuilt) {
    struct Pair {
        int a = 0, b = 0;
        std::string name;
    };
    const auto a = [] { return field("a", &Pair::a); };
    const auto b = [] { return field("b", &Pair::b); };
    const auto name = [] { return field("name", &Pair::name); };
    const auto blocks = [](std::vector<std::string> keys) {
        return SettingsFileOptions{.character_blocks = CharacterBlocks{.character_key = "name", .keys = std::move(keys)}};
    };
    // Each builder breaks one rule. Some are caught when the field or schema is built, others only
    // when a SettingsFile joins the schema with its block options.
    const std::pair<const char*, std::function<void()>> mistakes[] = {
        {"two keys at one block place", [&] { SettingsSchema<Pair>{a().per_character(0), b().per_character(0)}; }},
        {"a gap in the block places", [&] { SettingsSchema<Pair>{a().per_character(0), b().per_character(2)}; }},
        {"a key declared twice", [&] { SettingsSchema<Pair>{a(), field("a", &Pair::b)}; }},
        {"a range on text", [&] { name().usable(0, 1); }},
        {"a fractional bound on a whole number", [&] { a().usable(0, 1.5); }},
        {"otherwise without a range", [&] { a().otherwise(0); }},
        {"block keys in another order than the marks",
         [&] { SettingsFile<Pair>({name(), a().per_character(0), b().per_character(1)}, blocks({"b", "a"})); }},
        {"a marked key missing from the block keys",
         [&] { SettingsFile<Pair>({name(), a().per_character(0), b().per_character(1)}, blocks({"a"})); }},
        {"a block key that is not marked",
         [&] { SettingsFile<Pair>({name(), a().per_character(0), b()}, blocks({"a", "b"})); }},
        {"marks without blocks", [&] { SettingsFile<Pair>({name(), a().per_character(0)}, {}); }},
        {"blocks without marks", [&] { SettingsFile<Pair>({name(), a()}, blocks({})); }},
        {"a character key outside the schema",
         [&] { SettingsFile<Pair>({a().per_character(0)}, blocks({"a"})); }},
        {"a default outside its own range", [&] { SettingsFile<Pair>({a().usable(1, 2)}, {}); }},
        {"a nested record with a per-character field",
         [&] { SettingsSchema<Example>{field("potion_region", &Example::potion_region,
                                             SettingsSchema<Region>{field("x", &Region::x).per_character(0)})}; }},
    };
    for (const auto& [what, build] : mistakes) EXPECT_THROW(build(), std::logic_error) << what;

    // Left empty, the block keys come from the marks, in block order.
    SettingsFile<Pair> derived({name(), a().per_character(1), b().per_character(0)}, blocks({}));
    ScratchFolder dir;
    derived.load(dir / "settings.json");
    derived->name = "Ann";
    ASSERT_TRUE(derived.save());
    EXPECT_EQ(Json::parse(read_text(dir / "settings.json"))["characters"].dump(), R"({"Ann":{"b":0,"a":0}})");
}

// ---- saves that never lose a change

TEST_F(SettingsFileTest, AnEditTakesInAWriteMadeAMomentBefore) {
    auto settings = open();
    std::string text = read_text(file);
    // The 13 characters "tile_px": 17 become "tile_px": 40, and the rest of the save is left as it
    // was.
    text.replace(text.find("\"tile_px\": 17"), 13, "\"tile_px\": 40");
    external_write(text);  // the pack, just before the overlay's drag release
    // The edit sees the changed stamp, takes in the other write first and then applies its own
    // change, so both reach the file.
    ASSERT_TRUE(settings.edit([](Example& e) { e.cluster_x = 5; }));
    EXPECT_EQ(settings->tile_px, 40);
    const Json saved = Json::parse(read_text(file));
    EXPECT_EQ(saved["tile_px"], 40);
    EXPECT_EQ(saved["cluster_x"], 5);
    // The edit's own save is remembered, so nothing is reloaded afterwards.
    EXPECT_EQ(settings.reload_if_changed(), "");
}

TEST_F(SettingsFileTest, AFailedSaveLandsAtALaterWatchAndIsNeverReverted) {
    auto settings = open();
    block_writes(file);
    EXPECT_FALSE(settings.edit([](Example& e) { e.cluster_x = 7; }));
    // unsaved() stays true while the changed values exist only in memory.
    EXPECT_TRUE(settings.unsaved());
    EXPECT_EQ(settings->cluster_x, 7);
    settings.reload_if_changed();  // still blocked: a second failed try
    EXPECT_EQ(settings->cluster_x, 7);
    // Only the first failed try is logged, so retries at each watch do not flood the log.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("could not save settings") != std::string::npos; }),
              1);

    fs::remove_all(file);
    // With the way clear, the watch retries the save instead of reloading, and the note counts
    // both failed tries.
    EXPECT_EQ(settings.reload_if_changed(), "");
    EXPECT_FALSE(settings.unsaved());
    EXPECT_TRUE(logged("INFO settings: saved after 2 failed tries"));
    EXPECT_EQ(Json::parse(read_text(file))["cluster_x"], 7);
    EXPECT_EQ(settings.reload_if_changed(), "");
    EXPECT_EQ(settings->cluster_x, 7);
}

TEST_F(SettingsFileTest, WhileUnsavedAnotherWritersChangeIsMergedNotLost) {
    write_text(file, R"({"character": "Ann", "characters": {"Ann": {"cluster_x": 1}, "Bo": {"cluster_x": 2}}})");
    auto settings = open();
    const fs::path saved_text = dir / "as-saved.json";
    // The copy keeps the text as it stood before the block, so the other writer's version can
    // start from it.
    fs::copy_file(file, saved_text);
    block_writes(file);
    EXPECT_FALSE(settings.edit([](Example& e) {
        e.cluster_x = 7;  // Ann's
        e.tile_px = 30;
    }));

    // The pack gets its write in before ours: another key, and the character switched.
    fs::remove_all(file);
    Json theirs = Json::parse(read_text(saved_text));
    theirs["character"] = "Bo";
    theirs["cluster_x"] = 2;
    theirs["show_potions"] = false;
    external_write(to_json_text(theirs));
    // The watch merges: the other writer's keys and character are taken in, then the unsaved edit
    // is laid over them and saved.
    EXPECT_EQ(settings.reload_if_changed(), "");
    EXPECT_FALSE(settings.unsaved());

    EXPECT_EQ(settings->character, "Bo");
    EXPECT_EQ(settings->cluster_x, 2);  // Bo's own
    EXPECT_FALSE(settings->show_potions);
    // The edit's tile_px survives the merge.
    EXPECT_EQ(settings->tile_px, 30);
    const Json saved = Json::parse(read_text(file));
    EXPECT_EQ(saved["tile_px"], 30);
    EXPECT_EQ(saved["characters"]["Ann"]["cluster_x"], 7);  // the edit stays with its character
    EXPECT_EQ(saved["characters"]["Bo"]["cluster_x"], 2);
}

TEST_F(SettingsFileTest, AFileOverOneMebibyteIsRefusedUnread) {
    write_text(file, "{}");
    fs::resize_file(file, std::uintmax_t{50} << 20);  // sparse: nothing is really written
    auto settings = open();
    // Only the size is checked, so this error comes without the 50 MiB being read.
    EXPECT_EQ(settings.last_error(), "the file is larger than 1 MiB");
    EXPECT_EQ(fs::file_size(file), std::uintmax_t{50} << 20);  // not rewritten
    EXPECT_EQ(settings->tile_px, 17);

    // A good save replaces the large file, so the next oversized write is seen as a change.
    ASSERT_TRUE(settings.edit([](Example& e) { e.tile_px = 30; }));
    external_write("{}");
    fs::resize_file(file, std::uintmax_t{50} << 20);
    // After the first load the same refusal is worded as a failed reload, and the edited values
    // stay.
    EXPECT_EQ(settings.reload_if_changed(),
              "settings file unreadable — keeping the last good values (the file is larger than 1 MiB)");
    EXPECT_EQ(settings->tile_px, 30);
}

}  // namespace
}  // namespace vessik
