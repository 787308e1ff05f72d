/*
 * Decides where an overlay program reads its bundled data and keeps its state, and prepares that
 * state folder at start. resolve picks between a source layout, with everything beside the
 * executable, and an installed one, with a bundle folder beside the executable and state under
 * roaming app data. For installed programs only, start_layout then tests that the state folder is
 * writable and moves state files once from a legacy folder. Each move goes through move_path, with
 * copy_then_swap when a rename cannot cross volumes, and the collected messages reach the log
 * through write_startup_lines.
 */
#include "overlay_common/layout.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "overlay_common/logging.hpp"
#include "base/utf8.hpp"

namespace fs = std::filesystem;

namespace vessik {
namespace {

#ifdef _WIN32
constexpr const char* HOME_VARIABLE = "USERPROFILE";
#else
constexpr const char* HOME_VARIABLE = "HOME";
#endif

std::string lookup(const Environment& environment, const std::string& name) {
    const auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
}

// True only when the item is known to exist (a dangling link counts: it holds the name).
bool present(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at a link itself, not at its target, so a link whose target is gone
    // still holds the name. Any error counts as absent.
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

std::string create_empty_file(const fs::path& path) {
    errno = 0;
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    // fopen is not required to set errno, so a zero errno is reported as access denied; a failed
    // close likewise falls back to an I/O error.
    if (!file) return std::generic_category().message(errno ? errno : EACCES);
    if (std::fclose(file) != 0) return std::generic_category().message(errno ? errno : EIO);
    return {};
}

fs::path comparable(const fs::path& path) {
    std::error_code ec;
    // weakly_canonical resolves links and dot parts for whatever prefix exists. If it fails,
    // absolute is tried, and if that fails too the path is compared as given.
    fs::path full = fs::weakly_canonical(path, ec);
    if (ec) full = fs::absolute(path, ec);
    return (ec ? path : full).lexically_normal();
}

bool lies_within(const fs::path& inner, const fs::path& outer) {
    const fs::path a = comparable(inner);
    const fs::path b = comparable(outer);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        // lexically_normal keeps a trailing separator as an empty last element; skipping it makes
        // "/a/b/" contain "/a/b/c". The comparison is by whole components, so "/a/bc" does not lie
        // within "/a/b".
        if (bi->empty() && std::next(bi) == b.end()) break;  // trailing separator
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

fs::path unused_sibling(const fs::path& path, std::string_view suffix) {
    for (int n = 0;; ++n) {
        fs::path name = path.filename();
        name += std::string(suffix);
        if (n > 0) name += "-" + std::to_string(n);
        const fs::path candidate = path.parent_path() / name;
        if (!present(candidate)) return candidate;
    }
}

// The cross-volume move: see move_path.
std::string copy_then_swap(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    // The copy is made beside the destination and the original is set aside beside the source, so
    // each later rename stays on one volume. Until the final rename, the source is either intact
    // or can be renamed back.
    const fs::path copy = unused_sibling(destination, ".moving");
    fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        return ec.message();
    }
    const fs::path aside = unused_sibling(source, ".moved-away");
    fs::rename(source, aside, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        return ec.message();
    }
    fs::rename(copy, destination, ec);
    if (ec) {
        std::error_code ignored;
        // Renaming the set-aside source back leaves a failed move with the source where it was.
        fs::rename(aside, source, ignored);
        fs::remove_all(copy, ignored);
        return ec.message();
    }
    // What cannot be deleted stays under the set-aside name, where nothing reads it.
    std::error_code ignored;
    fs::remove_all(aside, ignored);
    return {};
}

fs::path folder_name_of(const fs::path& dir) {
    const fs::path normal = dir.lexically_normal();
    // Example: "maps/Viewer/" keeps its trailing separator after normalizing and has no filename,
    // so the parent path's last part, "Viewer", is taken.
    return normal.has_filename() ? normal.filename() : normal.parent_path().filename();
}

}  // namespace

Environment appdata_environment() { return read_environment({"APPDATA", HOME_VARIABLE}); }

fs::path appdata_root(const Environment& environment) {
    const std::string appdata = lookup(environment, "APPDATA");
    if (!appdata.empty()) return path_from_utf8(appdata) / path_from_utf8(PACK_NAME);
    // Without any home folder this stays relative to the working folder; the write test
    // then says where it tried.
    const fs::path home = path_from_utf8(lookup(environment, HOME_VARIABLE));
    return home / "AppData" / "Roaming" / path_from_utf8(PACK_NAME);
}

fs::path appdata_root() { return appdata_root(appdata_environment()); }

Layout resolve_for(std::string_view app_id, const fs::path& source_dir,
                   const std::optional<fs::path>& bundle_dir, const std::optional<fs::path>& state_root) {
    Layout layout;
    layout.app_id = std::string(app_id);
    // Without a bundle folder the program runs from its source folder, which then holds both data
    // and state; start_layout neither creates nor migrates anything for it.
    if (!bundle_dir) {
        layout.data_dir = source_dir;
        layout.state_dir = source_dir;
        layout.installed = false;
        return layout;
    }
    const fs::path id = path_from_utf8(app_id);
    layout.data_dir = *bundle_dir / id;
    layout.state_dir = (state_root ? *state_root : appdata_root()) / id;
    layout.installed = true;
    return layout;
}

Layout resolve(std::string_view app_id, const fs::path& exe_dir, const Environment& environment) {
    const fs::path bundle = exe_dir / path_from_utf8(BUNDLE_DIR_NAME);
    std::error_code ec;
    // A bundle folder beside the executable is the only sign of an installed copy. An error while
    // checking counts as not installed.
    if (fs::is_directory(bundle, ec)) return resolve_for(app_id, exe_dir, bundle, appdata_root(environment));
    return resolve_for(app_id, exe_dir, std::nullopt);
}

Layout resolve(std::string_view app_id, const fs::path& exe_dir) {
    return resolve(app_id, exe_dir, appdata_environment());
}

Layout ensure_state_dir(Layout layout) {
    std::string reason;
    std::error_code ec;
    fs::create_directories(layout.state_dir, ec);
    if (ec) {
        reason = ec.message();
    } else {
        const fs::path probe = layout.state_dir / ".write-test";
        reason = create_empty_file(probe);
        // remove returning false with no error means the probe was already gone, which is no
        // failure; only a reported error is kept.
        if (reason.empty() && !fs::remove(probe, ec) && ec) reason = ec.message();
    }
    if (reason.empty()) {
        layout.state_error.clear();
    } else {
        layout.state_error = "can't write to " + path_to_utf8(layout.state_dir) + " (" + reason +
                             ") — settings won't be remembered";
    }
    return layout;
}

std::string move_path(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    // Example: a destination "/s/sub" for source folder "/s" is refused before any rename or copy
    // is tried.
    if (fs::is_directory(source, ec) && lies_within(destination, source))
        return "a folder cannot be moved into itself";
    fs::rename(source, destination, ec);
    if (!ec) return {};
#ifdef _WIN32
    // The runtime reports every failed rename as a generic error here, so a move between
    // volumes cannot be told apart: try the copy, which fails safely for other causes.
    return copy_then_swap(source, destination);
#else
    // Only a cross-device failure tries the copy; any other rename error is returned as it is.
    if (ec == std::errc::cross_device_link) return copy_then_swap(source, destination);
    return ec.message();
#endif
}

std::vector<std::string> migrate_once(const fs::path& state_dir, const std::vector<fs::path>& legacy_dirs,
                                      const std::vector<std::string>& names) {
    // Migration happens at most once: if any one of the names already exists in the state folder,
    // nothing is moved, even files still left in a legacy folder.
    for (const std::string& name : names)
        if (present(state_dir / path_from_utf8(name))) return {};

    for (const fs::path& legacy : legacy_dirs) {
        std::vector<std::string> found;
        for (const std::string& name : names)
            if (present(legacy / path_from_utf8(name))) found.push_back(name);
        // Only the first legacy folder that holds any of the names is used; once a move has been
        // tried there, later folders are not looked at.
        if (found.empty()) continue;

        std::error_code ec;
        fs::create_directories(state_dir, ec);
        if (ec) return {"could not create " + path_to_utf8(state_dir) + ": " + ec.message()};

        std::vector<std::string> lines;
        for (const std::string& name : found) {
            const fs::path source = legacy / path_from_utf8(name);
            const fs::path destination = state_dir / path_from_utf8(name);
            const std::string error = move_path(source, destination);
            if (error.empty())
                lines.push_back("moved " + path_to_utf8(source) + " -> " + path_to_utf8(destination));
            else
                lines.push_back("could not move " + path_to_utf8(source) + ": " + error);
        }
        // Each file gets its own line, moved or not, so a partial migration shows which names
        // failed.
        return lines;
    }
    return {};
}

const std::vector<ProgramNamespace>& program_namespaces() {
    // The third field, when not empty, is the executable folder name that marks a legacy state
    // location; only the map overlay's entry sets one.
    static const std::vector<ProgramNamespace> table = {
        {BUFF_TRACKER_ID, {"settings.json", "own_row", "potion_row", "heal_row"}, {}},
        {PARTY_OVERLAY_ID, {"settings.json", "party_members"}, {}},
        {MAP_OVERLAY_ID, {"settings.json"}, "Vessik Map"},
        {HOTKEY_OVERLAY_ID, {"settings.json"}, {}},
        {OVERLAY_PACK_ID, {}, {}},
    };
    return table;
}

const ProgramNamespace* find_program_namespace(std::string_view app_id) {
    for (const ProgramNamespace& program : program_namespaces())
        if (program.app_id == app_id) return &program;
    return nullptr;
}

std::vector<fs::path> legacy_dirs_for(const ProgramNamespace& program, const fs::path& exe_dir) {
    if (program.legacy_exe_folder_name.empty()) return {};
    // The executable's own folder counts as the legacy location only when its last name matches
    // exactly.
    if (folder_name_of(exe_dir) != path_from_utf8(program.legacy_exe_folder_name)) return {};
    return {exe_dir};
}

Layout start_layout(std::string_view app_id, const fs::path& exe_dir, const Environment& environment) {
    const ProgramNamespace* program = find_program_namespace(app_id);
    if (!program) throw std::invalid_argument("unknown folder id " + std::string(app_id));
    Layout layout = resolve(app_id, exe_dir, environment);
    if (!layout.installed) return layout;
    layout = ensure_state_dir(std::move(layout));
    // Migration is attempted even when the write test failed, and both outcomes reach the log
    // through startup_lines.
    layout.moved = migrate_once(layout.state_dir, legacy_dirs_for(*program, exe_dir), program->state_files);
    return layout;
}

Layout start_layout(std::string_view app_id, const fs::path& exe_dir) {
    return start_layout(app_id, exe_dir, appdata_environment());
}

std::vector<std::string> startup_lines(const Layout& layout) {
    std::vector<std::string> lines = layout.moved;
    // Move lines come first and the write-test error last.
    if (!layout.state_error.empty()) lines.push_back(layout.state_error);
    return lines;
}

void write_startup_lines(const Layout& layout) {
    for (const std::string& line : startup_lines(layout)) write_startup_line(layout.app_id, line);
}

}  // namespace vessik
