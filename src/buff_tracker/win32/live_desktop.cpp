/*
 * Answers the tracker's desktop questions from the running Windows system. The game window comes
 * through the system capture port, and work areas and overlay visibility through shared win32
 * helpers. It also supplies a monotonic clock, the display scale, local time and a shell folder
 * opener.
 */
#include "buff_tracker/win32/live_desktop.hpp"

#include <windows.h>
#include <shellapi.h>

#include <chrono>

#include "buff_tracker/report.hpp"
#include "screen_reading/win32/capture.hpp"
#include "win32/client_window.hpp"
#include "win32/work_area.hpp"

namespace vessik::buff_tracker {

// Seconds on the steady clock: only differences mean anything, and wall-clock changes do not move
// it.
double LiveDesktop::now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool LiveDesktop::overlay_may_show() { return win32::overlay_may_show(); }

std::optional<screen::ClientWindow> LiveDesktop::game_window() { return screen::system_capture_port().find_client(); }

WorkArea LiveDesktop::primary_work_area() { return win32::primary_work_area(); }

WorkArea LiveDesktop::work_area_near(int x, int y, int w, int h) { return win32::nearest_work_area(x, y, w, h); }

std::optional<double> LiveDesktop::windows_display_scale() {
    // GetDpiForSystem came with Windows 10 1607; looked up so older systems still start.
    using GetDpiForSystemFn = UINT(WINAPI*)();
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return std::nullopt;
    // If either lookup fails, the result is no scale rather than an error, so startup continues.
    const auto get_dpi =
        reinterpret_cast<GetDpiForSystemFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")));
    if (get_dpi == nullptr) return std::nullopt;
    return display_scale_from_dpi(get_dpi());
}

void LiveDesktop::open_folder(const std::filesystem::path& folder) {
    // Nothing to do when the shell cannot open it: the report is saved either way.
    ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

LocalTime LiveDesktop::local_now() { return vessik::local_now(); }

}  // namespace vessik::buff_tracker
