// A second process for the Win32 layer tests, driven over its standard streams.
//
//   win32_test_child dpi            prints the first and the second DPI declaration and the
//                                   awareness read back, one per line, then exits
//   win32_test_child window TITLE   creates a visible window titled TITLE, prints
//                                   "ready <own pid> <parent pid>", then answers each line
//                                   read on standard input:
//                                     front  -> brings its window to the front, "ok" / "failed"
//                                     check  -> "show=<0|1> live=<0|1> fg=<foreground pid>":
//                                               the rule on one reading of the foreground,
//                                               and overlay_may_show() on the same one
//                                     quit   -> exits
//   win32_test_child crash HOW DIR  installs the crash-dump writer for state folder DIR and
//                                   dies: HOW is "access" (an access violation) or
//                                   "terminate" (std::terminate)
#include <windows.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "win32/client_window.hpp"
#include "overlay_common/display.hpp"
#include "overlay_common/foreground_rule.hpp"
#include "win32/crash_dumps.hpp"
#include "win32/display_scaling.hpp"
#include "win32/program_logger.hpp"

namespace {

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int run_dpi() {
    say(vessik::win32::declare_dpi_awareness());
    say(vessik::win32::declare_dpi_awareness());
    say(std::string(vessik::awareness_name(vessik::win32::dpi_awareness())));
    return 0;
}

int run_window(const wchar_t* title) {
    const HWND window = CreateWindowExW(0, L"STATIC", title, WS_POPUP | WS_VISIBLE, 200, 200, 160,
                                        90, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return 2;
    say("ready " + std::to_string(GetCurrentProcessId()) + " " +
        std::to_string(vessik::win32::parent_process_id()));
    std::string command;
    while (std::getline(std::cin, command)) {
        if (!command.empty() && command.back() == '\r') command.pop_back();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (command == "front") {
            SetForegroundWindow(window);
            say(GetForegroundWindow() == window ? "ok" : "failed");
        } else if (command == "check") {
            // The rule on one reading of the foreground, and overlay_may_show() while the
            // foreground stays that reading (it can still be settling after a change).
            for (int attempt = 0;; ++attempt) {
                const HWND front = GetForegroundWindow();
                const bool client_front = vessik::win32::is_client_foreground();
                const std::uint32_t front_pid = vessik::win32::foreground_pid();
                const bool live = vessik::win32::overlay_may_show();
                if (GetForegroundWindow() != front && attempt < 100) {
                    Sleep(10);
                    continue;
                }
                const bool show = vessik::may_show(client_front, front_pid, GetCurrentProcessId(),
                                                   vessik::win32::parent_process_id());
                say(std::string("show=") + (show ? "1" : "0") + " live=" + (live ? "1" : "0") +
                    " fg=" + std::to_string(front_pid));
                break;
            }
        } else if (command == "quit") {
            break;
        }
    }
    DestroyWindow(window);
    return 0;
}

}  // namespace

int run_crash(const std::wstring& how, const wchar_t* state_dir) {
    vessik::win32::set_program_folder_id("win32_test_child");
    if (!vessik::win32::install_crash_dumps(std::filesystem::path(std::wstring_view(state_dir)), "win32_test_child"))
        return 2;
    if (how == L"terminate") std::terminate();
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"crash") return run_crash(argv[2], argv[3]);
    if (argc == 2 && std::wstring(argv[1]) == L"dpi") return run_dpi();
    if (argc == 3 && std::wstring(argv[1]) == L"window") return run_window(argv[2]);
    return 2;
}
