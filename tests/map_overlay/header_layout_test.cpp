/*
 * Checks the overlay's header strip and its collapsed puck with table-driven cases. layout_header
 * places the quit, collapse and "Go to…" controls from the right edge inward, then a hover hint
 * and the title in whatever width is left. hit_header and header_hint then read that layout, and
 * require_header_commands checks that each control has a command. The puck cases render pictures
 * with render_puck and check their pixels against the chrome colours. They also check puck_key,
 * which decides when a new puck picture is needed, and place_puck, which decides where a saved
 * puck position lands inside a work area.
 */
#include "map_overlay/header_layout.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "imaging/text.hpp"
#include "map_overlay/frame_render.hpp"

namespace vessik::map {
namespace {

using imaging::Rect;
using imaging::Rgb;

// Loaded once, on the first call, into a function-local static at CAPTION_PX and shared by every
// puck test, so the caption width measured in the stale-caption test uses the same font object
// that render_puck is given.
const imaging::Font& font() {
    static const imaging::Font f = imaging::Font::load_or_builtin(
        std::filesystem::path(VESSIK_DATA_DIR) / "fonts" / "DejaVuSans.ttf", CAPTION_PX);
    return f;
}

// 7 px per character in both fonts: quit and collapse 28 wide, "Go to…" 56.
constexpr HeaderMetrics SEVEN{7.0, 7.0};

// Finds a control by key rather than by position. A missing key records a non-fatal failure and
// yields a default Rect, so the comparisons that follow fail too but the remaining cases still
// run.
Rect box_of(const HeaderLayout& layout, std::string_view key) {
    for (const PlacedControl& c : layout.controls)
        if (c.key == key) return c.box;
    ADD_FAILURE() << "no control " << key;
    return {};
}

// Rects read left, top, right, bottom. At width 360 quit spans 332–360 (28 px), then comes a 14 px
// gap (318–332), collapse at 290–318 and "Go to…" at 234–290 (56 px). The hint ends 8 px short of
// "Go to…" at 226 and grows leftward by hint_px, and the title takes 0 up to the hint's left edge.
// At width 100 the controls keep their widths and "Go to…" starts at −26, while hint and title
// shrink to zero width at 0 rather than going negative.
TEST(HeaderLayout, ControlsAreLaidOutFromTheRightWithTheGapBeforeCollapse) {
    const struct {
        int width;
        int hint_px;
        Rect quit, collapse, go_to, hint, title;
    } cases[] = {
        // The minimum window: every control whole, the title what is left.
        {360, 0, {332, 0, 360, 26}, {290, 0, 318, 26}, {234, 0, 290, 26}, {226, 0, 226, 26}, {0, 0, 226, 26}},
        // A hint shown takes its width from the title, 8 px left of "Go to…".
        {360, 150, {332, 0, 360, 26}, {290, 0, 318, 26}, {234, 0, 290, 26}, {76, 0, 226, 26}, {0, 0, 76, 26}},
        // Narrower than the controls: the title vanishes, the controls keep their size.
        {100, 40, {72, 0, 100, 26}, {30, 0, 58, 26}, {-26, 0, 30, 26}, {0, 0, 0, 26}, {0, 0, 0, 26}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << " hint " << c.hint_px);
        const HeaderLayout layout = layout_header(c.width, SEVEN, c.hint_px);
        // The ASSERT stops this case before box_of is asked for controls that are not there; the
        // next check pins quit as the first entry of the list.
        ASSERT_EQ(layout.controls.size(), 3u);
        EXPECT_EQ(layout.controls[0].key, CONTROL_QUIT);
        EXPECT_EQ(box_of(layout, CONTROL_QUIT), c.quit);
        EXPECT_EQ(box_of(layout, CONTROL_COLLAPSE), c.collapse);
        EXPECT_EQ(box_of(layout, CONTROL_GOTO), c.go_to);
        EXPECT_EQ(layout.hint, c.hint);
        EXPECT_EQ(layout.title, c.title);
    }
}

// Even at 0 px per character each control is widened to MIN_HIT_W_PX, and every box is exactly
// HEADER_H tall, for character widths on both sides of the SEVEN case.
TEST(HeaderLayout, EveryControlIsAtLeastTheMinimumHitBoxWhateverItsFont) {
    for (const double char_px : {0.0, 3.0, 6.9, 7.0, 9.5}) {
        SCOPED_TRACE(char_px);
        const HeaderLayout layout = layout_header(400, {char_px, char_px});
        for (const PlacedControl& c : layout.controls) {
            EXPECT_GE(c.box.width(), MIN_HIT_W_PX) << c.key;
            EXPECT_EQ(c.box.height(), HEADER_H) << c.key;
        }
    }
    // "Go to…" is measured in the smaller font, the glyphs in the larger one.
    EXPECT_EQ(control_width_px(*find_header_control(CONTROL_GOTO), {8.0, 3.0}), 64);
    // With {8, 3}, "Go to…" measures 64, and with {3, 8}, quit measures 32. These are the same
    // multiples as SEVEN's 56 = 8 × 7 and 28 = 4 × 7, so "Go to…" takes its width from the first
    // field and the glyph controls from the second.
    EXPECT_EQ(control_width_px(*find_header_control(CONTROL_QUIT), {3.0, 8.0}), 32);
}

// With hint_px 60 the hint spans 166–226 and the title 0–166. Boxes are half-open: x 318 is
// collapse's right edge and misses, while 317 hits; x 360 and y 26 lie just past the strip. The
// quit–collapse gap, the 8 px before "Go to…" (x 230) and the hint itself all answer an empty
// HeaderHit, and only the title area answers HeaderPart::title.
TEST(HeaderLayout, HitTestingFindsControlsTitleAndNothingElse) {
    const HeaderLayout layout = layout_header(360, SEVEN, 60);
    const struct {
        int x, y;
        HeaderHit expected;
    } cases[] = {
        {359, 0, {HeaderPart::control, CONTROL_QUIT}},
        {332, 25, {HeaderPart::control, CONTROL_QUIT}},
        {331, 10, {}},  // the gap between quit and the others is no control
        {318, 10, {}},
        {317, 10, {HeaderPart::control, CONTROL_COLLAPSE}},
        {290, 10, {HeaderPart::control, CONTROL_COLLAPSE}},
        {289, 10, {HeaderPart::control, CONTROL_GOTO}},
        {234, 10, {HeaderPart::control, CONTROL_GOTO}},
        {230, 10, {}},  // the hint label
        {170, 10, {}},
        {165, 10, {HeaderPart::title, {}}},
        {0, 0, {HeaderPart::title, {}}},
        {10, 26, {}},  // below the strip
        {10, -1, {}},
        {360, 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(hit_header(layout, c.x, c.y), c.expected);
    }
}

TEST(HeaderLayout, HoveringAControlShowsItsHintAndLeavingClearsIt) {
    // An absent key and any key that is not a control, such as "title", give an empty string,
    // which is what leaving a control shows.
    EXPECT_EQ(header_hint(CONTROL_COLLAPSE), "Collapse to a puck");
    EXPECT_EQ(header_hint(CONTROL_QUIT), "Quit the overlay");
    EXPECT_EQ(header_hint(CONTROL_GOTO), "Type a coordinate to go to");
    EXPECT_EQ(header_hint(std::nullopt), "");
    EXPECT_EQ(header_hint("title"), "");
}

TEST(HeaderLayout, EveryControlNeedsACommand) {
    const auto nop = [] {};
    EXPECT_NO_THROW(require_header_commands({{"quit", nop}, {"collapse", nop}, {"goto", nop}}));
    try {
        // A control left out of the map (quit) and one mapped to an empty std::function (goto)
        // both count as missing. The message names quit first even though quit is not in the
        // argument at all, and collapse, which has a command, is not named.
        require_header_commands({{"collapse", nop}, {"goto", {}}});
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "header controls declared with no command: quit, goto");
    }
}

TEST(HeaderLayout, GripAllowanceIsTheGripAndItsPadding) {
    // The allowance is the grip width plus 8 px: 12 gives 20, and 0 still gives 8.
    EXPECT_EQ(grip_allowance_px(12), 20);
    EXPECT_EQ(grip_allowance_px(0), 8);
}

// ---------------------------------------------------------------- puck

MarkerState marker(bool stale, std::string text = "150 N by 1069 E") {
    // 100.4 and 200.6 round to 100 and 201 in the puck_key test below, and 100.3 still rounds to
    // 100, which is the point of these fractions.
    MarkerState m;
    m.map_x = 100.4;
    m.map_y = 200.6;
    m.text = std::move(text);
    m.character = "Aldric";
    m.stale = stale;
    return m;
}

// Scans the half-open block [x0, x1) × [y0, y1), not a single row, and returns at the first pixel
// equal to colour.
bool row_has(const imaging::RgbImage& picture, int x0, int x1, int y0, int y1, Rgb colour) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (picture.at(x, y) == colour) return true;
    return false;
}

// A bare puck is 52 × 52. The border sits on the outermost pixels (0 and 51), and background lies
// around the icon, which is scaled to 40 × 40 at (6, 6) and so covers 6–45; columns 5 and 46 are
// background on either side. The icon's transparent top row is composited onto the background, so
// (26, 6) shows PUCK_BG. Without an icon the square is plain background.
TEST(Puck, WithoutAMarkerItIsTheIconSquare) {
    // No marker means an empty, non-stale caption line.
    EXPECT_EQ(puck_line(std::nullopt), (PuckLine{"", false}));
    imaging::RgbaImage icon(16, 16, imaging::Rgba{200, 20, 20, 255});
    for (int x = 0; x < 16; ++x) icon.at(x, 0) = imaging::Rgba{0, 0, 0, 0};  // a see-through top row
    const imaging::RgbImage with_icon = render_puck(icon, std::nullopt, font());
    ASSERT_EQ(with_icon.width(), 52);
    ASSERT_EQ(with_icon.height(), 52);
    EXPECT_EQ(with_icon.at(0, 0), PUCK_BORDER);
    EXPECT_EQ(with_icon.at(51, 30), PUCK_BORDER);
    EXPECT_EQ(with_icon.at(3, 3), PUCK_BG);
    EXPECT_EQ(with_icon.at(26, 26), (Rgb{200, 20, 20}));  // the icon, scaled to 40 at (6, 6)
    EXPECT_EQ(with_icon.at(5, 26), PUCK_BG);
    EXPECT_EQ(with_icon.at(46, 26), PUCK_BG);
    EXPECT_EQ(with_icon.at(26, 6), PUCK_BG) << "the icon's own transparency";

    const imaging::RgbImage no_icon = render_puck(std::nullopt, std::nullopt, font());
    EXPECT_EQ(no_icon.width(), 52);
    EXPECT_EQ(no_icon.at(26, 26), PUCK_BG);
}

TEST(Puck, ALiveCaptionIsBrightAndAStaleOneDimAndStruckThrough) {
    // text_px is the caption, with the "≈ " that puck_line prefixes, measured in the same font at
    // CAPTION_PX and rounded up.
    const int text_px = static_cast<int>(
        std::ceil(imaging::text_length(font().with_size(CAPTION_PX), "≈ 150 N by 1069 E")));
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale);
        const MarkerState m = marker(stale);
        EXPECT_EQ(puck_line(m), (PuckLine{"≈ 150 N by 1069 E", stale}));
        const imaging::RgbImage p = render_puck(std::nullopt, m, font());
        // The puck grows to 58 + text_px, and the caption starts at x 52, just right of the icon
        // square. A live caption uses CHROME_TEXT; a stale one uses DIM_TEXT and has no
        // CHROME_TEXT pixel between x 52 and the right border.
        EXPECT_EQ(p.width(), 58 + text_px);
        EXPECT_EQ(p.height(), 52);
        EXPECT_EQ(row_has(p, 52, p.width() - 1, 1, 51, CHROME_TEXT), !stale);
        EXPECT_TRUE(row_has(p, 52, p.width() - 1, 1, 51, stale ? DIM_TEXT : CHROME_TEXT));
        // The strike: a whole row of dim across the caption at half the height.
        bool struck = true;
        // For a stale caption every column of the text at y 26, the puck's mid-height, is
        // DIM_TEXT; a live caption has at least one other colour in that row.
        for (int x = 52; x < 52 + text_px; ++x) struck = struck && p.at(x, 26) == DIM_TEXT;
        EXPECT_EQ(struck, stale);
        EXPECT_FALSE(row_has(p, 0, 52, 1, 51, DIM_TEXT)) << "nothing drawn over the icon's place";
    }
}

TEST(Puck, ALongCaptionIsCappedAndCutAtTheEdge) {
    const MarkerState m = marker(true, "1500 N by 1069 E and a great deal more text than fits");
    const imaging::RgbImage p = render_puck(std::nullopt, m, font());
    // The caption is cut at MAX_CAPTION_W, so the width is 40 + 18 + MAX_CAPTION_W whatever the
    // text's length, and the strike ends before the last column, which stays border.
    EXPECT_EQ(p.width(), 40 + 18 + MAX_CAPTION_W);
    EXPECT_EQ(p.at(p.width() - 1, 26), PUCK_BORDER);  // the strike stops inside the border
    // puck_width takes the caption's width: 0 gives the bare 52 square rather than 58, 20 gives 58
    // + 20 = 78, and 500 is capped to the same 188 as the long caption above.
    EXPECT_EQ(puck_width(0), 52);
    EXPECT_EQ(puck_width(20), 78);
    EXPECT_EQ(puck_width(500), 188);
}

TEST(Puck, ThePictureKeyFollowsPositionTextAndStaleness) {
    // puck_key rounds the map position to whole pixels (100.4, 200.6 become 100, 201) and keeps
    // the text and staleness. A nudge within the same pixel and a later stamp give an equal key; a
    // change in staleness gives a different one. No marker gives no key.
    EXPECT_EQ(puck_key(std::nullopt), std::nullopt);
    const std::optional<PuckKey> key = puck_key(marker(false));
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, (PuckKey{100, 201, "150 N by 1069 E", false}));
    MarkerState nudged = marker(false);
    nudged.map_x = 100.3;          // the same whole pixel
    nudged.stamp += std::chrono::seconds(60);  // the age is not on the puck
    EXPECT_EQ(puck_key(nudged), key);
    EXPECT_NE(puck_key(marker(true)), key);
}

TEST(Puck, ASavedPositionOffScreenIsShownInsideTheWorkArea) {
    // place_puck keeps the whole puck inside the area. A 120 × 52 puck at (5000, 3000) lands at
    // (1920 − 120, 1040 − 52) = (1800, 988), one pixel past that corner is pulled back to it, and
    // negative coordinates go to the area's top-left.
    const WorkArea area{0, 0, 1920, 1040};
    const struct {
        int x, y;
        PuckPosition expected;
    } cases[] = {
        {100, 100, {100, 100}},
        {5000, 3000, {1920 - 120, 1040 - 52}},
        {-400, -10, {0, 0}},
        {1800, 988, {1800, 988}},
        {1801, 989, {1800, 988}},
    };
    // With the area starting at (60, 40), a puck saved at (0, 0) goes to the area's own corner,
    // not the screen's.
    for (const auto& c : cases) EXPECT_EQ(place_puck(c.x, c.y, 120, 52, area), c.expected) << c.x << "," << c.y;
    // Offset work area (taskbar on the left, top).
    EXPECT_EQ(place_puck(0, 0, 52, 52, WorkArea{60, 40, 1920, 1080}), (PuckPosition{60, 40}));
}

}  // namespace
}  // namespace vessik::map
