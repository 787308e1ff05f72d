#include "overlay_common/wheel_accumulator.hpp"

namespace vessik {

int WheelAccumulator::add(int delta) {
    if (delta == 0) return 0;
    if (rest_ != 0 && (delta > 0) != (rest_ > 0)) rest_ = 0;
    const int total = rest_ + delta;
    const int notches = total / WHEEL_NOTCH;  // toward zero, so the rest keeps the turn's sign
    rest_ = total - notches * WHEEL_NOTCH;
    return notches;
}

}  // namespace vessik
