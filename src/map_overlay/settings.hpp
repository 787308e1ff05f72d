#pragma once
// The world map's settings.json (record and field table in file order), the files it
// ships with, its version and its credits.
//
// Values are kept as the file holds them: a window_w of 100 stays 100 in the file until
// the window size is saved again. The minimums are applied where a value is used, through
// the small functions below, never by rewriting the record.
//
// Who writes which key: the overlay the window and puck positions, the view (centre, zoom),
// collapsed and pins, and it clears sync_now; the pack log_dir, the switches, the
// intervals, and sets sync_now.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "overlay_common/json_text.hpp"
#include "overlay_common/settings_file.hpp"

namespace vessik::map {

inline constexpr int SETTINGS_VERSION = 1;
inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view SETTINGS_EXAMPLE_FILE_NAME = "settings.example.json";
inline constexpr std::string_view SETTINGS_LOGGER = "map_overlay.settings";
inline constexpr std::string_view SETTINGS_NOT_OBJECT_LOG = "settings.json is not an object, using defaults";

// The side of the shipped map picture, in pixels; the default view centre is its middle.
inline constexpr int MAP_SIDE_PX = 5286;

// One saved pin in the file: an object with these members, in this order. The settings
// keep `pins` as the JSON list it is; the pin store reads it (skipping malformed entries
// and repeated ids) and writes it back, so a hand-edited entry never stops a load.
inline constexpr std::string_view PIN_ID_KEY = "pin_id";
inline constexpr std::string_view PIN_NAME_KEY = "name";
inline constexpr std::string_view PIN_MAP_X_KEY = "map_x";
inline constexpr std::string_view PIN_MAP_Y_KEY = "map_y";

struct Settings {
    int settings_version = SETTINGS_VERSION;
    std::string log_dir;  // empty: search for the game's log folder
    int window_x = 120;
    int window_y = 120;
    int window_w = 900;
    int window_h = 680;
    double center_x = MAP_SIDE_PX / 2.0;
    double center_y = MAP_SIDE_PX / 2.0;
    double zoom = 0.0;  // screen pixels per map pixel; 0 or less: fit the whole map
    bool collapsed = false;
    int puck_x = 40;
    int puck_y = 300;
    Json pins = Json::array();  // a list of pin objects (see PIN_*_KEY)
    bool show_marker = true;
    bool show_pin_labels = true;
    double stale_after_minutes = 15.0;
    double poll_interval_s = 3.0;
    bool sync_now = false;  // action key: the pack sets it, the overlay clears it and syncs

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The smallest values the overlay works with, whatever the file says.
inline constexpr int MIN_WINDOW_W = 360;
inline constexpr int MIN_WINDOW_H = 280;
inline constexpr double MIN_POLL_S = 1.0;

int usable_window_w(int window_w);
int usable_window_h(int window_h);
// Seconds between log polls.
double usable_poll_s(double poll_interval_s);
// The staleness limit in seconds (stale_after_minutes × 60).
double stale_after_s(const Settings& settings);

const SettingsSchema<Settings>& settings_schema();
SettingsFileOptions settings_file_options();

using SettingsStore = SettingsFile<Settings>;
// Not loaded yet: call load(state_dir / SETTINGS_FILE_NAME), or use load_map_settings.
SettingsStore make_settings_store();

// The store after its start-up load, and the error of that load, held for the whole run:
// the log folder window explains with it that the folder in the file was ignored. The
// watcher's later errors are not kept here.
struct LoadedSettings {
    SettingsStore store;
    std::optional<std::string> load_error;
};
LoadedSettings load_map_settings(const std::filesystem::path& state_dir);

// The shipped settings.example.json: every key with its default.
std::string example_settings_text();

// ---------------------------------------------------------------- shipped files

// Paths inside the overlay's data folder, "/"-separated.
inline constexpr std::string_view MAP_PICTURE_PATH = "map/vessik_world_map_orvane_v1_5.png";
inline constexpr std::string_view REGISTRATION_PATH = "map/world_map_registration.json";
inline constexpr std::string_view FONT_PATH = "fonts/DejaVuSans.ttf";
inline constexpr std::string_view WINDOW_ICON_PATH = "icons/app/map.ico";
inline constexpr std::string_view APP_PICTURE_PATH = "icons/app/map.png";

struct ShippedPaths {
    std::filesystem::path map_picture;
    std::filesystem::path registration;
    std::filesystem::path font;
    std::filesystem::path window_icon;
    std::filesystem::path app_picture;
};
ShippedPaths shipped_paths(const std::filesystem::path& data_dir);

// ---------------------------------------------------------------- version and credits

// "2.3.0"; the one place it is set is the build (map_overlay/version.hpp).
std::string_view version();
// "Map overlay v2.3.0", the version line of the right-click menu.
std::string version_line();

// The three credit parts. The picture's attribution outranks the overlay's own byline:
// the picture is somebody else's work, so it is the last credit a narrow bar gives up.
inline constexpr std::string_view CREDIT_ATTRIBUTION = "Map by the Vessik Vazurodo map generator";
inline constexpr std::string_view CREDIT_BYLINE = "Built by the Vessik Vazurodo developers";
inline constexpr std::string_view CREDIT_EDITION = "Orvane v1.5, March 2026, revision 3";

// Attribution, byline, edition: the order the status bar takes them in.
std::array<std::string_view, 3> credit_parts();

// Attribution, " — ", edition, " · ", byline: the right-click menu's credit line.
std::string menu_credit_line();

}  // namespace vessik::map
