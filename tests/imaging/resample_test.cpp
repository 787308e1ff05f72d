#include "imaging/resample.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace vessik::imaging {
namespace {

constexpr Filter ALL_FILTERS[] = {Filter::nearest, Filter::box, Filter::bilinear, Filter::bicubic, Filter::lanczos};

TEST(Resize, ConstantPicturesStayConstantAtAnySize) {
    const RgbImage rgb(13, 7, Rgb{200, 31, 7});
    const RgbaImage rgba(13, 7, Rgba{10, 200, 250, 99});
    const GrayImage gray(13, 7, 77.25);
    const int sizes[][2] = {{1, 1}, {4, 3}, {13, 7}, {26, 14}, {40, 3}, {5, 21}};
    for (Filter f : ALL_FILTERS) {
        for (auto [w, h] : sizes) {
            const RgbImage r = resize(rgb, w, h, f);
            ASSERT_EQ(r.width(), w);
            ASSERT_EQ(r.height(), h);
            for (Rgb p : r.pixels()) ASSERT_EQ(p, (Rgb{200, 31, 7})) << static_cast<int>(f) << " " << w << "x" << h;
            const RgbaImage ra = resize(rgba, w, h, f);
            for (Rgba p : ra.pixels()) ASSERT_EQ(p, (Rgba{10, 200, 250, 99}));
            const GrayImage g = resize(gray, w, h, f);
            for (double v : g.pixels()) ASSERT_NEAR(v, 77.25, 1e-9);
        }
    }
}

TEST(Resize, CheckerboardShrinksToItsMean) {
    Gray8Image checker(2, 2);
    checker.at(0, 0) = 255;
    checker.at(1, 1) = 255;
    for (Filter f : {Filter::box, Filter::bilinear, Filter::bicubic, Filter::lanczos}) {
        const Gray8Image one = resize(checker, 1, 1, f);
        EXPECT_NEAR(one.at(0, 0), 127.5, 0.5) << static_cast<int>(f);
    }
    // A larger checker halved with a box filter averages each 2 x 2 block.
    Gray8Image big(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) big.at(x, y) = ((x + y) % 2) ? 200 : 0;
    const Gray8Image halved = resize(big, 4, 4, Filter::box);
    for (std::uint8_t v : halved.pixels()) EXPECT_EQ(v, 100);
}

TEST(Resize, DownscaleFilterWidensWithTheFactor) {
    // 0 0 255 255 halved with the triangle filter: the support doubles to 2 source pixels,
    // so the first output pixel sees weights 0.75, 0.75, 0.25 (normalised): 255 x 0.25 / 1.75.
    Gray8Image row(4, 1);
    row.at(2, 0) = 255;
    row.at(3, 0) = 255;
    const Gray8Image half = resize(row, 2, 1, Filter::bilinear);
    EXPECT_EQ(half.at(0, 0), 36);
    EXPECT_EQ(half.at(1, 0), 219);

    // Upscaling interpolates between pixel centres.
    Gray8Image two(2, 1);
    two.at(1, 0) = 200;
    const Gray8Image four = resize(two, 4, 1, Filter::bilinear);
    EXPECT_EQ(four.at(0, 0), 0);
    EXPECT_EQ(four.at(1, 0), 50);
    EXPECT_EQ(four.at(2, 0), 150);
    EXPECT_EQ(four.at(3, 0), 200);
}

TEST(Resize, SourceBoxHonoursFractionalEdges) {
    GrayImage row(3, 1);
    row.at(0, 0) = 0.0;
    row.at(1, 0) = 100.0;
    row.at(2, 0) = 200.0;
    // The middle pixel alone, at its own size.
    EXPECT_NEAR(resize(row, 1, 1, Filter::bilinear, SourceBox{1.0, 0.0, 2.0, 1.0}).at(0, 0), 100.0, 1e-9);
    // Half a pixel to the right: centre at 2.0 in source coordinates, between pixels 1 and 2.
    EXPECT_NEAR(resize(row, 1, 1, Filter::bilinear, SourceBox{1.5, 0.0, 2.5, 1.0}).at(0, 0), 150.0, 1e-9);
    // A box reaching past the picture only weighs the pixels inside it.
    const GrayImage past = resize(row, 2, 1, Filter::bilinear, SourceBox{2.0, 0.0, 4.0, 1.0});
    EXPECT_NEAR(past.at(0, 0), 200.0, 1e-9);
}

TEST(Resize, TransparentPixelsDoNotBleedTheirColour) {
    RgbaImage img(2, 1);
    img.at(0, 0) = {255, 0, 0, 0};  // invisible red
    img.at(1, 0) = {0, 0, 255, 255};
    for (Filter f : {Filter::bilinear, Filter::lanczos}) {
        const RgbaImage out = resize(img, 5, 1, f);
        for (Rgba p : out.pixels()) {
            if (p.a == 0) continue;
            EXPECT_EQ(p.r, 0) << static_cast<int>(f);
            EXPECT_EQ(p.b, 255) << static_cast<int>(f);
        }
    }
}

TEST(Resize, NearestPicksThePixelUnderEachCentre) {
    Gray8Image row(4, 1);
    for (int x = 0; x < 4; ++x) row.at(x, 0) = static_cast<std::uint8_t>(x * 10);
    const Gray8Image half = resize(row, 2, 1, Filter::nearest);  // centres at 1.0 and 3.0
    EXPECT_EQ(half.at(0, 0), 10);
    EXPECT_EQ(half.at(1, 0), 30);
    const Gray8Image twice = resize(row, 8, 1, Filter::nearest);
    EXPECT_EQ(twice.at(0, 0), 0);
    EXPECT_EQ(twice.at(1, 0), 0);
    EXPECT_EQ(twice.at(7, 0), 30);
}

TEST(Resize, RejectsImpossibleRequests) {
    EXPECT_THROW(resize(RgbImage(2, 2), 0, 1, Filter::lanczos), std::invalid_argument);
    EXPECT_THROW(resize(RgbImage(), 1, 1, Filter::lanczos), std::invalid_argument);
}

TEST(Reduce, AveragesBlocksAndRoundsTheSizeUp) {
    RgbImage img(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) img.at(x, y) = {static_cast<std::uint8_t>(x * 10 + y), 0, 255};
    const RgbImage half = reduce(img, 2);
    ASSERT_EQ(half.width(), 3);
    ASSERT_EQ(half.height(), 2);
    EXPECT_EQ(half.at(0, 0).r, 6);   // (0 + 10 + 1 + 11) / 4 = 5.5, rounded
    EXPECT_EQ(half.at(2, 0).r, 41);  // the last column alone: (40 + 41) / 2
    EXPECT_EQ(half.at(0, 1).r, 7);   // the last row alone: (2 + 12) / 2
    EXPECT_EQ(half.at(2, 1).r, 42);  // the corner pixel alone
    EXPECT_EQ(half.at(1, 1).b, 255);
}

}  // namespace
}  // namespace vessik::imaging
