#pragma once
// The portable part of keeping windows on screen. Stored positions may come from a larger
// screen or an unplugged monitor; every placement puts the rectangle back inside a work
// area (the screen minus the taskbar) with the smallest shift. The Win32 side (declaring
// DPI awareness, finding monitors, keep_on_screen) lives in src/win32 and calls this.
#include <array>
#include <optional>
#include <string_view>

namespace vessik {

struct WorkArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const WorkArea&, const WorkArea&) = default;
};

// When nothing better is known (no monitor answer, not on Windows).
inline constexpr WorkArea FALLBACK_WORK_AREA{0, 0, 1366, 768};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The top-left that puts a w x h rectangle wholly inside the area with the shortest move.
// One that does not fit is pinned to the area's left (top) edge: its top-left is what the
// user grabs. Negative sizes count as 0.
ScreenPoint clamp_to_area(int x, int y, int w, int h, const WorkArea& area);

// Windows' display scale for a DPI, to two decimals (120 dpi: 1.25); none for 0.
std::optional<double> display_scale_from_dpi(unsigned dpi);

// DPI awareness levels as Windows reports them: 0, 1, 2.
inline constexpr std::array<std::string_view, 3> AWARENESS_NAMES{"unaware", "system", "per-monitor"};

// The level's name, or "?" when the level is unknown or none.
std::string_view awareness_name(std::optional<int> level);

}  // namespace vessik
