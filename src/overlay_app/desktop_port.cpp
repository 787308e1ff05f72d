#include "overlay_app/desktop_port.hpp"

#include <chrono>

namespace vessik {
namespace {

class SystemClock final : public ClockPort {
public:
    double now_s() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    LocalTime local_now() override { return vessik::local_now(); }
};

}  // namespace

ClockPort& system_clock_port() {
    static SystemClock clock;
    return clock;
}

}  // namespace vessik
