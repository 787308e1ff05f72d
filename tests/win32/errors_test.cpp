/*
 * Tests log_failure_once, which logs one WARNING with describe_failure's text the first time a
 * given name and error code meet. It returns true for that call and false for every repeat. The
 * two-argument form takes the code from GetLastError, and a third argument replaces it. Concurrent
 * calls for the same pair still log it only once.
 */
#include "win32/errors.hpp"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/captured_log.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::win32 {
namespace {

// The set of failures already seen is process-wide, so every test here names failures no
// other test uses.
using vessik::testing::CapturedLog;

TEST(LogFailureOnce, EachWhatAndErrorPairIsLoggedOnceWithTheSystemsText) {
    const CapturedLog log;
    const Logger logger("vessik.errors_test");
    struct Call {
        const char* what;
        DWORD code;
        bool logs;
    };
    // Repeats are counted per pair: SetTimer with a new code logs again, and SetWindowPos with
    // code 5 is new even though SetTimer already had that code.
    const Call calls[] = {
        {"SetTimer", ERROR_ACCESS_DENIED, true},
        {"SetTimer", ERROR_ACCESS_DENIED, false},  // the same failure on the next tick
        {"SetTimer", ERROR_INVALID_WINDOW_HANDLE, true},
        {"SetWindowPos", ERROR_ACCESS_DENIED, true},
        {"SetTimer", ERROR_INVALID_WINDOW_HANDLE, false},
        {"SetWindowPos", ERROR_ACCESS_DENIED, false},
    };
    for (const Call& c : calls) {
        // Set just before the call because the two-argument form reads the thread's last error.
        SetLastError(c.code);
        EXPECT_EQ(log_failure_once(logger, c.what), c.logs) << c.what << " " << c.code;
    }
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" vessik.errors_test WARNING SetTimer failed (error 5: " + system_error_text(5) + ")"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("SetTimer failed (error 1400: "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("SetWindowPos failed (error 5: "), std::string::npos) << lines[2];
    // Guards against the fallback text, which would read as "error 5: error 5".
    EXPECT_EQ(lines[0].find("error 5: error 5"), std::string::npos) << "the system has a text for this code";
}

TEST(LogFailureOnce, TheGivenCodeIsUsedNotTheLastError) {
    const CapturedLog log;
    const Logger logger("vessik.errors_test");
    // Cleared so that only the explicit ERROR_NOT_ENOUGH_MEMORY argument can produce error 8.
    SetLastError(ERROR_SUCCESS);
    EXPECT_TRUE(log_failure_once(logger, "GetDIBits", ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_FALSE(log_failure_once(logger, "GetDIBits", ERROR_NOT_ENOUGH_MEMORY));
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("GetDIBits failed (error 8: "), std::string::npos) << lines[0];
}

TEST(LogFailureOnce, ThreadsFailingAtOnceLogItOnce) {
    const CapturedLog log;
    const Logger logger("vessik.errors_test");
    std::atomic<int> logged{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // Eight threads are released together by go. Whatever the interleaving, BitBlt's one pair plus
    // PrintWindow's codes 1000 to 1003 give 1 + 4 logged calls.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 200; ++i) {
                if (log_failure_once(logger, "BitBlt", ERROR_INVALID_HANDLE)) ++logged;
                if (log_failure_once(logger, "PrintWindow", static_cast<std::uint32_t>(i % 4 + 1000))) ++logged;
            }
        });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(logged.load(), 1 + 4);
    EXPECT_EQ(log.lines().size(), 5u);
}

}  // namespace
}  // namespace vessik::win32
