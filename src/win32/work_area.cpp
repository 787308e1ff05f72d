#include "win32/work_area.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace vessik::win32 {

namespace {

template <typename F>
F lookup(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    // GetProcAddress returns a generic function pointer; the table states each real type.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The monitor a rectangle is on (the one it overlaps most), or the nearest; null when the
// calls are missing.
HMONITOR monitor_near(int x, int y, int w, int h, const MonitorEntryPoints& calls) {
    if (calls.monitor_from_rect == nullptr) return nullptr;
    // An empty rectangle belongs to no monitor; give it one pixel so it still finds one.
    // Positions come from settings files, so the far edge is computed without overflow.
    const auto far_edge = [](int start, int size) {
        const long long edge = static_cast<long long>(start) + std::max(1, size);
        return static_cast<LONG>(std::min<long long>(edge, std::numeric_limits<LONG>::max()));
    };
    const RECT rect{x, y, far_edge(x, w), far_edge(y, h)};
    return calls.monitor_from_rect(&rect, MONITOR_DEFAULTTONEAREST);
}

}  // namespace

const MonitorEntryPoints& system_monitor_entry_points() {
    static const MonitorEntryPoints calls = [] {
        MonitorEntryPoints c{&SystemParametersInfoW, &MonitorFromRect, &GetMonitorInfoW};
        // Loaded from the system folder only, and kept for the process's life.
        const HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        c.get_dpi_for_monitor = lookup<decltype(c.get_dpi_for_monitor)>(shcore, "GetDpiForMonitor");
        c.get_dpi_for_system = lookup<decltype(c.get_dpi_for_system)>(user32, "GetDpiForSystem");
        return c;
    }();
    return calls;
}

WorkArea primary_work_area(const MonitorEntryPoints& calls) {
    RECT r{};
    if (calls.system_parameters_info == nullptr ||
        !calls.system_parameters_info(SPI_GETWORKAREA, 0, &r, 0) || r.right <= r.left ||
        r.bottom <= r.top) {
        return FALLBACK_WORK_AREA;
    }
    return {r.left, r.top, r.right, r.bottom};
}

WorkArea primary_work_area() { return primary_work_area(system_monitor_entry_points()); }

WorkArea nearest_work_area(int x, int y, int w, int h, const MonitorEntryPoints& calls) {
    if (calls.get_monitor_info == nullptr) return primary_work_area(calls);
    const HMONITOR monitor = monitor_near(x, y, w, h, calls);
    if (monitor == nullptr) return primary_work_area(calls);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!calls.get_monitor_info(monitor, &info)) return primary_work_area(calls);
    const RECT& work = info.rcWork;
    if (work.right <= work.left || work.bottom <= work.top) return primary_work_area(calls);
    return {work.left, work.top, work.right, work.bottom};
}

WorkArea nearest_work_area(int x, int y, int w, int h) {
    return nearest_work_area(x, y, w, h, system_monitor_entry_points());
}

double display_scale_near(int x, int y, int w, int h, const MonitorEntryPoints& calls) {
    if (calls.get_dpi_for_monitor != nullptr) {
        if (const HMONITOR monitor = monitor_near(x, y, w, h, calls)) {
            UINT dpi_x = 0;
            UINT dpi_y = 0;
            if (calls.get_dpi_for_monitor(monitor, EFFECTIVE_DPI_TYPE, &dpi_x, &dpi_y) == S_OK) {
                if (const std::optional<double> scale = display_scale_from_dpi(dpi_x)) return *scale;
            }
        }
    }
    if (calls.get_dpi_for_system != nullptr) {
        if (const std::optional<double> scale = display_scale_from_dpi(calls.get_dpi_for_system())) return *scale;
    }
    return 1.0;
}

double display_scale_near(int x, int y, int w, int h) {
    return display_scale_near(x, y, w, h, system_monitor_entry_points());
}

ScreenPoint keep_on_screen(int x, int y, int w, int h, const MonitorEntryPoints& calls) {
    return clamp_to_area(x, y, w, h, nearest_work_area(x, y, w, h, calls));
}

ScreenPoint keep_on_screen(int x, int y, int w, int h) {
    return keep_on_screen(x, y, w, h, system_monitor_entry_points());
}

}  // namespace vessik::win32
