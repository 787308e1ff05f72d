#pragma once
// The pack's editor of the overlays' own settings files, under the settings window.
//
// The overlay owns its file and rewrites it at any moment (a dragged position, a cleared
// action key), so nothing is cached: every call reads the file, changes what it must and
// writes the object back whole, in the one settings text form, keeping the file's key
// order, so only the edited lines change. Between the read and the write the file's stamp
// is checked again; when another program wrote meanwhile the edit is redone over its
// version, so an edit never loses another writer's change.
//
// Every failure is a SettingsError: the one line of text the settings window shows, given
// back as a Result's reason. A value that cannot be coerced is refused before the file is
// read; a file that cannot be read is never written over.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "overlay_common/json_text.hpp"
#include "overlay_pack/app_table.hpp"

namespace vessik::pack {

// One overlay's row and the two files the editor works on. settings_file may be any path
// in place of the overlay's own.
struct AppFiles {
    const App* app = nullptr;
    std::filesystem::path settings_file;
    std::filesystem::path example_file;
};

AppFiles app_files(const App& app, const PackFolders& folders);

// The settings object; the example's when the overlay never ran (no file yet).
// "<app name>: <file name> is unreadable (<error>)", "<app name>: <file name> is not a JSON
// object".
Result<Json> read_raw(const AppFiles& files);

// The value a page shows: a per-character field from the active character's block (the
// top level when no character is named), any other from the top level; the example's
// default where the file lacks it.
Result<Json> get_value(const AppFiles& files, const Field& field, const Json& data);
Result<Json> get_value(const AppFiles& files, const Field& field);

// A widget's content (a flag, or text) in the field's stored type. Fails with
// "<label>: needs <what>, got '<raw>'".
Result<Json> coerce(const Field& field, const Json& raw);

// Where a write of a per-character field goes in `document`: the active character's
// block, created when missing. With no character named: refused for an overlay with a
// per-character layout ("<app name>: pick a character first — ..."), the top level for
// any other. "<app name>: 'characters' is not an object" when it is something else.
Result<Json*> active_block(const App& app, Json& document);

// Coerces the value, then puts the key where the overlay keeps it.
Status write_value(const AppFiles& files, const Field& field, const Json& value);

// The keys of `current` whose value differs from what the page loaded, or that it did not
// load, in the order of `current`. Never compared with the file: a value the overlay wrote
// while the page was open must not be put back by a widget the user did not touch.
std::vector<std::string> edited_keys(const Json& loaded, const Json& current);

// Writes the edited keys (all in one read, change and write) and gives them back. A value
// that cannot be coerced or placed refuses the whole page and writes nothing.
Result<std::vector<std::string>> save_edits(const AppFiles& files, const Json& loaded, const Json& current);

// Sets false every mode key of the row that is exactly true in the file and gives those
// keys; a file with no mode on is not written.
Result<std::vector<std::string>> end_modes(const AppFiles& files);

// Switches the active character. For an overlay with a per-character layout that inherits,
// a name without a block starts from a copy of the current name's block; the old name
// keeps its own. "Character: cannot be empty" for a blank name.
Status write_character(const AppFiles& files, std::string_view name);

// Writes a shared value into each overlay given, in order, under its own key (the
// character through write_character). The first failure stops the walk; the overlays
// before it stay written. Gives the display names written.
Result<std::vector<std::string>> write_shared(std::string_view shared_key, const Json& value,
                                              const std::vector<AppFiles>& apps);

// A shared value as the Pack tab shows it: the first overlay (in the order given) whose
// file is readable and holds the value not empty; with keep_empty, the first readable
// one's value whatever it is. An empty text when there is none.
Json shared_value(std::string_view shared_key, const std::vector<AppFiles>& apps, bool keep_empty = false);

// A mode or action button: sets that top-level key true.
Status switch_on(const AppFiles& files, std::string_view key);

// Writes a whole object over the file.
Status write_raw(const AppFiles& files, const Json& object);

}  // namespace vessik::pack
