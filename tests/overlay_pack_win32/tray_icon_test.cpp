// The tray icon against a stand-in shell that refuses adds, as a busy Explorer does at logon:
// a refused add is tried again from the timer until the icon is there or the time is up, the
// log says so once, not at every try, and removal always sends NIM_DELETE.
#include "overlay_pack/win32/tray_icon.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "overlay_common/logging.hpp"
#include "support/child_process.hpp"

namespace vessik::pack {
namespace {

using namespace std::chrono_literals;

// Stands in for Shell_NotifyIconW: refuses the first adds, and keeps whether its one icon is
// there as Explorer would (a second add of an icon that is there is refused).
struct FakeShell {
    int adds_to_refuse = 0;
    bool refused_add_lands = false;  // a refused add is carried out anyway, as after a time-out
    bool icon_there = false;
    std::vector<DWORD> calls;

    ShellNotify notify() {
        return [this](DWORD message, NOTIFYICONDATAW&) {
            calls.push_back(message);
            switch (message) {
            case NIM_ADD:
                if (adds_to_refuse > 0) {
                    --adds_to_refuse;
                    icon_there = icon_there || refused_add_lands;
                    return false;
                }
                if (icon_there) return false;
                icon_there = true;
                return true;
            case NIM_DELETE: {
                const bool was_there = icon_there;
                icon_there = false;
                return was_there;
            }
            default:  // NIM_MODIFY and NIM_SETVERSION need the icon
                return icon_there;
            }
        };
    }
};

struct TrayFixture : ::testing::Test {
    std::mutex lock;
    std::vector<std::string> lines;

    void SetUp() override {
        set_log_sink([this](const std::string& line) {
            const std::lock_guard guard(lock);
            if (line.find(" overlay_pack.tray ") != std::string::npos) lines.push_back(line);
        });
    }
    void TearDown() override { set_log_sink({}); }

    std::vector<std::string> logged() {
        const std::lock_guard guard(lock);
        return lines;
    }

    static std::string create(TrayIcon& tray) {
        return tray.create(imaging::RgbaImage(16, 16, imaging::Rgba{200, 160, 90, 255}), L"Vessik Vazurodo v1.0.7",
                           TrayHooks{});
    }
};

struct AddCase {
    const char* what;
    int adds_to_refuse;
    bool refused_add_lands;
    std::chrono::milliseconds retry_for;
    bool added;
    std::vector<DWORD> calls;  // every call up to the end of the tries; empty: not checked
    std::vector<std::string> logs;  // the tray's lines, each by a part of its text
};

TEST_F(TrayFixture, ARefusedAddIsTriedAgainUntilTheIconIsThereOrTheTimeIsUp) {
    const std::vector<AddCase> cases = {
        {"taken at once", 0, false, 30s, true, {NIM_ADD, NIM_SETVERSION}, {}},
        {"refused twice, taken at the third try",
         2,
         false,
         30s,
         true,
         {NIM_ADD, NIM_MODIFY, NIM_ADD, NIM_MODIFY, NIM_ADD, NIM_SETVERSION},
         {"WARNING could not add the tray icon (", "INFO the tray icon was added at try 3"}},
        // The refused add landed: the next try finds the icon, and no second add is made.
        {"refused, yet carried out later",
         1,
         true,
         30s,
         true,
         {NIM_ADD, NIM_MODIFY, NIM_SETVERSION},
         {"WARNING could not add the tray icon (", "INFO the tray icon was added at try 2"}},
        {"never taken",
         1000000,
         false,
         300ms,
         false,
         {},
         {"WARNING could not add the tray icon (", "WARNING no tray icon after "}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const std::lock_guard guard(lock);
            lines.clear();
        }
        FakeShell shell;
        shell.adds_to_refuse = c.adds_to_refuse;
        shell.refused_add_lands = c.refused_add_lands;
        TrayIcon tray(shell.notify(), TrayRetry{20ms, c.retry_for});
        ASSERT_EQ(create(tray), "") << "a refused add is no failure while it is retried";
        ASSERT_TRUE(test::wait_until([&] { return !tray.retrying(); }, 20s));
        EXPECT_EQ(tray.added(), c.added);
        EXPECT_EQ(shell.icon_there, c.added);
        if (!c.calls.empty()) {
            EXPECT_EQ(shell.calls, c.calls);
        }

        if (!c.added) {
            // Each try asks NIM_MODIFY then NIM_ADD; none after the last.
            EXPECT_GE(shell.calls.size(), 3u) << "tried again at least once";
            EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), NIM_SETVERSION), 0);
            const std::size_t tries = shell.calls.size();
            test::wait_until([] { return false; }, 200ms);
            EXPECT_EQ(shell.calls.size(), tries) << "no try after giving up";
        }

        const std::vector<std::string> got = logged();
        ASSERT_EQ(got.size(), c.logs.size()) << "the first refusal and the end, once each";
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NE(got[i].find(c.logs[i]), std::string::npos) << got[i];

        // Removal deletes the icon, even when no add was ever seen to succeed.
        const std::size_t before = shell.calls.size();
        tray.remove();
        ASSERT_EQ(shell.calls.size(), before + 1);
        EXPECT_EQ(shell.calls.back(), static_cast<DWORD>(NIM_DELETE));
        EXPECT_FALSE(shell.icon_there);
    }
}

TEST_F(TrayFixture, AnAddRefusedAfterExplorerRestartedIsTriedAgainToo) {
    FakeShell shell;
    TrayIcon tray(shell.notify(), TrayRetry{20ms, 30s});
    ASSERT_EQ(create(tray), "");
    ASSERT_TRUE(tray.added());

    // Explorer comes back without our icon and is slow to take it.
    shell.icon_there = false;
    shell.adds_to_refuse = 1;
    SendMessageW(tray.window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(tray.retrying());
    ASSERT_TRUE(test::wait_until([&] { return tray.added() && !tray.retrying(); }, 20s));
    EXPECT_TRUE(shell.icon_there);
    const std::vector<std::string> got = logged();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("could not add the tray icon again after Explorer restarted; trying again every 20 ms"),
              std::string::npos)
        << got[0];
    EXPECT_NE(got[1].find("the tray icon was added at try 2"), std::string::npos) << got[1];
}

}  // namespace
}  // namespace vessik::pack
