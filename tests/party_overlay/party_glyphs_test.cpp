#include "party_overlay/party_glyphs.hpp"

#include <gtest/gtest.h>

namespace vessik::party {
namespace {

using imaging::Rgb;
using imaging::Rgba;
using imaging::RgbImage;

constexpr Rgb PARCHMENT{214, 181, 132};

Rgb grey(int v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)}; }

TEST(RenderGlyphs, IsTwoPixelsLargerAndTransparentWithoutInk) {
    const RgbImage parchment(40, 10, PARCHMENT);
    const imaging::RgbaImage out = render_glyphs(parchment, true);
    EXPECT_EQ(out.width(), 42);
    EXPECT_EQ(out.height(), 12);
    for (const Rgba& p : out.pixels()) ASSERT_EQ(p.a, 0);

    // 480 itself is not ink: the threshold is strict.
    const RgbImage at_threshold(5, 5, Rgb{160, 160, 160});
    const imaging::RgbaImage none = render_glyphs(at_threshold, false);
    for (const Rgba& p : none.pixels()) ASSERT_EQ(p.a, 0);
}

TEST(RenderGlyphs, AlphaRampsFromTheInterpolatedQuartileAndTruncates) {
    // Ink sums 90, 180, 270, 360: the 25th percentile lies three quarters of the way from
    // 90 to 180, at 157.5, so span = 322.5. Nearest-rank would give 90 and other alphas.
    RgbImage crop(5, 1, PARCHMENT);
    crop.at(0, 0) = grey(30);
    crop.at(1, 0) = grey(60);
    crop.at(2, 0) = grey(90);
    crop.at(3, 0) = grey(120);
    const imaging::RgbaImage out = render_glyphs(crop, true, false);
    struct Case {
        int x;
        int alpha;
    };
    // 360: 120 / 322.5 * 255 = 94.88, kept as 94 (truncated, not rounded).
    for (const Case& c : {Case{0, 255}, Case{1, 237}, Case{2, 166}, Case{3, 94}, Case{4, 0}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(out.at(c.x + 1, 1).a, c.alpha);
        if (c.alpha > 0) {
            EXPECT_EQ(imaging::rgb_of(out.at(c.x + 1, 1)), GLYPH_ONLINE);
        }
    }
}

TEST(RenderGlyphs, OutlineGrowsTheCoreByOnePixelEightConnected) {
    // Core pixels (alpha >= 0.5): the dark one at (0, 0) and the one at (3, 2). The faint ink
    // at (3, 0) is not core and gets no outline of its own.
    RgbImage crop(5, 4, PARCHMENT);
    crop.at(0, 0) = grey(20);
    crop.at(3, 2) = grey(20);
    crop.at(3, 0) = grey(140);  // sum 420: alpha 60 / 420 < 0.5
    const imaging::RgbaImage out = render_glyphs(crop, false);
    const Rgba outline = imaging::with_alpha(GLYPH_OUTLINE, 255);
    auto is_outline = [&](int x, int y) { return out.at(x, y) == outline; };

    EXPECT_EQ(out.at(1, 1), imaging::with_alpha(GLYPH_OFFLINE, 255));
    EXPECT_EQ(out.at(4, 3), imaging::with_alpha(GLYPH_OFFLINE, 255));
    // The ring round (1, 1) reaches into the added border, corners included.
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}})
        EXPECT_TRUE(is_outline(x, y)) << x << "," << y;
    for (const auto& [x, y] : {std::pair{3, 2}, {5, 2}, {3, 4}, {5, 4}, {4, 2}, {4, 4}})
        EXPECT_TRUE(is_outline(x, y)) << x << "," << y;
    // Two pixels away from any core stays clear; the faint pixel keeps its own partial alpha
    // (the quartile of 60, 60, 420 is 60, so span = 420).
    EXPECT_EQ(out.at(6, 0).a, 0);
    EXPECT_EQ(out.at(4, 1).a, static_cast<int>(60.0 / 420.0 * 255.0));

    const imaging::RgbaImage bare = render_glyphs(crop, false, false);
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) EXPECT_NE(bare.at(x, y), outline) << x << "," << y;
}

TEST(RenderGlyphs, EqualInkIsFullyOpaque) {
    // All ink at one level leaves a span of 480 minus that level: the ink is the opaque quarter.
    RgbImage crop(3, 3, PARCHMENT);
    crop.at(1, 1) = grey(159);
    crop.at(2, 1) = grey(159);
    const imaging::RgbaImage out = render_glyphs(crop, true, false);
    EXPECT_EQ(out.at(2, 2).a, 255);
    EXPECT_EQ(out.at(3, 2).a, 255);
    EXPECT_EQ(out.at(1, 1).a, 0);
}

TEST(InkMask, MarksSumsBelowTheThreshold) {
    RgbImage crop(3, 1, PARCHMENT);
    crop.at(0, 0) = Rgb{160, 160, 159};  // 479
    crop.at(1, 0) = Rgb{160, 160, 160};  // 480
    const imaging::Gray8Image mask = ink_mask(crop);
    EXPECT_EQ(mask.at(0, 0), 255);
    EXPECT_EQ(mask.at(1, 0), 0);
    EXPECT_EQ(mask.at(2, 0), 0);
}

TEST(TrimToInk, CutsToTheInkedRowsAndColumns) {
    RgbImage crop(10, 6, PARCHMENT);
    crop.at(2, 1) = grey(30);
    crop.at(5, 3) = Rgb{150, 117, 80};  // offline name ink is still ink
    const auto trimmed = trim_to_ink(crop);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->width(), 4);
    EXPECT_EQ(trimmed->height(), 3);
    EXPECT_EQ(trimmed->at(0, 0), grey(30));
    EXPECT_EQ(trimmed->at(3, 2), (Rgb{150, 117, 80}));

    EXPECT_FALSE(trim_to_ink(RgbImage(10, 6, PARCHMENT)));
    EXPECT_FALSE(trim_to_ink(RgbImage()));
}

}  // namespace
}  // namespace vessik::party
