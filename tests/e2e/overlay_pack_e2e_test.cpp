// Vessik Vazurodo as installed, beside the stand-in game client: it starts the four
// overlays, shows its pill exactly while the game's window exists, lets a second start go
// at once, and leaves no overlay behind whether it quits through its tray menu, its root
// window closes, or it is killed outright. Its character menu and settings window are
// driven from here as a player would, and what they do is read back from the overlays'
// own files and the window's labels.
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "overlay_pack/settings_theme.hpp"
#include "overlay_pack/win32/settings_window_parts.hpp"
#include "stand_in_session.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;
namespace ids = pack::settings_ids;
using namespace std::chrono_literals;
using nlohmann::json;

// Bounds for polling: a start waits for the pack plus its four overlay processes to appear; a stop
// waits for a process to exit and for the overlays to vanish.
constexpr auto START_TIMEOUT = 60s;
constexpr auto STOP_TIMEOUT = 30s;

// The tray window's Quit command (tray_icon.hpp).
constexpr WPARAM TRAY_QUIT_COMMAND = 40002;

// Compared case-insensitively against snapshot entries; tests index this list, with 0 used as the
// hotkey bar and 1 as the party overlay.
const std::vector<std::wstring> OVERLAY_PROGRAMS = {L"Vessik Hotkey Bar.exe", L"Vessik Party Buffs.exe",
                                                    L"Vessik Buff Tracker.exe", L"Vessik Map.exe"};

fs::path pack_exe() { return test::installed_exe(L"Vessik Vazurodo.exe"); }

// How many processes of each overlay program are running now.
std::map<std::wstring, int> overlay_processes() {
    // Only names with a matching process get an entry, so an empty map means none runs; a failed
    // snapshot also returns an empty map.
    std::map<std::wstring, int> counts;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return counts;
    PROCESSENTRY32W entry{};
    // Process32FirstW needs dwSize set to the structure's size before the walk starts.
    entry.dwSize = sizeof entry;
    // Each matching process adds one to its name's count, so two copies of the map overlay give it
    // a count of 2.
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        for (const std::wstring& name : OVERLAY_PROGRAMS) {
            if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) ++counts[name];
        }
    }
    CloseHandle(snapshot);
    return counts;
}

// True only when each of the four names has at least one process; extra copies still pass here and
// are counted separately where they matter.
bool all_overlays_running() {
    const auto counts = overlay_processes();
    for (const std::wstring& name : OVERLAY_PROGRAMS) {
        const auto found = counts.find(name);
        if (found == counts.end() || found->second < 1) return false;
    }
    return true;
}

// Relies on overlay_processes inserting only names that matched a process.
bool no_overlay_running() { return overlay_processes().empty(); }

// The id of one running process of `program`, or 0.
DWORD process_of(const std::wstring& program) {
    DWORD pid = 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // The `pid == 0` condition ends the walk at the first match, so with several copies the one
    // returned follows snapshot order.
    for (BOOL more = Process32FirstW(snapshot, &entry); more && pid == 0; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, program.c_str()) == 0) pid = entry.th32ProcessID;
    CloseHandle(snapshot);
    return pid;
}

// A control anywhere under `top` with this id, or null.
HWND control(HWND top, int id) {
    // The search state travels through LPARAM because the callback is a captureless lambda passed
    // as a plain function pointer.
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    // EnumChildWindows visits descendants at every depth, not only direct children, which is what
    // "anywhere under `top`" relies on.
    EnumChildWindows(
        top,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (GetDlgCtrlID(child) != s->id) return TRUE;
            s->found = child;
            // Returning FALSE stops the enumeration, so if ids repeat the first child in
            // enumeration order wins.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A window's text, asked of its own process (WM_GETTEXT crosses processes).
std::string text_of(HWND window) {
    // A placeholder rather than an empty string, so a failure message names the missing control
    // and prefix checks in the wait predicates simply fail.
    if (window == nullptr) return "(no such control)";
    wchar_t text[1024] = {};
    DWORD_PTR ignored = 0;
    // SMTO_ABORTIFHUNG with 5000 ms keeps a hung pack from blocking the test; if the call gives
    // up, the zeroed buffer yields an empty string. Text longer than 1023 characters is cut.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &ignored);
    return win32::to_utf8(text);
}

std::string class_of(HWND window) {
    wchar_t name[64] = {};
    // Callers compare the result case-insensitively, e.g. against "Edit".
    GetClassNameW(window, name, 64);
    return win32::to_utf8(name);
}

// A click at (x, y) of the window's client area, posted as the mouse would.
void click_at(HWND window, int x, int y) {
    // Posted rather than sent, so the test goes on while the window handles the click; a click
    // that opens a pop-up menu runs a modal loop that a sent message would wait on. The cursor
    // never moves.
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void press_key(WORD key) {
    // Unlike click_at, SendInput goes to whichever window has keyboard focus, which is how the
    // open pop-up menu receives the keys.
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

json read_json(const fs::path& file) {
    // With exceptions off, an unreadable or half-written file gives a discarded value whose
    // is_object() is false, so polling predicates fail and retry instead of throwing.
    return json::parse(test::read_text_file(file), nullptr, /*allow_exceptions=*/false);
}

// Every leaf where `a` and `b` differ, as "/key/key" paths.
void differences(const json& a, const json& b, const std::string& at, std::vector<std::string>& out) {
    // Objects recurse key by key: a key only in `a` is compared against null, a key only in `b` is
    // listed at once. E.g. a={"x":1,"y":{"z":2}}, b={"x":1,"y":{"z":3},"w":0} gives "/y/z" and
    // "/w".
    if (a.is_object() && b.is_object()) {
        for (const auto& [key, value] : a.items())
            differences(value, b.contains(key) ? b.at(key) : json(), at + "/" + key, out);
        for (const auto& [key, value] : b.items())
            if (!a.contains(key)) out.push_back(at + "/" + key);
        return;
    }
    // Arrays and scalars compare whole, so one changed array element reports the array's own path.
    if (a != b) out.push_back(at);
}

std::string describe(const std::map<std::wstring, int>& counts) {
    std::string text;
    // Entries come in map order, e.g. "Vessik Map.exe x1; Vessik Party Buffs.exe x2; ".
    for (const auto& [name, count] : counts) text += win32::to_utf8(name) + " x" + std::to_string(count) + "; ";
    return text.empty() ? "none" : text;
}

class OverlayPackScenario : public test::ScenarioTest {
protected:
    void SetUp() override {
        make_folders("overlay_pack", {pack_exe(), test::client_exe()});
        // A fatal assertion here skips the test body, since counts read later would be off by any
        // overlay left running.
        ASSERT_TRUE(no_overlay_running()) << "left over from an earlier test: " << describe(overlay_processes());
    }
    void TearDown() override {
        // Both children go through end_test even when a test never started `second_`; the wait's
        // result is not checked.
        end_test({&pack_, &second_});
        // A pack ended by the test takes its overlays with it (the job); wait for that.
        test::wait_until(no_overlay_running, STOP_TIMEOUT);
    }

    test::ChildProcess start_pack(std::vector<std::wstring> arguments, const std::string& log_name) {
        test::ChildOptions options;
        options.arguments = std::move(arguments);
        // Pointing APPDATA and LOCALAPPDATA at per-test folders makes the pack and its overlays
        // keep their files under `appdata_`, where overlay_state reads them.
        options.environment = {{L"APPDATA", appdata_.native()}, {L"LOCALAPPDATA", local_.native()}};
        options.stdout_file = dir_ / (log_name + ".out");
        // stderr lands in "<log_name>.log", which log() reads; the name "second" keeps the second
        // copy's messages apart from the first's.
        options.stderr_file = dir_ / (log_name + ".log");
        return test::ChildProcess::start(pack_exe(), options);
    }

    std::string log(const std::string& name = "pack") const { return test::read_text_file(dir_ / (name + ".log")); }

    HWND pack_window(const wchar_t* title) const {
        // The settings window shares the root's title; the root is the other one.
        return test::find_top_level(pack_.pid(), [&](HWND, const std::wstring& t, const std::wstring& c) {
            // The title must match exactly; the same helper finds the root, the pill and the tray
            // window by their titles.
            return t == title && c != ids::WINDOW_CLASS;
        });
    }

    HWND settings_window() const {
        return test::find_top_level(pack_.pid(), [](HWND w, const std::wstring&, const std::wstring& c) {
            // The settings window can exist while hidden; only a visible one counts, so this is
            // null until the window is on screen.
            return c == ids::WINDOW_CLASS && IsWindowVisible(w);
        });
    }

    // The pack with its settings window on screen; the window's handle.
    HWND start_pack_with_settings(std::vector<std::wstring> arguments) {
        // The flag opens the settings window at start, so tests need not click the tray.
        arguments.push_back(L"--show-settings");
        pack_ = start_pack(std::move(arguments), "pack");
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void; callers assert the returned handle is not null.
        EXPECT_TRUE(pack_.started()) << pack_.failure();
        HWND window = nullptr;
        EXPECT_TRUE(test::wait_until([&] { return (window = settings_window()) != nullptr; }, START_TIMEOUT)) << log();
        return window;
    }

    // Waits until the control's text passes `accept`; the text last seen.
    template <typename Accept>
    std::string wait_for_text(HWND window, int id, Accept accept, std::chrono::milliseconds timeout = 10s) const {
        std::string seen;
        // The control is looked up again on each poll, since it may be created after polling
        // starts; `seen` keeps the last text so a timeout still returns something to print.
        test::wait_until([&] { return accept(seen = text_of(control(window, id))); }, timeout);
        return seen;
    }

    // The rail's row for an overlay (0 is the Pack tab), clicked.
    static void show_tab(HWND window, int row) {
        const HDC screen = GetDC(nullptr);
        // Theme sizes are given at 96 DPI and scaled with MulDiv; at 144 DPI a 40 px value becomes
        // 60.
        const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        auto px = [&](int v) { return MulDiv(v, dpi, 96); };
        // The click lands at the rail's horizontal centre and the middle of the row: header height
        // plus top gap plus row × row height plus half a row. Tests pass overlay index + 1 because
        // row 0 is the Pack tab.
        click_at(window, px(pack::theme::RAIL_W / 2),
                 px(pack::theme::HEADER_H + pack::theme::RAIL_TOP_GAP + row * pack::theme::RAIL_ROW_H +
                    pack::theme::RAIL_ROW_H / 2));
    }

    // Lives under the test's APPDATA set in start_pack.
    fs::path overlay_state(const std::string& folder_id) const { return appdata_ / "Vessik Vazurodo" / folder_id; }

    // An overlay's settings file as it ships, so a test's edits have a known start.
    void install_example_settings(const std::string& folder_id) {
        // The shipped example sits under "_internal/<folder_id>" beside the installed executable.
        const fs::path example = pack_exe().parent_path() / "_internal" / folder_id / "settings.example.json";
        fs::create_directories(overlay_state(folder_id));
        // overwrite_existing replaces any copy a previous step left there.
        fs::copy_file(example, overlay_state(folder_id) / "settings.json", fs::copy_options::overwrite_existing);
    }

    void write_json(const fs::path& file, const json& value) {
        fs::create_directories(file.parent_path());
        // Uses ASSERT in a void helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
        // test as well.
        ASSERT_TRUE(write_whole_file(file, value.dump(2)).ok());
    }

    bool pill_shown() const {
        // Found by its title; a pill that exists but is hidden counts as not shown.
        const HWND pill = pack_window(L"VessikVazurodoCog");
        return pill != nullptr && IsWindowVisible(pill);
    }

    void start_client() {
        // Places the client window at a fixed spot and size on screen.
        write_scenario(R"({"client": {"width": 640, "height": 480, "screen_x": 300, "screen_y": 200}})");
        start_client_on_scenario();
    }

    // Both are ended in TearDown, whether or not a test started them.
    test::ChildProcess pack_;
    test::ChildProcess second_;
};

TEST_F(OverlayPackScenario, StartsTheOverlaysShowsThePillWithTheGameAndQuitsFromTheTray) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    pack_ = start_pack({}, "pack");
    ASSERT_TRUE(pack_.started()) << pack_.failure();
    // All four overlays must exist before the pill and the second start are checked.
    ASSERT_TRUE(test::wait_until(all_overlays_running, START_TIMEOUT))
        << describe(overlay_processes()) << "\n" << log();
    EXPECT_TRUE(test::wait_until([&] { return pill_shown(); }, 10s)) << "the pill shows while the game runs\n" << log();
    const HWND pill = pack_window(L"VessikVazurodoCog");
    ASSERT_NE(pill, nullptr);
    // WS_EX_NOACTIVATE means clicking the pill does not take focus from the game.
    EXPECT_TRUE(GetWindowLongPtrW(pill, GWL_EXSTYLE) & WS_EX_NOACTIVATE);

    // A second start leaves at once, and the first keeps its overlays and shows its settings
    // window, as the tray's "Settings…" would.
    EXPECT_EQ(settings_window(), nullptr);
    // Same environment as the first copy, so it sees the first copy's files; its stderr goes to
    // second.log.
    second_ = start_pack({}, "second");
    ASSERT_TRUE(second_.started()) << second_.failure();
    EXPECT_EQ(second_.wait(STOP_TIMEOUT), DWORD{0});
    EXPECT_NE(log("second").find("another Vessik Vazurodo instance is already running — exiting"), std::string::npos)
        << log("second");
    // The absence of this phrase shows the second copy reached the running pack rather than just
    // giving up.
    EXPECT_EQ(log("second").find("could not ask the running pack"), std::string::npos) << log("second");
    EXPECT_TRUE(test::wait_until([&] { return settings_window() != nullptr; }, 10s))
        << "the first copy's settings window is on screen\n" << log();
    EXPECT_TRUE(pack_.running());
    EXPECT_TRUE(all_overlays_running()) << describe(overlay_processes());
    // Exactly one process each: the second copy started no overlays of its own.
    for (const auto& [name, count] : overlay_processes()) EXPECT_EQ(count, 1) << win32::to_utf8(name);

    // The game closes: the pill goes.
    client_.process().terminate();
    EXPECT_TRUE(test::wait_until([&] { return !pill_shown(); }, 10s)) << "the pill hides without the game";

    // Quit through the tray's menu command, as the player's click on "Quit Vessik Vazurodo".
    const HWND tray = pack_window(L"vessik_vazurodo");
    const HWND root = pack_window(L"Vessik Vazurodo");
    ASSERT_NE(root, nullptr);
    // Without a tray window the failure is recorded but the root is still closed, so the shutdown
    // checks below still run.
    if (tray != nullptr) {
        PostMessageW(tray, WM_COMMAND, TRAY_QUIT_COMMAND, 0);
    } else {
        ADD_FAILURE() << "no tray window\n" << log();
        PostMessageW(root, WM_CLOSE, 0, 0);
    }
    // An exit code of 0 within the timeout is what marks an orderly quit here.
    EXPECT_EQ(pack_.wait(STOP_TIMEOUT), DWORD{0}) << log();
    EXPECT_TRUE(no_overlay_running()) << "an overlay outlived the pack's quit: " << describe(overlay_processes());
    EXPECT_NE(log().find("quitting"), std::string::npos) << log();
}

TEST_F(OverlayPackScenario, ClosingTheRootWindowQuitsInOrder) {
    pack_ = start_pack({}, "pack");
    ASSERT_TRUE(pack_.started()) << pack_.failure();
    ASSERT_TRUE(test::wait_until(all_overlays_running, START_TIMEOUT)) << describe(overlay_processes()) << "\n" << log();
    // No client was started in this test.
    EXPECT_FALSE(pill_shown()) << "no game, no pill";
    const HWND root = pack_window(L"Vessik Vazurodo");
    ASSERT_NE(root, nullptr);
    // WM_CLOSE reaches the root as if its window were closed, not through the tray command.
    PostMessageW(root, WM_CLOSE, 0, 0);
    EXPECT_EQ(pack_.wait(STOP_TIMEOUT), DWORD{0}) << log();
    EXPECT_TRUE(no_overlay_running()) << describe(overlay_processes());
}

TEST_F(OverlayPackScenario, AHardKillOfThePackLeavesNoOverlay) {
    pack_ = start_pack({}, "pack");
    ASSERT_TRUE(pack_.started()) << pack_.failure();
    ASSERT_TRUE(test::wait_until(all_overlays_running, START_TIMEOUT)) << describe(overlay_processes()) << "\n" << log();
    // A hard kill gives the pack no chance to stop its overlays; only the job can end them.
    pack_.terminate();
    EXPECT_TRUE(test::wait_until(no_overlay_running, STOP_TIMEOUT))
        << "the job did not end the overlays: " << describe(overlay_processes());
}

TEST_F(OverlayPackScenario, NoStartStartsNoOverlay) {
    pack_ = start_pack({L"--no-start"}, "pack");
    ASSERT_TRUE(pack_.started()) << pack_.failure();
    // The root window appears even though --no-start keeps the overlays down.
    ASSERT_TRUE(test::wait_until([&] { return pack_window(L"Vessik Vazurodo") != nullptr; }, START_TIMEOUT)) << log();
    EXPECT_NE(log().find("DPI awareness: "), std::string::npos) << log();
    // Well past the moment the overlays would have started.
    test::wait_until([] { return false; }, 3s);
    // Checked after the fixed 3 s wait above, which returns false by design and only delays.
    EXPECT_TRUE(no_overlay_running()) << describe(overlay_processes());
    EXPECT_TRUE(pack_.running());
    PostMessageW(pack_window(L"Vessik Vazurodo"), WM_CLOSE, 0, 0);
    EXPECT_EQ(pack_.wait(STOP_TIMEOUT), DWORD{0}) << log();
}

// The player clicks the pill's name and picks the other character with the keyboard: the
// hotkey bar and the Buff Tracker both follow, in their own files.
TEST_F(OverlayPackScenario, ACharacterChosenInThePillMenuReachesTheOverlaysFiles) {
    const fs::path logs = local_ / "Vessik_BE" / "Logs";
    // One binding per dump; two dumps, for Corwen and Ilsabet, give the character menu two names.
    auto dump_of = [](const std::string& character) {
        return json{{"character", character},
                    {"bindings", json::array({{{"type", "ABILITY"}, {"key", "F1"}, {"payload", "Action: Fireball"}}})}};
    };
    write_scenario(json{{"client", {{"width", 640}, {"height", 480}, {"screen_x", 300}, {"screen_y", 200}}},
                        {"character", "Corwen"},
                        {"config", {{"text_logging", true}}},
                        {"hotkey_dumps", json::array({dump_of("Corwen"), dump_of("Ilsabet")})}}
                       .dump(2));
    ASSERT_NO_FATAL_FAILURE(start_client_on_scenario());
    // With an error_code, a logs folder that does not exist yet iterates as empty instead of
    // throwing, so the poll retries.
    ASSERT_TRUE(test::wait_until(
        [&] {
            int dumps = 0;
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(logs, ignored))
                dumps += path_to_utf8(entry.path().filename()).starts_with("Hotkeys ") ? 1 : 0;
            return dumps == 2;
        },
        30s))
        << "the client wrote no dumps into " << path_to_utf8(logs);
    // The Buff Tracker's file is not written beforehand, so the `is_object()` check below passes
    // only once the switch creates it.
    const fs::path hotkey_file = overlay_state("hotkey_overlay") / "settings.json";
    const fs::path buff_file = overlay_state("buff_tracker") / "settings.json";
    // The hotkey bar starts pointed at the client's logs with Corwen as the current character.
    ASSERT_NO_FATAL_FAILURE(
        write_json(hotkey_file, {{"settings_version", 4}, {"log_dir", path_to_utf8(logs)}, {"character", "Corwen"}}));

    pack_ = start_pack({}, "pack");
    ASSERT_TRUE(pack_.started()) << pack_.failure();
    ASSERT_TRUE(test::wait_until(all_overlays_running, START_TIMEOUT)) << describe(overlay_processes()) << "\n" << log();
    ASSERT_TRUE(test::wait_until([&] { return pill_shown(); }, 10s)) << log();
    const HWND pill = pack_window(L"VessikVazurodoCog");
    RECT area{};
    GetClientRect(pill, &area);
    // A client width above 60 means the name part is drawn next to the icon.
    ASSERT_GT(area.right, 60) << "the pill shows a name right of its icon";

    // Right of the split: the character menu, a real pop-up menu, comes up in front.
    click_at(pill, area.right - 8, area.bottom / 2);
    HWND menu = nullptr;
    ASSERT_TRUE(test::wait_until(
        [&] {
            menu = test::find_top_level(pack_.pid(), [](HWND w, const std::wstring&, const std::wstring& c) {
                // "#32768" is the window class Windows gives pop-up menus.
                return c == L"#32768" && IsWindowVisible(w);
            });
            return menu != nullptr;
        },
        10s))
        << "no menu after a click on the pill's name\n" << log();
    // The names sorted: Corwen (the current one), Ilsabet. Down twice reaches Ilsabet.
    press_key(VK_DOWN);
    press_key(VK_DOWN);
    press_key(VK_RETURN);
    EXPECT_TRUE(test::wait_until(
        [&] {
            // Re-read on each poll, as each overlay rewrites its own file.
            const json hotkey = read_json(hotkey_file);
            const json buff = read_json(buff_file);
            return hotkey.value("character", "") == "Ilsabet" && buff.is_object() &&
                   buff.value("character", "") == "Ilsabet";
        },
        10s))
        << "hotkey bar: " << test::read_text_file(hotkey_file) << "\nbuff tracker: " << test::read_text_file(buff_file)
        << "\n" << test::front_window() << "\n" << log();
    // The switch must keep `log_dir`, not rewrite the file with only the character.
    EXPECT_EQ(read_json(hotkey_file).value("log_dir", ""), path_to_utf8(logs)) << "the other shared value stays";
    EXPECT_EQ(log().find("character switch failed"), std::string::npos) << log();
}

TEST_F(OverlayPackScenario, UntickingAnOverlayStopsItAndShowsOff) {
    const HWND window = start_pack_with_settings({});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::wait_until(all_overlays_running, START_TIMEOUT)) << describe(overlay_processes()) << "\n" << log();
    // Status and checkbox ids are the base plus the overlay's index; 0 is the hotkey bar.
    const int hotkey = 0;
    const std::string running = wait_for_text(window, ids::RUN_STATUS_BASE + hotkey,
                                              [](const std::string& t) { return t.starts_with("running · "); });
    EXPECT_TRUE(running.starts_with("running · ")) << running;

    // The click is posted to the checkbox control itself at (4, 4) of its client area.
    click_at(control(window, ids::RUN_BASE + hotkey), 4, 4);
    EXPECT_TRUE(test::wait_until([] { return process_of(OVERLAY_PROGRAMS[0]) == 0; }, STOP_TIMEOUT))
        << "the unticked hotkey bar still runs";
    const std::string status =
        wait_for_text(window, ids::RUN_STATUS_BASE + hotkey, [](const std::string& t) { return t.starts_with("off · "); });
    EXPECT_TRUE(status.starts_with("off · v")) << status;
    EXPECT_EQ(process_of(OVERLAY_PROGRAMS[1]) != 0, true) << "the others keep running";
    // The choice is the pack's: it is stored for the next start.
    EXPECT_TRUE(test::wait_until(
        [&] {
            // The pack's own settings file under `state_`; a missing "hotkey" key reads as true,
            // so only an explicit false passes.
            const json pack = read_json(state_ / "settings.json");
            return pack.is_object() && pack.contains("start_on_launch") &&
                   pack["start_on_launch"].value("hotkey", true) == false;
        },
        5s))
        << test::read_text_file(state_ / "settings.json");
}

TEST_F(OverlayPackScenario, AnOverlayThatExitsOnItsOwnShowsStoppedWithItsReasonThenRunsAgain) {
    const HWND window = start_pack_with_settings({});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::wait_until(all_overlays_running, START_TIMEOUT)) << describe(overlay_processes()) << "\n" << log();
    const int party = 1;
    // Remembered so the restart can be told apart from the original process.
    const DWORD pid = process_of(OVERLAY_PROGRAMS[party]);
    ASSERT_NE(pid, DWORD{0});
    // PROCESS_TERMINATE is the only right TerminateProcess needs.
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    // The exit code 7 is what the status row is then expected to report.
    EXPECT_TRUE(TerminateProcess(process, 7));
    CloseHandle(process);

    const std::string status = wait_for_text(window, ids::RUN_STATUS_BASE + party,
                                             [](const std::string& t) { return t.starts_with("stopped · "); });
    EXPECT_TRUE(status.starts_with("stopped · exited with code 7")) << status;
    // Row 0, the hotkey bar, must stay running while the party overlay is down.
    EXPECT_TRUE(wait_for_text(window, ids::RUN_STATUS_BASE + 0, [](const std::string& t) {
                    return t.starts_with("running · ");
                }).starts_with("running · "))
        << "the others are untouched";

    // An end the pack did not make is a crash: 2 s later the overlay runs again, and its row
    // says what happened, with the time.
    const std::string again = wait_for_text(
        window, ids::RUN_STATUS_BASE + party,
        [](const std::string& t) { return t.find("stopped unexpectedly and was restarted") != std::string::npos; },
        20s);
    EXPECT_TRUE(again.starts_with("running · ")) << again;
    EXPECT_TRUE(test::wait_until([&] { return process_of(OVERLAY_PROGRAMS[party]) != 0; }, 10s));
    // A different pid shows a new process started rather than the old one lingering.
    EXPECT_NE(process_of(OVERLAY_PROGRAMS[party]), pid);
    EXPECT_NE(log().find("party ended unexpectedly; starting it again in 2 s"), std::string::npos) << log();
}

TEST_F(OverlayPackScenario, TheBuffTrackersHintsFollowItsStatusFile) {
    const fs::path status_file = overlay_state("buff_tracker") / "status.txt";
    fs::create_directories(status_file.parent_path());
    // Returns void, so its ASSERT can be used inside the lambda and wrapped by
    // ASSERT_NO_FATAL_FAILURE.
    auto write_status = [&](const std::string& line) {
        ASSERT_TRUE(write_whole_file(status_file, line + "\n").ok());
    };
    ASSERT_NO_FATAL_FAILURE(write_status("buffs: 2   ·   potions: nothing to count   ·   healing: no penalty"));
    // No tracker runs, so nothing but the test writes its status.
    const HWND window = start_pack_with_settings({L"--no-start"});
    ASSERT_NE(window, nullptr);
    const int buff = 2;
    // The Buff Tracker is overlay 2, so its tab is rail row 3.
    show_tab(window, buff + 1);
    const int base = ids::app_id_base(buff);
    // Every hint on the tab, joined: which field shows which phrase is the window's own test.
    auto hints = [&] {
        std::string all;
        // Walks the hint id slots after APP_FIELD_HINT, a count taken from the gap between the two
        // offsets; missing controls are skipped. Each text ends in " | ", so "row found |" matches
        // only a hint that reads exactly "row found".
        for (int i = 0; i < ids::APP_FIELD_HINT - ids::APP_FIELD_CHOOSE; ++i)
            if (const HWND hint = control(window, base + ids::APP_FIELD_HINT + i)) all += text_of(hint) + " | ";
        return all;
    };
    std::string seen;
    EXPECT_TRUE(test::wait_until(
        [&] {
            seen = hints();
            // One segment's hint must report a missing row while another's shows the bare found
            // phrase.
            return seen.find("row not found — run Set up") != std::string::npos &&
                   seen.find("row found |") != std::string::npos;
        },
        10s))
        << seen;

    ASSERT_NO_FATAL_FAILURE(write_status("buffs: 2   ·   potions: can't read   ·   healing: penalty 14 s"));
    EXPECT_TRUE(test::wait_until(
        [&] {
            seen = hints();
            // The "row not found" check makes sure no hint from the first status survives the new
            // line.
            return seen.find("row found, can't read it now") != std::string::npos &&
                   seen.find("row found · penalty running") != std::string::npos &&
                   seen.find("row not found") == std::string::npos;
        },
        10s))
        << seen;

    ASSERT_NO_FATAL_FAILURE(write_status("buffs: 2   ·   potions: off   ·   healing: off"));
    EXPECT_TRUE(test::wait_until(
        [&] {
            seen = hints();
            // With every segment off, no hint may contain "row" at all.
            return seen.find("row") == std::string::npos;
        },
        10s))
        << "an off segment shows no phrase: " << seen;
}

TEST_F(OverlayPackScenario, ATabsSaveWritesOnlyTheEditedKey) {
    ASSERT_NO_FATAL_FAILURE(install_example_settings("map_overlay"));
    const fs::path file = overlay_state("map_overlay") / "settings.json";
    // Snapshot of the file as shipped, to compare with the saved one key by key.
    const json before = read_json(file);
    ASSERT_TRUE(before.is_object());
    const HWND window = start_pack_with_settings({L"--no-start"});
    ASSERT_NE(window, nullptr);
    const int map = 3;
    show_tab(window, map + 1);
    const int base = ids::app_id_base(map);

    // The first whole-number entry on the tab.
    HWND input = nullptr;
    long value = 0;
    ASSERT_TRUE(test::wait_until(
        [&] {
            // Stops at the first Edit whose whole text parses as a base-10 long: strtol leaves
            // `end` at the first non-digit, so "12" passes while "12.5" and "" do not.
            for (int i = 0; i < ids::APP_FIELD_CHOOSE - ids::APP_FIELD && input == nullptr; ++i) {
                const HWND c = control(window, base + ids::APP_FIELD + i);
                if (c == nullptr || _stricmp(class_of(c).c_str(), "Edit") != 0) continue;
                const std::string t = text_of(c);
                char* end = nullptr;
                const long v = std::strtol(t.c_str(), &end, 10);
                if (!t.empty() && *end == '\0') {
                    input = c;
                    value = v;
                }
            }
            return input != nullptr;
        },
        10s))
        << "no whole-number entry on the map's tab";
    // Adding 3 guarantees a value different from the original.
    const long edited = value + 3;
    const std::wstring typed = std::to_wstring(edited);
    // Sent, so the text is in place before the posted Save click is handled.
    SendMessageW(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    PostMessageW(control(window, base + ids::APP_SAVE), BM_CLICK, 0, 0);
    const std::string status = wait_for_text(window, base + ids::APP_STATUS,
                                             [](const std::string& t) { return t.starts_with("Saved"); });
    // Exactly one change counted by the window itself.
    EXPECT_EQ(status, "Saved 1 change(s).");

    const json after = read_json(file);
    std::vector<std::string> changed;
    // Starting from "" yields JSON-pointer-style paths such as "/section/key".
    differences(before, after, "", changed);
    ASSERT_EQ(changed.size(), 1u) << after.dump(2);
    // The single path is read back as a JSON pointer and must hold the typed number.
    EXPECT_EQ(after.at(json::json_pointer(changed[0])), edited) << changed[0];
}

}  // namespace
}  // namespace vessik
