/*
 * Checks gaussian_blur on RGB, grey and RGBA images. A flat colour stays unchanged at any radius,
 * radius zero returns the image as is, a single bright point spreads into a symmetric bell whose
 * measured spread equals the radius, and an opaque square keeps its total alpha and its solid
 * centre while its edge softens evenly on both sides.
 */
#include "imaging/blur.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace vessik::imaging {
namespace {

TEST(GaussianBlur, ConstantStaysConstantAndZeroRadiusIsIdentity) {
    const RgbImage flat(20, 9, Rgb{140, 104, 62});
    // Radius 30 is larger than the whole 20 x 9 picture, so equality shows that edge handling
    // never pulls in empty or foreign pixels.
    for (double radius : {0.5, 1.536, 4.0, 30.0}) EXPECT_EQ(gaussian_blur(flat, radius), flat) << radius;
    RgbImage dots(5, 5);
    dots.at(2, 2) = {255, 255, 255};
    EXPECT_EQ(gaussian_blur(dots, 0.0), dots);
}

TEST(GaussianBlur, SpreadsAPointSymmetricallyLikeAGaussian) {
    constexpr int N = 41;
    constexpr double SIGMA = 3.0;
    GrayImage point(N, N);
    point.at(20, 20) = 1000.0;
    const GrayImage out = gaussian_blur(point, SIGMA);
    double total = 0.0;
    double second_moment = 0.0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const double v = out.at(x, y);
            total += v;
            second_moment += v * (x - 20) * (x - 20);
            EXPECT_NEAR(v, out.at(N - 1 - x, y), 1e-9);  // mirror symmetric
            EXPECT_NEAR(v, out.at(y, x), 1e-9);          // same along both axes
        }
    // The point lies 20 pixels, more than six sigma, from every edge, so almost none of its weight
    // can fall outside.
    EXPECT_NEAR(total, 1000.0, 1e-6);  // nothing lost far from the edges
    // The measured spread along x is sqrt(sum of v x dx squared / sum of v); matching it to 3.0
    // within 0.05 shows the radius acts as the Gaussian's standard deviation.
    EXPECT_NEAR(std::sqrt(second_moment / total), SIGMA, 0.05);
    EXPECT_GT(out.at(20, 20), out.at(21, 20));
    EXPECT_GT(out.at(21, 20), out.at(23, 20));
}

TEST(GaussianBlur, EightBitPicturesKeepTheirEnergyAndEdges) {
    RgbaImage img(40, 40, Rgba{0, 0, 0, 0});
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x) img.at(x, y) = {200, 100, 50, 255};
    const RgbaImage out = gaussian_blur(img, 2.0);
    long long alpha = 0;
    for (Rgba p : out.pixels()) alpha += p.a;
    // The 20 x 20 opaque square holds 400 x 255 alpha, and the blurred total may drift by at most
    // 1 % through rounding to 8 bits.
    EXPECT_NEAR(static_cast<double>(alpha), 400.0 * 255.0, 400.0 * 255.0 * 0.01);
    EXPECT_EQ(out.at(20, 20), (Rgba{200, 100, 50, 255}));  // five sigmas from every edge
    EXPECT_EQ(out.at(0, 0).a, 0);
    EXPECT_GT(out.at(9, 20).a, 0);  // the edge softens outward
    EXPECT_LT(out.at(10, 20).a, 255);
    // The step lies between columns 9 and 10, so alphas summing to about 255 mean the softening is
    // mirrored about it.
    EXPECT_NEAR(out.at(10, 20).a + out.at(9, 20).a, 255, 4);  // and symmetrically about it
}

}  // namespace
}  // namespace vessik::imaging
