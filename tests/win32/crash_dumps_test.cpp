// A program that dies of an access violation or std::terminate leaves a minidump in its
// state folder's crashes/ folder, says so in one log line, and ends with a non-zero code.
#include "win32/crash_dumps.hpp"

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "overlay_common/crash_files.hpp"
#include "support/child_process.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each case runs the test child in a fresh state folder, then checks the exit code, that exactly
// one minidump exists, and the log line naming it.
TEST(CrashDumps, ADyingProgramLeavesAMinidumpAndALineNamingIt) {
    struct Case {
        const wchar_t* how;
        const char* logged;
        DWORD exit_code;
    };
    const Case cases[] = {
        {L"access", "crashed with exception 0xC0000005", 0xC0000005},
        {L"terminate", "ended by std::terminate", win32::TERMINATE_EXIT_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(path_to_utf8(fs::path(std::wstring(c.how))));
        // The folder name contains a non-ASCII letter, so the dump path has to survive the
        // wide-to-UTF-8 conversion used in the logged line.
        const fs::path state = test::fresh_temp_dir(std::wstring(L"crash dumps Łukasz ") + c.how);
        test::ChildOptions options;
        options.arguments = {L"crash", c.how, state.native()};
        options.stderr_file = state / "child.log";
        test::ChildProcess child = test::ChildProcess::start(test::own_folder() / L"win32_test_child.exe", options);
        ASSERT_TRUE(child.started()) << child.failure();
        const std::optional<DWORD> code = child.wait(60s);
        ASSERT_TRUE(code.has_value()) << "the child never ended";
        // An access violation ends the process with the exception code itself, while
        // std::terminate ends it with TERMINATE_EXIT_CODE.
        EXPECT_EQ(*code, c.exit_code);

        const std::vector<fs::path> dumps = crash_dumps(state / "crashes", "win32_test_child");
        ASSERT_EQ(dumps.size(), 1u);
        // "MDMP" is the signature at the start of a minidump file.
        EXPECT_EQ(test::read_text_file(dumps[0]).substr(0, 4), "MDMP");
        const std::string log = test::read_text_file(state / "child.log");
        EXPECT_NE(log.find(std::string(c.logged) + " — crash dump written to " + path_to_utf8(dumps[0])),
                  std::string::npos)
            << log;
        // The crash line is logged at ERROR level under the child's logger name.
        EXPECT_NE(log.find(" win32_test_child.app ERROR "), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace vessik
