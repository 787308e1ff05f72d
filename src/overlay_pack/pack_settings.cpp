/*
 * Reads and writes the pack's settings as one JSON object. load checks whether the file exists,
 * reads it with read_settings_document and maps it through from_json; save serialises with to_json
 * and writes the whole text. from_json starts from the defaults and copies in only keys that are
 * present, so a partial or damaged file still gives a complete struct. to_json writes a
 * start_on_launch entry for every app in APPS, so a saved file lists each of them.
 */
#include "overlay_pack/pack_settings.hpp"

#include <system_error>

#include "base/whole_file.hpp"
#include "overlay_common/logging.hpp"
#include "overlay_common/settings_file.hpp"

namespace vessik::pack {

namespace fs = std::filesystem;

namespace {

// One logger for these functions, built on first use; a function-local static does not depend on
// the order in which globals in other files are constructed.
const Logger& log() {
    static const Logger logger("overlay_pack.settings");
    return logger;
}

// A missing key is silent and leaves the field alone; a value that SettingsValue<T>::read rejects
// logs a warning naming the key and the kind it expected.
template <class T>
void take(const Json& object, const char* key, T& field) {
    const auto value = object.find(key);
    if (value == object.end()) return;
    if (!SettingsValue<T>::read(*value, field))
        log().warning(wrong_type_note(key, SettingsValue<T>::kind));
}

// A stored switch as a flag, the way a loose file may hold it: 0, "", null and empty
// containers are off, everything else on.
bool truthy(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    // Compared as a double, so 0.5 and -3 count as on and only zero counts as off.
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_null()) return false;
    // Only arrays and objects reach here: on when they hold any element, so [] and {} are off.
    return !value.empty();
}

}  // namespace

std::map<std::string, bool, std::less<>> PackSettings::all_apps_start() {
    std::map<std::string, bool, std::less<>> all;
    // Seeds the member initialiser, so a freshly built struct already holds a true entry for each
    // app in APPS.
    for (const App& app : APPS) all[app.id] = true;
    return all;
}

bool PackSettings::starts_on_launch(std::string_view app_id) const {
    const auto it = start_on_launch.find(app_id);
    // A lookup, not operator[], so this const query never inserts; an id absent from the map
    // answers true.
    return it == start_on_launch.end() || it->second;
}

PackSettings PackSettings::from_json(const Json& object) {
    PackSettings settings;
    // A top-level array, number or null gives the plain defaults with no warning.
    if (!object.is_object()) return settings;
    take(object, "settings_version", settings.settings_version);
    const auto start = object.find("start_on_launch");
    if (start != object.end() && start->is_object()) {
        // A start_on_launch that is not an object is ignored. Ids that find_app does not know are
        // dropped; each kept value goes through truthy, so 1 or "yes" turn an app on and 0, "" or
        // null turn it off. Apps absent from the file keep their default of true.
        for (const auto& [id, on] : start->items())
            if (find_app(id)) settings.start_on_launch[id] = truthy(on);
    }
    take(object, "cog_x", settings.cog_x);
    take(object, "cog_y", settings.cog_y);
    take(object, "window_x", settings.window_x);
    take(object, "window_y", settings.window_y);
    take(object, "check_updates_weekly", settings.check_updates_weekly);
    take(object, "last_update_check", settings.last_update_check);
    return settings;
}

Json PackSettings::to_json() const {
    Json object = Json::object();
    object["settings_version"] = settings_version;
    Json start = Json::object();
    // Goes through starts_on_launch for each app in APPS, so the file lists every app even when
    // the map lacks one, and ids outside APPS are never written.
    for (const App& app : APPS) start[app.id] = starts_on_launch(app.id);
    object["start_on_launch"] = std::move(start);
    object["cog_x"] = cog_x;
    object["cog_y"] = cog_y;
    object["window_x"] = window_x;
    object["window_y"] = window_y;
    object["check_updates_weekly"] = check_updates_weekly;
    object["last_update_check"] = last_update_check;
    return object;
}

PackSettings PackSettings::load(const fs::path& path) {
    std::error_code ec;
    // The error_code stops a failed status call from throwing. symlink_status does not follow
    // links, so a dangling symlink counts as present and goes on to the read.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
        PackSettings defaults;
        (void)defaults.save(path);
        return defaults;
    }
    SettingsDocument document = read_settings_document(path);
    // When the document's error equals NOT_A_JSON_OBJECT, the defaults are returned without the
    // warning that other read errors get.
    if (document.error == NOT_A_JSON_OBJECT) return PackSettings{};
    if (!document.error.empty()) {
        // Left as it is: the next save replaces it.
        log().warning("settings.json unreadable (" + document.error + "), using defaults");
        return PackSettings{};
    }
    return from_json(document.object);
}

Status PackSettings::save(const fs::path& path) const {
    std::error_code ec;
    // A folder-creation error is ignored here; if the folder is still missing, the write below
    // fails, and that is the failure reported.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    Result<FileStamp> written = write_whole_file(path, to_json_text(to_json()));
    if (!written) {
        log().warning("could not save pack settings (" + written.error() + ")");
        return Status::failure(written.error());
    }
    return {};
}

fs::path pack_settings_path(const PackFolders& folders) {
    return pack_state_dir(folders) / std::string(SETTINGS_FILE_NAME);
}

}  // namespace vessik::pack
