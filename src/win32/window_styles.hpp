#pragma once
// Extended styles per kind of overlay window, and holding a window on top.
//
// Each setter ORs in its kind's bits and clears the bits its kind must not have, leaving
// every other bit alone. Call them on the top-level window (resolve_toplevel_hwnd), after
// the window is shown or moved, then set_topmost.
#include <windows.h>

#include <optional>

namespace vessik::win32 {

struct StyleChange {
    DWORD added = 0;
    DWORD removed = 0;
};

// The bit sets, so tests and callers can name what a kind means.
inline constexpr StyleChange READOUT_STYLES{
    WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0};
inline constexpr StyleChange GRABBABLE_STYLES{WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                              WS_EX_TRANSPARENT};
inline constexpr StyleChange PROBE_STYLES{
    WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED, 0};
inline constexpr StyleChange PARTY_PANEL_STYLES = GRABBABLE_STYLES;
inline constexpr StyleChange MAP_WINDOW_STYLES{WS_EX_TOOLWINDOW,
                                               WS_EX_TRANSPARENT | WS_EX_NOACTIVATE};
inline constexpr StyleChange SMALL_WINDOW_STYLES{WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                                 WS_EX_TRANSPARENT};
inline constexpr StyleChange HOTKEY_LOCKED_STYLES = READOUT_STYLES;
inline constexpr StyleChange HOTKEY_UNLOCKED_STYLES = GRABBABLE_STYLES;

// The extended style after a change: pure, for tests.
constexpr DWORD changed_ex_style(DWORD current, StyleChange change) {
    return (current | change.added) & ~change.removed;
}

// Applies a change to the window's extended style; false when Windows refused.
bool apply_ex_style(HWND window, StyleChange change) noexcept;

// The Buff Tracker's readout over the playfield: click-through, never takes focus.
bool set_readout_styles(HWND window) noexcept;
// Windows that are pressed and dragged (readout during Set up, Done button, Set-up boxes).
bool set_grabbable_styles(HWND window) noexcept;
// The capture self-test probe: click-through and fully visible. Layered attributes are set
// together with the layered bit: a layered window without them is not drawn, and an
// invisible probe would pass the occlusion test by seeing nothing.
bool set_probe_styles(HWND window) noexcept;
// The party panel: always grabbable, so a click on it stays with the panel.
bool set_party_panel_styles(HWND window) noexcept;
// The world map: takes focus when clicked, because the wheel goes to the focused window.
bool set_map_window_styles(HWND window) noexcept;
// The map's puck: clicked once, never needs the wheel.
bool set_small_window_styles(HWND window) noexcept;
// The hotkey grid and cast panel: click-through while locked, grabbable while unlocked.
bool set_hotkey_overlay_styles(HWND window, bool click_through) noexcept;

bool set_topmost(HWND window) noexcept;

// The pointer's screen position (read only), or none when it cannot be read.
std::optional<POINT> get_cursor_pos() noexcept;

}  // namespace vessik::win32
