#pragma once
// What the stand-in game client shows and writes, read from a small JSON file that a test
// may rewrite while the client runs.
//
// Units: every position and size in a scenario is in unscaled client units, as the game
// stores its window positions: a value v lands at round(v x UI scale) pixels, halves to
// the even neighbour. The client area's own size and screen position are plain pixels.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/image.hpp"
#include "base/result.hpp"

namespace vessik::stand_in {

inline constexpr double MIN_SCENARIO_UI_SCALE = 0.5;
inline constexpr double MAX_SCENARIO_UI_SCALE = 2.0;
inline constexpr int MAX_MARKS = 3;

struct UnitPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
};

// The client window: its client area in pixels, and where its outer corner goes on screen.
struct ClientArea {
    int width = 1024;
    int height = 768;
    int screen_x = 0;
    int screen_y = 0;
    friend bool operator==(const ClientArea&, const ClientArea&) = default;
};

struct InventoryRow {
    std::string name;
    int count = 1;                // stack size; drawn before the name only from 2 up
    int marks = 0;                // stacking mark after the name: 0 none, 1..3 hyphens
    std::optional<int> plus;      // equipment suffix "(+N)"
    std::optional<imaging::Rgb> icon;  // tint of the icon; none: chosen from the name
    friend bool operator==(const InventoryRow&, const InventoryRow&) = default;
};

// One parchment column of the inventory window; columns sit side by side with seams.
struct InventoryList {
    int width = 170;
    std::vector<InventoryRow> rows;
    friend bool operator==(const InventoryList&, const InventoryList&) = default;
};

struct InventoryWindow {
    bool open = true;
    UnitPoint position{20, 40};
    std::optional<int> height;  // none: just tall enough for the longest list
    std::vector<InventoryList> lists;
    friend bool operator==(const InventoryWindow&, const InventoryWindow&) = default;
};

struct PartyMember {
    std::string name;
    bool online = true;
    std::vector<std::string> tags;  // the text inside each pair of parentheses: "RA", "INT++"
    friend bool operator==(const PartyMember&, const PartyMember&) = default;
};

// The game's own cursor sprite, drawn into a member row.
struct PartyCursor {
    int row = 0;
    int x = 0;  // from the party window's left edge
    friend bool operator==(const PartyCursor&, const PartyCursor&) = default;
};

struct PartyWindow {
    bool open = true;
    UnitPoint position{640, 40};
    // What config.cfg says about the position; by default where the window is. A test
    // may make the two disagree, or leave the key out (the window was never positioned).
    std::optional<UnitPoint> config_position;
    bool config_position_saved = true;
    int width = 170;
    std::optional<int> height;  // none: tall enough for the members, and never below the minimum
    std::vector<PartyMember> members;
    std::optional<PartyCursor> cursor;
    friend bool operator==(const PartyWindow&, const PartyWindow&) = default;

    UnitPoint saved_position() const { return config_position.value_or(position); }
};

// The redirect of the game's options and logs to another folder.
struct ConfigRedirect {
    std::string folder;        // absolute, or relative to the local application-data folder
    std::string switch_value = "1";  // the USE_OPTIONAL_PATH value written
    friend bool operator==(const ConfigRedirect&, const ConfigRedirect&) = default;
};

struct GameConfigSettings {
    bool text_logging = true;
    std::optional<ConfigRedirect> redirect;
    std::vector<std::pair<std::string, std::string>> extra;  // replace or add keys, in order
    std::vector<std::string> extra_lines;                   // written as they stand, at the end
    friend bool operator==(const GameConfigSettings&, const GameConfigSettings&) = default;
};

// One day-log line. Either a message with a stamp (the time it is queued, when none is
// given), or a raw line written exactly as given (for lines the game never writes).
struct LogLine {
    std::string message;
    std::optional<std::string> stamp;      // "YYYY-MM-DD HH:MM:SS"
    std::optional<std::string> raw;
    std::optional<std::string> file_date;  // "YYYY-MM-DD"; default: the stamp's date
    std::optional<std::string> character;  // default: the scenario's character
    // Bytes of the line (its end not counted) that reach the disk at its first flush; the
    // rest follows at the next one, as when the game's flush stops inside a line.
    std::optional<int> split_at;
    friend bool operator==(const LogLine&, const LogLine&) = default;
};

struct DayLogSettings {
    double flush_period_s = 2.0;  // 0: every line goes to disk as soon as it is queued
    std::vector<LogLine> lines;   // appended once each, by their place in the list
    friend bool operator==(const DayLogSettings&, const DayLogSettings&) = default;
};

struct HotkeyBindingLine {
    std::string type;  // "ABILITY" or "TEXT"
    std::string key;
    std::string payload;
    friend bool operator==(const HotkeyBindingLine&, const HotkeyBindingLine&) = default;
};

struct HotkeyDumpSettings {
    std::optional<std::string> date;       // "YYYY-MM-DD"; default: today
    std::optional<std::string> character;  // default: the scenario's character
    std::vector<HotkeyBindingLine> bindings;
    std::vector<std::string> raw_lines;    // after the bindings, as they stand
    bool unterminated_last_line = false;   // the game is still writing the dump
    friend bool operator==(const HotkeyDumpSettings&, const HotkeyDumpSettings&) = default;
};

struct Scenario {
    double ui_scale = 1.4;
    ClientArea client;
    std::string character = "Corwen";
    std::optional<InventoryWindow> inventory;
    std::optional<PartyWindow> party;
    GameConfigSettings config;
    DayLogSettings log;
    std::vector<HotkeyDumpSettings> hotkey_dumps;
    friend bool operator==(const Scenario&, const Scenario&) = default;
};

// The scenario, or what is wrong with the text (with the place in the document).
Result<Scenario> parse_scenario(std::string_view json_text);
Result<Scenario> load_scenario(const std::filesystem::path& file);

}  // namespace vessik::stand_in
