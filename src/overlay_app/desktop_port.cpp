/*
 * Supplies one process-wide system clock port, and finds the work area of the monitor that holds
 * the game window.
 */
#include "overlay_app/desktop_port.hpp"

#include <chrono>

namespace vessik {
namespace {

class SystemClock final : public ClockPort {
public:
    double now_s() override {
        // Seconds since the steady clock's epoch: differences between readings are meaningful, but
        // the absolute value has no calendar meaning.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    LocalTime local_now() override { return vessik::local_now(); }
};

}  // namespace

ClockPort& system_clock_port() {
    static SystemClock clock;
    return clock;
}

WorkArea game_monitor_work_area(DesktopPort& desktop) {
    const std::optional<GameWindow> game = desktop.game_window();
    if (!game) return desktop.primary_work_area();
    return desktop.work_area_near(game->left, game->top, game->width, game->height);
}

}  // namespace vessik
