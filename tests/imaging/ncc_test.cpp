/*
 * Checks normalised cross-correlation three ways. ncc and pearson score whole pictures or
 * profiles. NccImage scores a prepared NccTemplate at one placement, and ncc_map scores every
 * placement. Each fast path is compared with the direct ncc of the same crop, and flat, mismatched
 * or non-fitting inputs must give 0 or an exception, never NaN.
 */
#include "imaging/ncc.hpp"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace vessik::imaging {
namespace {

GrayImage noise(int w, int h, unsigned seed, double lo = 0.0, double hi = 255.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    GrayImage g(w, h);
    // Dividing by 3 leaves most values inexact in binary, which keeps rounding error in play for
    // the sums.
    for (double& v : g.pixels()) v = std::floor(d(rng)) / 3.0;  // thirds, like the gray of a capture
    return g;
}

GrayImage mapped(const GrayImage& g, double scale, double offset) {
    GrayImage out = g;
    for (double& v : out.pixels()) v = v * scale + offset;
    return out;
}

TEST(Ncc, IdenticalInverseAndAffineCopies) {
    const GrayImage a = noise(40, 15, 1);
    EXPECT_NEAR(ncc(a, a, 1e-6), 1.0, 1e-12);
    // Mapping v to 255 - v reverses every deviation from the mean, so the score is exactly
    // opposite.
    EXPECT_NEAR(ncc(a, mapped(a, -1.0, 255.0), 1e-6), -1.0, 1e-12);
    EXPECT_NEAR(ncc(a, mapped(a, 2.0, 17.0), 1e-6), 1.0, 1e-12);  // brightness and contrast do not matter
    const double unrelated = ncc(a, noise(40, 15, 2), 1e-6);
    // Different seeds give unrelated noise, whose score over 600 pixels stays near zero.
    EXPECT_LT(std::fabs(unrelated), 0.2);
}

TEST(Ncc, FlatPicturesScoreZeroNeverNaN) {
    const GrayImage flat(10, 5, 200.0 / 3.0);
    const GrayImage a = noise(10, 5, 3);
    EXPECT_EQ(ncc(flat, a, 1e-6), 0.0);
    EXPECT_EQ(ncc(a, flat, 1e-9), 0.0);
    EXPECT_EQ(ncc(flat, flat, 1e-9), 0.0);
    EXPECT_EQ(ncc(GrayImage(), GrayImage(), 1e-6), 0.0);
    EXPECT_THROW((void)ncc(GrayImage(2, 2), GrayImage(3, 2), 1e-6), std::invalid_argument);

    // The floor applies to the product of the two norms.
    GrayImage tiny(2, 1);
    tiny.at(1, 0) = 1e-4;  // norm 7.1e-5
    GrayImage b(2, 1);
    b.at(1, 0) = 1e-4;
    // Both deviations from the mean 5e-5 are 5e-5 in size, so each norm is sqrt(5e-9) and their
    // product is 5e-9. That is below a floor of 1e-6, giving 0, and above 1e-12, giving the true
    // 1.
    EXPECT_EQ(ncc(tiny, b, 1e-6), 0.0);
    EXPECT_NEAR(ncc(tiny, b, 1e-12), 1.0, 1e-9);
}

TEST(Ncc, PearsonOfProfiles) {
    const std::vector<double> a{0, 1, 4, 1, 0};
    const std::vector<double> b{0, 2, 8, 2, 0};
    EXPECT_NEAR(pearson(a, b, 1e-9), 1.0, 1e-12);
    EXPECT_EQ(pearson(a, std::vector<double>(5, 3.0), 1e-9), 0.0);
}

TEST(NccImage, ScoreMatchesDirectCorrelationOfTheCrop) {
    const GrayImage image = noise(120, 30, 4);
    const GrayImage templ = noise(17, 9, 5);
    const NccTemplate t(templ);
    const NccImage prepared(image);
    // Steps of 7 and 13 sample placements from the top-left corner across the picture without
    // checking every one.
    for (int y = 0; y + 9 <= 30; y += 7) {
        for (int x = 0; x + 17 <= 120; x += 13) {
            GrayImage patch(17, 9);
            for (int j = 0; j < 9; ++j)
                for (int i = 0; i < 17; ++i) patch.at(i, j) = image.at(x + i, y + j);
            EXPECT_NEAR(prepared.score(t, x, y, 1e-6), ncc(patch, templ, 1e-6), 1e-10) << x << "," << y;
        }
    }
    // Placements that do not fit score 0.
    EXPECT_EQ(prepared.score(t, 104, 0, 1e-6), 0.0);
    EXPECT_EQ(prepared.score(t, 0, 22, 1e-6), 0.0);
    EXPECT_EQ(prepared.score(t, -1, 0, 1e-6), 0.0);
}

TEST(NccImage, FlatPatchInsideABrightBusyPictureScoresExactlyZero) {
    // Running sums over a large bright picture lose low bits; a flat patch must still
    // come out flat, as a direct computation finds it.
    GrayImage image = noise(400, 300, 6, 200.0, 255.0);
    // The flat block spans columns 200 to 239 and rows 100 to 119, so the 40 x 15 template fits
    // inside it at any y from 100 to 105.
    for (int y = 100; y < 120; ++y)
        for (int x = 200; x < 240; ++x) image.at(x, y) = 250.0 / 3.0;
    const NccTemplate t(noise(40, 15, 7));
    const NccImage prepared(image);
    EXPECT_EQ(prepared.score(t, 200, 100, 1e-6), 0.0);
    EXPECT_EQ(prepared.score(t, 200, 105, 1e-9), 0.0);
    EXPECT_NE(prepared.score(t, 199, 100, 1e-6), 0.0);  // one busy column is enough
}

TEST(NccMap, PeaksWhereTheTemplateWasCut) {
    const GrayImage image = noise(90, 40, 8);
    GrayImage templ(12, 7);
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 12; ++i) templ.at(i, j) = image.at(50 + i, 21 + j);
    const GrayImage scores = ncc_map(image, templ, 1e-6);
    // One score per placement: 79 columns and 34 rows.
    ASSERT_EQ(scores.width(), 90 - 12 + 1);
    ASSERT_EQ(scores.height(), 40 - 7 + 1);
    int best_x = -1;
    int best_y = -1;
    double best = -2.0;
    const NccImage prepared(image);
    const NccTemplate t(templ);
    for (int y = 0; y < scores.height(); ++y)
        for (int x = 0; x < scores.width(); ++x) {
            EXPECT_NEAR(scores.at(x, y), prepared.score(t, x, y, 1e-6), 1e-10);
            if (scores.at(x, y) > best) {
                best = scores.at(x, y);
                best_x = x;
                best_y = y;
            }
        }
    // The template was copied from (50, 21), so that placement scores 1 and is the maximum.
    EXPECT_EQ(best_x, 50);
    EXPECT_EQ(best_y, 21);
    EXPECT_NEAR(best, 1.0, 1e-9);
    EXPECT_TRUE(ncc_map(templ, image, 1e-6).empty());  // template larger than the picture
}

}  // namespace
}  // namespace vessik::imaging
