// The five programs as built: each starts, a second copy exits at once with code 0 and its
// own line while the first keeps running, and the first ends cleanly when its window is
// closed. Started as the pack starts them: no console, standard streams into files.
#include <windows.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/window_search.hpp"
#include "win32/text.hpp"

namespace vessik {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One limit serves three waits: for the first copy's window to appear, for the second copy to
// exit, and for the first copy to exit after its window is closed.
constexpr auto START_TIMEOUT = 60s;

// One row per executable. `main_window` is the title searched among the child's top-level windows.
// `folder_id` names the temp folder, the test suffix and the `<folder_id>.app` logger.
// `already_running` must equal the second copy's last message exactly. `version_line` is only a
// prefix of the first copy's first message.
struct Program {
    const wchar_t* exe;
    const wchar_t* main_window;
    const char* folder_id;
    const char* already_running;
    const char* version_line;  // empty when the program logs none
};

// The Hotkey Bar and Vazurodo rows have an empty version line, so for them the first start-up
// record checked is the DPI line.
const Program PROGRAMS[] = {
    {L"Vessik Buff Tracker.exe", L"VessikBuffTracker", "buff_tracker",
     "another Buff Tracker instance is already running — exiting", "Buff Tracker v3.8.0"},
    {L"Vessik Party Buffs.exe", L"VessikPartyOverlay", "party_overlay",
     "another Party overlay instance is already running — exiting", "Party overlay v3.3.7"},
    {L"Vessik Map.exe", L"VessikMapOverlay", "map_overlay",
     "another Map overlay instance is already running — exiting", "Map overlay v2.3.0"},
    {L"Vessik Hotkey Bar.exe", L"VessikHotkeyOverlay", "hotkey_overlay",
     "another overlay instance is already running — exiting", ""},
    {L"Vessik Vazurodo.exe", L"Vessik Vazurodo", "overlay_pack",
     "another Vessik Vazurodo instance is already running — exiting", ""},
};

// lexically_normal collapses any ".." in the relative directory as text, without touching the
// disk.
fs::path programs_dir() { return (test::own_folder() / VESSIK_PROGRAMS_RELATIVE_DIR).lexically_normal(); }

// Splits on '\n', strips one trailing '\r' and drops empty lines. For example "a\r\n\r\nb\n" gives
// {"a", "b"}, and a final newline adds no empty entry.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The message of one log record of the program's "app" logger, or none.
std::optional<std::string> app_message(const std::string& line, const std::string& folder_id) {
    // Compiled once on first call. A matching line looks like "2024-05-01 10:00:00,123
    // map_overlay.app INFO Map overlay v2.3.0"; group 1 is the logger, group 2 the level and group
    // 3 the message.
    static const std::regex record(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} ([a-z_.]+) ([A-Z]+) (.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, record)) return std::nullopt;
    // Records from other loggers, or at levels other than INFO, count as "none", just like lines
    // that are not records at all.
    if (m[1] != folder_id + ".app" || m[2] != "INFO") return std::nullopt;
    return m[3].str();
}

class ProgramStartup : public ::testing::TestWithParam<Program> {
protected:
    // Each program gets its own fresh folder. The "appdata" folder is made up front so APPDATA
    // names a folder that already exists.
    void SetUp() override {
        dir_ = test::fresh_temp_dir(win32::to_wide(GetParam().folder_id));
        fs::create_directories(dir_ / "appdata");
    }
    // The error_code overload keeps a failed delete, such as a file still held open, from throwing
    // out of TearDown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Output files are named after the copy ("first.err", "second.err"), so the two copies never
    // write into the same file.
    test::ChildProcess start(const fs::path& exe, const std::wstring& name) {
        test::ChildOptions options;
        options.stdout_file = dir_ / (name + L".out");
        options.stderr_file = dir_ / (name + L".err");
        options.working_dir = dir_;
        options.environment = {{L"APPDATA", (dir_ / "appdata").native()}};
        return test::ChildProcess::start(exe, options);
    }
    // Log records are read from the standard error file; standard output is checked separately.
    std::string err(const std::wstring& name) { return test::read_text_file(dir_ / (name + L".err")); }
    std::string out(const std::wstring& name) { return test::read_text_file(dir_ / (name + L".out")); }

    fs::path dir_;
};

TEST_P(ProgramStartup, SecondCopyExitsAndTheFirstKeepsRunning) {
    const Program& program = GetParam();
    const fs::path exe = programs_dir() / program.exe;
    ASSERT_TRUE(fs::exists(exe)) << win32::to_utf8(exe.native());

    test::ChildProcess first = start(exe, L"first");
    ASSERT_TRUE(first.started()) << first.failure();
    // The wait also ends when the first copy exits. In that case `window` stays null, and the next
    // assertion shows what the copy wrote to standard error.
    HWND window = nullptr;
    ASSERT_TRUE(test::wait_until(
        [&] { return (window = test::find_top_level(first.pid(), program.main_window)) != nullptr ||
                     !first.running(); },
        START_TIMEOUT));
    ASSERT_NE(window, nullptr) << "the first copy ended early:\n" << err(L"first");
    // The main window exists but is hidden.
    EXPECT_FALSE(IsWindowVisible(window)) << "nothing to show yet";

    test::ChildProcess second = start(exe, L"second");
    ASSERT_TRUE(second.started()) << second.failure();
    // wait returns the exit code, which must be 0 within the timeout.
    EXPECT_EQ(second.wait(START_TIMEOUT), 0u);
    const auto second_lines = lines_of(err(L"second"));
    ASSERT_FALSE(second_lines.empty());
    EXPECT_EQ(app_message(second_lines.back(), program.folder_id), program.already_running)
        << second_lines.back();
    // A single line means the already-running record is all the second copy wrote to standard
    // error.
    EXPECT_EQ(second_lines.size(), 1u) << "the second copy stops before declaring DPI awareness";
    EXPECT_EQ(out(L"second"), "") << "portable layout: no start-up lines";

    EXPECT_TRUE(first.running()) << "the first copy keeps running";

    // The first copy's start-up record, in order; what the program logs once at work
    // follows it and is not this test's concern.
    std::vector<std::string> expected_prefixes;
    // An empty version line is detected by its first character.
    if (*program.version_line != '\0') expected_prefixes.push_back(program.version_line);
    expected_prefixes.push_back("DPI awareness: ");
    const auto first_lines = lines_of(err(L"first"));
    // Checked before indexing so a short log fails here instead of reading past the end.
    ASSERT_GE(first_lines.size(), expected_prefixes.size()) << err(L"first");
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < expected_prefixes.size(); ++i) {
        const auto message = app_message(first_lines[i], program.folder_id);
        ASSERT_TRUE(message) << "not a record of " << program.folder_id << ".app: " << first_lines[i];
        EXPECT_TRUE(message->starts_with(expected_prefixes[i])) << *message;
        messages.push_back(*message);
    }
    // The last message collected is always the DPI line, since it was the last prefix pushed.
    EXPECT_TRUE(std::regex_match(messages.back(),
                                 std::regex(R"(DPI awareness: .+ \(reads back: (unaware|system|per-monitor|\?)\))")))
        << messages.back();

    // Closing the main window ends the program through its normal path.
    PostMessageW(window, WM_CLOSE, 0, 0);
    // PostMessageW queues WM_CLOSE without waiting for the window, so the test then waits on the
    // process exit code itself.
    EXPECT_EQ(first.wait(START_TIMEOUT), 0u);
}

// Each instance is named by its folder_id, e.g. ".../map_overlay"; these ids contain only letters
// and underscores, as test names require.
INSTANTIATE_TEST_SUITE_P(EachProgram, ProgramStartup, ::testing::ValuesIn(PROGRAMS),
                         [](const auto& info) { return std::string(info.param.folder_id); });

// The installed layout: executables beside an "_internal" folder, state under %APPDATA%.
class InstalledStartup : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::fresh_temp_dir(L"installed"); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Copies one program into `folder` with an "_internal" data folder beside it.
    fs::path install(const wchar_t* exe, const fs::path& folder, const char* folder_id) {
        // The "_internal/<folder_id>" folder is created beside the copied executable before the
        // program ever starts.
        fs::create_directories(folder / "_internal" / folder_id);
        fs::copy_file(programs_dir() / exe, folder / exe, fs::copy_options::overwrite_existing);
        return folder / exe;
    }
    // Both streams go to fixed file names, which holds because each test here starts a single
    // program.
    test::ChildProcess start(const fs::path& exe, const fs::path& appdata) {
        test::ChildOptions options;
        options.stdout_file = dir_ / "out.txt";
        options.stderr_file = dir_ / "err.txt";
        options.working_dir = dir_;
        options.environment = {{L"APPDATA", appdata.native()}};
        return test::ChildProcess::start(exe, options);
    }
    // A failing ASSERT in this helper returns only from stop, so the calling test still goes on to
    // its own checks.
    void stop(test::ChildProcess& child, const wchar_t* title) {
        HWND window = nullptr;
        ASSERT_TRUE(test::wait_until(
            [&] { return (window = test::find_top_level(child.pid(), title)) != nullptr || !child.running(); },
            START_TIMEOUT));
        ASSERT_NE(window, nullptr) << test::read_text_file(dir_ / "err.txt");
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(child.wait(START_TIMEOUT), 0u);
    }
    fs::path dir_;
};

// The settings file is placed beside the executable before the first start, and after the run it
// must exist only under the roaming folder.
TEST_F(InstalledStartup, OlderMapFolderStateMovesIntoTheRoamingFolderOnce) {
    const fs::path folder = dir_ / "Vessik Map";
    const fs::path exe = install(L"Vessik Map.exe", folder, "map_overlay");
    {
        // The temporary stream is destroyed at the end of the statement, so "{}" is flushed and
        // the file is closed before the program starts.
        std::ofstream(folder / "settings.json") << "{}";
    }
    const fs::path appdata = dir_ / "appdata";
    test::ChildProcess map = start(exe, appdata);
    ASSERT_TRUE(map.started()) << map.failure();
    stop(map, L"VessikMapOverlay");

    const fs::path moved_to = appdata / "Vessik Vazurodo" / "map_overlay" / "settings.json";
    EXPECT_TRUE(fs::exists(moved_to));
    EXPECT_FALSE(fs::exists(folder / "settings.json"));
    // Standard output must hold exactly one line, reporting the move from the old path to the new
    // one in UTF-8.
    const auto lines = lines_of(test::read_text_file(dir_ / "out.txt"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "map_overlay: moved " + win32::to_utf8((folder / "settings.json").native()) +
                            " -> " + win32::to_utf8(moved_to.native()));
}

TEST_F(InstalledStartup, UnwritableStateFolderIsReportedAndTheProgramStillRuns) {
    const fs::path exe = install(L"Vessik Hotkey Bar.exe", dir_ / "programs", "hotkey_overlay");
    // APPDATA beneath a plain file: the state folder can never be created.
    const fs::path blocker = dir_ / "not-a-folder";
    {
        // Because "not-a-folder" is a file, no folder can ever be created beneath it.
        std::ofstream(blocker) << "x";
    }
    test::ChildProcess bar = start(exe, blocker / "appdata");
    ASSERT_TRUE(bar.started()) << bar.failure();
    stop(bar, L"VessikHotkeyOverlay");

    const auto lines = lines_of(test::read_text_file(dir_ / "out.txt"));
    ASSERT_EQ(lines.size(), 1u);
    const std::string state_dir =
        win32::to_utf8((blocker / "appdata" / "Vessik Vazurodo" / "hotkey_overlay").native());
    // Only the prefix and suffix are fixed; the reason text in parentheses is left unchecked.
    EXPECT_TRUE(lines[0].starts_with("hotkey_overlay: can't write to " + state_dir + " ("))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(") — settings won't be remembered")) << lines[0];
}

}  // namespace
}  // namespace vessik
