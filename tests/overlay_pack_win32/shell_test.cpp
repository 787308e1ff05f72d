// The pack shell against real windows and processes: the pill follows the game window,
// a press on the pill clicks or drags by its travel, and quitting stops every overlay
// before the root window goes.
#include "overlay_pack/win32/shell.hpp"

#include <objbase.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/whole_file.hpp"
#include "overlay_common/crash_files.hpp"
#include "overlay_pack/pack_version.hpp"
#include "overlay_pack/settings_words.hpp"
#include "overlay_pack/win32/second_start.hpp"
#include "win32/text.hpp"
#include "overlay_common/logging.hpp"
#include "support/child_process.hpp"
#include "support/test_window.hpp"

namespace vessik::pack {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A portable pack in a fresh folder whose four overlays are the scripted stand-in child.
struct ShellFixture : ::testing::Test {
    fs::path root = test::fresh_temp_dir(L"vessik-shell");
    PackFolders folders = portable_folders(root);

    void SetUp() override {
        for (const App& app : APPS) {
            fs::create_directories(start_dir(app, folders));
            fs::copy_file(test::own_folder() / "pack_test_child.exe", program_path(app, folders),
                          fs::copy_options::overwrite_existing);
            std::ofstream(start_dir(app, folders) / "child_script.txt", std::ios::binary) << "wait\n";
        }
    }

    ShellOptions options(bool start_overlays) const {
        ShellOptions o;
        o.folders = folders;
        o.start_overlays = start_overlays;
        o.with_tray = false;
        o.update_check_delay_ms = 0;
        o.update_page = "https://vazurodo.example";
        o.fetch = [] { return Outcome{}; };
        o.quit_loop_on_destroy = false;
        return o;
    }

    void write_pack_settings(const std::string& json) const {
        fs::create_directories(pack_state_dir(folders));
        std::ofstream(pack_settings_path(folders), std::ios::binary) << json;
    }
};

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

TEST_F(ShellFixture, ThePillShowsWhileAWindowTitledVessikClientExists) {
    Shell shell(options(false));
    ASSERT_EQ(shell.start(), "");
    EXPECT_FALSE(shell.cog().shown()) << "no game: the pill is hidden from the start";

    auto client = std::make_unique<test::TestWindow>();
    ASSERT_EQ(client->create(test::popup_options(L"Vessik Client", 300, 300, 400, 300)), "");
    ASSERT_TRUE(test::wait_until([&] { return shell.cog().shown(); }, 3s)) << "shown within a poll or two";
    const LONG_PTR ex = GetWindowLongPtrW(shell.cog().handle(), GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(ex & WS_EX_NOACTIVATE);

    // Another window in front does not hide it: only the game window's existence counts.
    test::TestWindow other;
    ASSERT_EQ(other.create(test::popup_options(L"Something else", 10, 10, 200, 100)), "");
    SetForegroundWindow(other.handle());
    test::wait_until([] { return false; }, 700ms);
    EXPECT_TRUE(shell.cog().shown());

    client.reset();
    EXPECT_TRUE(test::wait_until([&] { return !shell.cog().shown(); }, 3s));
}

TEST_F(ShellFixture, APressThatTravelsUnderFourPixelsIsAClickAndFourIsADragThatSaves) {
    write_pack_settings(R"({"cog_x": 120, "cog_y": 90})");
    Shell shell(options(false));
    ASSERT_EQ(shell.start(), "");
    CogWindow& cog = shell.cog();
    ASSERT_EQ(cog.position().x, 120);
    const HWND pill = cog.handle();

    // 3 px and released over the icon: the settings window opens, the pill stays put.
    SendMessageW(pill, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 19));
    SendMessageW(pill, WM_MOUSEMOVE, MK_LBUTTON, at(13, 16));
    SendMessageW(pill, WM_LBUTTONUP, 0, at(13, 16));
    EXPECT_EQ(cog.position().x, 120);
    EXPECT_EQ(cog.position().y, 90);
    ASSERT_NE(shell.window(), nullptr) << "the click opened the settings window";
    EXPECT_TRUE(shell.window()->visible());

    // 4 px: a drag. The window moves with the pointer and the position is saved on release.
    SendMessageW(pill, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 19));
    SendMessageW(pill, WM_MOUSEMOVE, MK_LBUTTON, at(14, 19));
    EXPECT_TRUE(cog.dragging());
    EXPECT_EQ(cog.position().x, 124);
    RECT rect{};
    GetWindowRect(pill, &rect);
    EXPECT_EQ(rect.left, 124);
    // The window moved under the pointer, so the same screen point is 4 px further left.
    SendMessageW(pill, WM_MOUSEMOVE, MK_LBUTTON, at(10, 29));
    SendMessageW(pill, WM_LBUTTONUP, 0, at(10, 29));
    EXPECT_FALSE(cog.dragging());
    EXPECT_EQ(cog.position().x, 124);
    EXPECT_EQ(cog.position().y, 100);
    const PackSettings saved = PackSettings::load(pack_settings_path(folders));
    EXPECT_EQ(saved.cog_x, 124);
    EXPECT_EQ(saved.cog_y, 100);

    // A drag never goes past the screen's top-left corner.
    SendMessageW(pill, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 19));
    SendMessageW(pill, WM_MOUSEMOVE, MK_LBUTTON, at(-500, -500));
    SendMessageW(pill, WM_LBUTTONUP, 0, at(-500, -500));
    EXPECT_EQ(cog.position().x, 0);
    EXPECT_EQ(cog.position().y, 0);
}

TEST_F(ShellFixture, APillLeftOffScreenIsBroughtBackAtItsNextDrawing) {
    write_pack_settings(R"({"cog_x": 50000, "cog_y": -300})");
    Shell shell(options(false));
    ASSERT_EQ(shell.start(), "");
    const POINT p = shell.cog().position();
    EXPECT_LT(p.x, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_GE(p.y, 0);
    const std::lock_guard lock(shell.settings_lock());
    EXPECT_EQ(shell.settings().cog_x, p.x) << "the corrected place is kept in memory";
}

TEST_F(ShellFixture, TheOverlaysStartInTableOrderUnlessNoStartOrSwitchedOff) {
    write_pack_settings(R"({"start_on_launch": {"party": false}})");
    {
        Shell shell(options(true));
        ASSERT_EQ(shell.start(), "");
        for (const App& app : APPS) {
            EXPECT_EQ(shell.launcher().state(std::string_view(app.id)).running, app.id != "party") << app.id;
        }
        shell.launcher().stop_all();
    }
    Shell none(options(false));
    ASSERT_EQ(none.start(), "");
    for (const App& app : APPS) EXPECT_FALSE(none.launcher().state(std::string_view(app.id)).has_process) << app.id;
}

TEST_F(ShellFixture, QuitStopsEveryOverlayThenTheRootWindowGoes) {
    Shell shell(options(true));
    ASSERT_EQ(shell.start(), "");
    std::vector<win32::UniqueHandle> processes;
    for (const App& app : APPS) {
        const ChildState& state = shell.launcher().state(std::string_view(app.id));
        ASSERT_TRUE(state.running) << app.id << ": " << state.start_error;
        processes.emplace_back(OpenProcess(SYNCHRONIZE, FALSE, state.pid));
    }
    const HWND root = shell.root();
    ASSERT_TRUE(IsWindow(root));

    // Queued as the tray's Quit is: the drain runs it.
    shell.queue().push([&] { shell.quit(); });
    ASSERT_TRUE(test::wait_until([&] { return shell.quitting(); }, 2s));
    // quit() returns once every overlay has ended, and only then is the root's end scheduled.
    for (const auto& process : processes) EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(test::wait_until([&] { return !IsWindow(root); }, 2s)) << "the root goes 50 ms later";

    // Quitting again does nothing, and nothing queued runs any more.
    bool ran = false;
    shell.queue().push([&] { ran = true; });
    shell.quit();
    test::wait_until([] { return false; }, 400ms);
    EXPECT_FALSE(ran);
}

TEST_F(ShellFixture, ClosingTheRootWindowIsTheSameQuit) {
    Shell shell(options(true));
    ASSERT_EQ(shell.start(), "");
    const DWORD pid = shell.launcher().state(std::string_view("map")).pid;
    win32::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    PostMessageW(shell.root(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(test::wait_until([&] { return !IsWindow(shell.root()); }, 10s));
    EXPECT_TRUE(shell.quitting());
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0);
}

// Windows ends a session with WM_QUERYENDSESSION and WM_ENDSESSION, never WM_CLOSE, and may
// end the process as soon as WM_ENDSESSION returns: by then the settings are saved with the
// window's place, and only then is every overlay stopped, in table order.
TEST_F(ShellFixture, ASessionEndSavesTheWindowPlaceThenStopsTheOverlaysInOrder) {
    Shell shell(options(true));
    ASSERT_EQ(shell.start(), "");
    std::vector<win32::UniqueHandle> processes;
    for (const App& app : APPS) {
        const ChildState& state = shell.launcher().state(std::string_view(app.id));
        ASSERT_TRUE(state.running) << app.id << ": " << state.start_error;
        processes.emplace_back(OpenProcess(SYNCHRONIZE, FALSE, state.pid));
    }
    shell.open_settings();
    ASSERT_NE(shell.window(), nullptr);
    ASSERT_TRUE(SetWindowPos(shell.window()->hwnd(), nullptr, 260, 210, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT placed{};
    ASSERT_TRUE(GetWindowRect(shell.window()->hwnd(), &placed));
    ASSERT_FALSE(placed.left == PackSettings{}.window_x && placed.top == PackSettings{}.window_y);

    // Another program refused the end: the session goes on, and so does the pack.
    EXPECT_EQ(SendMessageW(shell.root(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(shell.root(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_FALSE(shell.quitting());
    shell.launcher().poll_all();
    for (const App& app : APPS) EXPECT_TRUE(shell.launcher().state(std::string_view(app.id)).running) << app.id;

    std::vector<std::string> lines;
    std::string settings_at_first_stop;
    set_log_sink([&](const std::string& line) {
        lines.push_back(line);
        if (settings_at_first_stop.empty() && line.find(" INFO stopped ") != std::string::npos) {
            settings_at_first_stop = test::read_text_file(pack_settings_path(folders));
        }
    });
    EXPECT_EQ(SendMessageW(shell.root(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(shell.root(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    set_log_sink({});

    // All of it done before WM_ENDSESSION returned.
    EXPECT_TRUE(shell.quitting());
    for (const auto& process : processes) EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0);
    const PackSettings saved = PackSettings::load(pack_settings_path(folders));
    EXPECT_EQ(saved.window_x, placed.left);
    EXPECT_EQ(saved.window_y, placed.top);
    ASSERT_FALSE(settings_at_first_stop.empty()) << "no overlay was logged as stopped";
    const fs::path at_first_stop = root / "settings_at_first_stop.json";
    std::ofstream(at_first_stop, std::ios::binary) << settings_at_first_stop;
    EXPECT_EQ(PackSettings::load(at_first_stop).window_x, placed.left) << "saved before the first overlay stopped";

    // The log tells the session's end, the quit, and each overlay stopped in table order.
    std::vector<std::string> expected = {"the Windows session is ending", "quitting: stopping every overlay"};
    for (const App& app : APPS) expected.push_back("INFO stopped " + std::string(app.id) + " (pid ");
    std::size_t next = 0;
    for (const std::string& line : lines) {
        if (next < expected.size() && line.find(expected[next]) != std::string::npos) ++next;
    }
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_EQ(next, expected.size()) << "missing or out of order: " << (next < expected.size() ? expected[next] : "")
                                     << "\n" << all;
}

// At logon Explorer may be too busy to take the icon: the tray tries again, and quitting
// deletes the icon.
TEST_F(ShellFixture, ATrayWhoseFirstAddIsRefusedGetsItsIconLaterAndQuitDeletesIt) {
    std::vector<DWORD> calls;
    bool icon_there = false;
    int adds_to_refuse = 1;
    ShellOptions o = options(false);
    o.with_tray = true;
    o.tray_retry = TrayRetry{50ms, 30s};
    o.tray_notify = [&](DWORD message, NOTIFYICONDATAW&) {
        calls.push_back(message);
        if (message == NIM_ADD) {
            if (adds_to_refuse-- > 0 || icon_there) return false;
            return icon_there = true;
        }
        if (message == NIM_DELETE) return std::exchange(icon_there, false);
        return icon_there;
    };
    Shell shell(std::move(o));
    ASSERT_EQ(shell.start(), "");
    ASSERT_NE(shell.tray(), nullptr);
    EXPECT_FALSE(shell.tray()->added());
    ASSERT_TRUE(test::wait_until([&] { return shell.tray()->added(); }, 10s));
    EXPECT_TRUE(icon_there);

    shell.quit();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), static_cast<DWORD>(NIM_DELETE));
    EXPECT_FALSE(icon_there);
}

TEST_F(ShellFixture, AFailingQueuedActionDoesNotStopTheNext) {
    Shell shell(options(false));
    ASSERT_EQ(shell.start(), "");
    bool second = false;
    shell.queue().push([] { throw std::runtime_error("broken action"); });
    shell.queue().push([&] { second = true; });
    EXPECT_TRUE(test::wait_until([&] { return second; }, 2s));
}

TEST_F(ShellFixture, AnUpdateOutcomeIsDeliveredThroughTheQueue) {
    ShellOptions o = options(false);
    o.fetch = [] {
        Outcome outcome;
        outcome.kind = OutcomeKind::current;
        outcome.latest.version = "1.0.7";
        return outcome;
    };
    Shell shell(std::move(o));
    ASSERT_EQ(shell.start(), "");
    shell.check_updates_now();
    ASSERT_TRUE(test::wait_until([&] { return shell.update_outcome().has_value(); }, 5s));
    EXPECT_EQ(shell.update_outcome()->kind, OutcomeKind::current);
    const PackSettings saved = PackSettings::load(pack_settings_path(folders));
    EXPECT_FALSE(saved.last_update_check.empty()) << "a successful manual check stamps the settings";
}

// The pack's GUI thread holds a single-threaded apartment while the shell runs: the folder
// picker and the shell's other calls need one on Windows (Wine forgives more).
TEST_F(ShellFixture, TheShellsThreadHoldsAnApartmentWhileItRuns) {
    struct Seen {
        HRESULT before = S_OK, during = E_FAIL, after = S_OK;
        APTTYPE type = APTTYPE_MTA;
    } seen;
    std::thread gui([&] {
        APTTYPEQUALIFIER qualifier{};
        APTTYPE type{};
        seen.before = CoGetApartmentType(&type, &qualifier);
        {
            Shell shell(options(false));
            ASSERT_EQ(shell.start(), "");
            seen.during = CoGetApartmentType(&seen.type, &qualifier);
        }
        seen.after = CoGetApartmentType(&type, &qualifier);
    });
    gui.join();
    ASSERT_EQ(static_cast<std::uint32_t>(seen.before), static_cast<std::uint32_t>(CO_E_NOTINITIALIZED));
    EXPECT_EQ(seen.during, S_OK);
    EXPECT_TRUE(seen.type == APTTYPE_STA || seen.type == APTTYPE_MAINSTA) << seen.type;
    EXPECT_EQ(static_cast<std::uint32_t>(seen.after), static_cast<std::uint32_t>(CO_E_NOTINITIALIZED))
        << "left when the shell went";
}

// Without a publisher's page no check is ever made; with one, a check still asking when the
// shell goes is waited for, so no thread is left logging while the process exits.
TEST_F(ShellFixture, UpdateChecksRunOnlyWithAPageAndEndBeforeTheShell) {
    for (const std::string page : {"", "https://vazurodo.example"}) {
        SCOPED_TRACE(page);
        std::atomic<int> asked{0}, answered{0};
        {
            ShellOptions o = options(false);
            o.update_page = page;
            o.fetch = [&] {
                ++asked;
                std::this_thread::sleep_for(300ms);  // the page is slow
                ++answered;
                Outcome outcome;
                outcome.kind = OutcomeKind::current;
                return outcome;
            };
            Shell shell(std::move(o));
            ASSERT_EQ(shell.start(), "");
            shell.start_update_check();  // what the start-up timer runs
            shell.check_updates_now();   // the button
        }
        const int want = page.empty() ? 0 : 2;
        EXPECT_EQ(asked.load(), want);
        EXPECT_EQ(answered.load(), want) << "every check ended before the shell did";
    }
}

// An overlay that crashes is started again after the back-off (scaled down here), the player
// is told by a balloon each time, and after the third crash it is kept stopped and its row on
// the Pack tab says why. The others, running on, are left alone.
TEST_F(ShellFixture, ACrashingOverlayIsRestartedTwiceThenKeptStoppedWithABalloonEachTime) {
    const App& party = *find_app("party");
    std::ofstream(start_dir(party, folders) / "child_script.txt", std::ios::binary) << "crash access\n";
    struct Balloon {
        std::wstring title, text;
        DWORD flags = 0;
    };
    std::vector<Balloon> balloons;
    ShellOptions o = options(true);
    o.with_tray = true;
    o.restart_delay_scale = 0.01;
    o.tray_notify = [&](DWORD message, NOTIFYICONDATAW& data) {
        if (message == NIM_MODIFY && (data.uFlags & NIF_INFO) != 0)
            balloons.push_back({data.szInfoTitle, data.szInfo, data.dwInfoFlags});
        return true;
    };
    Shell shell(std::move(o));
    ASSERT_EQ(shell.start(), "");
    ASSERT_TRUE(test::wait_until([&] { return shell.launcher().state(std::string_view("party")).gave_up; }, 90s));

    const ChildState& st = shell.launcher().state(std::string_view("party"));
    EXPECT_FALSE(st.running);
    EXPECT_EQ(row_state(st, "v1.0").text, "stopped · crashed 3 times — see the report");
    ASSERT_EQ(balloons.size(), 3u);
    const std::wstring restarted = win32::to_wide(party.name + " stopped unexpectedly and was restarted");
    EXPECT_EQ(balloons[0].text, restarted);
    EXPECT_EQ(balloons[1].text, restarted);
    EXPECT_EQ(balloons[2].text, win32::to_wide(party.name + " stopped unexpectedly and was stopped after 3 tries"));
    for (const Balloon& b : balloons) {
        EXPECT_EQ(b.title, win32::to_wide(label()));
        EXPECT_EQ(b.flags & NIIF_ICON_MASK, static_cast<DWORD>(NIIF_WARNING));
    }
    EXPECT_EQ(crash_dumps(start_dir(party, folders) / "crashes", "pack_test_child").size(), 3u);

    // Kept stopped: no fourth start, and the others ran on untouched.
    test::wait_until([] { return false; }, 1500ms);
    EXPECT_EQ(crash_dumps(start_dir(party, folders) / "crashes", "pack_test_child").size(), 3u);
    EXPECT_EQ(balloons.size(), 3u);
    for (const App& app : APPS) {
        if (app.id == "party") continue;
        EXPECT_TRUE(shell.launcher().state(std::string_view(app.id)).running) << app.id;
    }
    shell.quit();
}

// Quitting during the back-off: the overlay the pack stopped stays stopped.
TEST_F(ShellFixture, NoRestartAfterThePackQuits) {
    const App& map = *find_app("map");
    std::ofstream(start_dir(map, folders) / "child_script.txt", std::ios::binary) << "exit 4\n";
    ShellOptions o = options(false);
    o.restart_delay_scale = 0.25;  // 500 ms
    Shell shell(std::move(o));
    ASSERT_EQ(shell.start(), "");
    shell.launcher().start(command_for(map, folders));
    ASSERT_TRUE(test::wait_until(
        [&] { return shell.launcher().state(std::string_view("map")).restart_at.has_value(); }, 10s));
    const std::uint32_t pid = shell.launcher().state(std::string_view("map")).pid;
    shell.quit();
    test::wait_until([] { return false; }, 1500ms);
    EXPECT_EQ(shell.launcher().state(std::string_view("map")).pid, pid) << "never started again";
}

// A second start of the pack asks the running one for its settings window: the message
// reaches the root window, which opens and shows it as the tray's "Settings…" does.
TEST_F(ShellFixture, ASecondStartsRequestShowsTheSettingsWindow) {
    Shell shell(options(false));
    ASSERT_EQ(shell.start(), "");
    EXPECT_EQ(shell.window(), nullptr);
    const Status asked = ask_running_pack_to_show_settings(2s);
    ASSERT_TRUE(asked) << asked.error();
    ASSERT_NE(shell.window(), nullptr);
    EXPECT_TRUE(test::wait_until([&] { return shell.window()->visible(); }, 5s));

    // Hidden again, a second request shows the same window once more.
    shell.hide_settings();
    ASSERT_FALSE(shell.window()->visible());
    SendMessageW(shell.root(), show_settings_message(), 0, 0);
    EXPECT_TRUE(shell.window()->visible());
}

}  // namespace
}  // namespace vessik::pack
