#include "imaging/rounding.hpp"

#include <cmath>
#include <limits>

namespace vessik::imaging {

double round_half_even(double x) {
    if (!std::isfinite(x)) return x;
    // Independent of the floating-point environment's rounding mode, unlike nearbyint.
    const double r = std::round(x);  // halves away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return r;
}

int round_half_even_int(double x) {
    if (std::isnan(x)) return 0;
    const double r = round_half_even(x);
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

}  // namespace vessik::imaging
