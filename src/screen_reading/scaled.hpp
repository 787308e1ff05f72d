#pragma once
// Every pixel constant of the screen readers was measured at one reference UI scale.
// At scale s a reference length c is used as c * s / 1.4, rounded to the nearest whole
// pixel with exact halves going to the even neighbour, then bounded below by the caller.
#include <algorithm>

#include "imaging/rounding.hpp"

namespace vessik::screen {

inline constexpr double REFERENCE_UI_SCALE = 1.4;

// The reference length at scale s, in whole pixels, at least min_px.
inline int scaled(double ref_px, double scale, int min_px = 0) {
    return std::max(min_px, imaging::round_half_even_int(ref_px * scale / REFERENCE_UI_SCALE));
}

// The same length unrounded, for callers that keep fractions (row pitches, positions).
inline double scaled_real(double ref_px, double scale) { return ref_px * scale / REFERENCE_UI_SCALE; }

}  // namespace vessik::screen
