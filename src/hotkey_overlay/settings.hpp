#pragma once
// The hotkey bar's settings.json: machine-wide values at the top level, the layout of each
// character in its own block under "characters".
//
// Different characters want different layouts (a caster a wide bar and the spell rows, an
// archer the arrows and perhaps one vertical column), so the twelve layout keys live only
// in the blocks; the folder, the character and a few behaviour keys are machine-wide.
// Every reader reads the one flat record, which always holds the chosen character's values;
// only loading, saving and a character switch (written by the pack) know about the split.
//
// Values are kept as the file holds them; the floors are applied where a value is used,
// through the small functions below, never by rewriting the record.
//
// Who writes which key: the bar the margins and columns (after a drag) and it clears
// reset_session; the pack everything else, and it sets reset_session.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "overlay_common/json_text.hpp"
#include "overlay_common/settings_file.hpp"

namespace vessik::hotkey {

inline constexpr int SETTINGS_VERSION = 4;
inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view SETTINGS_EXAMPLE_FILE_NAME = "settings.example.json";
inline constexpr std::string_view SETTINGS_LOGGER = "hotkey_overlay.settings";
// The block the shipped example files the per-character defaults under; the pack takes
// them from the first block that carries a key.
inline constexpr std::string_view EXAMPLE_CHARACTER = "Example";

struct Settings {
    int settings_version = SETTINGS_VERSION;
    std::string log_dir;    // the game's log folder
    std::string character;  // whose dump and day log are followed
    int tile_size_px = 64;         // per character
    int tile_gap_px = 4;           // per character
    int columns = 6;               // per character
    int margin_right_px = 50;      // per character
    int margin_bottom_px = 80;     // per character
    double poll_interval_s = 0.25;
    double hover_fade_alpha = 0.35;  // 1 never fades
    bool cast_tracker_enabled = false;  // per character
    int cast_margin_left_px = 40;       // per character
    int cast_margin_top_px = 40;        // per character
    int cast_font_px = 14;              // per character
    bool cast_text_outline = true;      // per character
    int cast_max_rows = 30;             // per character; 0 = all
    bool arrow_tracker_enabled = false;  // per character
    bool overlay_unlocked = false;
    // The bar and the panel keep to the edges of the game window's monitor, not the primary's.
    bool anchor_to_game_monitor = false;
    bool reset_session = false;  // action key: the pack sets it, the bar clears it

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The per-character keys in the order a block holds them.
inline constexpr std::string_view PER_CHARACTER_FIELDS[] = {
    "tile_size_px",        "tile_gap_px",         "columns",      "margin_right_px",
    "margin_bottom_px",    "cast_tracker_enabled", "cast_margin_left_px", "cast_margin_top_px",
    "cast_font_px",        "cast_text_outline",    "cast_max_rows", "arrow_tracker_enabled"};

// The smallest tick, and the tick for a poll interval: max(50, floor(s × 1000)) ms.
inline constexpr int MIN_TICK_MS = 50;
int tick_interval_ms(double poll_interval_s);
// At least one column.
int usable_columns(int columns);
// The panel's text size: at least 7 px.
int usable_cast_font_px(int cast_font_px);

const SettingsSchema<Settings>& settings_schema();
// The logger, the character blocks and, when `settings_path` is given, the one migration of
// an older file (which keeps a copy of it beside it, so it needs the file's path).
SettingsFileOptions settings_file_options(const std::filesystem::path& settings_path = {});

using SettingsStore = SettingsFile<Settings>;
// Loaded from `settings_path` (normally state_dir / SETTINGS_FILE_NAME): a missing file is
// created from the defaults; a file older than SETTINGS_VERSION is migrated, kept once as
// "settings.json.v<its version>.bak" and saved.
SettingsStore load_settings(const std::filesystem::path& settings_path);

// What the migration does to a parsed file of an older version, without the backup and
// the save: the stored version (1 when absent), and the log lines of what it changed.
struct Migration {
    int from_version = SETTINGS_VERSION;
    std::vector<std::string> changes;
    bool needed() const { return from_version < SETTINGS_VERSION; }
};
Migration migrate_document(Json& document);
// "settings.json.v3.bak" beside "settings.json".
std::filesystem::path backup_path(const std::filesystem::path& settings_path, int from_version);

// The shipped settings.example.json: the machine-wide defaults, and one block
// (EXAMPLE_CHARACTER) holding the per-character defaults.
Json example_settings_document();
std::string example_settings_text();

}  // namespace vessik::hotkey
