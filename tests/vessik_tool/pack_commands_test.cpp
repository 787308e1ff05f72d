// The pack's vessik-tool commands as a user runs them: status-hints, version-newer, coerce and
// edit-setting, each the pack's own core behind one JSON document and an exit code.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scratch_folder.hpp"
#include "tool_run.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Args = std::vector<std::string>;
using vessik::testing::read_text;
using vessik::testing::run_tool;
using vessik::testing::ScratchFolder;
using vessik::testing::ToolRun;

// Arguments joined with single spaces, used only to label failures; nothing is quoted, so one
// argument "a b" and two arguments "a", "b" print alike.
std::string joined(const Args& args) {
    std::string out;
    for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
    return out;
}

// rfind searching from position 0 can only find a match that begins there, so this is true only at
// the start; an empty prefix always matches.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A usage error: nothing on stdout, a message on stderr, exit 2.
void expect_usage_refusal(const Args& args) {
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.exit_code, 2) << joined(args);
    EXPECT_TRUE(run.out.empty()) << joined(args) << ": " << run.out;
    // args[0] is the command, so the stderr message must name it, as in "vessik-tool status-hints:
    // ". An empty args would read out of range here.
    EXPECT_NE(run.err.find("vessik-tool " + args[0] + ": "), std::string::npos) << joined(args) << ": " << run.err;
}

TEST(StatusHintsCommand, SegmentsAndPhrasesOfAStatusLine) {
    struct Case {
        std::string line;
        Json segments;
        Json hints;
    };
    // Each case gives a line, the segments expected and the hints expected. Only the potions and
    // healing segments are kept: buffs, scale and capture, and the "Set up needed for Ann"
    // lead-in, show up in neither field. Spaces after a segment are trimmed, as in the minimised
    // case. "nothing to count in that box" maps to "row not found — run Set up", while "off for
    // Ann" and "learning the row" map to an empty hint.
    const std::vector<Case> cases = {
        {"potions: no penalty   ·   healing: nothing to count in that box   ·   buffs: RA, MR   ·   scale: 1.40 "
         "(measured)   ·   capture: fast",
         {{"potions", "no penalty"}, {"healing", "nothing to count in that box"}},
         {{"potions", "row found"}, {"healing", "row not found — run Set up"}}},
        {"Set up needed for Ann   ·   potions: penalty (--)   ·   healing: off for Ann   ·   buffs: none active",
         {{"potions", "penalty (--)"}, {"healing", "off for Ann"}},
         {{"potions", "row found · penalty running"}, {"healing", ""}}},
        // An absent segment is left out, and its phrase is empty.
        {"potions: can't read — the game window is minimised   ", {{"potions", "can't read — the game window is minimised"}},
         {{"potions", "row found, can't read it now"}, {"healing", ""}}},
        {"healing: learning the row", {{"healing", "learning the row"}}, {{"potions", ""}, {"healing", ""}}},
        {"", Json::object(), {{"potions", ""}, {"healing", ""}}},
        // A line is never read as an option.
        {"--help", Json::object(), {{"potions", ""}, {"healing", ""}}},
    };
    for (const Case& c : cases) {
        // The line goes as a single argument, so an empty line and "--help" both reach the command
        // as text and exit 0.
        const ToolRun run = run_tool({"status-hints", c.line});
        ASSERT_EQ(run.exit_code, 0) << c.line << ": " << run.err;
        EXPECT_EQ(run.json(), (Json{{"segments", c.segments}, {"hints", c.hints}})) << c.line;
    }
}

TEST(StatusHintsCommand, RefusesAnythingButOneLine) {
    // No line and two lines are both usage errors: the command takes exactly one.
    for (const Args& args : std::vector<Args>{{"status-hints"}, {"status-hints", "potions: off", "healing: off"}})
        expect_usage_refusal(args);
}

TEST(VersionNewerCommand, ReadsBothVersionsAsTheUpdateCheckDoes) {
    struct Case {
        std::string remote;
        std::string local;
        Json remote_parts;
        Json local_parts;
        bool newer;
    };
    // Parts are compared as numbers, padding the shorter list with zeros: [1,9] < [1,10], and
    // 1.0.7 equals 1.0.7.0. Words and a trailing dot drop out, so "v2 beta" gives [2] and "1.0."
    // gives [1,0]. A 23-digit part stops at 2^64−1 instead of wrapping. A side with no number
    // gives null parts, and then newer is false.
    const std::vector<Case> cases = {
        {"1.0.8", "1.0.7", {1, 0, 8}, {1, 0, 7}, true},
        {"1.0.7", "1.0.7", {1, 0, 7}, {1, 0, 7}, false},
        {"1.0.7", "1.0.7.0", {1, 0, 7}, {1, 0, 7, 0}, false},  // the shorter one padded with zeros
        {"1.0.7.1", "1.0.7", {1, 0, 7, 1}, {1, 0, 7}, true},
        {"1.9", "1.10", {1, 9}, {1, 10}, false},  // numbers, not text
        {"v2 beta", "1.10", {2}, {1, 10}, true},
        {"1.0.", "0.9", {1, 0}, {0, 9}, true},
        {"99999999999999999999999", "1", {18446744073709551615ULL}, {1}, true},  // saturates, no wrap
        {"latest", "1.0.7", nullptr, {1, 0, 7}, false},
        {"1.0.7", "", {1, 0, 7}, nullptr, false},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool({"version-newer", c.remote, c.local});
        // Even a version with no number exits 0; its parts come back null in the document.
        ASSERT_EQ(run.exit_code, 0) << c.remote << " / " << c.local << ": " << run.err;
        EXPECT_EQ(run.json(), (Json{{"remote", c.remote_parts}, {"local", c.local_parts}, {"newer", c.newer}}))
            << c.remote << " / " << c.local;
    }
}

TEST(VersionNewerCommand, WithoutLocalComparesWithThisPacksVersion) {
    // The pack's own version comes from the version command. Comparing it with itself gives its
    // parsed parts, which every one-argument call below must report as local.
    const ToolRun version = run_tool({"version"});
    ASSERT_EQ(version.exit_code, 0);
    const std::string pack_version = version.json()["pack_version"].get<std::string>();
    const ToolRun own = run_tool({"version-newer", pack_version, pack_version});
    ASSERT_EQ(own.exit_code, 0);
    // Against the pack's own version, 999 is newer while 0.1 and the version itself are not.
    for (const auto& [remote, newer] : std::vector<std::pair<std::string, bool>>{{"999", true}, {"0.1", false},
                                                                                 {pack_version, false}}) {
        const ToolRun run = run_tool({"version-newer", remote});
        ASSERT_EQ(run.exit_code, 0) << remote;
        EXPECT_EQ(run.json()["local"], own.json()["local"]) << remote;
        EXPECT_EQ(run.json()["newer"], newer) << remote;
    }
}

TEST(VersionNewerCommand, RefusesOtherThanOneOrTwoVersions) {
    // No version and three versions are both usage errors.
    for (const Args& args : std::vector<Args>{{"version-newer"}, {"version-newer", "1", "2", "3"}})
        expect_usage_refusal(args);
}

TEST(CoerceCommand, StoresWhatTheEditorStoresOrSaysWhy) {
    struct Case {
        Args args;
        std::string value;  // the printed value's JSON text: 12 and 12.0 are told apart
        std::string refusal;
    };
    // The value is compared as dumped JSON text, so float "12" must print 12.0, and int "900.0"
    // read with --json must print 900. A word outside the true set reads as false ("maybe")
    // instead of being refused. Int allows + and surrounding spaces, but refuses a fraction, an
    // empty value and a 20-digit number. Float refuses 1e400 and nan. With --json, "true" is a
    // bool, not a number. Choice matching is case-sensitive, and str keeps its spaces. A table key
    // such as map.stale_after_minutes brings its own kind, so "15" becomes 15.0.
    const std::vector<Case> cases = {
        {{"bool", "On"}, "true", ""},
        {{"bool", " yes "}, "true", ""},
        {{"bool", "0"}, "false", ""},
        {{"bool", "maybe"}, "false", ""},
        {{"bool", "false", "--json"}, "false", ""},
        {{"int", " 12 "}, "12", ""},
        {{"int", "+7"}, "7", ""},
        {{"int", "-3"}, "-3", ""},
        {{"int", "900.0", "--json"}, "900", ""},
        {{"int", "12.5"}, "null", "Value: needs a whole number, got '12.5'"},
        {{"int", ""}, "null", "Value: needs a whole number, got ''"},
        {{"int", "99999999999999999999"}, "null", "Value: needs a whole number, got '99999999999999999999'"},
        {{"int", "true", "--json"}, "null", "Value: needs a whole number, got 'true'"},
        {{"float", "12"}, "12.0", ""},
        {{"float", " 0.25"}, "0.25", ""},
        {{"float", "1e400"}, "null", "Value: needs a number, got '1e400'"},
        {{"float", "nan"}, "null", "Value: needs a number, got 'nan'"},
        {{"float", "false", "--json"}, "null", "Value: needs a number, got 'false'"},
        {{"choice", "b", "--choices", "a,b"}, "\"b\"", ""},
        {{"choice", "B", "--choices", "a,b"}, "null", "Value: needs one of a, b, got 'B'"},
        {{"str", "  x "}, "\"  x \"", ""},
        {{"path", "C:\\Games\\Vessik"}, "\"C:\\\\Games\\\\Vessik\"", ""},
        {{"int", "abc", "--label", "Columns"}, "null", "Columns: needs a whole number, got 'abc'"},
        // A field of the pack's table brings its own kind and label.
        {{"hotkey.tile_size_px", "abc"}, "null", "Tile size (px): needs a whole number, got 'abc'"},
        {{"buff.show_potions", "On"}, "true", ""},
        {{"map.stale_after_minutes", "15"}, "15.0", ""},
        {{"party.poll_interval_s", "soon"}, "null", "Read the party window every (seconds): needs a number, got 'soon'"},
    };
    for (const Case& c : cases) {
        Args args = {"coerce"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = run_tool(args);
        // Refusing a value is a normal result with exit 0. The document then holds a null value
        // and the message; an accepted value has a null refusal.
        ASSERT_EQ(run.exit_code, 0) << joined(args) << ": " << run.err;
        const Json printed = run.json();
        EXPECT_EQ(printed["value"].dump(), c.value) << joined(args);
        EXPECT_EQ(printed["refusal"], c.refusal.empty() ? Json(nullptr) : Json(c.refusal)) << joined(args);
    }
}

TEST(CoerceCommand, RefusesAKindItDoesNotKnowAsUsage) {
    // Usage errors, not refusals: an unknown kind, choice with no --choices or an empty list,
    // --choices on a non-choice kind, an unknown key or app, --label on a table field, invalid
    // JSON under --json, a missing value, and an unknown option.
    for (const Args& args : std::vector<Args>{
             {"coerce", "number", "1"},
             {"coerce", "choice", "a"},
             {"coerce", "choice", "a", "--choices", ""},
             {"coerce", "int", "1", "--choices", "a,b"},
             {"coerce", "hotkey.no_such_key", "1"},
             {"coerce", "launcher.tile_size_px", "1"},
             {"coerce", "hotkey.tile_size_px", "1", "--label", "Size"},
             {"coerce", "int", "{", "--json"},
             {"coerce", "int"},
             {"coerce", "int", "1", "--strict"},
         })
        expect_usage_refusal(args);
}

// Each test gets its own fresh folder. dir must stay declared before file: members are built in
// declaration order, and file's initialiser reads dir.
class EditSettingCommand : public ::testing::Test {
protected:
    ScratchFolder dir;
    const fs::path file = dir / "settings.json";

    // rest is APP KEY VALUE [options] and must hold at least the app. The file path goes right
    // after the app, as edit-setting expects.
    ToolRun edit(const Args& rest) {
        Args args = {"edit-setting", rest[0], file.string()};
        args.insert(args.end(), rest.begin() + 1, rest.end());
        return run_tool(args);
    }
};

TEST_F(EditSettingCommand, WritesTheOneKeyWhereTheOverlayKeepsItAndNothingElse) {
    struct Case {
        std::string name;
        std::string before;
        Args edit;  // APP KEY VALUE [options]
        std::string value;
        std::optional<std::string> character;  // the block written into
        std::string after;
    };
    const std::string map_file = "{\n  \"settings_version\": 1,\n  \"window_w\": 900,\n  \"zoom\": 0.0,\n"
                                 "  \"stale_after_minutes\": 15.0,\n  \"sync_now\": false\n}";
    const std::string corwen = "{\n  \"character\": \"Corwen\",\n  \"characters\": {\n    \"Corwen\": {\n"
                               "      \"tile_size_px\": 64,\n      \"columns\": 6\n    }\n  }\n}";
    // Files are written with two-space indent and their own key order, and floats keep a fraction
    // (20.0). A per-character key is written into the chosen character's block and printed with
    // that character. overlay_unlocked lands at the top level, after the existing keys, with a
    // null character. A hotkey character is trimmed and copies the current block. A buff character
    // gets no block. A missing block is made for show_potions, where "off" gives false.
    const std::vector<Case> cases = {
        {"top-level int", map_file, {"map", "window_w", "1200"}, "1200", std::nullopt,
         "{\n  \"settings_version\": 1,\n  \"window_w\": 1200,\n  \"zoom\": 0.0,\n"
         "  \"stale_after_minutes\": 15.0,\n  \"sync_now\": false\n}"},
        {"float from a whole number", map_file, {"map", "stale_after_minutes", "20"}, "20.0", std::nullopt,
         "{\n  \"settings_version\": 1,\n  \"window_w\": 900,\n  \"zoom\": 0.0,\n"
         "  \"stale_after_minutes\": 20.0,\n  \"sync_now\": false\n}"},
        {"per-character field", corwen, {"hotkey", "tile_size_px", "40"}, "40", "Corwen",
         "{\n  \"character\": \"Corwen\",\n  \"characters\": {\n    \"Corwen\": {\n"
         "      \"tile_size_px\": 40,\n      \"columns\": 6\n    }\n  }\n}"},
        {"bool from a checkbox", corwen, {"hotkey", "overlay_unlocked", "true", "--json"}, "true", std::nullopt,
         "{\n  \"character\": \"Corwen\",\n  \"characters\": {\n    \"Corwen\": {\n"
         "      \"tile_size_px\": 64,\n      \"columns\": 6\n    }\n  },\n  \"overlay_unlocked\": true\n}"},
        // The hotkey bar's new character starts from the current layout; the old one keeps it.
        {"hotkey bar: new character", corwen, {"hotkey", "character", " Ilsabet "}, "\"Ilsabet\"", std::nullopt,
         "{\n  \"character\": \"Ilsabet\",\n  \"characters\": {\n    \"Corwen\": {\n"
         "      \"tile_size_px\": 64,\n      \"columns\": 6\n    },\n    \"Ilsabet\": {\n"
         "      \"tile_size_px\": 64,\n      \"columns\": 6\n    }\n  }\n}"},
        // The Buff Tracker learns a new character afresh: no block is made for it.
        {"buff tracker: new character", corwen, {"buff", "character", "Ilsabet"}, "\"Ilsabet\"", std::nullopt,
         "{\n  \"character\": \"Ilsabet\",\n  \"characters\": {\n    \"Corwen\": {\n"
         "      \"tile_size_px\": 64,\n      \"columns\": 6\n    }\n  }\n}"},
        {"block made for the character", "{\n  \"character\": \"Ann\",\n  \"characters\": {}\n}",
         {"buff", "show_potions", "off"}, "false", "Ann",
         "{\n  \"character\": \"Ann\",\n  \"characters\": {\n    \"Ann\": {\n      \"show_potions\": false\n"
         "    }\n  }\n}"},
    };
    for (const Case& c : cases) {
        // One file serves every case, so each case first overwrites it with its own before text.
        vessik::testing::write_text(file, c.before);
        const ToolRun run = edit(c.edit);
        ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
        const Json printed = run.json();
        EXPECT_EQ(printed["app"], c.edit[0]) << c.name;
        EXPECT_EQ(printed["key"], c.edit[1]) << c.name;
        EXPECT_EQ(printed["value"].dump(), c.value) << c.name;
        EXPECT_EQ(printed["character"], c.character ? Json(*c.character) : Json(nullptr)) << c.name;
        EXPECT_EQ(read_text(file), c.after) << c.name;
    }
}

TEST_F(EditSettingCommand, AnOverlayThatNeverRanStartsFromItsExample) {
    // Two example sources: the example shipped for the map overlay, and one passed with --example.
    const fs::path shipped = fs::path(VESSIK_DATA_DIR) / "map_overlay" / "settings.example.json";
    const fs::path own_example = dir.write("example.json", "{\n  \"window_w\": 640,\n  \"zoom\": 0.5\n}");
    struct Case {
        Args extra;
        fs::path example;
    };
    for (const Case& c : {Case{{}, shipped}, Case{{"--example", own_example.string()}, own_example}}) {
        // Removing the file makes each pass an overlay that never ran, so the edit must start from
        // the example.
        fs::remove(file);
        Args args = {"map", "window_w", "1200"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun run = edit(args);
        ASSERT_EQ(run.exit_code, 0) << c.example << ": " << run.err;
        EXPECT_EQ(run.json()["value"], 1200);
        // ordered_json keeps the example's key order. Setting window_w and dumping with indent 2
        // gives the exact bytes expected in the file.
        nlohmann::ordered_json expected = nlohmann::ordered_json::parse(read_text(c.example));
        expected["window_w"] = 1200;
        EXPECT_EQ(read_text(file), expected.dump(2)) << c.example;
    }
}

TEST_F(EditSettingCommand, TheEditorsRefusalIsPrintedAndTheFileLeftAsItWas) {
    struct Case {
        std::optional<std::string> before;  // none: the overlay never ran
        Args edit;
        std::string error;  // the start of the editor's text
    };
    const std::string corwen = "{\n  \"character\": \"Corwen\",\n  \"characters\": {\n    \"Corwen\": {}\n  }\n}";
    // Each refusal exits 1 with the error in the document and the same text on stderr. It is
    // matched as a prefix because the end can carry detail, such as the parser's message after
    // "unreadable (".
    const std::vector<Case> cases = {
        {"{\n  \"character\": \"\"\n}", {"hotkey", "tile_size_px", "40"},
         "Hotkey bar: pick a character first — in the game, type /display hotkeys once, then choose the name on the "
         "Pack tab."},
        {std::nullopt, {"hotkey", "tile_size_px", "40"}, "Hotkey bar: pick a character first"},
        {corwen, {"hotkey", "tile_size_px", "abc"}, "Tile size (px): needs a whole number, got 'abc'"},
        // A value that cannot be coerced is refused before any file is read or made.
        {std::nullopt, {"hotkey", "tile_size_px", "abc"}, "Tile size (px): needs a whole number, got 'abc'"},
        {"{\n  \"character\": \"Corwen\",\n  \"characters\": \"lost\"\n}", {"hotkey", "columns", "4"},
         "Hotkey bar: 'characters' is not an object"},
        {corwen, {"hotkey", "character", "   "}, "Character: cannot be empty"},
        {"{\"window_w\": 900,", {"map", "window_w", "1200"}, "World map: settings.json is unreadable ("},
        {"[1, 2]", {"map", "window_w", "1200"}, "World map: settings.json is not a JSON object"},
    };
    for (const Case& c : cases) {
        // The file is removed first and written only when the case has before text, so a case with
        // none runs with no file at all.
        fs::remove(file);
        if (c.before) vessik::testing::write_text(file, *c.before);
        const ToolRun run = edit(c.edit);
        const std::string name = joined(c.edit);
        EXPECT_EQ(run.exit_code, 1) << name;
        const std::string error = run.json()["error"].get<std::string>();
        EXPECT_TRUE(starts_with(error, c.error)) << name << ": " << error;
        EXPECT_NE(run.err.find(error), std::string::npos) << name << ": " << run.err;
        if (c.before)
            EXPECT_EQ(read_text(file), *c.before) << name;
        else
            EXPECT_FALSE(fs::exists(file)) << name;
    }
}

TEST_F(EditSettingCommand, RefusesWhatNamesNoEditAsUsage) {
    const std::string before = "{\n  \"window_w\": 900\n}";
    vessik::testing::write_text(file, before);
    const std::string f = file.string();
    // Usage errors: an unknown app, an action key, a missing value, bad JSON under --json, a
    // number given with --json for character, and an unknown option. None may touch the file.
    for (const Args& args : std::vector<Args>{
             {"edit-setting", "launcher", f, "window_w", "1"},
             {"edit-setting", "map", f, "sync_now", "true"},  // an action key, not a field
             {"edit-setting", "map", f, "window_w"},
             {"edit-setting", "map", f, "window_w", "{", "--json"},
             {"edit-setting", "hotkey", f, "character", "5", "--json"},
             {"edit-setting", "map", f, "window_w", "1", "--force"},
         }) {
        expect_usage_refusal(args);
        EXPECT_EQ(read_text(file), before) << joined(args);
    }
}

}  // namespace
