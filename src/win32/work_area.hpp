#pragma once
// Work areas (the screen minus the taskbar) of the monitors, and keeping rectangles on them.
#include <windows.h>

#include "overlay_common/display.hpp"

namespace vessik::win32 {

// The monitor calls, replaceable so the choice of area can be exercised with stand-in
// monitors (a test machine has one). A null entry counts as a missing call.
struct MonitorEntryPoints {
    BOOL(WINAPI* system_parameters_info)(UINT action, UINT param, PVOID value, UINT ini) = nullptr;
    HMONITOR(WINAPI* monitor_from_rect)(LPCRECT rect, DWORD flags) = nullptr;
    BOOL(WINAPI* get_monitor_info)(HMONITOR monitor, LPMONITORINFO info) = nullptr;
    // shcore, Windows 8.1+; the type is MONITOR_DPI_TYPE as a plain int.
    HRESULT(WINAPI* get_dpi_for_monitor)(HMONITOR monitor, int type, UINT* dpi_x, UINT* dpi_y) = nullptr;
    UINT(WINAPI* get_dpi_for_system)() = nullptr;  // user32, 10 1607+
};

// MDT_EFFECTIVE_DPI: the DPI the monitor's display scale gives, what windows are drawn at.
inline constexpr int EFFECTIVE_DPI_TYPE = 0;

const MonitorEntryPoints& system_monitor_entry_points();

// The primary monitor's work area; FALLBACK_WORK_AREA when it cannot be read.
WorkArea primary_work_area(const MonitorEntryPoints& calls);
WorkArea primary_work_area();

// The work area of the monitor the rectangle is on, or of the nearest one when it is on
// none; the primary work area when no monitor answers.
WorkArea nearest_work_area(int x, int y, int w, int h, const MonitorEntryPoints& calls);
WorkArea nearest_work_area(int x, int y, int w, int h);

// The display scale (DPI / 96) of the monitor the rectangle is on, or of the nearest one;
// the system's when the monitor cannot say, 1.0 when nothing can.
double display_scale_near(int x, int y, int w, int h, const MonitorEntryPoints& calls);
double display_scale_near(int x, int y, int w, int h);

// The top-left that keeps a w x h rectangle inside its monitor's work area.
ScreenPoint keep_on_screen(int x, int y, int w, int h, const MonitorEntryPoints& calls);
ScreenPoint keep_on_screen(int x, int y, int w, int h);

// The primary work area as (left, top, right, bottom), for the overlays that anchor their
// panels to its edges.
inline WorkArea get_work_area() { return primary_work_area(); }

}  // namespace vessik::win32
