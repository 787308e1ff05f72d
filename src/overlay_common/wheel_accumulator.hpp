#pragma once
// Wheel turns counted in whole notches. A mouse wheel sends one notch (120) per click; a
// touchpad or a high-resolution wheel sends parts of one (30 or less at a time), which must
// add up to notches rather than be dropped one by one as less than a notch.
//
//   WheelAccumulator wheel;
//   case WM_MOUSEWHEEL: scroll_rows(-wheel.add(GET_WHEEL_DELTA_WPARAM(wparam)));
namespace vessik {

inline constexpr int WHEEL_NOTCH = 120;  // WHEEL_DELTA

class WheelAccumulator {
public:
    // Adds one wheel message's delta (positive: turned away from the user) and returns the
    // whole notches now completed, signed as the delta; the rest waits for the next turn. A
    // turn the other way drops what was kept: half a notch up and then down is no scroll.
    int add(int delta);
    // The part notch kept for the next turn.
    int rest() const { return rest_; }

private:
    int rest_ = 0;
};

}  // namespace vessik
