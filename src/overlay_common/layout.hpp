#pragma once
// Where a program's shipped data is read and where its state is written.
//
// Portable layout: the programs sit side by side, each in a folder named by its folder id
// ("buff_tracker", ...); that folder is both its data and its state folder.
// Installed layout: the five executables share one folder, which also holds "_internal"
// with one data folder per folder id ("_internal/<app_id>/"); state goes to
// %APPDATA%\Vessik Vazurodo\<app_id>\, because the program folder is read-only and
// "_internal" is removed on uninstall. A program knows it runs installed when a folder
// named "_internal" sits beside its executable.
//
// The layout is resolved once at start-up, before the settings are read, and never again.
// Nothing here throws: a state folder that cannot be written is reported and the program
// runs on its defaults, which beats refusing to start.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlay_common/environment.hpp"

namespace vessik {

inline constexpr std::string_view PACK_NAME = "Vessik Vazurodo";
inline constexpr std::string_view BUNDLE_DIR_NAME = "_internal";

inline constexpr std::string_view BUFF_TRACKER_ID = "buff_tracker";
inline constexpr std::string_view PARTY_OVERLAY_ID = "party_overlay";
inline constexpr std::string_view MAP_OVERLAY_ID = "map_overlay";
inline constexpr std::string_view HOTKEY_OVERLAY_ID = "hotkey_overlay";
inline constexpr std::string_view OVERLAY_PACK_ID = "overlay_pack";

struct Layout {
    std::string app_id;
    std::filesystem::path data_dir;
    std::filesystem::path state_dir;
    bool installed = false;
    std::vector<std::string> moved;  // lines reported by the one-time move
    std::string state_error;         // why state_dir cannot be written; empty when it can
};


// The variables the state-folder rule reads from this process: APPDATA, and the home folder
// (USERPROFILE on Windows, HOME elsewhere).
Environment appdata_environment();

// %APPDATA%\Vessik Vazurodo; when APPDATA is unset or empty, the home folder's
// AppData\Roaming\Vessik Vazurodo.
std::filesystem::path appdata_root(const Environment& environment);
std::filesystem::path appdata_root();

// Pure. No bundle_dir: portable, data_dir = state_dir = source_dir. With bundle_dir (the
// "_internal" folder): data_dir = bundle_dir/app_id, state_dir = state_root/app_id, the
// state root defaulting to appdata_root().
Layout resolve_for(std::string_view app_id, const std::filesystem::path& source_dir,
                   const std::optional<std::filesystem::path>& bundle_dir,
                   const std::optional<std::filesystem::path>& state_root = std::nullopt);

// resolve_for against this process: installed when exe_dir holds a "_internal" folder;
// the state root comes from the environment given (this process's by default).
Layout resolve(std::string_view app_id, const std::filesystem::path& exe_dir,
               const Environment& environment);
Layout resolve(std::string_view app_id, const std::filesystem::path& exe_dir);

// Creates state_dir and proves it writable with an empty ".write-test" file; sets
// state_error to "can't write to <state_dir> (<reason>) — settings won't be remembered"
// when it is not, clears it when it is.
Layout ensure_state_dir(Layout layout);

// Moves the state files an older release kept elsewhere into state_dir, once: nothing
// happens when any of names is already in state_dir. Only the first legacy folder that
// holds any of names is used. Returns one line per item: "moved <source> -> <destination>"
// or "could not move <source>: <error>"; or the single line
// "could not create <state_dir>: <error>".
std::vector<std::string> migrate_once(const std::filesystem::path& state_dir,
                                      const std::vector<std::filesystem::path>& legacy_dirs,
                                      const std::vector<std::string>& names);

// Moves one file or folder. Same-volume moves are a rename. Across volumes the item is
// copied beside the destination, the source is set aside by a rename in its own folder, the
// copy takes the destination name and only then is the set-aside source deleted: there
// are never two live copies, and on any failure the source is back where it was.
// Returns empty on success, else the reason.
std::string move_path(const std::filesystem::path& source, const std::filesystem::path& destination);

// What each program contributes to the rule: the state files the one-time move may carry
// and where an older release kept them.
struct ProgramNamespace {
    std::string_view app_id;
    std::vector<std::string> state_files;
    // The older map release kept its state beside its executable, in a folder it named
    // "Vessik Map"; that folder is a legacy folder only when the executable's folder has
    // this name. Empty: no legacy folders.
    std::string_view legacy_exe_folder_name;
};

const std::vector<ProgramNamespace>& program_namespaces();
const ProgramNamespace* find_program_namespace(std::string_view app_id);
std::vector<std::filesystem::path> legacy_dirs_for(const ProgramNamespace& program,
                                                   const std::filesystem::path& exe_dir);

// Start-up of an overlay: resolve; when installed, ensure_state_dir and migrate_once with
// the program's own table row, the lines stored in `moved`. An app_id missing from the
// table is a programming error (std::invalid_argument).
Layout start_layout(std::string_view app_id, const std::filesystem::path& exe_dir,
                    const Environment& environment);
Layout start_layout(std::string_view app_id, const std::filesystem::path& exe_dir);

// The start-up report: each moved line, then the state error when there is one.
// write_startup_lines puts each on standard output as "<app_id>: <line>".
std::vector<std::string> startup_lines(const Layout& layout);
void write_startup_lines(const Layout& layout);

}  // namespace vessik
