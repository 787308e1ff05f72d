#include "win32/work_area.hpp"

#include <algorithm>
#include <limits>

namespace vessik::win32 {

const MonitorEntryPoints& system_monitor_entry_points() {
    static const MonitorEntryPoints calls{&SystemParametersInfoW, &MonitorFromRect,
                                          &GetMonitorInfoW};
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
    if (calls.monitor_from_rect == nullptr || calls.get_monitor_info == nullptr) {
        return primary_work_area(calls);
    }
    // An empty rectangle belongs to no monitor; give it one pixel so it still finds one.
    // Positions come from settings files, so the far edge is computed without overflow.
    const auto far_edge = [](int start, int size) {
        const long long edge = static_cast<long long>(start) + std::max(1, size);
        return static_cast<LONG>(std::min<long long>(edge, std::numeric_limits<LONG>::max()));
    };
    const RECT rect{x, y, far_edge(x, w), far_edge(y, h)};
    const HMONITOR monitor = calls.monitor_from_rect(&rect, MONITOR_DEFAULTTONEAREST);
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

ScreenPoint keep_on_screen(int x, int y, int w, int h, const MonitorEntryPoints& calls) {
    return clamp_to_area(x, y, w, h, nearest_work_area(x, y, w, h, calls));
}

ScreenPoint keep_on_screen(int x, int y, int w, int h) {
    return keep_on_screen(x, y, w, h, system_monitor_entry_points());
}

}  // namespace vessik::win32
