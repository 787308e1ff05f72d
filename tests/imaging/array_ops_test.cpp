/*
 * Checks the imaging array helpers on tiny hand-built images, so each expected value can be traced
 * pixel by pixel. It covers grey conversion and the strict threshold masks, row and column
 * projections, counts, the bounding box and 8-neighbour growth of masks, sums of grey images, and
 * median and percentile with linear interpolation, including empty input.
 */
#include "imaging/array_ops.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace vessik::imaging {
namespace {

TEST(ArrayOps, GrayIsThePlainMeanAndThresholdsCompareExactly) {
    RgbImage img(3, 1);
    img.at(0, 0) = {150, 150, 150};  // gray exactly 150
    img.at(1, 0) = {149, 150, 150};  // 149.67
    img.at(2, 0) = {255, 0, 0};      // 85
    const GrayImage g = to_gray(img);
    EXPECT_DOUBLE_EQ(g.at(0, 0), 150.0);
    EXPECT_DOUBLE_EQ(g.at(1, 0), 449.0 / 3.0);
    EXPECT_DOUBLE_EQ(g.at(2, 0), 85.0);

    const Mask below = gray_below(img, 150.0);
    EXPECT_EQ(below.at(0, 0), 0);  // 150 is not below 150
    EXPECT_EQ(below.at(1, 0), 1);
    EXPECT_EQ(below.at(2, 0), 1);
    // The threshold 149 sits between 149.67 and 85, so gray_above keeps the first two pixels and
    // drops the red one.
    const Mask above = gray_above(img, 149.0);
    EXPECT_EQ(above.at(0, 0), 1);
    EXPECT_EQ(above.at(1, 0), 1);
    EXPECT_EQ(above.at(2, 0), 0);
    // The results fit a strict test of the channel sum against 450: 150+150+150 = 450 is excluded,
    // while 149+150+150 = 449 is kept.
    const Mask dark = lum_below(img, 450);
    EXPECT_EQ(dark.at(0, 0), 0);
    EXPECT_EQ(dark.at(1, 0), 1);
}

TEST(ArrayOps, ProjectionsBoundingBoxAndGrowth) {
    // The mask is 5 wide and 4 tall, which is why row_counts yields four entries and column_counts
    // five.
    Mask m(5, 4);
    m.at(1, 1) = 1;
    m.at(3, 1) = 1;
    m.at(3, 2) = 1;
    EXPECT_EQ(row_counts(m), (std::vector<int>{0, 2, 1, 0}));
    EXPECT_EQ(column_counts(m), (std::vector<int>{0, 1, 0, 2, 0}));
    EXPECT_EQ(count(m), 3);
    // The set pixels span columns 1..3 and rows 1..2, and the expected box ends one past each, at
    // 4 and 3.
    EXPECT_EQ(bounding_box(m), (Rect{1, 1, 4, 3}));
    EXPECT_FALSE(bounding_box(Mask(3, 3)).has_value());

    Mask one(5, 5);
    one.at(0, 0) = 1;
    one.at(3, 3) = 1;
    // A pixel joins the grown mask when it or one of its eight neighbours is set, so the corner
    // pixel's 3 x 3 block is clipped to 2 x 2.
    const Mask grown = grow8(one);
    EXPECT_EQ(count(grown), 4 + 9);  // the corner pixel grows into its 2 x 2, the other into 3 x 3
    EXPECT_EQ(grown.at(4, 4), 1);
    // Column 2 of row 0 is two steps from the corner pixel, beyond a single round of growth.
    EXPECT_EQ(grown.at(2, 0), 0);

    GrayImage g(2, 2);
    g.at(0, 0) = 1.5;
    g.at(1, 0) = 2.0;
    g.at(0, 1) = 4.0;
    // Rows sum to 1.5+2.0 = 3.5 and 4.0+0 = 4.0; columns sum to 1.5+4.0 = 5.5 and 2.0+0 = 2.0.
    EXPECT_EQ(row_sums(g), (std::vector<double>{3.5, 4.0}));
    EXPECT_EQ(column_sums(g), (std::vector<double>{5.5, 2.0}));
    EXPECT_DOUBLE_EQ(sum(g), 7.5);
}

TEST(ArrayOps, MedianAndPercentileInterpolateLinearly) {
    struct Case {
        std::vector<double> values;
        double p;
        double percentile;
    };
    // Expected values take rank p/100 x (n-1) in the sorted values and interpolate between
    // neighbours: for {1,2,3,4} at 25, rank 0.75 gives 1 + 0.75 x (2-1) = 1.75, and {0,10} at 90
    // gives rank 0.9 and so 9.
    const Case cases[] = {
        {{1, 2, 3, 4}, 25, 1.75},   // rank 0.75
        {{1, 2, 3, 4}, 50, 2.5},
        {{1, 2, 3, 4}, 100, 4.0},
        {{1, 2, 3, 4}, 0, 1.0},
        {{4, 1, 3, 2}, 75, 3.25},   // order of the input does not matter
        {{10}, 25, 10.0},
        {{300, 100, 200, 400, 500}, 25, 200.0},  // rank exactly 1
        {{0, 10}, 10, 1.0},
        {{0, 10}, 90, 9.0},         // interpolated from the upper end
    };
    // Every case here has values, so the returned optional is dereferenced directly.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(*percentile(c.values, c.p), c.percentile) << c.p;

    // Sorted, {18,36,18} is 18,18,36, and the single middle value 18 is the median.
    EXPECT_EQ(median(std::vector<int>{18, 36, 18}), 18.0);
    EXPECT_EQ(median(std::vector<int>{5, 7, 9, 40}), 8.0);  // mean of the two middle values
    EXPECT_DOUBLE_EQ(*median(std::vector<double>{1.4, 1.0}), 1.2);
    // Empty input yields no value from either statistic, not zero.
    EXPECT_FALSE(median(std::vector<int>{}).has_value());
    EXPECT_FALSE(percentile(std::vector<double>{}, 50).has_value());
}

}  // namespace
}  // namespace vessik::imaging
