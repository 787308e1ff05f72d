#pragma once
// What the pack knows about each overlay it starts: the portable half of the child-process
// launcher. The Win32 half (win32/child_launcher.hpp) owns the processes, the job and the log
// handles; this half holds the record the settings window reads and the rules that need no
// process: where a child's log goes, what its last line was, and why it is not running.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "overlay_pack/app_table.hpp"
#include "overlay_pack/restart_policy.hpp"

namespace vessik::pack {

// How long `stop` waits after each terminate before trying once more.
inline constexpr double STOP_WAIT_S = 3.0;
// A child's last log line is cut to this many characters.
inline constexpr std::size_t LAST_LINE_MAX_CHARS = 200;
// The per-child log folder inside the pack's state folder.
inline constexpr std::string_view LOG_FOLDER_NAME = "logs";

// One overlay as the launcher starts it: the app table's row reduced to what a start needs.
struct ChildCommand {
    std::string app_id;                // "hotkey", "party", "buff", "map"
    std::string name;                  // display name, for messages
    std::filesystem::path program;     // the executable, started with no arguments
    std::filesystem::path working_dir; // the row's folder
};

// The row's command: its program and start folder in the installed or the portable layout.
ChildCommand command_for(const App& app, const PackFolders& folders);

// "logs" in the pack's state folder.
std::filesystem::path launcher_log_dir(const PackFolders& folders);

// One app's child, created on first use and kept for the pack's life.
struct ChildState {
    std::string app_id;
    std::string name;
    bool has_process = false;  // started at least once (the process may have ended since)
    bool running = false;      // a process exists and had not exited at the last look
    std::uint32_t pid = 0;     // of the last start
    bool job_ok = false;       // the last start put the child into the kill-on-close job
    double started_at = 0.0;   // monotonic seconds of the last start
    std::optional<std::uint32_t> exit_code;  // recorded once, when the exit is first seen
    bool stopped_by_pack = false;            // "off", not "stopped"
    std::string last_line;                   // last non-empty log line, recorded at exit
    std::optional<std::filesystem::path> log_path;
    // Why the last start failed (the program missing or not runnable); empty otherwise.
    std::string start_error;
    // After an unexpected end: when the pack starts it again (monotonic seconds), while that
    // is pending.
    std::optional<double> restart_at;
    // Kept stopped after too many unexpected ends, until the player starts it again.
    bool gave_up = false;
    // What the player was told about the last unexpected end (crash_notice) and the local
    // time of that end, "HH:MM"; both empty when nothing happened since the player's start.
    std::string notice;
    std::string notice_time;
};

// "<log_dir>/<app id>.log"
std::filesystem::path log_path_for(const std::filesystem::path& log_dir, std::string_view app_id);

// The last non-empty line of a log's bytes: decoded as UTF-8 with bad bytes replaced, split
// into lines, each trimmed, cut to LAST_LINE_MAX_CHARS characters; empty when there is none.
std::string last_line_of_text(std::string_view bytes);
// The same for a file; empty when it is missing, unreadable or blank.
std::string last_line_of_file(const std::filesystem::path& path);

// One line saying why the app is not running, or empty: empty while it runs, when it was
// never started and when the pack stopped it. "exited with code <code>" for a non-zero exit,
// "exited" for 0, followed by " — " and the last line when there is one. A start that failed
// gives "could not start — <error>". One the pack gave up on gives GAVE_UP_LINE.
std::string reason(const ChildState& state);

}  // namespace vessik::pack
