/*
 * Checks the text and choices of the log-folder help screen. log_dir_help_lines turns a
 * LogDirSearch and an optional settings error into the lines shown. The search holds the places
 * tried, each with its verdict, plus what the game's settings say about text logging.
 * is_dim_help_line picks which of those lines are drawn dim. log_dir_click, and LogDirChoice,
 * which keeps the warning state across clicks, decide whether a picked folder is refused, warned
 * about once or saved. folder_box words the folder field, and folder_holds_day_logs is checked
 * against a real scratch folder on disk.
 */
#include "map_overlay/log_dir_help.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.hpp"

namespace vessik::map {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// An empty verdict marks a candidate as accepted, as accepted shows. refused gives a reason, and
// its path may be absent when the place could not even be worked out.
LogDirCandidate refused(std::string label, std::optional<fs::path> path, std::string verdict) {
    return {std::move(label), std::move(path), std::move(verdict)};
}
LogDirCandidate accepted(std::string label, fs::path path) { return {std::move(label), std::move(path), {}}; }

const std::string LOOKED = "The overlay looked in these places:";
const std::string FOUND_TAIL =
    "That is the folder the overlay is reading. You only need to change it if you want a different one.";
const std::string SEARCH_TAIL_1 =
    "Your logs are the files named 'Log <date> - <name>.txt'. Searching this PC for  Log 2  usually finds them.";
const std::string SEARCH_TAIL_2 =
    "Found them? Pick the folder below and the overlay will remember it — no restart needed.";

// Each refused place shows a ✗ line, with " — path" only when a path is known, and its verdict
// indented below. An accepted place shows ✓, and the list then ends with FOUND_TAIL instead of the
// two search tails. Only log_text_on set to false adds the logging-off head; left unset
// (nothing_found) or set true, it adds none.
TEST(LogDirHelpLines, ReportEveryPlaceTriedAndWhatToDoNext) {
    LogDirSearch missing_config;
    missing_config.candidates = {
        refused("game config", fs::path("/c/Vessik/config.cfg"), "your game's config file is not there"),
        accepted("the game's own folder", fs::path("/c/Vessik/logs")),
    };
    LogDirSearch nothing_found;
    nothing_found.candidates = {
        refused("game config", std::nullopt, "LOCALAPPDATA is not set"),
        refused("the game's own folder", fs::path("/c/Vessik/logs"), "that folder does not exist"),
    };
    LogDirSearch logging_off = nothing_found;
    logging_off.log_text_on = false;
    logging_off.options_config = fs::path("/d/redirected/config.cfg");
    // Logging is off, but no options_config is given, so the help cannot name the file to edit and
    // falls back to a generic wording.
    LogDirSearch logging_off_unknown_where = nothing_found;
    logging_off_unknown_where.log_text_on = false;
    LogDirSearch logging_on = nothing_found;
    logging_on.log_text_on = true;

    const Lines refused_both = {
        LOOKED,
        "   ✗  game config",
        "        LOCALAPPDATA is not set",
        "   ✗  the game's own folder — /c/Vessik/logs",
        "        that folder does not exist",
        "",
        SEARCH_TAIL_1,
        SEARCH_TAIL_2,
    };
    // Copies head and appends the body shared by the nothing-found cases, so each case can put its
    // own lines first.
    const auto with_head = [&](Lines head) {
        head.insert(head.end(), refused_both.begin(), refused_both.end());
        return head;
    };
    const Lines off_head = {
        "Your game's own settings say it is NOT writing a text log, so there is nothing on disk to find.",
        "In the game: Options -> Log Text -> Enabled (and Split per character).",
        "No such menu? Set OPTION_LOG_TEXT=1 in /d/redirected/config.cfg, with the game closed.",
        "Then play a little.",
        "",
    };

    // In the last case the settings-error warning and a blank line come before the logging-off
    // head, which in turn comes before the places tried.
    const struct {
        const char* name;
        LogDirSearch search;
        std::optional<std::string> settings_error;
        Lines expected;
    } cases[] = {
        {"missing config, folder accepted",
         missing_config,
         std::nullopt,
         {LOOKED, "   ✗  game config — /c/Vessik/config.cfg", "        your game's config file is not there",
          "   ✓  the game's own folder — /c/Vessik/logs", "", FOUND_TAIL}},
        {"nothing found", nothing_found, std::nullopt, refused_both},
        {"logging stated on: no warning", logging_on, std::nullopt, refused_both},
        {"logging off names the config consulted", logging_off, std::nullopt, with_head(off_head)},
        {"logging off, config unknown",
         logging_off_unknown_where,
         std::nullopt,
         with_head({off_head[0], off_head[1],
                    "No such menu? Set OPTION_LOG_TEXT=1 in the game's config.cfg, with the game closed.",
                    off_head[3], ""})},
        {"settings error comes first",
         logging_off,
         std::string("line 3: expected a value"),
         [&] {
             Lines head = {"⚠  Your settings.json could not be read (line 3: expected a value), so any folder set in "
                           "it was ignored and the overlay is using its defaults.",
                           "Picking a folder below rewrites the file correctly.", ""};
             head.insert(head.end(), off_head.begin(), off_head.end());
             return with_head(head);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(log_dir_help_lines(c.search, c.settings_error), c.expected);
    }
}

// Blank lines and lines starting with spaces (the ✗/✓ entries and their verdicts) are dim;
// headline and warning lines are not.
TEST(LogDirHelpLines, EmptyAndIndentedLinesAreDim) {
    EXPECT_TRUE(is_dim_help_line(""));
    EXPECT_TRUE(is_dim_help_line("   ✗  game config"));
    EXPECT_TRUE(is_dim_help_line("        that folder does not exist"));
    EXPECT_FALSE(is_dim_help_line(LOOKED));
    EXPECT_FALSE(is_dim_help_line("⚠  Your settings.json could not be read"));
}

// An empty folder is refused whatever the other two flags say. A folder without logs is warned
// about once and saved once already warned, and a folder holding logs is saved without any
// warning.
TEST(LogDirClick, PickFirstWarnOnceThenSave) {
    const std::string warning =
        "That folder holds no 'Log <date> - <name>.txt' files. If the game has not written one yet that is fine — "
        "otherwise check you picked the folder the logs are IN.";
    const struct {
        const char* folder;
        bool holds_logs, warned;
        LogDirOutcome outcome;
        std::string note;
    } cases[] = {
        {"", false, false, LogDirOutcome::nothing, "Pick a folder first."},
        {"", true, true, LogDirOutcome::nothing, "Pick a folder first."},
        {"C:\\logs", false, false, LogDirOutcome::warn, warning},
        {"C:\\logs", false, true, LogDirOutcome::save, ""},
        {"C:\\logs", true, false, LogDirOutcome::save, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.folder << "' " << c.holds_logs << c.warned);
        EXPECT_EQ(log_dir_click(c.folder, c.holds_logs, c.warned), (LogDirClick{c.outcome, c.note}));
    }
    EXPECT_EQ(outcome_name(LogDirOutcome::save), "save");
    EXPECT_EQ(outcome_name(LogDirOutcome::warn), "warn");
    EXPECT_EQ(outcome_name(LogDirOutcome::nothing), "nothing");
}

TEST(LogDirChoice, AnEmptyFolderWarnsThenSavesOnTheSecondClick) {
    // These calls match log_dir_click's table with use's argument as holds_logs. An empty choice
    // refuses, the first use of a folder without logs warns and relabels the button, and the
    // second use saves and returns true, after which picked() gives that folder. browsed clears
    // the note.
    LogDirChoice choice("");
    EXPECT_FALSE(choice.use(false));
    EXPECT_EQ(choice.note(), "Pick a folder first.");
    choice.browsed("C:\\empty");
    EXPECT_EQ(choice.note(), "");
    EXPECT_FALSE(choice.use(false));
    EXPECT_TRUE(choice.warned());
    EXPECT_EQ(choice.use_label(), "Use it anyway");
    EXPECT_TRUE(choice.use(false));
    EXPECT_EQ(choice.picked(), "C:\\empty");
}

TEST(LogDirChoice, BrowsingAgainForgetsTheWarning) {
    // The constructor's folder behaves like a browsed one. Browsing again resets warned, the label
    // and the note, so the new folder is warned about on its own first use.
    LogDirChoice choice("C:\\first");
    EXPECT_FALSE(choice.use(false));
    EXPECT_EQ(choice.use_label(), "Use it anyway");
    choice.browsed("C:\\second");
    EXPECT_FALSE(choice.warned());
    EXPECT_EQ(choice.use_label(), "Use this folder");
    EXPECT_EQ(choice.note(), "");
    EXPECT_FALSE(choice.use(false)) << "the new folder is tested afresh";
    EXPECT_TRUE(choice.use(false));
    EXPECT_EQ(choice.picked(), "C:\\second");
}

TEST(LogDirChoice, AFolderFoundAutomaticallyIsNotPicked) {
    LogDirSearch search;
    search.candidates = {accepted("the game's own folder", fs::path("/c/Vessik/logs"))};
    // A folder the search accepted is only shown, marked "(found automatically)" and with false as
    // the second field, while a folder the player set shows true. With nothing set and nothing
    // found, the box says so.
    EXPECT_EQ(folder_box("", search), (FolderBox{"/c/Vessik/logs   (found automatically)", false}));
    EXPECT_EQ(folder_box("/d/mine", search), (FolderBox{"/d/mine", true}));
    EXPECT_EQ(folder_box("", LogDirSearch{}), (FolderBox{"no folder chosen yet", false}));
    // use refuses an empty choice even when told the folder holds logs, because the automatically
    // found folder is not the player's pick.
    LogDirChoice choice("");
    EXPECT_FALSE(choice.use(true));
    EXPECT_EQ(choice.note(), "Pick a folder first.");
}

TEST(FolderHoldsDayLogs, OnlyARegularFileNamedLikeADayLogCounts) {
    testing::ScratchFolder folder;
    // An empty folder and a path that does not exist both give false.
    EXPECT_FALSE(folder_holds_day_logs(folder.path()));
    EXPECT_FALSE(folder_holds_day_logs(folder / "missing"));
    // A directory with a day-log name does not count, nor do other .txt files or a name whose date
    // lacks the day part.
    fs::create_directories(folder / "Log 2024-05-01 - Aldric.txt");  // a folder, not a file
    folder.write("hotkeys.txt", "x");
    folder.write("Log 2024-05 - Aldric.txt", "x");
    EXPECT_FALSE(folder_holds_day_logs(folder.path()));
    // Matching ignores case in both "log" and ".TXT", and an empty file counts: only the name
    // pattern and that it is a regular file matter.
    folder.write("log 2024-05-02 - Aldric.TXT", "");
    EXPECT_TRUE(folder_holds_day_logs(folder.path()));
}

}  // namespace
}  // namespace vessik::map
