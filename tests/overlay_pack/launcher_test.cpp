/*
 * Checks the launcher's pure helpers, without starting any process. last_line_of_text and
 * last_line_of_file pick the line shown from a child program's log. reason turns a ChildState into
 * the text saying why an app is not running. command_for and the log path helpers derive a
 * program, a start folder and a log file from the pack's folders.
 */
#include "overlay_pack/launcher.hpp"

#include <gtest/gtest.h>

#include "scratch_folder.hpp"

namespace vessik::pack {
namespace {

// The rules are: split on LF, CRLF or a lone CR; trim spaces and tabs; skip blank lines; cut to
// 200 characters, not bytes; replace invalid bytes. For example, 210 two-byte characters are 420
// bytes and come back as 200 characters, which is 400 bytes.
TEST(LauncherLastLine, TakesTheLastNonEmptyTrimmedLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    const std::string long_line(250, 'x');
    std::string u210;
    for (int i = 0; i < 210; ++i) u210 += "\xC3\xA4";  // 210 x "ä", 420 bytes
    std::string u200;
    for (int i = 0; i < 200; ++i) u200 += "\xC3\xA4";
    const Case cases[] = {
        {"empty", "", ""},
        {"blank lines only", "\n  \r\n\t\n", ""},
        {"one line without break", "ready", "ready"},
        {"trailing blank lines skipped", "first\nsecond\n\n   \n", "second"},
        {"windows line ends", "a\r\nlast one \r\n", "last one"},
        {"trimmed both sides", "  \t spaced out \t ", "spaced out"},
        {"lone carriage returns split", "one\rtwo\r", "two"},
        {"cut to 200 characters", "head\n" + long_line + "\n", std::string(200, 'x')},
        {"cut counts characters, not bytes", u210, u200},
        {"bad bytes replaced", "ok\nbad \xFF byte\n", "bad \xEF\xBF\xBD byte"},
        {"another instance line",
         "2024-01-01 10:00:00,000 buff_tracker.app INFO another Vessik Buff Tracker instance is already running — exiting\n",
         "2024-01-01 10:00:00,000 buff_tracker.app INFO another Vessik Buff Tracker instance is already running — exiting"},
    };
    for (const Case& c : cases) EXPECT_EQ(last_line_of_text(c.bytes), c.want) << c.name;
}

TEST(LauncherLastLine, FileMissingOrHugeIsHandled) {
    testing::ScratchFolder dir;
    EXPECT_EQ(last_line_of_file(dir / "nothing.log"), "");
    // A runaway child's log: only its tail is read, and the last line still comes back.
    std::string big;
    // The log comes to about 209 KB, and the blank line after the traceback must still be skipped.
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
    big += "Traceback ends here\n\n";
    EXPECT_EQ(last_line_of_file(dir.write("big.log", big)), "Traceback ends here");
    EXPECT_EQ(last_line_of_file(dir.write("small.log", "only\n")), "only");
}

// reason is empty when nothing needs explaining: the app never started, is running, or was stopped
// by the pack even with an exit code. Otherwise it says "exited", adds the code when non-zero, and
// adds the last log line after a dash when there is one.
TEST(LauncherReason, SaysWhyAnAppIsNotRunning) {
    struct Case {
        const char* name;
        ChildState state;
        std::string want;
    };
    // Builds a state for a process that has finished with the given code and last line. The
    // running case reuses it and clears the code.
    const auto exited = [](std::uint32_t code, std::string line) {
        ChildState s;
        s.has_process = true;
        s.exit_code = code;
        s.last_line = std::move(line);
        return s;
    };
    ChildState running = exited(0, "");
    running.exit_code.reset();
    running.running = true;
    ChildState stopped = exited(1, "killed");
    stopped.stopped_by_pack = true;
    ChildState not_startable;
    not_startable.start_error = "The system cannot find the file specified.";
    const Case cases[] = {
        {"never started", ChildState{}, ""},
        {"running", running, ""},
        {"stopped by the pack", stopped, ""},
        {"clean exit with a line", exited(0, "another Vessik Map instance is already running — exiting"),
         "exited — another Vessik Map instance is already running — exiting"},
        {"clean exit, silent", exited(0, ""), "exited"},
        {"error exit with a line", exited(1, "RuntimeError: boom"), "exited with code 1 — RuntimeError: boom"},
        {"crash code stays unsigned", exited(0xC0000005u, ""), "exited with code 3221225477"},
        {"could not start", not_startable, "could not start — The system cannot find the file specified."},
    };
    for (const Case& c : cases) EXPECT_EQ(reason(c.state), c.want) << c.name;
}

// Each app's log is <app id>.log under the pack's state folder.
TEST(LauncherCommand, LogsLiveInThePackStateFolder) {
    PackFolders portable = portable_folders("/pack");
    EXPECT_EQ(launcher_log_dir(portable), pack_state_dir(portable) / "logs");
    EXPECT_EQ(log_path_for("/state/logs", "buff"), std::filesystem::path("/state/logs/buff.log"));

    const App* map = find_app("map");
    ASSERT_NE(map, nullptr);
    // command_for takes its program and working folder from the same path helpers the folder tests
    // check, so launching follows both installed and portable layouts.
    const ChildCommand cmd = command_for(*map, portable);
    EXPECT_EQ(cmd.app_id, "map");
    EXPECT_EQ(cmd.name, map->name);
    EXPECT_EQ(cmd.program, program_path(*map, portable));
    EXPECT_EQ(cmd.working_dir, start_dir(*map, portable));
}

}  // namespace
}  // namespace vessik::pack
