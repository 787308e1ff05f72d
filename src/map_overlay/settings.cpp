/*
 * Settings helpers for the map overlay. They provide the lower bounds applied to stored values,
 * the schema that maps JSON keys to Settings members, loading from the state directory, the
 * example file text, the shipped data paths, and the version and credit lines. The schema is built
 * once and shared by the store, the loader and the example text.
 */
#include "map_overlay/settings.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "map_overlay/version.hpp"

namespace vessik::map {

namespace fs = std::filesystem;

// A stored size below the minimum is raised to it.
int usable_window_w(int window_w) { return std::max(window_w, MIN_WINDOW_W); }
int usable_window_h(int window_h) { return std::max(window_h, MIN_WINDOW_H); }

double usable_poll_s(double poll_interval_s) {
    // This guard is needed because std::max(NaN, MIN_POLL_S) returns the NaN.
    if (!std::isfinite(poll_interval_s)) return MIN_POLL_S;
    return std::max(poll_interval_s, MIN_POLL_S);
}

// For example, 10 minutes gives 600 s.
double stale_after_s(const Settings& settings) { return settings.stale_after_minutes * 60.0; }

namespace {

// Only a list is a pin list; what each entry holds is the pin store's business, so one
// broken pin never costs the others.
bool read_pins(const Json& j, Json& out) {
    // Anything but a list is refused; its entries are checked later by PinStore::from_dicts.
    if (!j.is_array()) return false;
    out = j;
    return true;
}

// Anything but a list is written as an empty list.
Json write_pins(const Json& pins) { return pins.is_array() ? pins : Json::array(); }

}  // namespace

const SettingsSchema<Settings>& settings_schema() {
    // A function-local static, so the schema is built once, on first call.
    static const SettingsSchema<Settings> schema{
        field("settings_version", &Settings::settings_version),
        field("log_dir", &Settings::log_dir),
        field("window_x", &Settings::window_x),
        field("window_y", &Settings::window_y),
        field("window_w", &Settings::window_w),
        field("window_h", &Settings::window_h),
        field("center_x", &Settings::center_x),
        field("center_y", &Settings::center_y),
        field("zoom", &Settings::zoom),
        field("collapsed", &Settings::collapsed),
        field("puck_x", &Settings::puck_x),
        field("puck_y", &Settings::puck_y),
        custom_field<Settings, Json>("pins", &Settings::pins, "a list of pin objects", read_pins, write_pins),
        field("show_marker", &Settings::show_marker),
        field("show_pin_labels", &Settings::show_pin_labels),
        field("stale_after_minutes", &Settings::stale_after_minutes),
        field("poll_interval_s", &Settings::poll_interval_s),
        field("sync_now", &Settings::sync_now),
    };
    return schema;
}

SettingsFileOptions settings_file_options() {
    SettingsFileOptions options;
    options.logger_name = std::string(SETTINGS_LOGGER);
    options.not_object_log = std::string(SETTINGS_NOT_OBJECT_LOG);
    return options;
}

SettingsStore make_settings_store() { return SettingsStore(settings_schema(), settings_file_options()); }

LoadedSettings load_map_settings(const fs::path& state_dir) {
    // load_error stays empty unless the store reports one.
    LoadedSettings loaded{make_settings_store(), std::nullopt};
    loaded.store.load(state_dir / SETTINGS_FILE_NAME);
    if (!loaded.store.last_error().empty()) loaded.load_error = loaded.store.last_error();
    return loaded;
}

// The default Settings written through the same schema.
std::string example_settings_text() { return to_json_text(settings_schema().write(Settings{})); }

ShippedPaths shipped_paths(const fs::path& data_dir) {
    // Each relative path is converted from UTF-8 before it is joined to the data directory.
    const auto in_data = [&](std::string_view relative) { return data_dir / path_from_utf8(relative); };
    // Listed in the order of ShippedPaths' members.
    return {in_data(MAP_PICTURE_PATH), in_data(REGISTRATION_PATH), in_data(FONT_PATH), in_data(WINDOW_ICON_PATH),
            in_data(APP_PICTURE_PATH)};
}

std::string_view version() { return vessik::map_overlay::PROGRAM_VERSION; }

std::string version_line() { return "Map overlay v" + std::string(version()); }

std::array<std::string_view, 3> credit_parts() { return {CREDIT_ATTRIBUTION, CREDIT_BYLINE, CREDIT_EDITION}; }

std::string menu_credit_line() {
    // Joins the three credit parts into one line, as attribution — edition · byline.
    return std::string(CREDIT_ATTRIBUTION) + " — " + std::string(CREDIT_EDITION) + " · " + std::string(CREDIT_BYLINE);
}

}  // namespace vessik::map
