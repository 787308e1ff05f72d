/*
 * Checks round-half-even on doubles and its int form: ties go to the even neighbour, and NaN and
 * out-of-range values get defined results.
 */
#include "imaging/rounding.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vessik::imaging {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double in;
        double out;
    };
    // 1.75 x 2.0 is an exact tie of 3.5, which goes to the even 4.
    const Case cases[] = {
        {0.5, 0.0},   {1.5, 2.0},   {2.5, 2.0},   {3.5, 4.0},    {22.5, 22.0}, {-0.5, -0.0},
        {-1.5, -2.0}, {-2.5, -2.0}, {2.4999, 2.0}, {2.5001, 3.0}, {0.0, 0.0},   {7.0, 7.0},
        // Reference sizes scaled from 1.4: 9 x 1.0 / 1.4 = 6.43, 66 x 1.0 / 1.4 = 47.14.
        {9 * 1.0 / 1.4, 6.0}, {66 * 1.0 / 1.4, 47.0}, {1.75 * 2.0, 4.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round_half_even(c.in), c.out) << c.in;
        EXPECT_EQ(round_half_even_int(c.in), static_cast<int>(c.out)) << c.in;
    }
}

TEST(RoundHalfEven, NonFiniteAndHugeValuesStayDefined) {
    EXPECT_TRUE(std::isnan(round_half_even(std::nan(""))));
    EXPECT_EQ(round_half_even_int(std::nan("")), 0);
    EXPECT_EQ(round_half_even_int(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(round_half_even_int(-1e300), std::numeric_limits<int>::min());
    // 2^52 + 1 is whole, as every double from 2^52 up is, so rounding must return it unchanged.
    EXPECT_EQ(round_half_even(4503599627370497.0), 4503599627370497.0);  // beyond 2^52: already whole
}

}  // namespace
}  // namespace vessik::imaging
