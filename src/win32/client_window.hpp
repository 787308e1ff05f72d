#pragma once
// Finding the game client's window and telling who is in front. Queries only: nothing here
// sends input to any window.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vessik::win32 {

// The exact title of the game client's main window.
inline constexpr std::wstring_view WINDOW_TITLE = L"Vessik Client";

// A window's rectangle in screen coordinates, frame included.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The top-level window with exactly this title (any class), or null.
HWND find_window_by_title(std::wstring_view title = WINDOW_TITLE) noexcept;

// The top-level window that holds `window` (itself when it is top-level already). Styles
// set on an inner child have no effect on the window the user sees.
HWND resolve_toplevel_hwnd(HWND window) noexcept;

// This window's rectangle, or none when it is null or gone, minimised (a minimised window
// still reports a small rectangle far off screen, and reading it gives a black picture),
// unreadable, or empty. Whoever found the window asks with its handle: a second look-up by
// title may find another window of the same name.
std::optional<ScreenRect> window_rect(HWND window) noexcept;

// The client window's rectangle (window_rect of the window found by its title), or none when
// it is not running, minimised, unreadable, or empty.
std::optional<ScreenRect> client_window_rect(std::wstring_view title = WINDOW_TITLE) noexcept;

bool is_client_foreground(std::wstring_view title = WINDOW_TITLE) noexcept;

// The process owning the foreground window; 0 when there is none.
std::uint32_t foreground_pid() noexcept;

// The process that started this one, or 0 when it is gone. A parent id whose process
// started after this one belongs to a newer process that reused the number, and counts as
// gone too.
std::uint32_t parent_process_id() noexcept;
std::uint32_t parent_process_id(std::uint32_t pid) noexcept;

// The overlay visibility rule against the live system: the game in front, or a window of
// this process or of its parent.
bool overlay_may_show(std::wstring_view title = WINDOW_TITLE) noexcept;

}  // namespace vessik::win32
