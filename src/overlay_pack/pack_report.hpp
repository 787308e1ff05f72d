#pragma once
// The pack's report: one zip a player can send when anything misbehaves. Every overlay's log
// since the pack started it, every settings file as it is on disk, the Buff Tracker's status
// line and learned row pictures, a picture of the game window, and a description of the
// machine and of the game's display settings; after those, each program's newest crash dump
// and how often it crashed lately. Pure file work; it sends nothing anywhere.
//
// Everything that needs the system (the frame grab, the monitors, the game's config) comes in
// as a callable, so this file never reaches into an overlay or into Windows. A missing piece
// never stops the report: it becomes one line of `could_not_collect`.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "overlay_common/game_config.hpp"
#include "overlay_common/json_text.hpp"
#include "overlay_common/local_time.hpp"

namespace vessik::pack {

// The only keys ever copied out of the game's config: no account name or typed text can
// reach a report.
inline constexpr std::array<std::string_view, 12> REPORT_CONFIG_KEYS = {
    "VESSIK_VERSION",  "OPTION_UI_SCALE", "UI_FONT",            "UI_FONT_SIZE",
    "CHAT_FONT",       "CHAT_FONT_SIZE",  "FEEDBACK_FONT",      "FEEDBACK_FONT_SIZE",
    "CREATURE_FONT",   "CREATURE_FONT_SIZE", "OPTION_LOG_TEXT", "USE_OPTIONAL_PATH"};

// Learned row pictures, in folders beside an app's settings file.
inline constexpr std::array<std::string_view, 3> LEARNED_DIRS = {"own_row", "potion_row", "heal_row"};

// A dump bigger than this is left out (and said so): the report stays small enough to send.
inline constexpr std::uintmax_t REPORT_DUMP_MAX_BYTES = 8u * 1024u * 1024u;
// The span the report counts each program's crashes over.
inline constexpr std::chrono::hours REPORT_CRASH_SPAN{24 * 7};
// The entry that says, per program, how often it crashed and which dump came along.
inline constexpr std::string_view REPORT_CRASHES_ENTRY = "crashes.txt";

using Rect = std::array<int, 4>;  // left, top, right, bottom

// One row of the app table as the settings window sees it now.
struct AppInput {
    std::string app_id;
    std::string name;
    std::string version = "v?";
    std::filesystem::path settings_file;
    std::optional<std::filesystem::path> status_file;  // only apps that declare one
    bool running = false;
    std::string reason;  // the launcher's stop reason when not running
};

struct MonitorInfo {
    Rect rect{};
    int dpi = 96;  // effective horizontal DPI
};

// What the system says about itself.
struct MachineInfo {
    std::string windows;  // the operating system's version description
    std::string runtime;  // the runtime the pack runs on
    std::vector<MonitorInfo> monitors;
    std::optional<Rect> client_rect;  // the window titled "Vessik Client"
};

// The game window's picture as PNG bytes: none when there is no game window or the grab gave
// nothing; a failure with its reason when the grab itself broke.
using FrameGrab = std::function<Result<std::optional<std::string>>()>;

struct ReportInput {
    std::vector<AppInput> apps;  // table order
    std::string pack_version;
    std::filesystem::path log_dir;  // the launcher's per-child log folder
    std::filesystem::path pack_settings_file;
    FrameGrab grab_frame;                                  // unset: no picture
    std::function<ReportGameConfig()> read_client_config;  // unset: read_report_game_config()
    std::function<MachineInfo()> describe_machine;         // unset: nothing known
    Json extra_info = Json::object();                      // merged into info.json last
    std::function<LocalTime()> now;                        // unset: local_now()
    // For the crash count; unset: the system clock.
    std::function<std::chrono::system_clock::time_point()> utc_now;
};

struct ReportWritten {
    std::filesystem::path path;
    std::vector<std::string> could_not_collect;
};

// "VessikVazurodo-report-%Y%m%d-%H%M.zip"
std::string default_name(LocalTime now);

// effective DPI as a percentage of 96, rounded to the nearest whole number
int scale_pct(int dpi);

// Writes the zip (creating its folder). Fails only when the zip itself cannot be created or
// written; every missing piece is a line of the result's list, also written into info.json.
// After info.json come, per program (the overlays in table order, then the pack), its newest
// crash dump from crashes/ in its state folder as "crashes/<file>", and REPORT_CRASHES_ENTRY
// with a line "<name>: crashes: <n> in the last 7 days" for each and one for each dump
// included or left out.
Result<ReportWritten> write_report(const ReportInput& input, const std::filesystem::path& out_path);

}  // namespace vessik::pack
