/*
 * Checks the pack's fixed table of overlay apps and the helpers built on it: lookup by id, field
 * lookup and defaults, the split between shared and per-app fields, folder paths for installed and
 * portable layouts, and reading version lines. Most tests read the APPS rows through the app
 * helper below. The shipped-example test instead loads each app's real settings example from the
 * data folder beside the fixtures. It requires every listed field, mode and action key to be
 * present where that app keeps it.
 */
#include "overlay_pack/app_table.hpp"

#include <gtest/gtest.h>

#include "scratch_folder.hpp"

namespace vessik::pack {
namespace {

namespace fs = std::filesystem;

using testing::ScratchFolder;
using testing::write_text;

// The shipped data folders, data/<folder id>, as the installer lays them out in _internal.
const fs::path SHIPPED_DATA = fs::path(VESSIK_TEST_FIXTURES) / ".." / ".." / "data";

// Throws for an unknown id, so a wrong id in a test fails loudly instead of dereferencing null.
const App& app(std::string_view id) {
    const App* found = find_app(id);
    if (!found) throw std::logic_error("no app " + std::string(id));
    return *found;
}

// Turns field pointers into their keys, in order, so a whole tab can be compared in one EXPECT_EQ.
std::vector<std::string> keys_of(const std::vector<const Field*>& fields) {
    std::vector<std::string> keys;
    for (const Field* f : fields) keys.push_back(f->key);
    return keys;
}

// Same as keys_of but for app ids, keeping table order.
std::vector<std::string> ids_of(const std::vector<const App*>& apps) {
    std::vector<std::string> ids;
    for (const App* a : apps) ids.push_back(a->id);
    return ids;
}

// Row order is part of the contract: APPS[i] is compared to rows[i]. find_app must return the very
// table element rather than a copy.
TEST(AppTable, FourRowsInRailOrderEachWithItsOwnFolderProgramAndMutex) {
    ASSERT_EQ(APPS.size(), 4u);
    struct Row {
        const char *id, *name, *folder, *program, *mutex, *icon;
    };
    const Row rows[] = {
        {"hotkey", "Hotkey bar", "hotkey_overlay", "Vessik Hotkey Bar.exe", "VessikHotkeyOverlay_single_instance",
         "overlay.png"},
        {"party", "Party buffs", "party_overlay", "Vessik Party Buffs.exe", "VessikPartyOverlay_single_instance",
         "party.png"},
        {"buff", "Your own buffs", "buff_tracker", "Vessik Buff Tracker.exe", "VessikBuffTracker_single_instance",
         "buff_tracker.png"},
        {"map", "World map", "map_overlay", "Vessik Map.exe", "VessikMapOverlay_single_instance", "map.png"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].id);
        const App& a = APPS[i];
        EXPECT_EQ(a.id, rows[i].id);
        EXPECT_EQ(a.name, rows[i].name);
        EXPECT_EQ(a.folder_id, rows[i].folder);
        EXPECT_EQ(a.program_file, rows[i].program);
        EXPECT_EQ(a.mutex_name, rows[i].mutex);
        EXPECT_EQ(a.icon_file, rows[i].icon);
        EXPECT_TRUE(a.watches_settings);
        EXPECT_EQ(find_app(a.id), &a);
    }
    // The pack itself is not a row, so its id finds nothing.
    EXPECT_EQ(find_app("pack"), nullptr);
    // Only the hotkey app's version key differs; the other three all use "VERSION".
    EXPECT_NE(app("hotkey").version_key, app("party").version_key);
    for (const char* id : {"party", "buff", "map"}) EXPECT_EQ(app(id).version_key, "VERSION");
}

// The hotkey layout is per character and is copied to a new character. The buff layout is per
// character but starts fresh. Party has neither modes nor actions.
TEST(AppTable, ModesActionsAndCharacterRulesPerRow) {
    EXPECT_TRUE(app("hotkey").per_character_layout);
    EXPECT_TRUE(app("hotkey").inherit_on_new_character);
    ASSERT_EQ(app("hotkey").actions.size(), 1u);
    EXPECT_EQ(app("hotkey").actions[0].key, "reset_session");
    EXPECT_EQ(app("hotkey").actions[0].label, "Reset session counts");

    EXPECT_TRUE(app("buff").per_character_layout);
    EXPECT_FALSE(app("buff").inherit_on_new_character);
    ASSERT_EQ(app("buff").modes.size(), 1u);
    EXPECT_EQ(app("buff").modes[0].key, "setup_mode");
    EXPECT_EQ(app("buff").modes[0].label, "Set up the boxes…");
    EXPECT_EQ(app("buff").status_file, "status.txt");

    EXPECT_FALSE(app("party").per_character_layout);
    EXPECT_TRUE(app("party").modes.empty() && app("party").actions.empty());

    ASSERT_EQ(app("map").actions.size(), 1u);
    EXPECT_EQ(app("map").actions[0].key, "sync_now");
    EXPECT_EQ(app("map").actions[0].label, "Sync location now");
}

TEST(AppTable, StatusSegmentsAndIndentedBuffSwitches) {
    const App& buff = app("buff");
    EXPECT_EQ(field_by_key(buff, "show_potions").value()->status_segment, "potions");
    EXPECT_EQ(field_by_key(buff, "show_heals").value()->status_segment, "healing");
    // The leading spaces belong to the label itself and indent this switch under its parent when
    // shown.
    EXPECT_EQ(field_by_key(buff, "track_stat_buff").value()->label, "      Stat buff");
    // Only the two show_ switches feed the status file; every other buff field must have an empty
    // segment.
    for (const Field& f : buff.fields)
        if (f.key != "show_potions" && f.key != "show_heals") {
            EXPECT_TRUE(f.status_segment.empty()) << f.key;
        }
}

TEST(AppTable, FieldByKeyNamesTheAppAndTheKeyItLacks) {
    EXPECT_EQ(field_by_key(app("hotkey"), "columns").value()->label, "Tiles per row");
    // The error names the app id and the missing key, so a message alone says where to look.
    EXPECT_EQ(field_by_key(app("party"), "columns").error(), "party: no field 'columns'");
}

// make_field checks the kind string. An unknown or empty kind, or a choice without choices, gives
// an error naming the key. Each accepted spec must map back through kind_name to the same string.
TEST(MakeField, RefusesUnknownKindsAndChoicesWithoutChoices) {
    struct Case {
        FieldSpec spec;
        std::string error;
    };
    const Case cases[] = {
        {{.key = "size", .label = "Size", .kind = "integer"}, "size: unknown field kind 'integer'"},
        {{.key = "size", .label = "Size", .kind = ""}, "size: unknown field kind ''"},
        {{.key = "mode", .label = "Mode", .kind = "choice"}, "mode: a choice field needs choices"},
        {{.key = "mode", .label = "Mode", .kind = "choice", .choices = {"a", "b"}}, ""},
        {{.key = "dir", .label = "Dir", .kind = "path"}, ""},
    };
    for (const Case& c : cases) {
        const Result<Field> field = make_field(c.spec);
        EXPECT_EQ(field.error(), c.error) << c.spec.key << " " << c.spec.kind;
        if (c.error.empty()) {
            EXPECT_EQ(kind_name(field->kind), c.spec.kind);
        }
    }
}

// tab_fields leaves out the keys in SHARED_FIELDS, which are edited on the pack's own tab. The
// hotkey app carries all three shared keys, so its tab has three fewer fields than its row.
TEST(TabFields, SharedKeysAreOnThePackTabOnly) {
    const auto hotkey = keys_of(tab_fields(app("hotkey")));
    ASSERT_FALSE(hotkey.empty());
    EXPECT_EQ(hotkey.front(), "poll_interval_s");
    EXPECT_EQ(hotkey.size(), app("hotkey").fields.size() - 3);
    EXPECT_EQ(keys_of(tab_fields(app("party"))),
              (std::vector<std::string>{"hide_offline", "margin_right_px", "margin_top_px", "anchor_to_game_monitor",
                                        "font_px", "poll_interval_s", "picker_name_scale"}));
    EXPECT_EQ(keys_of(tab_fields(app("buff"))).front(), "show_buffs");
    EXPECT_EQ(keys_of(tab_fields(app("map"))).front(), "show_marker");
}

// Results follow APPS order. An app may store a shared key under its own name, as the hotkey app
// stores "unlocked" as "overlay_unlocked".
TEST(AppsWithShared, TheRowsCarryingEachSharedKeyInTableOrder) {
    EXPECT_EQ(ids_of(apps_with_shared("log_dir")), (std::vector<std::string>{"hotkey", "map"}));
    EXPECT_EQ(ids_of(apps_with_shared("character")), (std::vector<std::string>{"hotkey", "buff"}));
    EXPECT_EQ(ids_of(apps_with_shared("unlocked")), (std::vector<std::string>{"hotkey"}));
    EXPECT_TRUE(apps_with_shared("zoom").empty());
    EXPECT_EQ(*app("hotkey").own_key_for("unlocked"), "overlay_unlocked");
    ASSERT_EQ(SHARED_FIELDS.size(), 3u);
    EXPECT_EQ(SHARED_FIELDS[2].label, "Unlock to move (drag things, then turn it off)");
}

// In the installed layout, shipped files live under the program folder's _internal/<folder id>,
// while settings and status go under the roaming folder, and every program starts in the program
// folder. In the portable layout, everything sits under one root and each program lives and starts
// in its own folder.
TEST(AppFolders, InstalledAndPortableLayouts) {
    const fs::path programs = fs::path("C:/Programs/Vessik Vazurodo");
    const fs::path roaming = fs::path("C:/Users/ann/AppData/Roaming/Vessik Vazurodo");
    const fs::path portable = fs::path("D:/games/vessik");
    const App& buff = app("buff");

    const PackFolders installed = installed_folders(programs, roaming);
    EXPECT_EQ(example_path(buff, installed), programs / "_internal" / "buff_tracker" / "settings.example.json");
    EXPECT_EQ(version_path(buff, installed), programs / "_internal" / "buff_tracker" / "version.txt");
    EXPECT_EQ(icon_path(buff, installed), programs / "_internal" / "buff_tracker" / "icons" / "app" / "buff_tracker.png");
    EXPECT_EQ(settings_path(buff, installed), roaming / "buff_tracker" / "settings.json");
    EXPECT_EQ(status_path(buff, installed), roaming / "buff_tracker" / "status.txt");
    EXPECT_EQ(start_dir(buff, installed), programs);
    EXPECT_EQ(program_path(buff, installed), programs / "Vessik Buff Tracker.exe");
    EXPECT_EQ(pack_data_dir(installed), programs / "_internal" / "overlay_pack");
    EXPECT_EQ(pack_state_dir(installed), roaming / "overlay_pack");

    const PackFolders side_by_side = portable_folders(portable);
    EXPECT_EQ(example_path(buff, side_by_side), portable / "buff_tracker" / "settings.example.json");
    EXPECT_EQ(settings_path(buff, side_by_side), portable / "buff_tracker" / "settings.json");
    EXPECT_EQ(status_path(buff, side_by_side), portable / "buff_tracker" / "status.txt");
    EXPECT_EQ(start_dir(buff, side_by_side), portable / "buff_tracker");
    EXPECT_EQ(program_path(buff, side_by_side), portable / "buff_tracker" / "Vessik Buff Tracker.exe");
    EXPECT_EQ(pack_state_dir(side_by_side), portable / "overlay_pack");

    // The hotkey app has no status file, so it has no status path.
    EXPECT_EQ(status_path(app("hotkey"), installed), std::nullopt);
}

// folders_of builds PackFolders from the pack's own resolved Layout. With a separate roaming
// folder it is installed. With only the pack's folder it is portable, and its root is the parent
// of overlay_pack even with a trailing slash, so sibling folders such as map_overlay sit beside
// it.
TEST(AppFolders, FromThePacksOwnLayout) {
    const fs::path programs = fs::path("C:/Programs/Vessik Vazurodo");
    const fs::path roaming = fs::path("C:/Users/ann/AppData/Roaming/Vessik Vazurodo");
    const Layout installed = resolve_for("overlay_pack", programs, programs / "_internal", roaming);
    const PackFolders a = folders_of(installed);
    EXPECT_TRUE(a.installed);
    EXPECT_EQ(a.program_dir, programs);
    EXPECT_EQ(settings_path(app("map"), a), roaming / "map_overlay" / "settings.json");
    EXPECT_EQ(example_path(app("map"), a), programs / "_internal" / "map_overlay" / "settings.example.json");

    const fs::path root = fs::path("D:/games/vessik");
    const PackFolders b = folders_of(resolve_for("overlay_pack", root / "overlay_pack/", std::nullopt));
    EXPECT_FALSE(b.installed);
    EXPECT_EQ(settings_path(app("map"), b), root / "map_overlay" / "settings.json");
    EXPECT_EQ(pack_state_dir(b), root / "overlay_pack");
}

// Every listed key must be in the overlay's shipped example, where the overlay keeps it:
// the pack reads its defaults from there.
TEST(ShippedExamples, CarryEveryListedKeyWhereTheAppKeepsIt) {
    // Treating the shipped data folder as a portable root makes example_path point at data/<folder
    // id>/settings.example.json.
    const PackFolders shipped = portable_folders(SHIPPED_DATA);
    for (const App& a : APPS) {
        SCOPED_TRACE(a.id);
        const fs::path file = example_path(a, shipped);
        const Result<Json> example = load_example(a, shipped);
        // A missing or broken example records one failure and skips that app's key checks, so the
        // remaining apps are still checked.
        if (!example) {
            ADD_FAILURE() << "the shipped example of " << a.name << " is missing or broken: "
                          << file.lexically_normal().string() << " — " << example.error();
            continue;
        }
        for (const Field& f : a.fields) {
            EXPECT_TRUE(example_has_key(example.value(), f))
                << file.lexically_normal().string() << " lacks " << (f.per_character ? "per-character " : "")
                << "'" << f.key << "'";
            // Presence alone is not enough: default_for must also succeed, so every field gets a
            // usable default from the example.
            EXPECT_TRUE(default_for(a, example.value(), f).ok()) << f.key;
        }
        // Mode and action keys are looked for only at the top level of the example.
        for (const KeyButton& k : a.modes) EXPECT_TRUE(example->contains(k.key)) << k.key;
        for (const KeyButton& k : a.actions) EXPECT_TRUE(example->contains(k.key)) << k.key;
    }
}

// A per-character field is found in any block under "characters", and never at the top level. Any
// other field is found only at the top level. Non-object blocks, an array under "characters" or an
// array at the top all give false without throwing.
TEST(ExampleHasKey, PerCharacterKeysInAnyBlockOthersAtTheTop) {
    const Field top = make_field({.key = "tile_px", .label = "Icon", .kind = "int"}).value();
    const Field block = make_field({.key = "cluster_x", .label = "X", .kind = "int", .per_character = true}).value();
    struct Case {
        const char* example;
        bool top, block;
    };
    const Case cases[] = {
        {R"({"tile_px": 17, "cluster_x": 3})", true, false},
        {R"({"characters": {"A": {"tile_px": 1}, "B": {"cluster_x": 3}}})", false, true},
        {R"({"characters": {"A": 5, "B": []}})", false, false},
        {R"({"characters": []})", false, false},
        {R"([])", false, false},
    };
    for (const Case& c : cases) {
        const Json example = Json::parse(c.example);
        EXPECT_EQ(example_has_key(example, top), c.top) << c.example;
        EXPECT_EQ(example_has_key(example, block), c.block) << c.example;
    }
}

// Blocks are searched in file order, not sorted by name. The first block lacks cluster_x, the
// second gives 640, and the third's 7 is never reached. The top-level cluster_x of 1 is ignored
// for a per-character field.
TEST(DefaultFor, FirstBlockCarryingThePerCharacterKeyInFileOrder) {
    const App& buff = app("buff");
    const Field& x = *field_by_key(buff, "cluster_x").value();
    const Field& tile = *field_by_key(buff, "tile_px").value();
    const Json example = Json::parse(
        R"({"tile_px": 24, "cluster_x": 1, "characters": {"Zed": {"ui_scale": 1.4}, "Ann": {"cluster_x": 640}, "Bo": {"cluster_x": 7}}})");
    EXPECT_EQ(default_for(buff, example, x).value(), 640);
    EXPECT_EQ(default_for(buff, example, tile).value(), 24);
    const Json bare = Json::parse(R"({"cluster_x": 1})");
    EXPECT_EQ(default_for(buff, bare, x).error(), "buff: example has no per-character 'cluster_x'");
    EXPECT_EQ(default_for(buff, bare, tile).error(), "buff: example has no 'tile_px'");
}

// rfind(prefix, 0) == 0 is a starts-with test: the system's reason inside the parentheses varies,
// so only the prefix is pinned. These errors use the app's display name and the file name without
// its folder.
TEST(LoadExample, MissingOrBrokenFilesGiveAReasonNamingTheApp) {
    ScratchFolder dir;
    const App& party = app("party");
    EXPECT_EQ(load_example(party, dir / "none.json").error().rfind("Party buffs: none.json is unreadable (", 0), 0u);
    write_text(dir / "broken.json", "{\"a\": ");
    EXPECT_EQ(load_example(party, dir / "broken.json").error().rfind("Party buffs: broken.json is unreadable (", 0), 0u);
    write_text(dir / "list.json", "[1, 2]");
    // A file that parses but is not an object gets its own message rather than an unreadable one.
    EXPECT_EQ(load_example(party, dir / "list.json").error(), "Party buffs: list.json is not a JSON object");
}

// A match needs the key at the very start of a line, then optional blanks, "=", optional blanks
// and a double-quoted value. Text after the closing quote is allowed and CRLF is fine. The first
// matching line wins. VERSION_DATE does not count as VERSION, and neither does a longer key ending
// in it. Single quotes, indentation or an unclosed quote give no version.
TEST(ReadVersion, KeyEqualsQuotedVersionOnTheFirstLineThatHasIt) {
    struct Case {
        const char* text;
        const char* key;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"VERSION = \"3.8.0\"\n", "VERSION", "3.8.0"},
        {"VERSION=\"3.8.0\"", "VERSION", "3.8.0"},
        {"VERSION  =\t\"1.0\"  # build 7\r\n", "VERSION", "1.0"},
        {"# notes\nVERSION_DATE = \"x\"\nVERSION = \"2.3.0\"\nVERSION = \"9\"\n", "VERSION", "2.3.0"},
        {"VERSION = '3.8.0'\n", "VERSION", std::nullopt},
        {"  VERSION = \"3.8.0\"\n", "VERSION", std::nullopt},
        {"VERSION = \"3.8.0\n", "VERSION", std::nullopt},
        {"HOTKEY_BAR_VERSION = \"1.0.0\"\n", "VERSION", std::nullopt},
        {"\xEF\xBB\xBFHOTKEY_BAR_VERSION = \"1.0.0\"\n", "HOTKEY_BAR_VERSION", "1.0.0"},
        {"", "VERSION", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(version_in_text(c.text, c.key), c.version) << c.text;
}

// read_version errors name the app by id, unlike load_example, which uses the display name.
TEST(ReadVersion, FileErrorsNameTheAppAndTheFile) {
    ScratchFolder dir;
    const App& map = app("map");
    write_text(dir / "version.txt", "VERSION = '2.3.0'\n");
    EXPECT_EQ(read_version(map, dir / "version.txt").error(), "map: no VERSION in version.txt");
    write_text(dir / "version.txt", "VERSION = \"2.3.0\"\n");
    EXPECT_EQ(read_version(map, dir / "version.txt").value(), "2.3.0");
    EXPECT_EQ(read_version(map, dir / "gone.txt").error().rfind("map: gone.txt is unreadable (", 0), 0u);
}

}  // namespace
}  // namespace vessik::pack
