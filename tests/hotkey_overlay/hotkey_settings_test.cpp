/*
 * Tests how the hotkey bar's settings file is read, migrated, reloaded and saved. Machine-wide
 * keys sit at the top level, and layout keys sit in one block per character under "characters".
 * Only the block named by "character" is applied over the defaults, and a save writes layout into
 * that block alone. load_settings may create, migrate, back up and rewrite the file, while
 * reload_if_changed only re-reads it. The fixture sends log records into a vector so warnings can
 * be checked, and it pushes each write's modification time forward.
 */
#include "hotkey_overlay/settings.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "overlay_common/logging.hpp"
#include "scratch_folder.hpp"

namespace vessik::hotkey {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScratchFolder;

// The order in which a saved file lists its top-level keys. Comparing keys_of against it only
// works if Json keeps keys in the order they were written, since this list is not alphabetical.
const std::vector<std::string> TOP_LEVEL_ORDER = {"settings_version", "log_dir",
                                                  "character",        "poll_interval_s",
                                                  "hover_fade_alpha", "overlay_unlocked",
                                                  "anchor_to_game_monitor", "reset_session",
                                                  "characters"};
// The twelve per-character keys, in the order the chosen character's block is written. The
// shipped-example test also uses membership in this list to decide whether a default belongs in
// the block or at the top level.
const std::vector<std::string> BLOCK_ORDER = {
    "tile_size_px",         "tile_gap_px",         "columns",            "margin_right_px",
    "margin_bottom_px",     "cast_tracker_enabled", "cast_margin_left_px", "cast_margin_top_px",
    "cast_font_px",         "cast_text_outline",    "cast_max_rows",       "arrow_tracker_enabled"};

// Returns keys in the order items() yields them, so tests check key order as well as the key set.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// True when any captured line contains text as a substring, so checks need only part of each
// record.
bool logged(const std::vector<std::string>& log, const std::string& text) {
    for (const std::string& line : log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class HotkeySettingsFile : public ::testing::Test {
protected:
    // Every log record goes into log_ while the test runs. TearDown installs an empty sink so
    // later code does not write into a destroyed fixture.
    void SetUp() override {
        set_log_sink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override { set_log_sink({}); }

    // Written as the pack would; the time moves on so a coarse clock cannot hide it.
    void write(const std::string& text) {
        testing::write_text(path_, text);
        // The offset grows by one second per write, so each write's time is later than the
        // previous one even within one clock tick: a later now plus n+1 always exceeds an earlier
        // now plus n.
        fs::last_write_time(path_, fs::last_write_time(path_) + std::chrono::seconds(++writes_));
    }
    // Parses what is on disk now, independent of what the store holds in memory.
    Json on_disk() const { return parse_json_text(read_text(path_)).value; }

    ScratchFolder scratch_;
    // Declared after scratch_ because members initialise in declaration order, and this path is
    // built from the scratch folder.
    fs::path path_ = scratch_ / SETTINGS_FILE_NAME;
    std::vector<std::string> log_;
    int writes_ = 0;
};

// The shipped file must equal example_settings_text byte for byte. Every default the schema writes
// for Settings{} must also appear in the example, at the level where the pack reads it.
TEST(HotkeySettingsExample, ShippedFileIsWhatTheSchemaWrites) {
    // The pack takes its defaults from the shipped example; it must never drift from the code.
    const fs::path shipped = fs::path(VESSIK_DATA_DIR) / "hotkey_overlay" / SETTINGS_EXAMPLE_FILE_NAME;
    ASSERT_TRUE(fs::exists(shipped)) << shipped;
    EXPECT_EQ(read_text(shipped), example_settings_text());

    // Every key of the record, each where the pack looks for it, with the record's default.
    const Json example = parse_json_text(example_settings_text()).value;
    EXPECT_EQ(keys_of(example), TOP_LEVEL_ORDER);
    // There must be exactly one sample block, so that its keys can be compared with BLOCK_ORDER.
    ASSERT_EQ(example["characters"].size(), 1u);
    const Json& block = example["characters"].begin().value();
    EXPECT_EQ(keys_of(block), BLOCK_ORDER);
    const Json defaults = settings_schema().write(Settings{});
    for (const auto& [key, value] : defaults.items()) {
        // Per-character keys are looked up in the sample block, and every other key at the top
        // level.
        const bool per_character = std::find(BLOCK_ORDER.begin(), BLOCK_ORDER.end(), key) != BLOCK_ORDER.end();
        EXPECT_EQ(per_character ? block.at(key) : example.at(key), value) << key;
    }
}

// With no file present, loading creates one holding only the top-level keys with their defaults
// and an empty characters object. Because the character is empty, no block is written.
TEST_F(HotkeySettingsFile, MissingFileIsCreatedWithMachineWideDefaultsAndNoBlocks) {
    const SettingsStore store = load_settings(path_);
    EXPECT_EQ(store.last_error(), "");
    EXPECT_EQ(store.values(), Settings{});
    EXPECT_EQ(read_text(path_), R"({
  "settings_version": 4,
  "log_dir": "",
  "character": "",
  "poll_interval_s": 0.25,
  "hover_fade_alpha": 0.35,
  "overlay_unlocked": false,
  "anchor_to_game_monitor": false,
  "reset_session": false,
  "characters": {}
})");
}

// A version 4 file that lacks anchor_to_game_monitor loads with the flag false and keeps every
// value it has. It is not rewritten, so its text stays identical.
TEST_F(HotkeySettingsFile, AFileFromBeforeTheMonitorKeyLoadsAsItWasWithTheBarOnThePrimary) {
    const std::string before = R"({
  "settings_version": 4,
  "log_dir": "C:/logs",
  "character": "Corwen",
  "overlay_unlocked": true,
  "characters": {"Corwen": {"margin_right_px": 300, "cast_margin_top_px": 90}}
})";
    write(before);
    const SettingsStore store = load_settings(path_);
    EXPECT_EQ(store.last_error(), "");
    EXPECT_FALSE(store->anchor_to_game_monitor);
    EXPECT_EQ(store->log_dir, "C:/logs");
    EXPECT_TRUE(store->overlay_unlocked);
    EXPECT_EQ(store->margin_right_px, 300);
    EXPECT_EQ(store->cast_margin_top_px, 90);
    EXPECT_EQ(read_text(path_), before) << "loading leaves the file as it was";
}

// from_version is the version the file claims, and a missing version counts as 1. Only a font of
// exactly 11, even when written as 11.0, is raised to 14; 12 is kept. The backup's name carries
// the old version, e.g. settings.json.v3.bak.
TEST_F(HotkeySettingsFile, OldFileIsMigratedOnceAndKeptAsABackup) {
    const struct {
        const char* name;
        std::string text;
        int from_version;
        int font_after;
        bool font_line_logged;
    } cases[] = {
        {"version 3 with the old default", R"({"settings_version": 3, "cast_font_px": 11, "character": ""})", 3, 14, true},
        {"no version: the first generation", R"({"cast_font_px": 11})", 1, 14, true},
        {"version 2 with a chosen size", R"({"settings_version": 2, "cast_font_px": 12})", 2, 12, false},
        {"version 3 with 11 as a fraction", R"({"settings_version": 3, "cast_font_px": 11.0})", 3, 14, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is wiped before each case so a backup left by an earlier case cannot satisfy
        // the exists check.
        fs::remove_all(scratch_.path());
        fs::create_directories(scratch_.path());
        log_.clear();
        write(c.text);

        const SettingsStore store = load_settings(path_);
        EXPECT_EQ(store.last_error(), "");
        EXPECT_EQ(store->cast_font_px, c.font_after);
        EXPECT_EQ(store->settings_version, 4);
        // The migrated version is written back to the file as well as held in memory.
        EXPECT_EQ(on_disk()["settings_version"], 4);
        const fs::path backup = scratch_ / ("settings.json.v" + std::to_string(c.from_version) + ".bak");
        ASSERT_TRUE(fs::exists(backup));
        // The backup holds the old text byte for byte, not a re-serialisation of it.
        EXPECT_EQ(read_text(backup), c.text);
        EXPECT_TRUE(logged(log_, "settings: kept a copy of the old file at " + backup.filename().string()));
        EXPECT_EQ(logged(log_, "settings: cast_font_px was 11 (a superseded default) — now 14"), c.font_line_logged);
    }
}

// Once settings.json.v3.bak exists, a second version 3 file is still migrated, but the first
// backup's text stays in place.
TEST_F(HotkeySettingsFile, SecondStartDoesNotOverwriteTheBackup) {
    const std::string original = R"({"settings_version": 3, "cast_font_px": 11})";
    write(original);
    (void)load_settings(path_);
    // Something rewrites the file as version 3 again (an old pack): the first copy stays.
    write(R"({"settings_version": 3, "log_dir": "C:/logs"})");
    const SettingsStore again = load_settings(path_);
    EXPECT_EQ(again->log_dir, "C:/logs");
    EXPECT_EQ(read_text(scratch_ / "settings.json.v3.bak"), original);
    EXPECT_EQ(on_disk()["settings_version"], 4);

    // A current file is neither copied nor rewritten.
    const std::string current = read_text(path_);
    fs::remove(scratch_ / "settings.json.v3.bak");
    (void)load_settings(path_);
    EXPECT_FALSE(fs::exists(scratch_ / "settings.json.v3.bak"));
    EXPECT_EQ(read_text(path_), current);
}

// Both bad shapes, a non-object and truncated JSON, yield default values, a non-empty last_error,
// a log line naming the error, and no rewrite or backup. The truncated case's message text is not
// pinned.
TEST_F(HotkeySettingsFile, BrokenFileAtStartGivesDefaultsAndIsLeftAlone) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {{"[1, 2, 3]", "the file is not a JSON object"}, {"{\"columns\": ", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        log_.clear();
        write(c.text);
        const SettingsStore store = load_settings(path_);
        EXPECT_EQ(store.values(), Settings{});
        EXPECT_NE(store.last_error(), "");
        if (c.error) {
            EXPECT_EQ(store.last_error(), c.error);
        }
        EXPECT_EQ(read_text(path_), c.text);
        EXPECT_TRUE(logged(log_, "settings.json unreadable (" + store.last_error() + "), using defaults"));
        // A broken file is not handled as an unversioned first-generation file, which would have
        // left a v1 backup.
        EXPECT_FALSE(fs::exists(scratch_ / "settings.json.v1.bak"));
    }
}

// Only the block named by "character" is applied, and keys it lacks keep the Settings{} defaults.
// A reload that switches character replaces every layout value, not just the ones the new block
// names.
TEST_F(HotkeySettingsFile, ChosenCharactersBlockIsAppliedOverTheDefaults) {
    write(R"({
  "settings_version": 4,
  "character": "Corwen",
  "characters": {
    "Corwen": {"columns": 1, "cast_tracker_enabled": true, "log_dir": "ignored", "unknown": 5},
    "Mirelle": {"columns": 12, "tile_size_px": 48},
    "Broken": [1, 2]
  }
})");
    SettingsStore store = load_settings(path_);
    EXPECT_EQ(store.last_error(), "");
    EXPECT_EQ(store->columns, 1);
    EXPECT_TRUE(store->cast_tracker_enabled);
    EXPECT_EQ(store->tile_size_px, 64) << "a key the block lacks takes its default";
    EXPECT_EQ(store->log_dir, "") << "a machine-wide key in a block is ignored";
    EXPECT_EQ(keys_of(store.characters()), (std::vector<std::string>{"Corwen", "Mirelle"}))
        << "a block that is not an object is no block";

    // The pack switches character: every layout value follows at the next reload.
    write(R"({"settings_version": 4, "character": "Mirelle",
              "characters": {"Corwen": {"columns": 1}, "Mirelle": {"columns": 12, "tile_size_px": 48}}})");
    EXPECT_EQ(store.reload_if_changed(), "");
    EXPECT_EQ(store->columns, 12);
    EXPECT_EQ(store->tile_size_px, 48);
    // cast_tracker_enabled falls back to false only because the new block does not name it.
    EXPECT_FALSE(store->cast_tracker_enabled);

    // A character without a block gets the default layout.
    write(R"({"settings_version": 4, "character": "Newcomer", "characters": {"Corwen": {"columns": 1}}})");
    EXPECT_EQ(store.reload_if_changed(), "");
    // 6 is the default column count, since a character with no block gets every layout default.
    EXPECT_EQ(store->columns, 6);
}

// The stray top-level "columns" is dropped. The other character's block, including its unknown
// key, is copied as it stands. The chosen block is rewritten in full, losing its unknown key.
TEST_F(HotkeySettingsFile, SaveFilesLayoutOnlyUnderTheChosenCharacter) {
    write(R"({
  "settings_version": 4,
  "character": "Mirelle",
  "columns": 9,
  "characters": {
    "Corwen": {"columns": 1, "tile_size_px": 40, "extra": true},
    "Mirelle": {"columns": 12, "extra": true}
  }
})");
    SettingsStore store = load_settings(path_);
    ASSERT_TRUE(store.edit([](Settings& s) {
        s.margin_right_px = 120;
        s.columns = 3;
    }));
    const Json saved = on_disk();
    EXPECT_EQ(keys_of(saved), TOP_LEVEL_ORDER) << "per-character keys never stand at the top level";
    EXPECT_EQ(saved["characters"]["Corwen"], Json::parse(R"({"columns": 1, "tile_size_px": 40, "extra": true})"))
        << "another character's block passes through untouched";
    const Json& mine = saved["characters"]["Mirelle"];
    EXPECT_EQ(keys_of(mine), BLOCK_ORDER) << "the chosen block is the twelve keys, the unknown one dropped";
    EXPECT_EQ(mine["columns"], 3);
    EXPECT_EQ(mine["margin_right_px"], 120);
    // tile_size_px was absent from the chosen block, so the save writes its default of 64 there.
    EXPECT_EQ(mine["tile_size_px"], 64);
}

// A character that is named but has no block gets one on its first save, placed after the existing
// blocks.
TEST_F(HotkeySettingsFile, NewCharacterIsAddedAtTheEndOfTheBlocks) {
    write(R"({"settings_version": 4, "character": "Zed", "characters": {"Corwen": {"columns": 1}}})");
    SettingsStore store = load_settings(path_);
    ASSERT_TRUE(store.edit([](Settings& s) { s.margin_bottom_px = 10; }));
    const Json saved = on_disk();
    EXPECT_EQ(keys_of(saved["characters"]), (std::vector<std::string>{"Corwen", "Zed"}));
    EXPECT_EQ(saved["characters"]["Zed"]["margin_bottom_px"], 10);
}

// With the character empty, layout edits change values in memory only. Machine-wide values such as
// overlay_unlocked are still saved, and the existing blocks stay as they were.
TEST_F(HotkeySettingsFile, WithNoCharacterLayoutStaysInMemoryOnly) {
    write(R"({"settings_version": 4, "character": "", "characters": {"Corwen": {"columns": 1}}})");
    SettingsStore store = load_settings(path_);
    ASSERT_TRUE(store.edit([](Settings& s) {
        s.margin_right_px = 300;
        s.overlay_unlocked = true;
    }));
    EXPECT_EQ(store->margin_right_px, 300) << "the drag still moves the grid";
    const Json saved = on_disk();
    EXPECT_EQ(saved["overlay_unlocked"], true);
    EXPECT_FALSE(saved.contains("margin_right_px"));
    EXPECT_EQ(saved["characters"], Json::parse(R"({"Corwen": {"columns": 1}})"));
}

// On migration, a version 3 file's flat layout keys move into the named character's block. The
// font of 11 is raised to 14 inside that block.
TEST_F(HotkeySettingsFile, OldFlatLayoutMovesIntoTheCharactersBlock) {
    write(R"({"settings_version": 3, "character": "Corwen", "columns": 2, "cast_font_px": 11})");
    const SettingsStore store = load_settings(path_);
    EXPECT_EQ(store->columns, 2);
    const Json saved = on_disk();
    EXPECT_FALSE(saved.contains("columns"));
    EXPECT_EQ(saved["characters"]["Corwen"]["columns"], 2);
    EXPECT_EQ(saved["characters"]["Corwen"]["cast_font_px"], 14);
}

// The store first loads from a missing file, then reload_if_changed reads an old-version file as
// written: the font stays 11, the version stays 3, and no backup or rewrite happens.
TEST_F(HotkeySettingsFile, ReloadNeverMigratesNorSaves) {
    SettingsStore store = load_settings(path_);
    write(R"({"settings_version": 3, "cast_font_px": 11, "columns": 2})");
    EXPECT_EQ(store.reload_if_changed(), "");
    EXPECT_EQ(store->cast_font_px, 11);
    EXPECT_EQ(store->columns, 2);
    EXPECT_EQ(store->settings_version, 3);
    EXPECT_FALSE(fs::exists(scratch_ / "settings.json.v3.bak"));
    EXPECT_EQ(on_disk()["settings_version"], 3);
}

// The pack sets reset_session and the bar clears it by editing. The store's own save must not
// count as a change at the next reload check.
TEST_F(HotkeySettingsFile, ResetSessionIsClearedByTheBarsOwnSave) {
    SettingsStore store = load_settings(path_);
    write(R"({"settings_version": 4, "reset_session": true, "characters": {}})");
    EXPECT_EQ(store.reload_if_changed(), "");
    ASSERT_TRUE(store->reset_session);
    ASSERT_TRUE(store.edit([](Settings& s) { s.reset_session = false; }));
    EXPECT_EQ(on_disk()["reset_session"], false);
    EXPECT_EQ(store.reload_if_changed(), "") << "its own write is no change";
}

// tick_interval_ms converts seconds to milliseconds, truncating, with a floor of 50: 1.2345 s
// gives 1234 ms, and 0, negative or 0.01 s give 50. Columns are floored at 1 and the cast font at
// 7 px.
TEST(HotkeySettingsUse, FloorsAppliedWhereValuesAreUsed) {
    const struct {
        double poll_s;
        int tick_ms;
    } ticks[] = {{0.25, 250}, {0.01, 50}, {0.0, 50}, {-3.0, 50}, {0.0509, 50}, {1.2345, 1234}};
    for (const auto& c : ticks) EXPECT_EQ(tick_interval_ms(c.poll_s), c.tick_ms) << c.poll_s;
    EXPECT_EQ(usable_columns(0), 1);
    EXPECT_EQ(usable_columns(-4), 1);
    EXPECT_EQ(usable_columns(7), 7);
    EXPECT_EQ(usable_cast_font_px(3), 7);
    EXPECT_EQ(usable_cast_font_px(14), 14);
}

}  // namespace
}  // namespace vessik::hotkey
