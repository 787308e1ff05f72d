// Vessik Vazurodo as installed, beside the stand-in game client: it starts the four
// overlays, shows its pill exactly while the game's window exists, lets a second start go
// at once, and leaves no overlay behind whether it quits through its tray menu, its root
// window closes, or it is killed outright.
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stand_in_session.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto START_TIMEOUT = 60s;
constexpr auto STOP_TIMEOUT = 30s;

// The tray window's Quit command (tray_icon.hpp).
constexpr WPARAM TRAY_QUIT_COMMAND = 40002;

const std::vector<std::wstring> OVERLAY_PROGRAMS = {L"Vessik Hotkey Bar.exe", L"Vessik Party Buffs.exe",
                                                    L"Vessik Buff Tracker.exe", L"Vessik Map.exe"};

fs::path pack_exe() { return test::installed_exe(L"Vessik Vazurodo.exe"); }

// How many processes of each overlay program are running now.
std::map<std::wstring, int> overlay_processes() {
    std::map<std::wstring, int> counts;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return counts;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        for (const std::wstring& name : OVERLAY_PROGRAMS) {
            if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) ++counts[name];
        }
    }
    CloseHandle(snapshot);
    return counts;
}

bool all_overlays_running() {
    const auto counts = overlay_processes();
    for (const std::wstring& name : OVERLAY_PROGRAMS) {
        const auto found = counts.find(name);
        if (found == counts.end() || found->second < 1) return false;
    }
    return true;
}

bool no_overlay_running() { return overlay_processes().empty(); }

std::string describe(const std::map<std::wstring, int>& counts) {
    std::string text;
    for (const auto& [name, count] : counts) text += win32::to_utf8(name) + " x" + std::to_string(count) + "; ";
    return text.empty() ? "none" : text;
}

class OverlayPackScenario : public test::ScenarioTest {
protected:
    void SetUp() override {
        make_folders("overlay_pack", {pack_exe(), test::client_exe()});
        ASSERT_TRUE(no_overlay_running()) << "left over from an earlier test: " << describe(overlay_processes());
    }
    void TearDown() override {
        end_test({&pack_, &second_});
        // A pack ended by the test takes its overlays with it (the job); wait for that.
        test::wait_until(no_overlay_running, STOP_TIMEOUT);
    }

    test::ChildProcess start_pack(std::vector<std::wstring> arguments, const std::string& log_name) {
        test::ChildOptions options;
        options.arguments = std::move(arguments);
        options.environment = {{L"APPDATA", appdata_.native()}, {L"LOCALAPPDATA", local_.native()}};
        options.stdout_file = dir_ / (log_name + ".out");
        options.stderr_file = dir_ / (log_name + ".log");
        return test::ChildProcess::start(pack_exe(), options);
    }

    std::string log(const std::string& name = "pack") const { return test::read_text_file(dir_ / (name + ".log")); }

    HWND pack_window(const wchar_t* title) const { return test::find_top_level(pack_.pid(), title); }

    bool pill_shown() const {
        const HWND pill = pack_window(L"VessikVazurodoCog");
        return pill != nullptr && IsWindowVisible(pill);
    }

    void start_client() {
        write_scenario(R"({"client": {"width": 640, "height": 480, "screen_x": 300, "screen_y": 200}})");
        start_client_on_scenario();
    }

    test::ChildProcess pack_;
    test::ChildProcess second_;
};

TEST_F(OverlayPackScenario, StartsTheOverlaysShowsThePillWithTheGameAndQuitsFromTheTray) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    pack_ = start_pack({}, "pack");
    ASSERT_TRUE(pack_.started()) << pack_.failure();
    ASSERT_TRUE(test::wait_until(all_overlays_running, START_TIMEOUT))
        << describe(overlay_processes()) << "\n" << log();
    EXPECT_TRUE(test::wait_until([&] { return pill_shown(); }, 10s)) << "the pill shows while the game runs\n" << log();
    const HWND pill = pack_window(L"VessikVazurodoCog");
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(pill, GWL_EXSTYLE) & WS_EX_NOACTIVATE);

    // A second start leaves at once, and the first keeps its overlays.
    second_ = start_pack({}, "second");
    ASSERT_TRUE(second_.started()) << second_.failure();
    EXPECT_EQ(second_.wait(STOP_TIMEOUT), DWORD{0});
    EXPECT_NE(log("second").find("another Vessik Vazurodo instance is already running — exiting"), std::string::npos)
        << log("second");
    EXPECT_TRUE(pack_.running());
    EXPECT_TRUE(all_overlays_running()) << describe(overlay_processes());
    for (const auto& [name, count] : overlay_processes()) EXPECT_EQ(count, 1) << win32::to_utf8(name);

    // The game closes: the pill goes.
    client_.process().terminate();
    EXPECT_TRUE(test::wait_until([&] { return !pill_shown(); }, 10s)) << "the pill hides without the game";

    // Quit through the tray's menu command, as the player's click on "Quit Vessik Vazurodo".
    const HWND tray = pack_window(L"vessik_vazurodo");
    const HWND root = pack_window(L"Vessik Vazurodo");
    ASSERT_NE(root, nullptr);
    if (tray != nullptr) {
        PostMessageW(tray, WM_COMMAND, TRAY_QUIT_COMMAND, 0);
    } else {
        ADD_FAILURE() << "no tray window\n" << log();
        PostMessageW(root, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(pack_.wait(STOP_TIMEOUT), DWORD{0}) << log();
    EXPECT_TRUE(no_overlay_running()) << "an overlay outlived the pack's quit: " << describe(overlay_processes());
    EXPECT_NE(log().find("quitting"), std::string::npos) << log();
}

TEST_F(OverlayPackScenario, ClosingTheRootWindowQuitsInOrder) {
    pack_ = start_pack({}, "pack");
    ASSERT_TRUE(pack_.started()) << pack_.failure();
    ASSERT_TRUE(test::wait_until(all_overlays_running, START_TIMEOUT)) << describe(overlay_processes()) << "\n" << log();
    EXPECT_FALSE(pill_shown()) << "no game, no pill";
    const HWND root = pack_window(L"Vessik Vazurodo");
    ASSERT_NE(root, nullptr);
    PostMessageW(root, WM_CLOSE, 0, 0);
    EXPECT_EQ(pack_.wait(STOP_TIMEOUT), DWORD{0}) << log();
    EXPECT_TRUE(no_overlay_running()) << describe(overlay_processes());
}

TEST_F(OverlayPackScenario, AHardKillOfThePackLeavesNoOverlay) {
    pack_ = start_pack({}, "pack");
    ASSERT_TRUE(pack_.started()) << pack_.failure();
    ASSERT_TRUE(test::wait_until(all_overlays_running, START_TIMEOUT)) << describe(overlay_processes()) << "\n" << log();
    pack_.terminate();
    EXPECT_TRUE(test::wait_until(no_overlay_running, STOP_TIMEOUT))
        << "the job did not end the overlays: " << describe(overlay_processes());
}

TEST_F(OverlayPackScenario, NoStartStartsNoOverlay) {
    pack_ = start_pack({L"--no-start"}, "pack");
    ASSERT_TRUE(pack_.started()) << pack_.failure();
    ASSERT_TRUE(test::wait_until([&] { return pack_window(L"Vessik Vazurodo") != nullptr; }, START_TIMEOUT)) << log();
    EXPECT_NE(log().find("DPI awareness: "), std::string::npos) << log();
    // Well past the moment the overlays would have started.
    test::wait_until([] { return false; }, 3s);
    EXPECT_TRUE(no_overlay_running()) << describe(overlay_processes());
    EXPECT_TRUE(pack_.running());
    PostMessageW(pack_window(L"Vessik Vazurodo"), WM_CLOSE, 0, 0);
    EXPECT_EQ(pack_.wait(STOP_TIMEOUT), DWORD{0}) << log();
}

}  // namespace
}  // namespace vessik
