#pragma once
// The game client's own options file, config.cfg: read, never written. It lives in
// <local app data>/Vessik_BE and may redirect to another folder (USE_OPTIONAL_PATH /
// OPTIONAL_PATH), whose config.cfg is then the live one. The party overlay, the map and the
// pack report each follow the redirect by their own rule; the three rules differ and users
// see the difference, so each is its own function here.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "overlay_common/environment.hpp"

namespace vessik {

using GameConfig = std::map<std::string, std::string>;

inline constexpr std::string_view BOOTSTRAP_DIR = "Vessik_BE";
inline constexpr std::string_view CONFIG_FILENAME = "config.cfg";
inline constexpr double DEFAULT_UI_SCALE = 1.4;

// The variables the game-folder lookup uses (LOCALAPPDATA and the home-folder ones), taken
// from this process.
Environment process_environment();

// LOCALAPPDATA, or AppData/Local in the home folder when it is unset or empty.
std::filesystem::path local_app_data_dir(const Environment& env);
// <local app data>/Vessik_BE
std::filesystem::path game_dir(const Environment& env);
// <local app data>/Vessik_BE/config.cfg
std::filesystem::path bootstrap_config_path(const Environment& env);

// Bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Lines trimmed; empty lines, lines starting with "#" or ";" and lines without "=" skipped;
// key = text before the first "=", value = the rest, both trimmed; a later key wins.
GameConfig parse_config(std::string_view text);

// A config.cfg is a few kilobytes; a larger file is not one.
inline constexpr std::uintmax_t MAX_CONFIG_BYTES = std::uintmax_t{4} << 20;

// The parsed file, or why it cannot be had: it cannot be opened or read, or it holds more
// than MAX_CONFIG_BYTES.
Result<GameConfig> read_config(const std::filesystem::path& file);

// "1", "YES", "OPEN" or "TRUE" after trimming and upper-casing.
bool is_truthy(std::string_view value);

// The party overlay's live config: the redirect target's config.cfg when the switch is
// truthy, a folder is named and that file exists; the bootstrap path otherwise (also when
// the bootstrap itself is missing: reading it then fails).
std::filesystem::path resolve_config_path(const Environment& env = process_environment());

// The parsed file, or an empty map when it cannot be found or read.
GameConfig load_config(const std::filesystem::path& file);
GameConfig load_config();  // resolve_config_path()

// OPTION_UI_SCALE as a finite number above zero, else DEFAULT_UI_SCALE.
double ui_scale(const GameConfig& cfg);
// PARTY_WINDOW, trimmed and upper-cased, is exactly "OPEN".
bool party_window_open(const GameConfig& cfg);
// PARTY_WINDOW_POSITION "x,y" (two whole numbers, blanks allowed around each); else none.
std::optional<std::pair<int, int>> party_window_position(const GameConfig& cfg);

// What the map overlay takes from the game's config when it looks for the log folder.
struct MapGameOptions {
    std::filesystem::path bootstrap_path;
    bool bootstrap_read = false;
    bool redirect_on = false;     // USE_OPTIONAL_PATH truthy in the bootstrap
    std::string redirect_folder;  // OPTIONAL_PATH trimmed; empty when none is named
    GameConfig options;           // the redirected file's values when it was read, else the bootstrap's
    std::optional<std::filesystem::path> options_config;  // the file `options` came from
    // OPTION_LOG_TEXT truthy; none unless the bootstrap was read and the options hold the key.
    std::optional<bool> log_text_on() const;
};
MapGameOptions read_map_game_options(const Environment& env = process_environment());

// What the pack report copies: the live config's path and values, or none and an empty map
// when the bootstrap cannot be read. The switch counts only as "1", "true" or "True", and
// the folder may be written in double quotes.
struct ReportGameConfig {
    std::optional<std::filesystem::path> path;
    GameConfig values;
};
ReportGameConfig read_report_game_config(const Environment& env = process_environment());

}  // namespace vessik
