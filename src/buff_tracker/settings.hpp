#pragma once
// The Buff Tracker's settings.json: its record, its field table and how per-character
// values are filed.
//
// What Set up learns about a character (its UI scale, where the readout sits) and which
// potions that character carries are kept per character name, so switching characters
// in the pack never uses another name's set. The three boxes are machine-wide: they say
// where the game's windows sit on this screen, whoever plays.
#include <string>
#include <string_view>
#include <vector>

#include "overlay_common/json_text.hpp"
#include "overlay_common/settings_file.hpp"

namespace vessik::buff_tracker {

inline constexpr int SETTINGS_VERSION = 2;
inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view SETTINGS_EXAMPLE_FILE_NAME = "settings.example.json";
// The block the shipped example files the per-character defaults under.
inline constexpr std::string_view EXAMPLE_CHARACTER = "Example";

// A rectangle in pixels from the game window's top-left corner (frame included), so it
// survives the window being moved, not resized.
struct Region {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool is_set() const { return w > 0 && h > 0; }
    friend bool operator==(const Region&, const Region&) = default;
};

// Values as the file gives them, each kept within its field's usable range when read (a
// ui_scale outside it counts as never measured, 0). The readers still read a ui_scale of 0
// as 1.4 and keep the readout on screen.
struct Settings {
    int settings_version = SETTINGS_VERSION;
    std::string character;  // empty: the unnamed set
    int cluster_x = 1120;   // per character
    int cluster_y = 380;    // per character
    Region potion_region;   // the blue box: mana-potion row
    Region party_region;    // the yellow box: own party row
    Region heal_region;     // the orange box: healing-potion row
    double ui_scale = 0.0;  // per character; 0 = never measured
    bool show_potions = true;  // per character
    bool show_heals = true;    // per character
    bool show_buffs = true;
    bool track_reflective_armor = true;
    bool track_magic_reflection = true;
    bool track_stat_buff = true;
    bool show_countdown = true;
    int tile_px = 17;
    double poll_interval_s = 0.5;
    bool setup_mode = false;   // a mode: either side may end it
    bool save_report = false;  // an action: cleared once the report is written

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The largest tile a hand-typed tile_px gives; the smallest is MIN_BUFF_PX.
inline constexpr int MAX_TILE_PX = 256;
// The poll never runs more often than this, whatever the file says; beyond an hour a poll
// interval is a typo.
inline constexpr double MIN_POLL_S = 0.2;
inline constexpr double MAX_POLL_S = 3600.0;

// The keys of a character block, in the order a block is written
// ("ui_scale", "cluster_x", "cluster_y", "show_potions", "show_heals"), as the schema
// marks them.
const std::vector<std::string>& per_character_fields();

const SettingsSchema<Region>& region_schema();
// Every key in file order; "characters" follows them.
const SettingsSchema<Settings>& settings_schema();
// The logger, and the character blocks (their keys also written at the top level).
SettingsFileOptions settings_file_options();

using SettingsStore = SettingsFile<Settings>;
// Not loaded yet: call load(state_dir / SETTINGS_FILE_NAME).
SettingsStore make_settings_store();

// The document the shipped settings.example.json holds: the defaults, and one block
// (EXAMPLE_CHARACTER) with the per-character defaults, from which the pack takes them.
Json example_settings_document();
std::string example_settings_text();

}  // namespace vessik::buff_tracker
