// Vessik Buff Tracker: the readout of the player's own buffs and potion penalty.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "buff_tracker/app.hpp"
#include "buff_tracker/own_row.hpp"
#include "buff_tracker/win32/live_desktop.hpp"
#include "buff_tracker/win32/shell_windows.hpp"
#include "screen_reading/win32/capture.hpp"
#include "screen_reading/win32/probe_window.hpp"
#include "win32/program_logger.hpp"
#include "win32/program_startup.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;

fs::path windows_fonts_dir() {
    wchar_t buffer[MAX_PATH] = {};
    const UINT len = GetWindowsDirectoryW(buffer, MAX_PATH);
    if (len == 0 || len >= MAX_PATH) return {};
    return fs::path(buffer) / L"Fonts";
}

// Segoe UI Bold at 9 pt (12 px), else the shipped DejaVu Sans, else the built-in face.
imaging::Font load_caption_font(const fs::path& data_dir) {
    std::vector<fs::path> candidates;
    if (const fs::path fonts = windows_fonts_dir(); !fonts.empty()) candidates.push_back(fonts / L"segoeuib.ttf");
    candidates.push_back(data_dir / L"fonts" / L"DejaVuSans.ttf");
    return imaging::Font::load_or_builtin(candidates, CAPTION_FONT_PX);
}

// This thread's COM apartment, left after everything that may use it is gone.
class ComApartment {
public:
    ComApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (joined_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool joined_;
};

int run() {
    win32::ProgramDescription program;
    program.folder_id = "buff_tracker";
    program.mutex_name = L"VessikBuffTracker_single_instance";
    program.already_running_line = "another Buff Tracker instance is already running — exiting";
    program.version_line = "Buff Tracker v" VESSIK_PROGRAM_VERSION;
    std::optional<win32::StartedProgram> started = win32::start_program(program);
    if (!started) return 0;
    const Logger log = win32::program_logger("app");
    const Layout& layout = *started->layout;
    // Opening the reports folder goes through the shell, whose extensions may need COM.
    const ComApartment com;

    AppFolders folders;
    folders.data_dir = layout.data_dir;
    // The party overlay's data folder is a sibling of ours in both layouts
    // (_internal/<id> installed, <id> side by side portable).
    folders.tag_dir = layout.data_dir.parent_path() / "party_overlay" / own_row::TAG_TEMPLATES_FOLDER;
    folders.state_dir = layout.state_dir;
    folders.program_dir = started->program_dir;

    // Declared before the app, which refers to them, and so destroyed after it.
    LiveDesktop desktop;
    ShellWindows windows;
    BuffTrackerApp app(folders, screen::system_capture_port(), desktop, windows, load_caption_font(layout.data_dir));

    ShellEvents events;
    events.timer = [&](UINT_PTR id) {
        const HWND main = windows.main_window();
        if (id == TICK_TIMER_ID) {
            // One-shot: each tick says how long until the next.
            KillTimer(main, TICK_TIMER_ID);
            int next_ms = FIRST_TICK_MS;
            try {
                next_ms = app.tick();
            } catch (const std::exception& e) {
                log.error(std::string("refresh failed this tick; continuing: ") + e.what());
            }
            SetTimer(main, TICK_TIMER_ID, static_cast<UINT>(std::max(next_ms, 1)), nullptr);
        } else if (id == WATCH_TIMER_ID) {
            app.watch();
        }
    };
    // The poll stops while every window still exists.
    events.closing = [&] { app.stop_polling(); };
    if (std::string failure = windows.create(std::move(events)); !failure.empty()) {
        log.error("could not create the windows: " + failure);
        return 1;
    }
    windows.connect(app);
    const HWND main = windows.main_window();
    win32::close_window_on_console_break(main);

    // The capture path is settled on this thread before the poll thread exists.
    try {
        app.set_self_test(screen::verify_backend(main));
    } catch (const std::exception& e) {
        app.self_test_failed_to_run(e.what());
    }
    app.start_polling();

    SetTimer(main, TICK_TIMER_ID, FIRST_TICK_MS, nullptr);
    SetTimer(main, WATCH_TIMER_ID, SETTINGS_WATCH_MS, nullptr);
    const int code = win32::run_message_loop();
    win32::close_window_on_console_break(nullptr);
    app.stop_polling();
    return code;
}

}  // namespace
}  // namespace vessik::buff_tracker

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        return vessik::buff_tracker::run();
    } catch (const std::exception& e) {
        vessik::win32::program_logger("app").error(std::string("start-up failed: ") + e.what());
        return 1;
    }
}
