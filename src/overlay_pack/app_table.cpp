/*
 * Holds the table of the four overlays the pack manages, and derives from a row everything else
 * the pack needs: which fields to show, where its files lie and what its shipped files say.
 * build_apps writes the rows once while the program initialises, passing each field through
 * make_field so a bad kind name stops the program instead of reaching the window. The path helpers
 * first resolve a PackFolders from the pack's own layout, then join its data or state root with
 * the row's folder_id. The example and version readers wrap every failure in a message that names
 * the overlay.
 */
#include "overlay_pack/app_table.hpp"

#include <array>
#include <stdexcept>
#include <utility>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "overlay_common/settings_file.hpp"

namespace vessik::pack {

namespace fs = std::filesystem;

namespace {

// The one table both kind_name and kind_from_name walk, so a kind and its name cannot drift apart.
// A FieldKind without a row here makes kind_name throw.
constexpr std::array<std::pair<FieldKind, std::string_view>, 6> KIND_NAMES{{
    {FieldKind::boolean, "bool"},
    {FieldKind::whole, "int"},
    {FieldKind::real, "float"},
    {FieldKind::text, "str"},
    {FieldKind::path, "path"},
    {FieldKind::choice, "choice"},
}};

// The table is written here, so a field it refuses is a programming error, caught when
// the program starts.
Field checked(FieldSpec spec) {
    // APPS is built during dynamic initialisation, so this throw leaves a non-local initialiser
    // and the language ends the program with std::terminate before main runs.
    Result<Field> field = make_field(std::move(spec));
    if (!field) throw std::logic_error("app table: " + field.error());
    return std::move(field).value();
}

// A top-level field: not per-character, with no choices and no status segment.
Field plain(std::string key, std::string label, std::string kind, std::string note = {}) {
    return checked({.key = std::move(key), .label = std::move(label), .kind = std::move(kind), .note = std::move(note)});
}

// Like plain, but per_character is set, so the value lives in the active character's block under
// "characters".
Field layout(std::string key, std::string label, std::string kind, std::string note = {}) {
    return checked({.key = std::move(key),
                    .label = std::move(label),
                    .kind = std::move(kind),
                    .note = std::move(note),
                    .per_character = true});
}

// The three buff switches sit indented under "Show buff icons".
constexpr std::string_view INDENT = "      ";

// Row order is the order the settings window's rail and the Pack tab list the overlays; field
// order within a row is display order. Each shared entry pairs a pack-wide key with the overlay's
// own key: hotkey's "unlocked" is written to its "overlay_unlocked".
std::vector<App> build_apps() {
    std::vector<App> apps;

    // The only row whose version line uses HOTKEY_VERSION_KEY; the other three read VERSION.
    apps.push_back(App{
        .id = "hotkey",
        .name = "Hotkey bar",
        .folder_id = std::string(HOTKEY_OVERLAY_ID),
        .entry = "Vessik Hotkey Bar.exe",
        .program_file = "Vessik Hotkey Bar.exe",
        .version_file = std::string(VERSION_FILE_NAME),
        .version_key = std::string(HOTKEY_VERSION_KEY),
        .mutex_name = "VessikHotkeyOverlay_single_instance",
        .fields =
            {
                plain("log_dir", "Game log folder", "path", "Where the game writes its Hotkeys and day logs."),
                plain("character", "Character", "str",
                      "Whose hotkey dump to follow. Layout is remembered per character."),
                plain("overlay_unlocked", "Unlock to move", "bool",
                      "On: the bar and the tracker can be dragged. Off: clicks go through to the game."),
                plain("poll_interval_s", "Check the dump file every (seconds)", "float"),
                plain("hover_fade_alpha", "Fade to this opacity under the mouse (1 = never fade)", "float"),
                plain("anchor_to_game_monitor", "Keep to the game's monitor", "bool",
                      "On: the bar and the tracker keep to the edges of the monitor the game is on. Off: to the "
                      "primary monitor's."),
                layout("arrow_tracker_enabled", "Arrow tracker (ranger)", "bool",
                       "Arrows shot / picked up / banked — drop your arrows once to start counting."),
                layout("tile_size_px", "Tile size (px)", "int"),
                layout("tile_gap_px", "Gap between tiles (px)", "int"),
                layout("columns", "Tiles per row", "int"),
                layout("margin_right_px", "Distance from the right edge (px)", "int"),
                layout("margin_bottom_px", "Distance from the bottom edge (px)", "int"),
                layout("cast_tracker_enabled", "Show the cast tracker panel", "bool"),
                layout("cast_margin_left_px", "Tracker: distance from the left edge (px)", "int"),
                layout("cast_margin_top_px", "Tracker: distance from the top edge (px)", "int"),
                layout("cast_font_px", "Tracker: text size (px)", "int"),
                layout("cast_text_outline", "Tracker: outline the text", "bool"),
                layout("cast_max_rows", "Tracker: most rows to show", "int"),
            },
        .icon_file = "overlay.png",
        .shared = {{"log_dir", "log_dir"}, {"character", "character"}, {"unlocked", "overlay_unlocked"}},
        .per_character_layout = true,
        .inherit_on_new_character = true,
        .watches_settings = true,
        .modes = {},
        .modes_hint = {},
        .actions = {{"reset_session", "Reset session counts"}},
        .status_file = {},
    });

    // No shared keys, so tab_fields keeps all seven fields on this overlay's own tab.
    apps.push_back(App{
        .id = "party",
        .name = "Party buffs",
        .folder_id = std::string(PARTY_OVERLAY_ID),
        .entry = "Vessik Party Buffs.exe",
        .program_file = "Vessik Party Buffs.exe",
        .version_file = std::string(VERSION_FILE_NAME),
        .version_key = std::string(VERSION_KEY),
        .mutex_name = "VessikPartyOverlay_single_instance",
        .fields =
            {
                plain("hide_offline", "Hide members who are offline", "bool"),
                plain("margin_right_px", "Distance from the right edge (px)", "int"),
                plain("margin_top_px", "Distance from the top edge (px)", "int"),
                plain("anchor_to_game_monitor", "Keep to the game's monitor", "bool",
                      "On: the panel keeps to the edges of the monitor the game is on. Off: to the primary "
                      "monitor's."),
                plain("font_px", "Text size (px)", "int"),
                plain("poll_interval_s", "Read the party window every (seconds)", "float"),
                plain("picker_name_scale", "Manage-members window: name size (times captured)", "float"),
            },
        .icon_file = "party.png",
        .shared = {},
        .per_character_layout = false,
        .inherit_on_new_character = true,
        .watches_settings = true,
        .modes = {},
        .modes_hint = {},
        .actions = {},
        .status_file = {},
    });

    // show_potions and show_heals go through checked directly because they also need a
    // status_segment, which plain and layout do not set.
    apps.push_back(App{
        .id = "buff",
        .name = "Your own buffs",
        .folder_id = std::string(BUFF_TRACKER_ID),
        .entry = "Vessik Buff Tracker.exe",
        .program_file = "Vessik Buff Tracker.exe",
        .version_file = std::string(VERSION_FILE_NAME),
        .version_key = std::string(VERSION_KEY),
        .mutex_name = "VessikBuffTracker_single_instance",
        .fields =
            {
                plain("character", "Character", "str",
                      "Whose Set up (row picture, potion pictures, scale, position) to use."),
                plain("show_buffs", "Show buff icons", "bool"),
                plain("track_reflective_armor", std::string(INDENT) + "Reflective Armor", "bool"),
                plain("track_magic_reflection", std::string(INDENT) + "Magic Reflection", "bool"),
                plain("track_stat_buff", std::string(INDENT) + "Stat buff", "bool"),
                plain("show_countdown", "Show the potion countdown", "bool"),
                checked({.key = "show_potions",
                         .label = "Track mana potions",
                         .kind = "bool",
                         .note = "Untick for a character who carries no mana potions — no potion tile, no ?.",
                         .per_character = true,
                         .status_segment = "potions"}),
                checked({.key = "show_heals",
                         .label = "Track healing potions",
                         .kind = "bool",
                         .note = "Untick for a character who carries no healing potions — no tile, no ?.",
                         .per_character = true,
                         .status_segment = "healing"}),
                plain("tile_px", "Icon size (px)", "int", "17 small · 24 medium · 34 large"),
                layout("cluster_x", "Readout position: x (client window px)", "int",
                       "Set up the boxes… below is the easier way — drag it there."),
                layout("cluster_y", "Readout position: y (client window px)", "int"),
                plain("poll_interval_s", "Read the screen every (seconds)", "float"),
            },
        .icon_file = "buff_tracker.png",
        .shared = {{"character", "character"}},
        .per_character_layout = true,
        // A new name gets no block: the window shows the example's values for it, and the
        // tracker runs Set up afresh for a character it has not learned.
        .inherit_on_new_character = false,
        .watches_settings = true,
        .modes = {{"setup_mode", "Set up the boxes…"}},
        .modes_hint = "Three boxes appear over the game: BLUE goes on your mana potion row, ORANGE on your "
                      "healing potion row, YELLOW on your own row in the party window. Each one row thin. "
                      "Then Done.",
        .actions = {},
        .status_file = "status.txt",
    });

    // Shares only log_dir, so its log folder is edited on the Pack tab together with the hotkey
    // bar's.
    apps.push_back(App{
        .id = "map",
        .name = "World map",
        .folder_id = std::string(MAP_OVERLAY_ID),
        .entry = "Vessik Map.exe",
        .program_file = "Vessik Map.exe",
        .version_file = std::string(VERSION_FILE_NAME),
        .version_key = std::string(VERSION_KEY),
        .mutex_name = "VessikMapOverlay_single_instance",
        .fields =
            {
                plain("log_dir", "Game log folder", "path", "Empty = find it from the game's own config."),
                plain("show_marker", "Show the 'you are here' marker", "bool"),
                plain("show_pin_labels", "Show pin labels", "bool"),
                plain("stale_after_minutes", "Marker greys out after (minutes)", "float"),
                plain("collapsed", "Start collapsed to the small puck", "bool"),
                plain("window_x", "Map window: left (px)", "int"),
                plain("window_y", "Map window: top (px)", "int"),
                plain("window_w", "Map window: width (px)", "int"),
                plain("window_h", "Map window: height (px)", "int"),
                plain("puck_x", "Puck: left (px)", "int"),
                plain("puck_y", "Puck: top (px)", "int"),
                plain("poll_interval_s", "Re-read the log every (seconds)", "float"),
            },
        .icon_file = "map.png",
        .shared = {{"log_dir", "log_dir"}},
        .per_character_layout = false,
        .inherit_on_new_character = true,
        .watches_settings = true,
        .modes = {},
        .modes_hint = {},
        .actions = {{"sync_now", "Sync location now"}},
        .status_file = {},
    });
    // Returned by value into APPS, which is never changed afterwards, so pointers into it stay
    // valid for the whole run.
    return apps;
}

// lexically_normal keeps a trailing separator as an empty filename, so "P/_internal/overlay_pack/"
// would still have that separator afterwards; dropping it here means the parent_path calls in
// folders_of step to "P/_internal" instead of stopping at "P/_internal/overlay_pack".
fs::path without_trailing_separator(fs::path p) {
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    return p;
}

// Reads at most MAX_SETTINGS_BYTES. A success passes through unchanged; a failure gains the
// caller's name and the file's name, e.g. "hotkey: version.txt is unreadable (<reason>)".
Result<std::string> read_text(const std::string& who, const fs::path& file) {
    Result<std::string> read = read_whole_file(file, MAX_SETTINGS_BYTES);
    if (!read) return Result<std::string>::failure(who + ": " + path_to_utf8(file.filename()) + " is unreadable (" +
                                                   read.error() + ")");
    return read;
}

// substr clamps to the text's length, so text shorter than the prefix simply compares unequal and
// never throws.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Only spaces and tabs count as blanks; a carriage return stays in the text.
std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

}  // namespace

// These keys are the same strings as the shared_key values in the rows' shared lists; a key found
// in no row reaches no overlay.
const std::vector<SharedField> SHARED_FIELDS{
    {"log_dir", "Game log folder"},
    {"character", "Character"},
    {"unlocked", "Unlock to move (drag things, then turn it off)"},
};

// Built from build_apps when this file's statics initialise, after SHARED_FIELDS above.
const std::vector<App> APPS = build_apps();

// Linear search over the six pairs; it throws only for an enumerator left out of KIND_NAMES.
std::string_view kind_name(FieldKind kind) {
    for (const auto& [k, name] : KIND_NAMES)
        if (k == kind) return name;
    throw std::logic_error("a field kind without a name");
}

// An exact, case-sensitive match: "Bool" or "integer" gives nothing.
std::optional<FieldKind> kind_from_name(std::string_view name) {
    for (const auto& [k, n] : KIND_NAMES)
        if (n == name) return k;
    return std::nullopt;
}

// Only two rules are checked. Choices given to a field that is not a choice field are kept as they
// are, and the braced list must follow Field's member order: key, label, kind, note,
// per_character, choices, status_segment.
Result<Field> make_field(FieldSpec spec) {
    const std::optional<FieldKind> kind = kind_from_name(spec.kind);
    if (!kind) return Result<Field>::failure(spec.key + ": unknown field kind '" + spec.kind + "'");
    if (*kind == FieldKind::choice && spec.choices.empty())
        return Result<Field>::failure(spec.key + ": a choice field needs choices");
    return Field{std::move(spec.key),           std::move(spec.label),   *kind,
                 std::move(spec.note),          spec.per_character,      std::move(spec.choices),
                 std::move(spec.status_segment)};
}

// The first matching entry wins. The pointer refers into this row's shared vector and lives as
// long as the row.
const std::string* App::own_key_for(std::string_view shared_key) const {
    for (const SharedKey& s : shared)
        if (s.shared_key == shared_key) return &s.app_key;
    return nullptr;
}

// Gives nullptr for an unknown id; the ids are "hotkey", "party", "buff" and "map".
const App* find_app(std::string_view id) {
    for (const App& app : APPS)
        if (app.id == id) return &app;
    return nullptr;
}

// The pointer refers into the row's fields; the first field with that key wins.
Result<const Field*> field_by_key(const App& app, std::string_view key) {
    for (const Field& field : app.fields)
        if (field.key == key) return &field;
    return Result<const Field*>::failure(app.id + ": no field '" + std::string(key) + "'");
}

// e.g. "log_dir" gives the hotkey bar and the map, "character" the hotkey bar and the buff
// tracker, "unlocked" the hotkey bar alone.
std::vector<const App*> apps_with_shared(std::string_view shared_key) {
    std::vector<const App*> out;
    for (const App& app : APPS)
        if (app.own_key_for(shared_key)) out.push_back(&app);
    return out;
}

// Fields are compared with each shared entry's app_key, not its shared_key. The hotkey row's 18
// fields lose log_dir, character and overlay_unlocked, leaving 15 on its tab.
std::vector<const Field*> tab_fields(const App& app) {
    std::vector<const Field*> out;
    for (const Field& field : app.fields) {
        bool shared = false;
        for (const SharedKey& s : app.shared) shared = shared || s.app_key == field.key;
        if (!shared) out.push_back(&field);
    }
    return out;
}

// Data and state share one root, and program_dir stays empty: start_dir and program_path read it
// only when installed is set.
PackFolders portable_folders(const fs::path& root) {
    const fs::path r = without_trailing_separator(root);
    return PackFolders{.installed = false, .data_root = r, .state_root = r, .program_dir = {}};
}

// The bundle folder's name is assumed here to be BUNDLE_DIR_NAME; folders_of replaces that guess
// with the folder it actually found.
PackFolders installed_folders(const fs::path& program_dir, const fs::path& state_root) {
    const fs::path dir = without_trailing_separator(program_dir);
    return PackFolders{.installed = true,
                       .data_root = dir / std::string(BUNDLE_DIR_NAME),
                       .state_root = without_trailing_separator(state_root),
                       .program_dir = dir};
}

// Portable: data_dir is "<root>/overlay_pack", so its parent is the root. Installed, with data_dir
// "P/_internal/overlay_pack" and state_dir "S/overlay_pack": the bundle is "P/_internal", the
// programs sit in "P" and state_root is "S".
PackFolders folders_of(const Layout& pack_layout) {
    const fs::path data = without_trailing_separator(pack_layout.data_dir);
    if (!pack_layout.installed) return portable_folders(data.parent_path());
    // data_dir is _internal/overlay_pack; the programs sit beside _internal.
    const fs::path bundle = data.parent_path();
    PackFolders folders = installed_folders(bundle.parent_path(), without_trailing_separator(pack_layout.state_dir).parent_path());
    // Uses the bundle folder actually found instead of program_dir joined with BUNDLE_DIR_NAME.
    folders.data_root = bundle;
    return folders;
}

fs::path data_dir(const App& app, const PackFolders& folders) { return folders.data_root / app.folder_id; }

fs::path state_dir(const App& app, const PackFolders& folders) { return folders.state_root / app.folder_id; }

// Installed, every overlay starts in the one shared program folder; portable, each starts in its
// own folder.
fs::path start_dir(const App& app, const PackFolders& folders) {
    return folders.installed ? folders.program_dir : folders.data_root / app.folder_id;
}

// The installed layout looks up program_file beside the pack, the portable layout looks up entry
// inside the overlay's folder; the two names are separate fields even where equal.
fs::path program_path(const App& app, const PackFolders& folders) {
    return folders.installed ? folders.program_dir / path_from_utf8(app.program_file)
                             : folders.data_root / app.folder_id / path_from_utf8(app.entry);
}

fs::path settings_path(const App& app, const PackFolders& folders) {
    return state_dir(app, folders) / std::string(SETTINGS_FILE_NAME);
}

fs::path example_path(const App& app, const PackFolders& folders) {
    return data_dir(app, folders) / std::string(EXAMPLE_FILE_NAME);
}

fs::path version_path(const App& app, const PackFolders& folders) {
    return data_dir(app, folders) / path_from_utf8(app.version_file);
}

fs::path icon_path(const App& app, const PackFolders& folders) {
    return data_dir(app, folders) / "icons" / "app" / path_from_utf8(app.icon_file);
}

// The settings file's parent is state_dir, so the buff tracker's status lands at
// "<state_root>/<its folder id>/status.txt".
std::optional<fs::path> status_path(const App& app, const PackFolders& folders) {
    if (app.status_file.empty()) return std::nullopt;
    return settings_path(app, folders).parent_path() / path_from_utf8(app.status_file);
}

fs::path pack_data_dir(const PackFolders& folders) { return folders.data_root / std::string(OVERLAY_PACK_ID); }

fs::path pack_state_dir(const PackFolders& folders) { return folders.state_root / std::string(OVERLAY_PACK_ID); }

// Three failures: the file cannot be read, its text is not JSON, or its top level is not an
// object. Unlike most messages here these name the overlay by display name, not by id.
Result<Json> load_example(const App& app, const fs::path& example_file) {
    Result<std::string> text = read_text(app.name, example_file);
    if (!text) return Result<Json>::failure(text.error());
    JsonParse parsed = parse_json_text(text.value());
    const std::string file = path_to_utf8(example_file.filename());
    if (!parsed.ok()) return Result<Json>::failure(app.name + ": " + file + " is unreadable (" + parsed.error + ")");
    if (!parsed.value.is_object()) return Result<Json>::failure(app.name + ": " + file + " is not a JSON object");
    return std::move(parsed.value);
}

Result<Json> load_example(const App& app, const PackFolders& folders) {
    return load_example(app, example_path(app, folders));
}

// A per-character field counts as present if any object block under "characters" holds it; blocks
// that are not objects and a "characters" value that is not an object are ignored.
bool example_has_key(const Json& example, const Field& field) {
    if (!example.is_object()) return false;
    if (!field.per_character) return example.contains(field.key);
    const auto characters = example.find(std::string(CHARACTERS_KEY));
    if (characters == example.end() || !characters->is_object()) return false;
    for (const auto& [name, block] : characters->items())
        if (block.is_object() && block.contains(field.key)) return true;
    return false;
}

// Takes the value from the first object block the iteration reaches that holds the key, skipping
// blocks that are not objects. A non-object example fails for both kinds of field.
Result<Json> default_for(const App& app, const Json& example, const Field& field) {
    if (field.per_character) {
        const auto characters = example.is_object() ? example.find(std::string(CHARACTERS_KEY)) : example.end();
        if (example.is_object() && characters != example.end() && characters->is_object())
            for (const auto& [name, block] : characters->items()) {
                if (!block.is_object()) continue;
                const auto value = block.find(field.key);
                if (value != block.end()) return *value;
            }
        return Result<Json>::failure(app.id + ": example has no per-character '" + field.key + "'");
    }
    if (example.is_object()) {
        const auto value = example.find(field.key);
        if (value != example.end()) return *value;
    }
    return Result<Json>::failure(app.id + ": example has no '" + field.key + "'");
}

// e.g. the line `VERSION = "1.2.3"` with key "VERSION" gives "1.2.3". A line must start with the
// key exactly, so leading blanks stop a match. "VERSION_DATE = ..." passes the prefix test but is
// skipped because no "=" follows. A line with an unclosed quote is skipped and the search goes on.
// Text after the closing quote, such as a CR, is ignored, and `""` gives an empty version.
std::optional<std::string> version_in_text(std::string_view text, std::string_view key) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    // A UTF-8 byte order mark would otherwise sit before the key on the first line and stop it
    // from matching.
    if (starts_with(text, BOM)) text.remove_prefix(BOM.size());
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no further newline the remaining text is the last line, and emptying the text ends
        // the loop after it.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!starts_with(line, key)) continue;
        line = skip_blanks(line.substr(key.size()));
        if (!starts_with(line, "=")) continue;
        line = skip_blanks(line.substr(1));
        if (!starts_with(line, "\"")) continue;
        line.remove_prefix(1);
        const std::size_t close = line.find('"');
        if (close == std::string_view::npos) continue;
        return std::string(line.substr(0, close));
    }
    return std::nullopt;
}

// A read failure is passed on unchanged; a readable file without a usable line reports the key and
// the file name.
Result<std::string> read_version(const App& app, const fs::path& version_file) {
    Result<std::string> text = read_text(app.id, version_file);
    if (!text) return text;
    std::optional<std::string> version = version_in_text(text.value(), app.version_key);
    if (!version)
        return Result<std::string>::failure(app.id + ": no " + app.version_key + " in " +
                                            path_to_utf8(version_file.filename()));
    return std::move(*version);
}

Result<std::string> read_version(const App& app, const PackFolders& folders) {
    return read_version(app, version_path(app, folders));
}

}  // namespace vessik::pack
