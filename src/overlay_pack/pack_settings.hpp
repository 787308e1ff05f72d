#pragma once
// The pack's own small settings file: which overlays start with the pack, where the cog and
// the settings window were left, and the update check's switch and stamp. Whether an
// overlay runs is asked of the launcher and whether the pack starts with Windows of the
// registry; neither is stored here.
//
// Not thread-safe by itself: the shell holds the one instance and guards every change and
// save with one lock (the update check's thread writes the stamp).
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "overlay_common/json_text.hpp"
#include "overlay_pack/app_table.hpp"

namespace vessik::pack {

inline constexpr int PACK_SETTINGS_VERSION = 1;

struct PackSettings {
    int settings_version = PACK_SETTINGS_VERSION;
    // App id -> start with the pack; every id of APPS, all true by default.
    std::map<std::string, bool, std::less<>> start_on_launch = all_apps_start();
    int cog_x = 48;
    int cog_y = 8;
    int window_x = 200;
    int window_y = 160;
    bool check_updates_weekly = true;
    std::string last_update_check;  // "YYYY-MM-DDTHH:MM:SS", local time; empty: never

    static std::map<std::string, bool, std::less<>> all_apps_start();

    // No file: the defaults, saved at once. A file that cannot be read or parsed: the
    // defaults with the warning "settings.json unreadable (<error>), using defaults",
    // nothing written. Not an object: the defaults. Unknown keys and start entries for ids
    // not in APPS are dropped; a value of the wrong type keeps its default, with a warning.
    static PackSettings load(const std::filesystem::path& path);
    // Creates the parent folders and writes the file whole. A failure is logged as "could
    // not save pack settings (<error>)" and given back; the values in memory stay.
    Status save(const std::filesystem::path& path) const;

    // An overlay missing from the map starts.
    bool starts_on_launch(std::string_view app_id) const;

    static PackSettings from_json(const Json& object);
    Json to_json() const;
};

// settings.json in the pack's state folder.
std::filesystem::path pack_settings_path(const PackFolders& folders);

}  // namespace vessik::pack
