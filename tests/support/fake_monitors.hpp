#pragma once
// Monitors for the scripted desktops, answering as Windows does: a rectangle belongs to the
// monitor it overlaps most, else to the nearest one (MONITOR_DEFAULTTONEAREST). A test
// machine has one monitor, and Wine hides what two would show; these stand in for the
// players' desks.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "overlay_app/desktop_port.hpp"
#include "overlay_common/display.hpp"

namespace vessik::testing {

struct FakeMonitor {
    WorkArea bounds;  // the whole screen
    WorkArea work;    // minus the taskbar
    double scale = 1.0;
};

// The desk the placement tables run on: a 1920 x 1080 primary at 100 % with its taskbar at
// the bottom; a 2560 x 1440 monitor at 150 % to its left (negative x) with its taskbar at
// the bottom; and a 1920 x 1080 monitor at 125 % above the primary (negative y) with its
// taskbar at the top.
inline constexpr FakeMonitor PRIMARY_MONITOR{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
inline constexpr FakeMonitor LEFT_MONITOR{{-2560, 0, 0, 1440}, {-2560, 0, 0, 1392}, 1.5};
inline constexpr FakeMonitor UPPER_MONITOR{{0, -1080, 1920, 0}, {0, -1040, 1920, 0}, 1.25};

class FakeMonitors {
public:
    std::vector<FakeMonitor> list;  // the primary first

    // One monitor whose work area is `work` and whose taskbar is 40 px below it.
    static FakeMonitors one(WorkArea work, double scale = 1.0) {
        return FakeMonitors{{FakeMonitor{{work.left, work.top, work.right, work.bottom + 40}, work, scale}}};
    }
    static FakeMonitors three() { return FakeMonitors{{PRIMARY_MONITOR, LEFT_MONITOR, UPPER_MONITOR}}; }

    // A monitor unplugged: the list without the one whose work area is `work`.
    void unplug(const WorkArea& work) {
        std::erase_if(list, [&](const FakeMonitor& m) { return m.work == work; });
    }

    WorkArea primary_work_area() const { return list.empty() ? FALLBACK_WORK_AREA : list.front().work; }
    WorkArea work_area_near(int x, int y, int w, int h) const {
        const FakeMonitor* m = monitor_of(x, y, w, h);
        return m ? m->work : primary_work_area();
    }
    double scale_near(int x, int y, int w, int h) const {
        const FakeMonitor* m = monitor_of(x, y, w, h);
        return m ? m->scale : 1.0;
    }

    // The monitor the rectangle overlaps most (the first of equals), else the nearest one.
    const FakeMonitor* monitor_of(int x, int y, int w, int h) const {
        const long long left = x, top = y, right = left + std::max(1, w), bottom = top + std::max(1, h);
        const FakeMonitor* best = nullptr;
        long long best_overlap = 0;
        for (const FakeMonitor& m : list) {
            const long long ow = std::min<long long>(right, m.bounds.right) - std::max<long long>(left, m.bounds.left);
            const long long oh = std::min<long long>(bottom, m.bounds.bottom) - std::max<long long>(top, m.bounds.top);
            if (ow > 0 && oh > 0 && ow * oh > best_overlap) {
                best_overlap = ow * oh;
                best = &m;
            }
        }
        if (best) return best;
        long long best_distance = std::numeric_limits<long long>::max();
        for (const FakeMonitor& m : list) {
            const long long dx = std::max<long long>({0, m.bounds.left - right, left - m.bounds.right});
            const long long dy = std::max<long long>({0, m.bounds.top - bottom, top - m.bounds.bottom});
            if (dx * dx + dy * dy < best_distance) {
                best_distance = dx * dx + dy * dy;
                best = &m;
            }
        }
        return best;
    }
};

// A desktop of these monitors and nothing else: no game window, a fixed clock. For what
// asks the desktop only where a window may go and at which scale (the pill).
class MonitorDesk final : public DesktopPort {
public:
    FakeMonitors monitors = FakeMonitors::three();

    double now_s() override { return 0.0; }
    LocalTime local_now() override { return LocalTime{}; }
    bool overlay_may_show() override { return true; }
    std::optional<GameWindow> game_window() override { return std::nullopt; }
    WorkArea primary_work_area() override { return monitors.primary_work_area(); }
    WorkArea work_area_near(int x, int y, int w, int h) override { return monitors.work_area_near(x, y, w, h); }
    double display_scale_near(int x, int y, int w, int h) override { return monitors.scale_near(x, y, w, h); }
    std::optional<double> windows_display_scale() override { return 1.0; }
    void open_folder(const std::filesystem::path&) override {}
};

}  // namespace vessik::testing
