/*
 * Applies extended-style changes to overlay windows through GetWindowLongW and SetWindowLongW.
 * changed_ex_style computes the new bits, and apply_ex_style writes them only when they differ.
 * Each kind setter only picks a StyleChange; the probe setter also sets layered attributes.
 */
#include "win32/window_styles.hpp"

namespace vessik::win32 {

bool apply_ex_style(HWND window, StyleChange change) noexcept {
    if (window == nullptr) return false;
    // Get/SetWindowLongW return 0 both for failure and for a style of 0: clear the last
    // error first so the two can be told apart.
    SetLastError(0);
    const auto current = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    // A zero style with a nonzero last error is a failed read, not an empty style.
    if (current == 0 && GetLastError() != 0) return false;
    const DWORD wanted = changed_ex_style(current, change);
    // Nothing to write when the window already has every added bit and none of the removed ones.
    if (wanted == current) return true;
    SetLastError(0);
    const LONG previous = SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(wanted));
    // A previous style of 0 with no error set still counts as success.
    return previous != 0 || GetLastError() == 0;
}

bool set_readout_styles(HWND window) noexcept { return apply_ex_style(window, READOUT_STYLES); }

bool set_grabbable_styles(HWND window) noexcept {
    return apply_ex_style(window, GRABBABLE_STYLES);
}

bool set_probe_styles(HWND window) noexcept {
    if (!apply_ex_style(window, PROBE_STYLES)) return false;
    // Alpha 255 makes the layered probe fully opaque; this runs only after the layered bit is in
    // place.
    return SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA) != FALSE;
}

bool set_party_panel_styles(HWND window) noexcept {
    return apply_ex_style(window, PARTY_PANEL_STYLES);
}

bool set_map_window_styles(HWND window) noexcept {
    return apply_ex_style(window, MAP_WINDOW_STYLES);
}

bool set_small_window_styles(HWND window) noexcept {
    return apply_ex_style(window, SMALL_WINDOW_STYLES);
}

bool set_hotkey_overlay_styles(HWND window, bool click_through) noexcept {
    // Locked uses the readout bits, which add WS_EX_TRANSPARENT. Unlocked uses the grabbable bits,
    // which remove it.
    return apply_ex_style(window, click_through ? HOTKEY_LOCKED_STYLES : HOTKEY_UNLOCKED_STYLES);
}

bool set_topmost(HWND window) noexcept {
    return SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) != FALSE;
}

std::optional<POINT> get_cursor_pos() noexcept {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;
    return p;
}

}  // namespace vessik::win32
