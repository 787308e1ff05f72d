#pragma once
// The files the game client keeps in its folder under the local application-data folder,
// written the way the client writes them: config.cfg (and its redirect), the day logs
// (appended, flushed on a timer, a flush possibly ending inside a line) and hotkeys dumps.
// Text files end their lines in CR LF.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlay_common/local_time.hpp"
#include "stand_in_client/scene/scenario.hpp"

namespace vessik::stand_in {

inline constexpr std::string_view GAME_DIR_NAME = "Vessik_BE";
inline constexpr std::string_view CONFIG_FILE_NAME = "config.cfg";
inline constexpr std::string_view LOGS_DIR_NAME = "Logs";
inline constexpr std::string_view CLIENT_VERSION = "0.98.2";

struct GameFolders {
    std::filesystem::path bootstrap_dir;  // <local app data>/Vessik_BE
    std::filesystem::path live_dir;       // the redirect's folder, else the bootstrap folder
    std::filesystem::path logs_dir;       // <live dir>/Logs
    bool redirected = false;
};

GameFolders game_folders(const Scenario& scenario, const std::filesystem::path& local_app_data);

// The whole of config.cfg. `optional_path` is the redirect folder as written in the file
// (empty without a redirect).
std::string config_text(const Scenario& scenario, std::string_view optional_path);

// "Log YYYY-MM-DD - <character>.txt"
std::string day_log_file_name(std::string_view date, std::string_view character);
// "[YYYY-MM-DD HH:MM:SS]:  <message>" (no line end)
std::string day_log_line(std::string_view stamp, std::string_view message);
// "Hotkeys YYYY-MM-DD - <character>.txt"
std::string hotkeys_dump_file_name(std::string_view date, std::string_view character);
// "(ABILITY) /bind F1 -> Action: Magic Arrow"
std::string hotkey_binding_line(const HotkeyBindingLine& binding);
std::string hotkeys_dump_text(const HotkeyDumpSettings& dump);

// Keeps the game's files in step with the scenario as it changes. Not thread-safe.
class GameFileWriter {
public:
    explicit GameFileWriter(std::filesystem::path local_app_data);

    // Takes a scenario, first or changed, at local time `now` and steady time `clock_s`
    // (seconds): rewrites the config files and dumps whose text changed, and queues the log
    // lines added since the last scenario. Returns what went wrong, one text per fault.
    std::vector<std::string> apply(const Scenario& scenario, LocalTime now, double clock_s);

    // Writes the queued log bytes when a flush is due.
    std::vector<std::string> tick(double clock_s);

    // Writes everything queued now, whole lines and split ones alike (at shutdown).
    std::vector<std::string> flush_everything();

    const GameFolders& folders() const { return folders_; }
    std::size_t queued_segments() const { return queue_.size(); }

private:
    struct Segment {
        std::filesystem::path file;
        std::string bytes;
        bool ends_flush = false;  // the game's flush stops after these bytes
    };

    std::vector<std::string> flush(bool everything);
    void write_if_changed(const std::filesystem::path& file, const std::string& text, std::vector<std::string>& errors);

    std::filesystem::path local_app_data_;
    GameFolders folders_;
    std::map<std::filesystem::path, std::string> written_;  // whole files, as last written
    std::optional<std::optional<ConfigRedirect>> bootstrap_redirect_;  // as last written to the bootstrap
    std::size_t lines_taken_ = 0;
    std::deque<Segment> queue_;
    double flush_period_s_ = 2.0;
    double last_flush_s_ = 0.0;
};

}  // namespace vessik::stand_in
