#pragma once
// The party overlay's settings.json: its record and field table, and the one membership
// rule the panel and the member picker share.
//
// Who writes which key: the app the two margins (once a drag ends; the clamp to the work
// area changes them in memory only), the member picker ticked_members, hide_offline and
// picker_name_scale, the pack's settings window every key but ticked_members.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "overlay_common/json_text.hpp"
#include "overlay_common/settings_file.hpp"

namespace vessik::party {

inline constexpr int SETTINGS_VERSION = 1;
inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view SETTINGS_EXAMPLE_FILE_NAME = "settings.example.json";

// Member id -> shown. Ordered, so the file and the render key list it sorted.
using TickedMembers = std::map<std::string, bool>;

struct Settings {
    int settings_version = SETTINGS_VERSION;
    bool hide_offline = false;
    int margin_right_px = 40;
    int margin_top_px = 40;
    // The panel keeps to the edges of the game window's monitor, not the primary's.
    bool anchor_to_game_monitor = false;
    int font_px = 14;
    double poll_interval_s = 1.0;
    TickedMembers ticked_members;
    double picker_name_scale = 1.5;  // snapped to the picker's steps where it is used

    // Nobody chosen yet (an empty map) shows everyone; otherwise only the members the map
    // holds true for, so a member first seen later stays out until ticked.
    bool shows_member(const std::string& member_id) const;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The bounds a value is used within whatever the file says: a poll never runs more often
// than every 0.2 s, and beyond an hour an interval is a typo; margins and sizes beyond any
// screen would only push the panel off it or allocate a picture the size of a wall.
inline constexpr double MIN_POLL_S = 0.2;
inline constexpr double MAX_POLL_S = 3600.0;
inline constexpr int MIN_FONT_PX = 6;
inline constexpr int MAX_FONT_PX = 96;
inline constexpr int MAX_MARGIN_PX = 32768;

const SettingsSchema<Settings>& settings_schema();
SettingsFileOptions settings_file_options();

using SettingsStore = SettingsFile<Settings>;
// Not loaded yet: call load(state_dir / SETTINGS_FILE_NAME).
SettingsStore make_settings_store();

// The seconds the poll thread waits between polls, and the GUI tick in milliseconds.
double poll_wait_s(double poll_interval_s);
int tick_interval_ms(double poll_interval_s);

// The shipped settings.example.json: every key with its default.
std::string example_settings_text();

}  // namespace vessik::party
