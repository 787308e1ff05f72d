/*
 * Compares a window's current place, visibility or layered attributes with the wanted ones and
 * calls Win32 only on a difference. A refused call is reported through log_failure_once.
 */
#include "win32/layered_window.hpp"

#include "win32/errors.hpp"

namespace vessik::win32 {

// A function-local static: the logger is built on first use and then shared by every caller.
const Logger& window_log() {
    static const Logger log("win32.windows");
    return log;
}

bool place_window(HWND window, int x, int y, int width, int height, const Logger& log) noexcept {
    RECT now{};
    // Width and height are derived from the edges, e.g. left 10 and right 110 give 100. If
    // GetWindowRect fails, the move is tried anyway.
    if (GetWindowRect(window, &now) && now.left == x && now.top == y && now.right - now.left == width &&
        now.bottom - now.top == height)
        return false;
    if (!SetWindowPos(window, nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOOWNERZORDER))
        log_failure_once(log, "SetWindowPos");
    // True whenever a move was tried, even one SetWindowPos refused.
    return true;
}

void show_without_activating(HWND window) noexcept {
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWNOACTIVATE);
}

void hide_window(HWND window) noexcept {
    if (window != nullptr && IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
}

void ensure_layered_look(HWND window, const LayeredLook& look, const Logger& log) noexcept {
    COLORREF got_key = 0;
    BYTE got_alpha = 0;
    DWORD got_flags = 0;
    // Key and alpha are compared only when the flags use them, so an unused field never forces a
    // new set.
    if (GetLayeredWindowAttributes(window, &got_key, &got_alpha, &got_flags) && got_flags == look.flags &&
        ((look.flags & LWA_COLORKEY) == 0 || got_key == look.colour_key) &&
        ((look.flags & LWA_ALPHA) == 0 || got_alpha == look.alpha))
        return;
    if (!SetLayeredWindowAttributes(window, look.colour_key, look.alpha, look.flags))
        log_failure_once(log, "SetLayeredWindowAttributes");
}

}  // namespace vessik::win32
