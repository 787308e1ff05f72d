#include "imaging/text.hpp"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "imaging/array_ops.hpp"
#include "test_support.hpp"

namespace vessik::imaging {
namespace {

const std::filesystem::path FONT = std::filesystem::path(VESSIK_DATA_DIR) / "fonts" / "DejaVuSans.ttf";
constexpr Rgb GREEN{62, 248, 94};

Font dejavu(double size) {
    auto f = Font::load_truetype(FONT, size);
    if (!f) ADD_FAILURE() << f.error();
    return f ? *f : Font::builtin(size);
}

// The rectangle round every pixel whose alpha is not zero.
std::optional<Rect> alpha_box(const RgbaImage& img) {
    return bounding_box(mask_where(img, [](Rgba p) { return p.a != 0; }));
}

TEST(Text, InkBoxOfACapitalFollowsTheFontsMetrics) {
    const Font f = dejavu(20);
    EXPECT_FALSE(f.is_builtin());
    // DejaVu Sans: 2048 units to the em, ascent 1901; "H" spans x 201..1341, y 0..1493.
    // At 20 px: baseline 18.56 below the origin, ink from x 1.96 to 13.09 and from
    // y 3.98 down to the baseline; every pixel it touches counts.
    EXPECT_NEAR(f.ascent(), 1901.0 * 20 / 2048, 1e-3);
    EXPECT_EQ(text_bbox(f, "H"), (TextBox{1, 3, 14, 19}));
    const TextBox agjy = text_bbox(f, "Agjy");
    EXPECT_EQ(agjy.top, 3);
    EXPECT_GT(agjy.bottom, 19);  // descenders reach below the baseline
    EXPECT_TRUE(text_bbox(f, "").empty());
    EXPECT_TRUE(text_bbox(f, "   ").empty());
}

TEST(Text, DrawnInkLandsWhereTheInkBoxSays) {
    const Font f = dejavu(17);
    for (const char* s : {"--", "(---)", "INT", "7", "drag"}) {
        RgbaImage layer(80, 40, Rgba{0, 0, 0, 0});
        draw_text_ink_at(layer, 11, 9, s, f, GREEN);
        const TextBox box = text_bbox(f, s);
        EXPECT_EQ(alpha_box(layer), Rect::from_size(11, 9, box.width(), box.height())) << s;
        // On a transparent ground every touched pixel keeps the ink's exact colour.
        for (Rgba p : layer.pixels()) {
            if (p.a != 0) {
                ASSERT_EQ(rgb_of(p), GREEN) << s;
            }
        }
    }
}

TEST(Text, SizesAreContinuous) {
    const Font f = dejavu(10);
    double previous_length = 0.0;
    int previous_right = 0;
    for (double size = 10.0; size <= 14.0; size += 0.25) {
        const Font g = f.with_size(size);
        const double length = text_length(g, "INT++");
        EXPECT_NEAR(length / size, text_length(f, "INT++") / 10.0, 1e-6);  // proportional to the size
        EXPECT_GT(length, previous_length);
        const int right = text_bbox(g, "INT++").right;
        EXPECT_GE(right, previous_right) << size;
        previous_length = length;
        previous_right = right;
    }
    // Kerning is applied: "AV" is narrower than its letters apart.
    EXPECT_LT(text_length(f, "AV"), text_length(f, "A") + text_length(f, "V") - 0.5);
}

TEST(Text, FractionalOriginsShiftTheLetters) {
    const Font f = dejavu(12.5);
    RgbImage a(60, 20, Rgb{0, 0, 0});
    RgbImage b = a;
    draw_text(a, {3.0, 2.0}, "Tag", f, Rgb{255, 255, 255});
    draw_text(b, {3.5, 2.25}, "Tag", f, Rgb{255, 255, 255});
    EXPECT_NE(a, b);
    double ink_a = 0.0;
    double ink_b = 0.0;
    for (Rgb p : a.pixels()) ink_a += p.r;
    for (Rgb p : b.pixels()) ink_b += p.r;
    EXPECT_NEAR(ink_a, ink_b, ink_a * 0.03);  // the same letters, only moved
}

TEST(Text, StrokeSurroundsTheLetters) {
    const Font f = dejavu(20);
    const TextBox plain = text_bbox(f, "H");
    const TextBox stroked = text_bbox(f, "H", 2.0);
    EXPECT_NEAR(stroked.left, plain.left - 2, 1);
    EXPECT_NEAR(stroked.top, plain.top - 2, 1);
    EXPECT_NEAR(stroked.right, plain.right + 2, 1);
    EXPECT_NEAR(stroked.bottom, plain.bottom + 2, 1);

    RgbImage img(40, 30, Rgb{255, 0, 255});
    draw_text(img, {5, 2}, "H", f, Rgb{255, 255, 255}, 2.0, Ink(Rgb{0, 0, 0}));
    // Left stem of the H: x 1.96..3.3 from the origin, so column 5 + 2 is white, and two
    // columns to its left are the black stroke.
    EXPECT_EQ(img.at(5 + 2, 12), (Rgb{255, 255, 255}));
    EXPECT_EQ(img.at(5 + 0, 12), (Rgb{0, 0, 0}));
    EXPECT_EQ(img.at(5 - 2, 12), (Rgb{255, 0, 255}));
}

TEST(Text, MissingFontFallsBackToTheBuiltInFont) {
    test_support::TempDir dir;
    auto missing = Font::load_truetype(dir / "DejaVuSans.ttf", 14);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("DejaVuSans.ttf"), std::string::npos);
    {
        std::ofstream(dir / "not_a_font.ttf") << "this is not a font file at all";
    }
    EXPECT_FALSE(Font::load_truetype(dir / "not_a_font.ttf", 14));
    EXPECT_FALSE(Font::load_truetype(FONT, 0.0));

    const std::filesystem::path candidates[] = {dir / "segoeui.ttf", dir / "not_a_font.ttf"};
    const Font fallback = Font::load_or_builtin(candidates, 14);
    EXPECT_TRUE(fallback.is_builtin());
    EXPECT_TRUE(Font::load_or_builtin(dir / "x.ttf", 14).is_builtin());
    const std::filesystem::path with_real[] = {dir / "segoeui.ttf", FONT};
    EXPECT_FALSE(Font::load_or_builtin(with_real, 14).is_builtin());

    // The fallback still draws every text, at the size asked for.
    for (const char* s : {"drag", "?", "--", "\xE2\x97\x8F no reading yet"}) {
        RgbaImage layer(200, 30, Rgba{0, 0, 0, 0});
        draw_text(layer, {2, 2}, s, fallback, GREEN);
        EXPECT_TRUE(alpha_box(layer).has_value()) << s;
        EXPECT_FALSE(text_bbox(fallback, s).empty()) << s;
    }
    const TextBox small = text_bbox(Font::builtin(10), "H");
    const TextBox large = text_bbox(Font::builtin(20), "H");
    EXPECT_NEAR(large.height(), 2 * small.height(), 1);
    EXPECT_NEAR(text_length(Font::builtin(20), "HH"), 2 * text_length(Font::builtin(10), "HH"), 1e-9);
    EXPECT_GT(text_bbox(Font::builtin(14), "H", 1.0).width(), text_bbox(Font::builtin(14), "H").width());
}

}  // namespace
}  // namespace vessik::imaging
