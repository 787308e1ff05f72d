/*
 * Implements DesktopPort by forwarding each query to the win32 layer or the system clock port. It
 * turns the client window's rectangle into a GameWindow and logs a folder the shell could not
 * open.
 */
#include "win32/live_desktop.hpp"

#include <windows.h>
#include <shellapi.h>

#include "base/utf8.hpp"
#include "win32/client_window.hpp"
#include "win32/display_scaling.hpp"
#include "win32/layered_window.hpp"
#include "win32/work_area.hpp"

namespace vessik::win32 {

double LiveDesktop::now_s() { return system_clock_port().now_s(); }

LocalTime LiveDesktop::local_now() { return system_clock_port().local_now(); }

bool LiveDesktop::overlay_may_show() { return win32::overlay_may_show(); }

// Without a client window there is no GameWindow. Otherwise left, top, width and height are copied
// field for field.
std::optional<GameWindow> LiveDesktop::game_window() {
    const std::optional<ScreenRect> rect = client_window_rect();
    if (!rect) return std::nullopt;
    return GameWindow{rect->left, rect->top, rect->width, rect->height};
}

WorkArea LiveDesktop::primary_work_area() { return win32::primary_work_area(); }

WorkArea LiveDesktop::work_area_near(int x, int y, int w, int h) { return nearest_work_area(x, y, w, h); }

double LiveDesktop::display_scale_near(int x, int y, int w, int h) { return win32::display_scale_near(x, y, w, h); }

std::optional<double> LiveDesktop::windows_display_scale() { return system_display_scale(); }

void LiveDesktop::open_folder(const std::filesystem::path& folder) {
    // ShellExecuteW answers a value above 32 on success.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // A refusal is only logged as a warning; the caller learns nothing of it.
    if (result <= 32) window_log().warning("could not open " + path_to_utf8(folder) + " for the player");
}

}  // namespace vessik::win32
