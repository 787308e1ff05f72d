/*
 * Tests how declare_dpi_awareness chooses among the DPI-awareness calls and how dpi_awareness
 * reads the level back, with every entry point replaced through DpiEntryPoints. Fake's static
 * fields choose each call's answer, and its calls string records which setters ran, in order. A
 * test therefore sees both the returned line and how far down the chain it went. The fixture
 * resets these fields because statics outlive each test. A last test runs the real calls in a
 * child process, since the second declaration there finds the awareness already fixed.
 */
#include "win32/display_scaling.hpp"

#include <gtest/gtest.h>

#include "support/child_process.hpp"

namespace vessik::win32 {
namespace {

using namespace std::chrono_literals;

// Stand-in entry points: what each call answers, and what was called, in order.
struct Fake {
    static inline BOOL context_result = FALSE;
    static inline DWORD context_error = 0;
    static inline HRESULT shcore_result = E_FAIL;
    static inline BOOL aware_result = FALSE;
    static inline int read_back = -1;  // -1: the read-back fails
    static inline std::string calls;

    static BOOL WINAPI set_context(HANDLE context) {
        // Only the per-monitor v2 context is expected; anything else is recorded as context(?) so
        // that a wrong argument shows up in calls.
        calls += context == PER_MONITOR_AWARE_V2_CONTEXT ? "context(v2) " : "context(?) ";
        // Set for the caller to read through GetLastError, which decides whether a refusal means
        // the level is already fixed or the context is unsupported.
        SetLastError(context_error);
        return context_result;
    }
    static HRESULT WINAPI set_shcore(int level) {
        calls += "shcore(" + std::to_string(level) + ") ";
        return shcore_result;
    }
    static BOOL WINAPI set_aware() {
        calls += "aware ";
        return aware_result;
    }
    static HANDLE WINAPI thread_context() { return reinterpret_cast<HANDLE>(0x1234); }
    // Ignores the handle from thread_context. In the cases, read_back 2 reports per-monitor, 1
    // reports system and -1 an unknown level.
    static int WINAPI awareness_of(HANDLE) { return read_back; }

    static DpiEntryPoints all() {
        return {set_context, set_shcore, set_aware, thread_context, awareness_of};
    }
};

class DpiDeclaration : public ::testing::Test {
protected:
    void SetUp() override {
        Fake::context_result = FALSE;
        Fake::context_error = 0;
        Fake::shcore_result = E_FAIL;
        Fake::aware_result = FALSE;
        Fake::read_back = -1;
        Fake::calls.clear();
    }
};

TEST_F(DpiDeclaration, NewestCallThatSettlesItWins) {
    struct Case {
        const char* what;
        BOOL context_result;
        DWORD context_error;
        HRESULT shcore_result;
        BOOL aware_result;
        int read_back;
        const char* line;
        const char* calls;
    };
    // Trace: when v2 is refused with ERROR_INVALID_PARAMETER, shcore(2) is tried next. There, S_OK
    // yields per-monitor, ACCESS_DENIED_RESULT stops with the read-back level, and any other
    // failure falls through to the old call. When the v2 call fails with ERROR_ACCESS_DENIED
    // instead, it stops at once and reports the level already set.
    const Case cases[] = {
        {"v2 accepted", TRUE, 0, E_FAIL, FALSE, 2, "per-monitor v2", "context(v2) "},
        {"v2 refused: already fixed", FALSE, ERROR_ACCESS_DENIED, S_OK, TRUE, 2,
         "already set (per-monitor)", "context(v2) "},
        {"already fixed, read-back unknown", FALSE, ERROR_ACCESS_DENIED, S_OK, TRUE, -1,
         "already set (?)", "context(v2) "},
        {"v2 context unknown to this build", FALSE, ERROR_INVALID_PARAMETER, S_OK, TRUE, 2,
         "per-monitor", "context(v2) shcore(2) "},
        {"shcore refused: already fixed", FALSE, ERROR_INVALID_PARAMETER, ACCESS_DENIED_RESULT,
         TRUE, 1, "already set (system)", "context(v2) shcore(2) "},
        {"shcore fails otherwise", FALSE, ERROR_INVALID_PARAMETER, E_INVALIDARG, TRUE, 1,
         "system", "context(v2) shcore(2) aware "},
        {"everything fails", FALSE, ERROR_INVALID_PARAMETER, E_INVALIDARG, FALSE, 0,
         "unavailable — this Windows has none of the DPI-awareness calls; running unaware",
         "context(v2) shcore(2) aware "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's SetUp runs once per test, so it is called again here to clear the calls
        // and answers left by the previous case.
        SetUp();
        Fake::context_result = c.context_result;
        Fake::context_error = c.context_error;
        Fake::shcore_result = c.shcore_result;
        Fake::aware_result = c.aware_result;
        Fake::read_back = c.read_back;
        EXPECT_EQ(declare_dpi_awareness(Fake::all()), c.line);
        EXPECT_EQ(Fake::calls, c.calls);
    }
}

TEST_F(DpiDeclaration, MissingCallsAreSkipped) {
    // Zero-initialised entry points are null, and each null one is skipped rather than called.
    DpiEntryPoints only_old{};
    only_old.set_process_dpi_aware = Fake::set_aware;
    Fake::aware_result = TRUE;
    EXPECT_EQ(declare_dpi_awareness(only_old), "system");

    DpiEntryPoints only_shcore{};
    only_shcore.set_process_dpi_awareness = Fake::set_shcore;
    Fake::shcore_result = S_OK;
    EXPECT_EQ(declare_dpi_awareness(only_shcore), "per-monitor");

    // Windows 7 with shcore refusing: nothing to read the level back with.
    Fake::shcore_result = ACCESS_DENIED_RESULT;
    // With no thread-context calls there is nothing to read the level back with, so a refusal
    // reports the level as ?.
    EXPECT_EQ(declare_dpi_awareness(only_shcore), "already set (?)");

    EXPECT_EQ(declare_dpi_awareness(DpiEntryPoints{}),
              "unavailable — this Windows has none of the DPI-awareness calls; running unaware");
}

TEST_F(DpiDeclaration, ReadBackNeedsBothCalls) {
    DpiEntryPoints calls = Fake::all();
    Fake::read_back = 2;
    EXPECT_EQ(dpi_awareness(calls), 2);
    Fake::read_back = -1;
    EXPECT_EQ(dpi_awareness(calls), std::nullopt);
    // Without this call the level cannot be read, even though the awareness query would still
    // answer 2.
    calls.get_awareness_from_dpi_awareness_context = nullptr;
    Fake::read_back = 2;
    EXPECT_EQ(dpi_awareness(calls), std::nullopt);
}

// The real calls, in a fresh process: its first declaration takes, the second finds the
// awareness fixed and names the level the first one set.
TEST(DpiDeclarationOnThisSystem, SecondDeclarationReportsTheLevelAlreadySet) {
    test::ChildOptions options;
    options.arguments = {L"dpi"};
    options.pipe_stdout = true;
    test::ChildProcess child =
        test::ChildProcess::start(test::own_folder() / L"win32_test_child.exe", options);
    ASSERT_TRUE(child.started()) << child.failure();
    // The child prints three lines: its first declaration's result, its second's, and the
    // read-back level.
    const auto first = child.read_line(30s);
    const auto second = child.read_line(30s);
    const auto read_back = child.read_line(30s);
    ASSERT_TRUE(first && second && read_back);
    // Wine 8 starts every process per-monitor aware, has no v2 context (error 87) and
    // refuses any declaration, so its first answer is already "already set".
    EXPECT_EQ(*first, test::running_under_wine() ? "already set (per-monitor)" : "per-monitor v2");
    EXPECT_EQ(*second, "already set (per-monitor)");
    EXPECT_EQ(*read_back, "per-monitor");
    EXPECT_EQ(child.wait(30s), 0u);
}

}  // namespace
}  // namespace vessik::win32
