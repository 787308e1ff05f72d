#pragma once
// The words of "Where are my logs?": what the overlay tried, place by place, and why each
// place was refused; the warning when the game's own settings say text logging is off; and
// the rule behind the "Use this folder" button. Built from a LogDirSearch, no window and no
// disk (except folder_holds_day_logs, which looks into the one folder the user picked).
//
// The lines report the places looked at and the file name to search for; they never claim
// to know where the game writes its logs.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map_overlay/sextant_reading.hpp"

namespace vessik::map {

inline constexpr std::string_view LOG_DIR_TITLE = "Where are my logs?";
inline constexpr std::string_view LOG_DIR_PICKER_TITLE = "Pick the folder holding your Vessik logs";
inline constexpr std::string_view USE_FOLDER_LABEL = "Use this folder";
inline constexpr std::string_view USE_ANYWAY_LABEL = "Use it anyway";
inline constexpr std::string_view NO_FOLDER_YET = "no folder chosen yet";
inline constexpr std::string_view FOUND_AUTOMATICALLY = "(found automatically)";

// settings_error: the settings file's last load error, or none.
std::vector<std::string> log_dir_help_lines(const LogDirSearch& search,
                                            const std::optional<std::string>& settings_error);

// Shown in the bright colour when it starts with a visible character; an empty or indented
// line is dim.
bool is_dim_help_line(std::string_view line);

enum class LogDirOutcome { save, warn, nothing };
std::string_view outcome_name(LogDirOutcome outcome);  // "save", "warn", "nothing"

struct LogDirClick {
    LogDirOutcome outcome = LogDirOutcome::nothing;
    std::string note;  // empty for save
    friend bool operator==(const LogDirClick&, const LogDirClick&) = default;
};

// A click on "Use this folder". folder: the picked folder (empty: none picked); holds_logs:
// whether it holds a day-log file; warned: whether the user was already warned about it.
LogDirClick log_dir_click(std::string_view folder, bool holds_logs, bool warned);

// Whether the folder holds a regular file named like a day log. False when it cannot be read.
bool folder_holds_day_logs(const std::filesystem::path& folder);

// The chosen-folder box: the current log_dir (bright) when set; else the found folder,
// three blanks and "(found automatically)" (dim); else "no folder chosen yet" (dim).
struct FolderBox {
    std::string text;
    bool bright = false;
    friend bool operator==(const FolderBox&, const FolderBox&) = default;
};
FolderBox folder_box(const std::string& picked, const LogDirSearch& search);

// The window's state between clicks. The picked folder starts as the current log_dir: a
// folder only found automatically is not picked until the user browses to it.
class LogDirChoice {
public:
    explicit LogDirChoice(std::string current) : picked_(std::move(current)) {}

    // A folder chosen in the system picker: picked, the note emptied, the warning forgotten.
    void browsed(std::string folder);
    // "Use this folder" with whether the picked folder holds day logs; true when the window
    // closes with picked().
    bool use(bool holds_logs);

    const std::string& picked() const { return picked_; }
    const std::string& note() const { return note_; }
    bool warned() const { return warned_; }
    std::string_view use_label() const { return warned_ ? USE_ANYWAY_LABEL : USE_FOLDER_LABEL; }

private:
    std::string picked_;
    std::string note_;
    bool warned_ = false;
};

}  // namespace vessik::map
