/*
 * Checks the pack's pill artwork. draw_pill builds a rounded parchment pill: a margin, a square
 * icon (an ink gear when none is given), then optionally a gap and the name, another margin, and
 * optionally a caret. Every part grows with the display scale. draw_gear paints a gear on its own
 * dark rounded plate, and pack_icon_at picks a frame from an .ico file by size. All drawing tests
 * share one builtin font at PILL_FONT_PX.
 */
#include "overlay_pack/pill_art.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "imaging/icon.hpp"
#include "scratch_folder.hpp"

namespace vessik::pack {
namespace {

namespace fs = std::filesystem;
using imaging::Rgb;
using imaging::Rgba;
using imaging::RgbaImage;

// The icon shipped with the pack, reached from the fixtures folder by going up two levels and into
// data.
const fs::path SHIPPED_PACK_ICO =
    fs::path(VESSIK_TEST_FIXTURES) / ".." / ".." / "data" / "overlay_pack" / "icons" / "app" / "pack.ico";

// Within a few levels of the colour, and opaque: Lanczos rings by a level or two.
bool near(Rgba pixel, Rgb colour, int tolerance = 6) {
    // Alpha at or below 240 fails, so a half-transparent antialiased edge never counts as a match.
    return pixel.a > 240 && std::abs(pixel.r - colour.r) <= tolerance &&
           std::abs(pixel.g - colour.g) <= tolerance && std::abs(pixel.b - colour.b) <= tolerance;
}

const imaging::Font& font() {
    // Built once on first use and then reused, since every test draws at the same pixel size.
    static const imaging::Font f = imaging::Font::builtin(PILL_FONT_PX);
    return f;
}

TEST(DrawPill, WidthIsMarginsIconTextAndCaret) {
    const int icon_only = draw_pill("", false, std::nullopt, font()).image.width();
    // With no text and no caret, the pill is two 6 px margins round the 32 px icon, 44 px in all;
    // a caret adds 13 px.
    EXPECT_EQ(icon_only, 6 + 32 + 6);
    EXPECT_EQ(draw_pill("", true, std::nullopt, font()).image.width(), icon_only + 13);

    const int named = draw_pill("Corwen", false, std::nullopt, font()).image.width();
    const int text_w = static_cast<int>(imaging::text_length(font(), "Corwen"));
    // The text's width plus the gap before it; the measure is taken on the big font, so it
    // may differ from the small font's by a pixel of rounding.
    EXPECT_NEAR(named, icon_only + 6 + text_w, 2);
    EXPECT_EQ(draw_pill("Corwen", true, std::nullopt, font()).image.width(), named + 13);
    // A longer text makes a wider pill.
    EXPECT_GT(draw_pill("pick character", true, std::nullopt, font()).image.width(),
              draw_pill("Corwen", true, std::nullopt, font()).image.width());
}

TEST(DrawPill, HeightAndSplitAreFixed) {
    for (const char* text : {"", "A", "a very long character name indeed"}) {
        const PillPicture pill = draw_pill(text, true, std::nullopt, font());
        EXPECT_EQ(pill.image.height(), PILL_H) << text;
        // split_x stays at 41 whatever the text or caret, so it depends only on what lies left of
        // the name.
        EXPECT_EQ(pill.split_x, 41) << text;
    }
}

TEST(DrawPill, ParchmentRoundedWithTransparentCornersAndInkCaret) {
    const PillPicture pill = draw_pill("Corwen", true, std::nullopt, font());
    const RgbaImage& img = pill.image;
    const int w = img.width();
    // The top-left and bottom-right corners are fully transparent, which shows the outline is
    // rounded rather than a plain rectangle.
    EXPECT_EQ(img.at(0, 0).a, 0);
    EXPECT_EQ(img.at(w - 1, PILL_H - 1).a, 0);
    EXPECT_TRUE(near(img.at(w / 2, 3), PILL_PARCHMENT)) << "inside the top edge, above the text";
    EXPECT_TRUE(near(img.at(w / 2, 0), PILL_BORDER, 40)) << "the border on the top edge";
    // The caret's body: a few pixels below its top edge, in the middle of its 8 px.
    EXPECT_TRUE(near(img.at(w - 10, PILL_H / 2), PILL_INK, 30));
    EXPECT_TRUE(near(img.at(w - 10, PILL_H / 2 - 5), PILL_PARCHMENT)) << "above the caret";
    EXPECT_TRUE(near(img.at(w - 10, PILL_H / 2 + 6), PILL_PARCHMENT)) << "below its point";
}

TEST(DrawPill, InkGearWithoutIconAndTheIconWhenGiven) {
    const PillPicture gear = draw_pill("", false, std::nullopt, font());
    // The icon square runs from x 6 to 37 and y 3 to 34, so (22, 19) is its centre: the gear's
    // parchment hole. Eight pixels to the right lies the ink disc.
    EXPECT_TRUE(near(gear.image.at(22, 19), PILL_PARCHMENT, 10)) << "the gear's hole";
    EXPECT_TRUE(near(gear.image.at(22 + 8, 19), PILL_INK, 10)) << "the gear's disc";

    const RgbaImage red(32, 32, Rgba{200, 10, 10, 255});
    const PillPicture with_icon = draw_pill("", false, red, font());
    // A 32 px icon is drawn at its own size, so its centre and its top-left pixel at (6, 3) both
    // keep the exact colour.
    EXPECT_EQ(with_icon.image.at(22, 19), (Rgba{200, 10, 10, 255}));
    EXPECT_EQ(with_icon.image.at(6, 3), (Rgba{200, 10, 10, 255}));
    // An icon of another size is fitted into the 32 px area.
    const PillPicture big_icon = draw_pill("", false, RgbaImage(64, 64, Rgba{10, 200, 10, 255}), font());
    // The 64 px icon is shrunk to 32 px. Its last pixel lands at (37, 34), and x 39, two pixels
    // past the square, is parchment again.
    EXPECT_EQ(big_icon.image.at(37, 34), (Rgba{10, 200, 10, 255}));
    EXPECT_TRUE(near(big_icon.image.at(39, 19), PILL_PARCHMENT));
}

TEST(DrawPill, AtEveryDisplayScaleTheSameDrawingScaled) {
    // 38 px at 100 %, 57 px at 150 %: the pill looks the same size to the eye on every monitor.
    const struct {
        double scale;
        int height, icon_px, margin, caret_w, split_x;
    } cases[] = {
        {1.0, 38, 32, 6, 13, 41}, {1.25, 48, 40, 8, 16, 52}, {1.5, 57, 48, 9, 20, 62},
        {1.75, 67, 56, 11, 23, 72}, {2.0, 76, 64, 12, 26, 82},
        {0.0, 38, 32, 6, 13, 41},  // no scale known: 100 %
    };
    const RgbaImage red(32, 32, Rgba{200, 10, 10, 255});
    // Height, icon, margin and caret in each row are the 100 % sizes times the scale, rounded: 38
    // * 1.75 = 66.5 gives 67, and 13 * 1.5 = 19.5 gives 20. A scale of 0 draws at 100 %.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const PillMetrics m = pill_metrics(c.scale);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.icon_px, c.icon_px);
        EXPECT_EQ(m.split_x, c.split_x);

        const PillPicture bare = draw_pill("", true, std::nullopt, font(), c.scale);
        EXPECT_EQ(bare.image.height(), c.height);
        // With no text, the width is exactly both margins, the icon and the caret: at 150 %, 2 * 9
        // + 48 + 20 = 86.
        EXPECT_EQ(bare.image.width(), 2 * c.margin + c.icon_px + c.caret_w);
        EXPECT_EQ(bare.split_x, c.split_x);
        // The caret's body sits as far in from the right end, scaled.
        const double k = c.height / 38.0;
        EXPECT_TRUE(near(bare.image.at(bare.image.width() - static_cast<int>(10 * k), c.height / 2), PILL_INK, 40));

        // The icon fills the scaled icon square, whatever size it was given at.
        const PillPicture iconed = draw_pill("", false, red, font(), c.scale);
        // The icon square is centred vertically; at 125 % its top is (48 - 40) / 2 = 4.
        const int top = (c.height - c.icon_px) / 2;
        EXPECT_EQ(iconed.image.at(c.margin, top), (Rgba{200, 10, 10, 255}));
        EXPECT_EQ(iconed.image.at(c.margin + c.icon_px - 1, top + c.icon_px - 1), (Rgba{200, 10, 10, 255}));
        // Just past the square the colour must change, so the icon fills the square and spills no
        // further.
        EXPECT_FALSE(iconed.image.at(c.margin + c.icon_px + 1, c.height / 2) == (Rgba{200, 10, 10, 255}));
    }
    // The name grows with the scale too, not only the frame round it.
    const int named_1 = draw_pill("Corwen", false, std::nullopt, font(), 1.0).image.width() - 2 * 6 - 32;
    const int named_2 = draw_pill("Corwen", false, std::nullopt, font(), 2.0).image.width() - 2 * 12 - 64;
    // Width minus margins and icon gives the text part; it roughly doubles from 100 % to 200 %,
    // with 3 px allowed for glyph rounding.
    EXPECT_NEAR(named_2, 2 * named_1, 3);
}

TEST(DrawGear, DarkPlateLightTeethDiscAndHole) {
    // At 64 px, the hole is at the centre, the disc 12 px out, teeth 23 px out on both axes, and
    // plate again at x 61 beyond the tooth tip.
    const RgbaImage gear = draw_gear(64);
    ASSERT_EQ(gear.width(), 64);
    ASSERT_EQ(gear.height(), 64);
    const Rgb plate{24, 24, 24};
    const Rgb metal{232, 217, 187};
    EXPECT_LT(gear.at(0, 0).a, 30) << "rounded corner";
    EXPECT_TRUE(near(gear.at(32, 32), plate, 10)) << "the hole";
    EXPECT_TRUE(near(gear.at(32 + 12, 32), metal, 10)) << "the disc";
    EXPECT_TRUE(near(gear.at(32 + 23, 32), metal, 10)) << "the tooth at three o'clock";
    EXPECT_TRUE(near(gear.at(32, 32 - 23), metal, 10)) << "the tooth at twelve";
    EXPECT_TRUE(near(gear.at(61, 32), plate, 10)) << "plate beyond the tooth";
    EXPECT_EQ(draw_gear(16).width(), 16);
}

TEST(PackIconAt, PicksTheFirstStandardSizeAtLeastTheWantedOne) {
    testing::ScratchFolder dir;
    const fs::path ico = dir / "pack.ico";
    const std::vector<RgbaImage> frames{RgbaImage(16, 16, Rgba{1, 1, 1, 255}), RgbaImage(32, 32, Rgba{2, 2, 2, 255}),
                                        RgbaImage(48, 48, Rgba{3, 3, 3, 255})};
    ASSERT_TRUE(imaging::write_icon(ico, frames).ok());
    struct Case {
        int wanted;
        int width;
    };
    // With frames of 16, 32 and 48 px, a request gets the smallest frame at least as big: 24 gives
    // 32 and 40 gives 48. Anything above the largest frame, such as 64 or 512, gets the 48 px
    // frame.
    for (const Case c : {Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{24, 32}, Case{32, 32}, Case{40, 48},
                         Case{64, 48}, Case{512, 48}}) {
        const auto icon = pack_icon_at(ico, c.wanted);
        ASSERT_TRUE(icon.has_value()) << c.wanted;
        EXPECT_EQ(icon->width(), c.width) << c.wanted;
    }
}

TEST(PackIconAt, NoIconForAMissingOrBrokenFile) {
    testing::ScratchFolder dir;
    EXPECT_FALSE(pack_icon_at(dir / "missing.ico", 32).has_value());
    dir.write("broken.ico", "not an icon at all");
    // Text that is not icon data gives no value, just as a missing file does.
    EXPECT_FALSE(pack_icon_at(dir / "broken.ico", 32).has_value());
}

TEST(PackIconAt, TheShippedIconHasThePillSize) {
    const auto icon = pack_icon_at(SHIPPED_PACK_ICO, PILL_ICON_PX);
    ASSERT_TRUE(icon.has_value());
    // The shipped file holds a frame of exactly PILL_ICON_PX.
    EXPECT_EQ(icon->width(), PILL_ICON_PX);
}

}  // namespace
}  // namespace vessik::pack
