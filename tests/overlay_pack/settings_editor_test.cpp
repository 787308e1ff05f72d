/*
 * Tests the overlay pack's settings editor against scratch copies of each overlay's settings.json
 * and settings.example.json. The helpers below look up an app and one of its fields by id. Files
 * writes the example into a per-app subfolder and reads back the settings file, so each test can
 * check the exact bytes left on disk. Coerce checks how widget content becomes a stored value.
 * get_value and save_edits check the per-character layout, the example as fallback, and that only
 * edited keys are written. The remaining tests cover unreadable files, character switches,
 * clearing modes and values shared by several apps.
 */
#include "overlay_pack/settings_editor.hpp"

#include <gtest/gtest.h>

#include "scratch_folder.hpp"

namespace vessik::pack {
namespace {

namespace fs = std::filesystem;

using testing::read_text;
using testing::ScratchFolder;
using testing::write_text;

// Both lookups are dereferenced unchecked, so callers must pass an app id and field key that the
// app table knows.
const App& app(std::string_view id) { return *find_app(id); }
const Field& field(std::string_view id, std::string_view key) { return *field_by_key(app(id), key).value(); }

// A hotkey bar file as the bar writes it: machine-wide keys on top, layouts per character.
constexpr std::string_view HOTKEY_FILE = R"({
  "settings_version": 4,
  "log_dir": "C:\\logs",
  "character": "Ann",
  "poll_interval_s": 0.25,
  "hover_fade_alpha": 0.35,
  "overlay_unlocked": false,
  "reset_session": false,
  "characters": {
    "Ann": {
      "tile_size_px": 48,
      "columns": 6
    },
    "Bo": {
      "tile_size_px": 32,
      "columns": 2
    }
  }
})";

// Holds one character block, under Example, with a cast_font_px that the active character's block
// in HOTKEY_FILE lacks. GetValue falls back to this block's 14, and to its 64 when a character has
// no block.
constexpr std::string_view HOTKEY_EXAMPLE = R"({
  "settings_version": 4,
  "log_dir": "",
  "character": "",
  "poll_interval_s": 0.25,
  "hover_fade_alpha": 0.35,
  "overlay_unlocked": false,
  "reset_session": false,
  "characters": {
    "Example": {
      "tile_size_px": 64,
      "columns": 6,
      "cast_font_px": 14
    }
  }
})";

// Buff tracker defaults. setup_mode is the key EndModes clears when it is exactly true, and
// cluster_x appears both at the top level and in the character block.
constexpr std::string_view BUFF_EXAMPLE = R"({
  "settings_version": 2,
  "character": "",
  "cluster_x": 1120,
  "show_buffs": true,
  "tile_px": 17,
  "setup_mode": false,
  "characters": {
    "Example": {
      "cluster_x": 1120,
      "show_potions": true
    }
  }
})";

// A flat file with no characters object. When the map has no settings file yet, SaveEdits starts
// from this text. sync_now is the key SwitchOn sets.
constexpr std::string_view MAP_EXAMPLE = R"({
  "settings_version": 1,
  "log_dir": "",
  "zoom": 0.0,
  "sync_now": false
})";

// One overlay's files in a scratch folder; the example always there, the settings file
// only when a test writes it.
struct Files {
    // Lays the files out as dir/id/settings.json and dir/id/settings.example.json, one subfolder
    // per app, so several apps can share one scratch folder as WriteShared needs. Only the example
    // is written here; the settings file exists only after write().
    Files(ScratchFolder& dir, std::string_view id, std::string_view example) {
        const std::string name(id);
        files = AppFiles{&app(id), dir / name / "settings.json", dir / name / "settings.example.json"};
        write_text(files.example_file, example);
    }
    void write(std::string_view text) const { write_text(files.settings_file, text); }
    std::string text() const { return read_text(files.settings_file); }
    Json json() const { return Json::parse(text()); }
    bool exists() const { return fs::exists(files.settings_file); }
    AppFiles files;
};

// Replaces only the first match and throws when there is none. An expected text built with it
// therefore fails loudly if the fixture no longer contains the searched text, instead of silently
// comparing against an unchanged copy.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("no " + std::string(from));
    return text.replace(at, from.size(), to);
}

// Each case pairs raw widget content with the stored value, or with null and the refusal, which
// starts with the field's label. For a boolean, text outside the true words maps to false rather
// than failing, as 'maybe' shows. Integers accept a sign and surrounding spaces but refuse
// decimals, hex, a doubled sign, empty text and the 20-digit overflow. Reals accept a leading
// point and exponents, but refuse inf, nan and a comma. Text is stored untrimmed.
TEST(Coerce, WidgetContentToTheStoredTypeOrTheFieldsOwnRefusal) {
    const Field tile = field("hotkey", "tile_size_px");  // int, "Tile size (px)"
    const Field poll = field("hotkey", "poll_interval_s");
    const Field unlocked = field("hotkey", "overlay_unlocked");
    const Field log_dir = field("hotkey", "log_dir");
    // A choice field is built inline. Its match is case-sensitive, so 'Slow' is refused while
    // 'slow' is stored.
    const Field mode = make_field({.key = "mode", .label = "Mode", .kind = "choice", .choices = {"fast", "slow"}}).value();
    struct Case {
        const Field* field;
        Json raw;
        Json stored;  // null when refused
        std::string error;
    };
    const Case cases[] = {
        {&unlocked, true, true, ""},
        {&unlocked, false, false, ""},
        {&unlocked, "On", true, ""},
        {&unlocked, " YES ", true, ""},
        {&unlocked, "1", true, ""},
        {&unlocked, "0", false, ""},
        {&unlocked, "off", false, ""},
        {&unlocked, "maybe", false, ""},
        {&unlocked, 1, true, ""},
        {&tile, "64", 64, ""},
        {&tile, " -3 ", -3, ""},
        {&tile, "+7", 7, ""},
        {&tile, 48, 48, ""},
        {&tile, 900.0, 900, ""},
        {&tile, "abc", nullptr, "Tile size (px): needs a whole number, got 'abc'"},
        {&tile, "12.5", nullptr, "Tile size (px): needs a whole number, got '12.5'"},
        {&tile, 12.5, nullptr, "Tile size (px): needs a whole number, got '12.5'"},
        {&tile, "", nullptr, "Tile size (px): needs a whole number, got ''"},
        {&tile, "+-4", nullptr, "Tile size (px): needs a whole number, got '+-4'"},
        {&tile, "0x10", nullptr, "Tile size (px): needs a whole number, got '0x10'"},
        {&tile, "99999999999999999999", nullptr,
         "Tile size (px): needs a whole number, got '99999999999999999999'"},
        {&tile, true, nullptr, "Tile size (px): needs a whole number, got 'true'"},
        {&poll, "12", 12.0, ""},
        {&poll, " 0.5 ", 0.5, ""},
        {&poll, ".25", 0.25, ""},
        {&poll, "1e-1", 0.1, ""},
        {&poll, 2, 2.0, ""},
        {&poll, "fast", nullptr, "Check the dump file every (seconds): needs a number, got 'fast'"},
        {&poll, "inf", nullptr, "Check the dump file every (seconds): needs a number, got 'inf'"},
        {&poll, "nan", nullptr, "Check the dump file every (seconds): needs a number, got 'nan'"},
        {&poll, "1,5", nullptr, "Check the dump file every (seconds): needs a number, got '1,5'"},
        {&poll, false, nullptr, "Check the dump file every (seconds): needs a number, got 'false'"},
        {&mode, "slow", "slow", ""},
        {&mode, "Slow", nullptr, "Mode: needs one of fast, slow, got 'Slow'"},
        {&log_dir, "  C:\\Logs  ", "  C:\\Logs  ", ""},
        {&log_dir, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field->key + " <- " + c.raw.dump());
        const Result<Json> stored = coerce(*c.field, c.raw);
        // The error is compared even on success, where it must be empty.
        EXPECT_EQ(stored.error(), c.error);
        if (!stored) continue;
        EXPECT_EQ(stored.value(), c.stored);
        EXPECT_EQ(stored->type(), c.stored.type());  // 12 stays an int, 12.0 a real
    }
    // A real is written with its point, so the overlay reads it as the real it stores.
    EXPECT_EQ(to_json_text(coerce(poll, "12").value()), "12.0");
}

// Each case sets the file's character and reads one key. A per-character key comes from the active
// character's block, then from the example's block. With no character, the top level is read, and
// it lacks the key, so the example's value is used. Machine-wide keys come from the top level.
// There, hover_fade_alpha is set to 0.5 to show that the file is read, not the example's 0.35.
TEST(GetValue, PerCharacterFromTheActiveBlockElseTheExamplesDefault) {
    ScratchFolder dir;
    const Files hotkey(dir, "hotkey", HOTKEY_EXAMPLE);
    struct Case {
        const char* character;
        const char* key;
        Json shown;
    };
    const Case cases[] = {
        {"Ann", "tile_size_px", 48},      // her block
        {"Ann", "cast_font_px", 14},      // her block lacks it: the example's
        {"Cy", "tile_size_px", 64},       // no block yet: the example's
        {"", "tile_size_px", 64},         // no character: the top level, which lacks it
        {"Ann", "poll_interval_s", 0.25}, // machine-wide
        {"Ann", "hover_fade_alpha", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.character) + " " + c.key);
        // Parsed afresh on each pass, so one case's character and alpha do not leak into the next.
        Json data = Json::parse(HOTKEY_FILE);
        data["character"] = c.character;
        data["hover_fade_alpha"] = 0.5;
        // Here the data is passed already parsed. Other tests omit it, and get_value then reads
        // the file itself.
        EXPECT_EQ(get_value(hotkey.files, field("hotkey", c.key), data).value(), c.shown);
    }
}

// Only columns differs between what the page loaded and what it holds now, so only columns is
// written. It goes into the active character's block. The expected text is the original with one
// substring changed, so indentation and key order must survive the write.
TEST(SaveEdits, OneChangedFieldRewritesOnlyItsLine) {
    ScratchFolder dir;
    const Files hotkey(dir, "hotkey", HOTKEY_EXAMPLE);
    hotkey.write(HOTKEY_FILE);
    const Json loaded = {{"poll_interval_s", 0.25}, {"columns", 6}, {"tile_size_px", 48}};
    const Json current = {{"poll_interval_s", 0.25}, {"columns", 8}, {"tile_size_px", 48}};

    const auto written = save_edits(hotkey.files, loaded, current);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written.value(), std::vector<std::string>{"columns"});
    // Ann's block, not Bo's and not the top level; every other byte as the bar wrote it.
    EXPECT_EQ(hotkey.text(), replaced(std::string(HOTKEY_FILE), "\"columns\": 6", "\"columns\": 8"));
}

// loaded equals current, so no key counts as edited. save_edits returns an empty list and does not
// restore the page's 6 over the 3 the bar wrote later.
TEST(SaveEdits, UntouchedPageWritesNothingEvenAfterTheOverlayWrote) {
    ScratchFolder dir;
    const Files hotkey(dir, "hotkey", HOTKEY_EXAMPLE);
    hotkey.write(HOTKEY_FILE);
    const Json loaded = {{"columns", 6}, {"hover_fade_alpha", 0.35}};
    // The bar rewrote its file after the page loaded.
    const std::string moved = replaced(std::string(HOTKEY_FILE), "\"columns\": 6", "\"columns\": 3");
    hotkey.write(moved);
    const auto written = save_edits(hotkey.files, loaded, loaded);
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(written->empty());
    EXPECT_EQ(hotkey.text(), moved);
}

// Only show_buffs was edited, so only that key is merged into the file as it is now. cluster_x
// keeps the 777 written after the page loaded, even though the page still held 10.
TEST(SaveEdits, KeepsWhatTheOverlayWroteWhileThePageWasOpen) {
    ScratchFolder dir;
    const Files buff(dir, "buff", BUFF_EXAMPLE);
    buff.write(R"({"character": "Ann", "show_buffs": true, "characters": {"Ann": {"cluster_x": 10}}})");
    const Json loaded = {{"show_buffs", true}, {"cluster_x", 10}};
    // During Set up the user dragged the readout: the tracker wrote the new position.
    buff.write(R"({"character": "Ann", "show_buffs": true, "characters": {"Ann": {"cluster_x": 777}}})");
    const Json current = {{"show_buffs", false}, {"cluster_x", 10}};
    ASSERT_TRUE(save_edits(buff.files, loaded, current).ok());
    // Compared as parsed JSON, so this case checks values rather than formatting.
    EXPECT_EQ(buff.json(), Json::parse(R"({"character": "Ann", "show_buffs": false,
                                           "characters": {"Ann": {"cluster_x": 777}}})"));
}

// Every edited value is coerced before anything is written. The valid alpha edit is dropped along
// with the bad columns value, and the file stays byte-identical. An edited key the app has no
// field for is refused by name.
TEST(SaveEdits, ABadValueRefusesThePageBeforeTheFileIsTouched) {
    ScratchFolder dir;
    const Files hotkey(dir, "hotkey", HOTKEY_EXAMPLE);
    hotkey.write(HOTKEY_FILE);
    const Json loaded = {{"hover_fade_alpha", 0.35}, {"columns", 6}};
    const Json current = {{"hover_fade_alpha", 0.5}, {"columns", "abc"}};
    EXPECT_EQ(save_edits(hotkey.files, loaded, current).error(), "Tiles per row: needs a whole number, got 'abc'");
    EXPECT_EQ(hotkey.text(), HOTKEY_FILE);
    EXPECT_EQ(save_edits(hotkey.files, Json::object(), Json{{"zoom", 1}}).error(), "hotkey: no field 'zoom'");
}

// With no settings.json, get_value returns the example's default. The save starts from the
// example's text and changes only the edited line.
TEST(SaveEdits, AnOverlayThatNeverRanGetsItsExampleWithTheEditedKey) {
    ScratchFolder dir;
    const Files map(dir, "map", MAP_EXAMPLE);
    ASSERT_FALSE(map.exists());
    EXPECT_EQ(get_value(map.files, field("map", "log_dir")).value(), "");
    ASSERT_TRUE(save_edits(map.files, Json{{"log_dir", ""}}, Json{{"log_dir", "D:\\logs"}}).ok());
    EXPECT_EQ(map.text(), replaced(std::string(MAP_EXAMPLE), R"("log_dir": "")", R"("log_dir": "D:\\logs")"));
}

// With an empty character, writing a per-character key is refused with the full instruction text,
// and the file keeps its exact bytes. A machine-wide key is still written, and its text '1' is
// coerced to the real 1.0.
TEST(WriteValue, PerCharacterKeysNeedACharacterWhereTheLayoutIsPerCharacter) {
    ScratchFolder dir;
    const Files hotkey(dir, "hotkey", HOTKEY_EXAMPLE);
    hotkey.write(replaced(std::string(HOTKEY_FILE), R"("character": "Ann")", R"("character": "")"));
    const std::string before = hotkey.text();
    EXPECT_EQ(write_value(hotkey.files, field("hotkey", "columns"), 4).error(),
              "Hotkey bar: pick a character first — in the game, type /display hotkeys once, then choose the name "
              "on the Pack tab.");
    EXPECT_EQ(hotkey.text(), before);
    // Machine-wide keys need no character.
    ASSERT_TRUE(write_value(hotkey.files, field("hotkey", "hover_fade_alpha"), "1").ok());
    EXPECT_EQ(hotkey.json()["hover_fade_alpha"], 1.0);
}

// A file with no characters object gets one. It holds a block for the active character containing
// only the written key, and the top-level cluster_x of 5 is left as it was.
TEST(WriteValue, ANewCharacterGetsABlockOfItsOwn) {
    ScratchFolder dir;
    const Files buff(dir, "buff", BUFF_EXAMPLE);
    buff.write(R"({"character": "Cy", "cluster_x": 5})");
    ASSERT_TRUE(write_value(buff.files, field("buff", "cluster_x"), "300").ok());
    EXPECT_EQ(buff.json(), Json::parse(R"({"character": "Cy", "cluster_x": 5, "characters": {"Cy": {"cluster_x": 300}}})"));
}

// A file the editor cannot read is reported and never written over.
TEST(BadFiles, AClearReasonAndTheFileLeftAsItWas) {
    struct Case {
        const char* text;
        std::string error;  // the start of it
    };
    // Empty and truncated text fail to parse. An array or a bare string parses but is not an
    // object. A characters entry that is an array is refused only by calls that touch the
    // per-character layout.
    const Case cases[] = {
        {"", "Hotkey bar: settings.json is unreadable ("},
        {"{\"settings_version\": 4, \"columns\": ", "Hotkey bar: settings.json is unreadable ("},
        {"[1, 2, 3]", "Hotkey bar: settings.json is not a JSON object"},
        {"\"text\"", "Hotkey bar: settings.json is not a JSON object"},
        {R"({"character": "Ann", "characters": [1]})", "Hotkey bar: 'characters' is not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchFolder dir;
        const Files hotkey(dir, "hotkey", HOTKEY_EXAMPLE);
        hotkey.write(c.text);
        // Only the start of each error is checked, because the reason inside the parentheses is
        // not fixed here.
        const auto starts = [&](const std::string& error) { return error.rfind(c.error, 0) == 0; };
        EXPECT_PRED1(starts, write_value(hotkey.files, field("hotkey", "columns"), 3).error());
        EXPECT_PRED1(starts, write_character(hotkey.files, "Bo").error());
        // For the bad characters entry, reading the file, switch_on and machine-wide writes are
        // not checked. For every other case they must fail with the same reason.
        if (c.error.find("characters") == std::string::npos) {
            EXPECT_PRED1(starts, read_raw(hotkey.files).error());
            EXPECT_PRED1(starts, switch_on(hotkey.files, "reset_session").error());
            EXPECT_PRED1(starts, write_value(hotkey.files, field("hotkey", "hover_fade_alpha"), 1).error());
        }
        // Whichever calls failed, the file keeps its original text.
        EXPECT_EQ(hotkey.text(), c.text);
    }
}

// The party app's files sit directly in dir, and no example is written. read_raw needs the example
// and fails naming it. get_value succeeds for a key the settings file holds, and fails only for a
// key it lacks, where the default must come from the example.
TEST(BadFiles, AMissingExampleIsNamedWhereADefaultIsNeeded) {
    ScratchFolder dir;
    const AppFiles files{&app("party"), dir / "settings.json", dir / "settings.example.json"};
    EXPECT_EQ(read_raw(files).error().rfind("Party buffs: settings.example.json is unreadable (", 0), 0u);
    write_text(files.settings_file, R"({"hide_offline": true})");
    EXPECT_EQ(get_value(files, field("party", "hide_offline")).value(), true);
    EXPECT_EQ(get_value(files, field("party", "font_px")).error().rfind("Party buffs: settings.example.json", 0), 0u);
}

// Whether a new name copies the active block depends on the app. The hotkey bar copies it, the
// buff tracker does not, and an app with no per-character layout only gets the character key. A
// padded name is trimmed before use.
TEST(WriteCharacter, InheritsTheCurrentLayoutOnlyWhereTheAppDoes) {
    struct Case {
        const char* app;
        const char* file;
        const char* name;
        const char* after;
    };
    const Case cases[] = {
        // A new name on the hotkey bar starts from a copy of the current block.
        {"hotkey", R"({"character": "Ann", "characters": {"Ann": {"columns": 6}}})", " Cy ",
         R"({"character": "Cy", "characters": {"Ann": {"columns": 6}, "Cy": {"columns": 6}}})"},
        // A known name gets its own block back, untouched.
        {"hotkey", R"({"character": "Ann", "characters": {"Ann": {"columns": 6}, "Bo": {"columns": 2}}})", "Bo",
         R"({"character": "Bo", "characters": {"Ann": {"columns": 6}, "Bo": {"columns": 2}}})"},
        // Nothing to copy from: no current character.
        {"hotkey", R"({"character": ""})", "Cy", R"({"character": "Cy", "characters": {}})"},
        // A stray non-object entry under the new name is no block: it is replaced by the copy.
        {"hotkey", R"({"character": "Ann", "characters": {"Ann": {"columns": 6}, "Cy": 5}})", "Cy",
         R"({"character": "Cy", "characters": {"Ann": {"columns": 6}, "Cy": {"columns": 6}}})"},
        // The Buff Tracker never copies: a new name has no Set up yet.
        {"buff", R"({"character": "Ann", "characters": {"Ann": {"cluster_x": 10}}})", "Cy",
         R"({"character": "Cy", "characters": {"Ann": {"cluster_x": 10}}})"},
        // No per-character layout: only the name.
        {"party", R"({"font_px": 14})", "Cy", R"({"font_px": 14, "character": "Cy"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.app) + " -> " + c.name + " over " + c.file);
        ScratchFolder dir;
        // The example is just {}, since every case's file holds all that write_character reads
        // here.
        const Files files(dir, c.app, "{}");
        files.write(c.file);
        ASSERT_TRUE(write_character(files.files, c.name).ok());
        EXPECT_EQ(files.json(), Json::parse(c.after));
        EXPECT_EQ(files.text(), to_json_text(Json::parse(c.after)));  // key order kept
    }
}

// Switching to a new name copies the active block, which is why the new block has tile_size_px 48.
// The following columns write lands only in that block, and switching back finds the original
// block unchanged. A name of only spaces trims to empty, is refused, and leaves the file
// untouched.
TEST(WriteCharacter, SwitchingBackFindsTheOldLayoutAndBlankNamesAreRefused) {
    ScratchFolder dir;
    const Files hotkey(dir, "hotkey", HOTKEY_EXAMPLE);
    hotkey.write(HOTKEY_FILE);
    ASSERT_TRUE(write_character(hotkey.files, "Cy").ok());
    ASSERT_TRUE(write_value(hotkey.files, field("hotkey", "columns"), 1).ok());
    ASSERT_TRUE(write_character(hotkey.files, "Ann").ok());
    const Json after = hotkey.json();
    EXPECT_EQ(after["characters"]["Ann"]["columns"], 6);
    EXPECT_EQ(after["characters"]["Cy"]["columns"], 1);
    EXPECT_EQ(after["characters"]["Cy"]["tile_size_px"], 48);

    const std::string before = hotkey.text();
    EXPECT_EQ(write_character(hotkey.files, "   ").error(), "Character: cannot be empty");
    EXPECT_EQ(hotkey.text(), before);
}

// A key counts as edited when its current value differs from the loaded one or was never loaded.
// Keys present only in loaded are ignored. The result follows the order of current, so b comes
// before a. Strings compare exactly, so a single space is an edit.
TEST(EditedKeys, ChangedOrNotLoadedInTheOrderOfTheCurrentValues) {
    struct Case {
        const char* loaded;
        const char* current;
        std::vector<std::string> edited;
    };
    const Case cases[] = {
        {R"({"a": 1, "b": true})", R"({"a": 1, "b": true})", {}},
        {R"({"a": 1, "b": true})", R"({"b": false, "a": 2})", {"b", "a"}},
        {R"({"a": 1})", R"({"a": 1, "c": "x"})", {"c"}},
        {R"({"a": 1, "gone": 2})", R"({"a": 1})", {}},
        {R"({"s": ""})", R"({"s": " "})", {"s"}},
        {R"({"f": 0.5})", R"({"f": 0.5})", {}},
        {R"({})", R"({})", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edited_keys(Json::parse(c.loaded), Json::parse(c.current)), c.edited) << c.loaded << " " << c.current;
}

// Only keys that are modes are cleared, and only when exactly true. The integer 1 and the hotkey's
// reset_session, an action, are left alone. When nothing is cleared the file is not rewritten,
// which the unusual spacing in the second case would reveal.
TEST(EndModes, ClearsOnlyModesThatAreOnAndWritesOnlyThen) {
    struct Case {
        const char* app;
        const char* file;
        std::vector<std::string> cleared;
        const char* after;  // nullptr: the file is not written
    };
    const Case cases[] = {
        {"buff", R"({"setup_mode": true, "tile_px": 17})", {"setup_mode"}, R"({"setup_mode": false, "tile_px": 17})"},
        {"buff", R"({"setup_mode": false,   "tile_px": 17})", {}, nullptr},
        {"buff", R"({"setup_mode": 1})", {}, nullptr},  // exactly true only
        {"buff", R"({"tile_px": 17})", {}, nullptr},
        {"hotkey", R"({"reset_session": true})", {}, nullptr},  // an action, not a mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchFolder dir;
        const Files files(dir, c.app, "{}");
        files.write(c.file);
        const auto cleared = end_modes(files.files);
        ASSERT_TRUE(cleared.ok()) << cleared.error();
        EXPECT_EQ(cleared.value(), c.cleared);
        EXPECT_EQ(files.text(), c.after ? to_json_text(Json::parse(c.after)) : std::string(c.file));
    }
}

// Sets the named key to true. The file is rewritten in to_json_text's form, with the other keys
// and their order kept.
TEST(SwitchOn, SetsTheButtonsKeyAndKeepsTheRest) {
    ScratchFolder dir;
    const Files map(dir, "map", MAP_EXAMPLE);
    map.write(R"({"log_dir": "x", "sync_now": false, "zoom": 1.5})");
    ASSERT_TRUE(switch_on(map.files, "sync_now").ok());
    EXPECT_EQ(map.text(), to_json_text(Json::parse(R"({"log_dir": "x", "sync_now": true, "zoom": 1.5})")));
}

// A shared key may be stored under another name per app: 'unlocked' lands in overlay_unlocked, and
// 'on' is coerced to true. The result lists each app's display name in the order the files were
// given. Apps are written one after another, so a failure on the buff file comes after the hotkey
// file already holds the new character.
TEST(WriteShared, EachAppUnderItsOwnKeyAndTheFirstFailureStops) {
    ScratchFolder dir;
    const Files hotkey(dir, "hotkey", HOTKEY_EXAMPLE);
    const Files buff(dir, "buff", BUFF_EXAMPLE);
    const Files map(dir, "map", MAP_EXAMPLE);
    hotkey.write(HOTKEY_FILE);
    buff.write(R"({"character": "Ann", "characters": {"Ann": {"cluster_x": 10}}})");
    map.write(MAP_EXAMPLE);

    auto names = write_shared("unlocked", "on", {hotkey.files});
    ASSERT_TRUE(names.ok()) << names.error();
    EXPECT_EQ(names.value(), std::vector<std::string>{"Hotkey bar"});
    EXPECT_EQ(hotkey.json()["overlay_unlocked"], true);
    EXPECT_FALSE(hotkey.json().contains("unlocked"));

    names = write_shared("log_dir", "E:\\game\\logs", {hotkey.files, map.files});
    ASSERT_TRUE(names.ok()) << names.error();
    EXPECT_EQ(names.value(), (std::vector<std::string>{"Hotkey bar", "World map"}));
    EXPECT_EQ(map.json()["log_dir"], "E:\\game\\logs");

    // The character goes through each app's own switch. The hotkey bar copies the active block
    // into the new one; the buff tracker adds no block.
    names = write_shared("character", "Cy", {hotkey.files, buff.files});
    ASSERT_TRUE(names.ok()) << names.error();
    EXPECT_EQ(hotkey.json()["characters"]["Cy"]["columns"], 6);       // inherited
    EXPECT_FALSE(buff.json()["characters"].contains("Cy"));           // not inherited
    EXPECT_EQ(shared_value("character", {hotkey.files, buff.files}), "Cy");

    buff.write("not json");
    names = write_shared("character", "Dee", {hotkey.files, buff.files, map.files});
    EXPECT_EQ(names.error().rfind("Your own buffs: settings.json is unreadable (", 0), 0u);
    EXPECT_EQ(hotkey.json()["character"], "Dee");  // written before the failure
    EXPECT_EQ(buff.text(), "not json");
}

// Without keep-empty, the first file's empty log_dir is passed over for the map's value. With
// keep-empty, the first readable file's value is returned even when empty, and an unreadable file
// is skipped. When no file is readable, the result is an empty string.
TEST(SharedValue, FirstReadableNonEmptyValueOrWithKeepEmptyTheFirstReadable) {
    ScratchFolder dir;
    const Files hotkey(dir, "hotkey", HOTKEY_EXAMPLE);
    const Files map(dir, "map", MAP_EXAMPLE);
    map.write(R"({"log_dir": "M:\\logs"})");
    hotkey.write(R"({"log_dir": "", "overlay_unlocked": false})");
    EXPECT_EQ(shared_value("log_dir", {hotkey.files, map.files}), "M:\\logs");
    EXPECT_EQ(shared_value("unlocked", {hotkey.files}, true), false);
    hotkey.write("{broken");
    EXPECT_EQ(shared_value("log_dir", {hotkey.files, map.files}, true), "M:\\logs");
    EXPECT_EQ(shared_value("unlocked", {hotkey.files}, true), "");
}

}  // namespace
}  // namespace vessik::pack
