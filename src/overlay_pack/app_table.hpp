#pragma once
// Everything the pack knows about the four overlays, one row each: how to start it, where
// its files are, which of its settings keys the settings window edits and under which
// label, which values it shares with the others, and which modes and actions it offers.
// No other part of the pack names an overlay: the window iterates APPS, the editor and
// the launcher take a row.
//
// Defaults are never restated here. Each overlay ships settings.example.json with its
// whole schema; the pack reads defaults from it, and a listed key the example lacks is a
// fault of this table (a test walks every shipped example).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "overlay_common/json_text.hpp"
#include "overlay_common/layout.hpp"

namespace vessik::pack {

// ---------------------------------------------------------------- fields

// The widget a field gets and the JSON type it is stored as.
enum class FieldKind { boolean, whole, real, text, path, choice };

// "bool", "int", "float", "str", "path", "choice".
std::string_view kind_name(FieldKind kind);
std::optional<FieldKind> kind_from_name(std::string_view name);

// One editable key of an overlay's settings file.
struct Field {
    std::string key;
    std::string label;
    FieldKind kind = FieldKind::text;
    std::string note;
    // Kept in the active character's block under "characters", not at the top level.
    bool per_character = false;
    std::vector<std::string> choices;  // a choice field's allowed values
    // The segment of the overlay's status line shown beside this field ("potions").
    std::string status_segment;
};

// A field as written down, its kind still a name.
struct FieldSpec {
    std::string key;
    std::string label;
    std::string kind;
    std::string note = {};
    bool per_character = false;
    std::vector<std::string> choices = {};
    std::string status_segment = {};
};

// Refuses "<key>: unknown field kind '<kind>'" and "<key>: a choice field needs choices".
Result<Field> make_field(FieldSpec spec);

// ---------------------------------------------------------------- rows

struct KeyButton {
    std::string key;
    std::string label;
};

// A pack-wide value this overlay carries, and its own key for it.
struct SharedKey {
    std::string shared_key;
    std::string app_key;
};

struct App {
    std::string id;         // "hotkey", "party", "buff", "map"
    std::string name;       // display name
    std::string folder_id;  // its data and state folders' name
    std::string entry;         // its program inside its own folder (portable layout)
    std::string program_file;  // its program beside the pack's (installed layout)
    std::string version_file;  // in its data folder
    std::string version_key;
    std::string mutex_name;  // its own single-instance mutex; the pack never opens it
    std::vector<Field> fields;  // in display order
    std::string icon_file;      // in its data folder under icons/app
    std::vector<SharedKey> shared;
    bool per_character_layout = false;
    // A character never seen before starts from a copy of the current character's block.
    bool inherit_on_new_character = true;
    // Reloads its settings file while running: no restart after an edit.
    bool watches_settings = false;
    std::vector<KeyButton> modes;  // keys of modes the overlay leaves by itself
    std::string modes_hint;
    std::vector<KeyButton> actions;  // one-shot keys the overlay consumes and clears
    std::string status_file;         // its one-line status file, empty when it has none

    // The overlay's own key for a shared key, or nullptr when it does not carry it.
    const std::string* own_key_for(std::string_view shared_key) const;
};

struct SharedField {
    std::string key;
    std::string label;
};

// Edited once on the Pack tab, written into every overlay that carries them.
extern const std::vector<SharedField> SHARED_FIELDS;

inline constexpr std::string_view SHARED_LOG_DIR = "log_dir";
inline constexpr std::string_view SHARED_CHARACTER = "character";
inline constexpr std::string_view SHARED_UNLOCKED = "unlocked";

inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view EXAMPLE_FILE_NAME = "settings.example.json";
// Each overlay's data folder holds this file with one line `<version key> = "x.y.z"`.
inline constexpr std::string_view VERSION_FILE_NAME = "version.txt";
inline constexpr std::string_view HOTKEY_VERSION_KEY = "HOTKEY_BAR_VERSION";
inline constexpr std::string_view VERSION_KEY = "VERSION";

// The four rows, in the order of the settings window's rail and the Pack tab's list.
extern const std::vector<App> APPS;

const App* find_app(std::string_view id);
// "<app id>: no field '<key>'".
Result<const Field*> field_by_key(const App& app, std::string_view key);
// The rows carrying a shared key, in table order.
std::vector<const App*> apps_with_shared(std::string_view shared_key);
// The row's fields minus those its shared keys name: a shared value is edited on the Pack
// tab only.
std::vector<const Field*> tab_fields(const App& app);

// ---------------------------------------------------------------- folders

// Where the overlays live, as seen from the pack.
//   installed: data in _internal/<folder id>, state in %APPDATA%/Vessik Vazurodo/<folder
//              id>, every program in the folder that holds _internal;
//   portable:  each program in its own folder <root>/<folder id>, data and state alike.
struct PackFolders {
    bool installed = false;
    std::filesystem::path data_root;    // _internal, or the folder holding every program's folder
    std::filesystem::path state_root;   // %APPDATA%/Vessik Vazurodo, or data_root
    std::filesystem::path program_dir;  // installed: where the five programs are
};

PackFolders portable_folders(const std::filesystem::path& root);
PackFolders installed_folders(const std::filesystem::path& program_dir, const std::filesystem::path& state_root);
// From the pack's own resolved layout (folder id overlay_pack).
PackFolders folders_of(const Layout& pack_layout);

std::filesystem::path data_dir(const App& app, const PackFolders& folders);
std::filesystem::path state_dir(const App& app, const PackFolders& folders);
// The folder the child is started in.
std::filesystem::path start_dir(const App& app, const PackFolders& folders);
// The program that is started.
std::filesystem::path program_path(const App& app, const PackFolders& folders);
std::filesystem::path settings_path(const App& app, const PackFolders& folders);
std::filesystem::path example_path(const App& app, const PackFolders& folders);
std::filesystem::path version_path(const App& app, const PackFolders& folders);
std::filesystem::path icon_path(const App& app, const PackFolders& folders);
// Beside the settings file; none for a row without a status file.
std::optional<std::filesystem::path> status_path(const App& app, const PackFolders& folders);
std::filesystem::path pack_data_dir(const PackFolders& folders);
std::filesystem::path pack_state_dir(const PackFolders& folders);

// ---------------------------------------------------------------- shipped files

// The example's JSON object. "<app name>: settings.example.json is unreadable (<error>)",
// or "... is not a JSON object".
Result<Json> load_example(const App& app, const std::filesystem::path& example_file);
Result<Json> load_example(const App& app, const PackFolders& folders);

// Whether the example carries the field where the overlay keeps it: a per-character field
// in at least one block under "characters", any other at the top level.
bool example_has_key(const Json& example, const Field& field);

// The shipped default: a per-character field's value in the first block (file order) that
// carries it, "<app id>: example has no per-character '<key>'" when none does; any other
// field's top-level value, "<app id>: example has no '<key>'" when absent.
Result<Json> default_for(const App& app, const Json& example, const Field& field);

// The version in a version file's text: the first line that starts with the key, then
// optional blanks, "=", optional blanks and a double-quoted version; none without one.
std::optional<std::string> version_in_text(std::string_view text, std::string_view key);
// "<app id>: no <version key> in <file name>", or "<app id>: <file name> is unreadable
// (<error>)".
Result<std::string> read_version(const App& app, const std::filesystem::path& version_file);
Result<std::string> read_version(const App& app, const PackFolders& folders);

}  // namespace vessik::pack
