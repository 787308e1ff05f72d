/*
 * Turns a LogDirSearch and an optional settings error into the lines of the log-folder help
 * window, and holds the rule behind its "Use this folder" button. log_dir_help_lines builds the
 * report top to bottom: an optional settings warning, an optional logging-off warning, then one
 * line per candidate place with a verdict under each refused one, and finally closing lines that
 * depend on whether a folder was found. LogDirChoice keeps the picked folder, the note and the
 * warned flag between clicks and hands each click to log_dir_click. folder_holds_day_logs supplies
 * the disk check that the caller passes to use().
 */
#include "map_overlay/log_dir_help.hpp"

#include <system_error>

#include "base/utf8.hpp"
#include "overlay_common/day_log.hpp"

namespace vessik::map {
namespace {

namespace fs = std::filesystem;

// Candidate lines start with spaces so is_dim_help_line shows them dim; verdicts get a deeper
// indent so they sit under their candidate.
constexpr std::string_view CANDIDATE_INDENT = "   ";
constexpr std::string_view VERDICT_INDENT = "        ";
constexpr std::string_view ACCEPTED_MARK = "✓";
constexpr std::string_view REFUSED_MARK = "✗";

}  // namespace

std::vector<std::string> log_dir_help_lines(const LogDirSearch& search,
                                            const std::optional<std::string>& settings_error) {
    std::vector<std::string> lines;
    // Each warning block ends with an empty line, which is_dim_help_line also treats as dim.
    if (settings_error) {
        lines.push_back("⚠  Your settings.json could not be read (" + *settings_error +
                        "), so any folder set in it was ignored and the overlay is using its defaults.");
        lines.emplace_back("Picking a folder below rewrites the file correctly.");
        lines.emplace_back();
    }
    // Only a definite "off": a config that does not say is no reason to warn.
    if (search.log_text_on == false) {
        // Without a known config path, the message names the file generically.
        const std::string where =
            search.options_config ? path_to_utf8(*search.options_config) : std::string("the game's config.cfg");
        lines.emplace_back("Your game's own settings say it is NOT writing a text log, so there is nothing on disk to find.");
        lines.emplace_back("In the game: Options -> Log Text -> Enabled (and Split per character).");
        lines.push_back("No such menu? Set OPTION_LOG_TEXT=1 in " + where + ", with the game closed.");
        lines.emplace_back("Then play a little.");
        lines.emplace_back();
    }
    lines.emplace_back("The overlay looked in these places:");
    for (const LogDirCandidate& c : search.candidates) {
        std::string line(CANDIDATE_INDENT);
        // ok() picks the mark; the path is appended only when the candidate has one, and a verdict
        // line follows only a refused candidate.
        line += c.ok() ? ACCEPTED_MARK : REFUSED_MARK;
        line += "  ";
        line += c.label;
        if (c.path) line += " — " + path_to_utf8(*c.path);
        lines.push_back(std::move(line));
        if (!c.ok()) lines.push_back(std::string(VERDICT_INDENT) + c.verdict);
    }
    lines.emplace_back();
    // The same found() test decides whether folder_box shows an automatically found folder.
    if (search.found()) {
        lines.emplace_back(
            "That is the folder the overlay is reading. You only need to change it if you want a different one.");
    } else {
        lines.emplace_back("Your logs are the files named 'Log <date> - <name>.txt'. Searching this PC for  Log 2  "
                           "usually finds them.");
        lines.emplace_back("Found them? Pick the folder below and the overlay will remember it — no restart needed.");
    }
    return lines;
}

bool is_dim_help_line(std::string_view line) {
    // Only a leading space or tab counts as indentation, so the "⚠" line and the plain headlines
    // stay bright while candidates and verdicts are dim.
    return line.empty() || line.front() == ' ' || line.front() == '\t';
}

std::string_view outcome_name(LogDirOutcome outcome) {
    switch (outcome) {
    case LogDirOutcome::save:
        return "save";
    case LogDirOutcome::warn:
        return "warn";
    case LogDirOutcome::nothing:
        // Breaking out instead of returning lets the final return also cover a value outside the
        // enumerators.
        break;
    }
    return "nothing";
}

LogDirClick log_dir_click(std::string_view folder, bool holds_logs, bool warned) {
    // An empty folder yields nothing regardless of holds_logs or warned.
    if (folder.empty()) return {LogDirOutcome::nothing, "Pick a folder first."};
    // A right folder can still be empty (logging switched on a moment ago), so a warning
    // is given once and the user may confirm.
    if (!holds_logs && !warned)
        return {LogDirOutcome::warn,
                "That folder holds no 'Log <date> - <name>.txt' files. If the game has not written one yet that is "
                "fine — otherwise check you picked the folder the logs are IN."};
    // Reached when the folder holds logs or the user was already warned. E.g. without logs, the
    // first click warns and the second saves.
    return {LogDirOutcome::save, {}};
}

bool folder_holds_day_logs(const fs::path& folder) {
    std::error_code ec;
    // The error_code overloads make an unreadable folder, or a failed step of the scan, return
    // false instead of throwing.
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        std::error_code type_ec;
        // An entry whose type cannot be read is skipped rather than ending the scan; only the file
        // name is checked, never the contents.
        if (!it->is_regular_file(type_ec)) continue;
        if (parse_day_log_name(path_to_utf8(it->path().filename()))) return true;
    }
    return false;
}

FolderBox folder_box(const std::string& picked, const LogDirSearch& search) {
    // A non-empty pick is shown bright as typed; a found path gets FOUND_AUTOMATICALLY after three
    // spaces.
    if (!picked.empty()) return {picked, true};
    if (const auto found = search.found())
        return {path_to_utf8(*found) + "   " + std::string(FOUND_AUTOMATICALLY), false};
    return {std::string(NO_FOLDER_YET), false};
}

void LogDirChoice::browsed(std::string folder) {
    // Resetting the warning means a newly browsed folder without logs is warned about again before
    // it can be saved.
    picked_ = std::move(folder);
    note_.clear();
    warned_ = false;
}

bool LogDirChoice::use(bool holds_logs) {
    // Each click replaces the note: empty after save, the warning after warn, the prompt when
    // nothing is picked. warned_ is set only here and cleared only by browsed, so use_label reads
    // USE_ANYWAY_LABEL after the first warning.
    LogDirClick click = log_dir_click(picked_, holds_logs, warned_);
    note_ = std::move(click.note);
    if (click.outcome == LogDirOutcome::warn) warned_ = true;
    return click.outcome == LogDirOutcome::save;
}

}  // namespace vessik::map
