/*
 * Tests the map overlay's drawing and layout: pins, the position marker and its caption, the
 * toast, the message screen and the status bar. Most pixel tests build a PinStore and an optional
 * MarkerState and pass them through compose, a thin wrapper over compose_frame with an identity
 * mapping, the shared font and a plain GROUND picture. The tests then check the returned hit rects
 * and which pixels no longer match GROUND. The caption, toast and status tests call the layout
 * helpers directly, with chars as the measure, so every character counts as one unit and widths
 * read as character counts.
 */
#include "map_overlay/frame_render.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>

#include <gtest/gtest.h>

#include "map_overlay/settings.hpp"

namespace vessik::map {
namespace {

using imaging::Rect;
using imaging::Rgb;
using imaging::RgbImage;

// Being static, the font is loaded once for all tests. load_or_builtin falls back to the built-in
// face if the file cannot be loaded.
const imaging::Font& font() {
    // The shipped face, found from the fixtures folder (tests/fixtures -> data/fonts).
    static const imaging::Font f = imaging::Font::load_or_builtin(
        std::filesystem::path(VESSIK_TEST_FIXTURES).parent_path().parent_path() / "data" / "fonts" / "DejaVuSans.ttf",
        12.0);
    return f;
}

// Because no drawn shape uses this colour, any pixel that differs from it was painted by the
// overlay.
constexpr Rgb GROUND{40, 120, 60};  // a plain map picture no drawn shape uses

RgbImage ground(int w = 300, int h = 200) { return RgbImage(w, h, GROUND); }

// Every one of the three channels must lie within the tolerance. Antialiased edges blend colours,
// so exact matches would be too strict.
bool near(Rgb a, Rgb b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The area is first clipped to the image, so callers may pass rects that reach past the frame's
// edges.
int count_near(const RgbImage& image, Rgb colour, const Rect& area, int tolerance = 12) {
    int n = 0;
    const Rect r = imaging::intersect(area, image.bounds());
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += near(image.at(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// Here the comparison is exact: even a faintly blended pixel counts as changed.
int changed_pixels(const RgbImage& image, const Rect& area) {
    int n = 0;
    const Rect r = imaging::intersect(area, image.bounds());
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += image.at(x, y) == GROUND ? 0 : 1;
    return n;
}

// The defaults give a fresh, live marker. stale and typed are the two flags that choose its body
// colour.
MarkerState marker_at(double x, double y, bool stale = false, bool typed = false) {
    MarkerState m;
    m.map_x = x;
    m.map_y = y;
    m.text = "64 N by 1296 E";
    m.character = "Aldrin";
    m.stale = stale;
    m.typed = typed;
    return m;
}

// Identity mapping: map pixels are screen pixels.
const ScreenMapping SAME{0.0, 0.0, 1.0};

// The argument order follows compose_frame, minus the mapping and the font. base is taken by
// value, so the default gives every call its own untouched ground.
Composed compose(const PinStore& pins, const std::optional<MarkerState>& marker = std::nullopt,
                 bool labels = true, bool caption = false, std::optional<std::string> selected = std::nullopt,
                 std::optional<std::string> toast = std::nullopt, RgbImage base = ground()) {
    return compose_frame(base, SAME, pins, marker, selected, labels, caption, toast, font());
}

// ---------------------------------------------------------------- palette

TEST(Palette, HexSpellingForTheWindowToolkit) {
    // Colours are spelled as '#' followed by six lower-case hex digits.
    EXPECT_EQ(hex_colour(BACKGROUND_COLOUR), "#1a1e26");
    EXPECT_EQ(hex_colour(CHROME_BG), "#12151b");
    EXPECT_EQ(hex_colour(CHROME_TEXT), "#e2e6ee");
}

// ---------------------------------------------------------------- pins in a frame

TEST(FramePins, DrawnOnlyNearTheAreaWithMoreRoomAbove) {
    // Every case adds one pin, which counts as drawn when pin_rects has its id. The boundary pairs
    // set the margins around the 300 × 200 frame: 60 px above (y −60 drawn, −61 not), 40 px below
    // (240 and 241), and 40 px left and right (−40 and −50, 340 and 341).
    struct Case {
        double x, y;
        bool drawn;
    };
    // The frame is 300 × 200.
    for (const Case c : {Case{150, 100, true}, Case{150, -50, true}, Case{150, -60, true}, Case{150, -61, false},
                         Case{150, 240, true}, Case{150, 241, false}, Case{-50, 100, false}, Case{-40, 100, true},
                         Case{340, 100, true}, Case{341, 100, false}}) {
        // Each case uses a fresh store, so its single pin is always "pin1".
        PinStore pins;
        pins.add(c.x, c.y, "camp");
        const Composed frame = compose(pins);
        EXPECT_EQ(frame.pin_rects.count("pin1") == 1, c.drawn) << c.x << "," << c.y;
    }
}

TEST(FramePins, RectsAreTheInsetHeadAndTheLabel) {
    PinStore pins;
    pins.add(100, 100, "camp");
    pins.add(200, 100, "");
    const Composed labelled = compose(pins);
    ASSERT_EQ(labelled.pin_rects.at("pin1").size(), 2u);
    // For a point at (100, 100) the tile spans x 91..109 and y 77..101. Insetting 3 px on the
    // left, right and top gives 94, 106 and 80, while the bottom stays at 101.
    EXPECT_EQ(labelled.pin_rects.at("pin1")[0], (Rect{94, 80, 106, 101})) << "tile 91..109 × 77..101, inset 3 but not at the bottom";
    const Rect label = labelled.pin_rects.at("pin1")[1];
    // The ink starts at 100 + 3 = 103, and the box starts 3 px above that, at 100.
    EXPECT_EQ(label.top, 100) << "the name's ink starts 3 px below the point, its box 3 px above that";
    EXPECT_NEAR((label.left + label.right) / 2.0, 100.0, 1.0) << "centred on the point";
    EXPECT_EQ(labelled.pin_rects.at("pin2").size(), 1u) << "an empty name draws no label";

    // The third argument turns labels off.
    const Composed hidden = compose(pins, std::nullopt, false);
    EXPECT_EQ(hidden.pin_rects.at("pin1").size(), 1u);
    EXPECT_EQ(hidden.pin_rects.at("pin2").size(), 1u);
    // The check starts one row below the label's top, because row 100 also holds the bottom of the
    // pin (its rect ends at 101).
    EXPECT_EQ(changed_pixels(hidden.image, Rect{label.left, label.top + 1, label.right, label.bottom}), 0)
        << "no label box when labels are hidden (its top row is the pin's last)";
    // The tolerance of 60 allows for antialiased text pixels that blend into the label's
    // background.
    EXPECT_GT(count_near(labelled.image, CHROME_TEXT, label, 60), 0) << "the name is inked in its box";
}

TEST(FramePins, TheHeadIsDrawnWhereItIsHitAndTheStemEndsOnThePoint) {
    PinStore pins;
    pins.add(100, 100, "");
    const Composed frame = compose(pins);
    // The tile's top is at 77, and 77 + 9 = 86.
    EXPECT_TRUE(near(frame.image.at(100, 86), PIN_FILL, 20)) << "the head's centre is 9 px below the tile's top";
    // Rows 0..75 lie wholly above the tile, which starts at row 77.
    EXPECT_EQ(changed_pixels(frame.image, Rect{0, 0, 300, 76}), 0);
    EXPECT_EQ(changed_pixels(frame.image, Rect{0, 102, 300, 200}), 0) << "nothing below the point";
    // The area covers columns 99..101 and rows 96..100, just above and on the point.
    EXPECT_GT(changed_pixels(frame.image, Rect{99, 96, 102, 101}), 0) << "the stem reaches the point";
}

TEST(FramePins, SelectionDotAndDrawingOrder) {
    PinStore first_selected;
    first_selected.add(100, 100, "");
    first_selected.add(100, 100, "");
    // Both pins stand on the same point and pin2 is drawn after pin1. Selecting pin1 does not lift
    // it above pin2.
    const Composed covered = compose(first_selected, std::nullopt, true, false, "pin1");
    EXPECT_TRUE(near(covered.image.at(100, 86), PIN_FILL, 20)) << "the later pin covers the earlier one";
    const Composed on_top = compose(first_selected, std::nullopt, true, false, "pin2");
    // With pin2 both selected and drawn last, its head centre shows the PIN_INK dot instead of the
    // plain fill.
    EXPECT_TRUE(near(on_top.image.at(100, 86), PIN_INK, 20)) << "the selected pin on top shows its dot";
}

TEST(FramePins, AMapViewPlacesPinsAsItsOwnMapping) {
    MapView view;
    view.image_w = 2000;
    view.image_h = 2000;
    view.center_x = 700;
    view.center_y = 900;
    view.zoom = 0.5;
    // The screen point (100, 100) in a 300 × 200 view is turned into map coordinates. A pin placed
    // there must get the same head rect that the identity mapping gives at (100, 100), which shows
    // that the MapView overload uses the view's own mapping.
    const MapPoint at = view.screen_to_map(100, 100, 300, 200);
    PinStore pins;
    pins.add(at.x, at.y, "");
    const Composed frame =
        compose_frame(ground(), view, 300, 200, pins, std::nullopt, std::nullopt, true, false, std::nullopt, font());
    EXPECT_EQ(frame.pin_rects.at("pin1")[0], pin_hit_rect(100, 100));
}

// ---------------------------------------------------------------- the marker

struct RingSample {
    double mean_in_gaps;  // how white the ring is, on average, where a stale ring has its gaps
    int darkest_on_arcs;  // the least white pixel along the middle of the arcs
};

// Walks the ring (radius 30 − 3 at four times the size) of a marker tile at 1/4 scale;
// "white" is the smallest channel, so neither red nor grey counts.
RingSample sample_ring(const imaging::RgbaImage& tile) {
    // The head's centre, pixel (52, 52) at four times the size.
    const double cx = 52.5 / SUPERSAMPLE;
    // 52.5 is the centre of pixel 52 at four times the size. Dividing by SUPERSAMPLE moves it to
    // tile pixels.
    const double cy = 52.5 / SUPERSAMPLE;
    // The sampling radius runs through the middle of the ring's width rather than along its outer
    // edge.
    const double radius = (MARKER_RING_R_4X - MARKER_RING_W_4X / 2.0) / SUPERSAMPLE;
    RingSample s{0.0, 255};
    // There are 16 directions in all. The 8 at multiples of 45° fall where a stale ring has its
    // gaps, and the 8 at the 22.5° midpoints fall on its arcs. Each direction keeps the whitest of
    // 7 radial samples from −0.75 to +0.75 px, so a thin ring is not missed because of sub-pixel
    // placement.
    for (int k = 0; k < 8; ++k) {
        for (const double offset : {0.0, 22.5}) {
            const double a = (45.0 * k + offset) * std::numbers::pi / 180.0;
            int whitest = 0;
            for (double dr = -0.75; dr <= 0.75; dr += 0.25) {
                const int x = static_cast<int>(std::floor(cx + (radius + dr) * std::cos(a)));
                const int y = static_cast<int>(std::floor(cy + (radius + dr) * std::sin(a)));
                const auto p = tile.at(x, y);
                whitest = std::max(whitest, static_cast<int>(std::min({p.r, p.g, p.b})));
            }
            // Gap samples are averaged, each weighted by 1/8. Arc samples keep only the least
            // white one.
            if (offset == 0.0)
                s.mean_in_gaps += whitest / 8.0;
            else
                s.darkest_on_arcs = std::min(s.darkest_on_arcs, whitest);
        }
    }
    return s;
}

TEST(Marker, BodyColourFollowsStaleThenTypedThenLive) {
    struct Case {
        bool stale, typed;
        Rgb body;
    };
    // stale outranks typed, and typed outranks live, so a marker that is both stale and typed is
    // drawn grey.
    for (const Case c : {Case{false, false, MARKER_LIVE}, Case{false, true, MARKER_TYPED},
                         Case{true, false, MARKER_STALE}, Case{true, true, MARKER_STALE}}) {
        EXPECT_EQ(marker_colour(c.stale, c.typed), c.body);
        const imaging::RgbaImage tile = draw_marker_tile(c.stale, c.typed);
        ASSERT_EQ(tile.width(), MARKER_TILE_W);
        ASSERT_EQ(tile.height(), MARKER_TILE_H);
        // Between the head and the tip the body is solid.
        const auto p = tile.at(13, 25);
        // The tolerance of 16 allows for the tile having been scaled down from four times the
        // size.
        EXPECT_TRUE(near({p.r, p.g, p.b}, c.body, 16)) << c.stale << c.typed;
        EXPECT_GT(p.a, 240);
        for (const Rgb other : {MARKER_LIVE, MARKER_TYPED, MARKER_STALE}) {
            if (other == c.body) continue;
            int found = 0;
            // Only fairly opaque pixels (alpha above 200) are checked, so faint blended edges
            // cannot match another body colour by accident.
            for (const auto q : tile.pixels()) found += (q.a > 200 && near({q.r, q.g, q.b}, other, 10)) ? 1 : 0;
            EXPECT_EQ(found, 0) << "a stale hand-set marker is grey, never blue";
        }
    }
}

TEST(Marker, FreshRingIsWholeAndStaleRingIsBroken) {
    for (const bool typed : {false, true}) {
        const RingSample fresh = sample_ring(draw_marker_tile(false, typed));
        const RingSample stale = sample_ring(draw_marker_tile(true, typed));
        // Reduced to a quarter, a 1.5-pixel ring is not equally white everywhere: compare means.
        EXPECT_GT(fresh.mean_in_gaps, 215) << "a whole ring is white all round";
        EXPECT_GT(fresh.darkest_on_arcs, 200);
        EXPECT_GT(stale.darkest_on_arcs, 200) << "the arcs stay white";
        EXPECT_LT(stale.mean_in_gaps, 175) << "and the gaps between them show the body";
    }
}

TEST(Marker, TipLandsOnThePositionAndTheWholeTileIsItsRect) {
    const Composed frame = compose(PinStore{}, marker_at(150, 100));
    ASSERT_TRUE(frame.marker_rect.has_value());
    // The tile is 26 × 37 and sits so that the tip falls on (150, 100): 150 − 13 = 137 on the left
    // and 100 − 33 = 67 at the top.
    EXPECT_EQ(*frame.marker_rect, (Rect{137, 67, 163, 104}));
    EXPECT_TRUE(near(frame.image.at(150, 80), MARKER_LIVE, 40)) << "the body above the tip";
    EXPECT_EQ(changed_pixels(frame.image, Rect{0, 0, 300, 67}), 0);
    EXPECT_EQ(changed_pixels(frame.image, Rect{0, 104, 300, 200}), 0);
}

TEST(Marker, DrawnWhileItsTipIsWithin40PixelsOfTheArea) {
    struct Case {
        double x, y;
        bool drawn;
    };
    // The marker's margin is 40 px on every side, while pins are allowed 60 px above the frame.
    for (const Case c : {Case{-40, 100, true}, Case{-41, 100, false}, Case{340, 100, true}, Case{341, 100, false},
                         Case{150, -40, true}, Case{150, -41, false}, Case{150, 240, true}, Case{150, 241, false}}) {
        const Composed frame = compose(PinStore{}, marker_at(c.x, c.y), true, true);
        EXPECT_EQ(frame.marker_rect.has_value(), c.drawn) << c.x << "," << c.y;
    }
    // Without a marker, the composed frame has no marker rect.
    EXPECT_FALSE(compose(PinStore{}).marker_rect.has_value());
}

// ---------------------------------------------------------------- the caption

double chars(std::string_view s) { return count_characters(s); }

TEST(Caption, ShorteningDropsCharactersUntilTheEllipsisFits) {
    struct Case {
        std::string_view text;
        double width;
        std::string_view shown;
    };
    // With width 6, "abcdef" fits unchanged, while "abcdefg" keeps 5 characters plus the ellipsis.
    // Widths 1 and 0 leave only the ellipsis. In "Ödön · 12:00" the blank before the cut is kept.
    // Empty text stays empty.
    for (const Case c : {Case{"abcdef", 6, "abcdef"}, Case{"abcdefg", 6, "abcde…"}, Case{"abcdefg", 2, "a…"},
                         Case{"abcdefg", 1, "…"}, Case{"abcdefg", 0, "…"}, Case{"Ödön · 12:00", 6, "Ödön …"},
                         Case{"—dash", 3, "—d…"}, Case{"", 0, ""}})
        EXPECT_EQ(shorten_to_width(c.text, c.width, chars), c.shown) << c.text << " at " << c.width;
}

TEST(Caption, PlacementOpensAwayFromTheEdges) {
    struct Case {
        const char* where;
        double tip_x, tip_y;
        Rect box;
    };
    // A 100 × 40 box in a 400 × 300 frame.
    for (const Case c : {
             // In the middle the box opens right and above: its left edge is tip + 16 = 216, and
             // its top is tip − 52 = 98, so its bottom sits 12 px above the tip. Near the right
             // edge it opens left: 350 − 16 − 100 = 234. Near the top it drops below: 30 + 16 =
             // 46.
             Case{"middle: right and above", 200, 150, Rect::from_size(216, 98, 100, 40)},
             Case{"right edge: to the left", 350, 150, Rect::from_size(234, 98, 100, 40)},
             Case{"top: below", 200, 30, Rect::from_size(216, 46, 100, 40)},
             Case{"top right: left and below", 350, 30, Rect::from_size(234, 46, 100, 40)},
             Case{"bottom: above as usual", 200, 290, Rect::from_size(216, 238, 100, 40)},
             Case{"left of the frame: pushed in", -30, 150, Rect::from_size(0, 98, 100, 40)},
         })
        EXPECT_EQ(place_caption(c.tip_x, c.tip_y, 100, 40, 400, 300), c.box) << c.where;
    // Below the tip the top would be 56 and the bottom 96, which is past the 80-px frame, so the
    // box is pushed up to a top of 40.
    EXPECT_EQ(place_caption(200, 40, 100, 40, 400, 80), Rect::from_size(216, 40, 100, 40))
        << "a low frame: below the tip, then pushed up inside";
    // When the box cannot fit in the frame at all, it is pinned to (0, 0).
    EXPECT_EQ(place_caption(50, 50, 100, 40, 60, 30), Rect::from_size(0, 0, 100, 40))
        << "a frame smaller than the box: its top-left corner";
}

TEST(Caption, OnlyTheFirstTwoLinesAreShortened) {
    MarkerState m = marker_at(200, 150, true);
    m.text = "64 N by 1296 E with a very long tail that cannot fit a narrow window at all";
    m.character = "Someone With An Extraordinarily Long Character Name For Testing";
    const MarkerCaption words = marker_caption(m);
    const CaptionLayout layout = layout_caption(words, 100, 100, 200, 150, font());
    // The limit is the width passed to layout_caption, here 200, less the side margin.
    const double limit = 200 - CAPTION_SIDE_MARGIN_PX;
    EXPECT_TRUE(layout.lines[0].ends_with(ELLIPSIS));
    EXPECT_TRUE(layout.lines[1].ends_with(ELLIPSIS));
    EXPECT_LE(imaging::text_length(font().with_size(CAPTION_HEAD_FONT_PX), layout.lines[0]), limit);
    EXPECT_LE(imaging::text_length(font().with_size(CAPTION_FONT_PX), layout.lines[1]), limit);
    // The lines after the first two are copied straight from the caption words.
    EXPECT_EQ(layout.lines[2], words[2]) << "the caveat is never shortened";
    EXPECT_EQ(layout.lines[3], words[3]);

    // In a wide window nothing needs shortening, so the first two lines match the words exactly.
    const CaptionLayout wide = layout_caption(words, 100, 100, 2000, 800, font());
    EXPECT_EQ(wide.lines[0], words[0]);
    EXPECT_EQ(wide.lines[1], words[1]);
}

TEST(Caption, DrawnOnlyWhenAskedAndOpensLeftNearTheRightEdge) {
    const Composed without = compose(PinStore{}, marker_at(280, 150), true, false);
    const Rect tile = *without.marker_rect;
    // The whole-frame count equals the count inside the tile only if every changed pixel lies in
    // the tile.
    EXPECT_EQ(changed_pixels(without.image, Rect{0, 0, 300, 200}), changed_pixels(without.image, tile))
        << "no caption: only the marker's tile is touched";

    const Composed with = compose(PinStore{}, marker_at(280, 150), true, true);
    const CaptionLayout layout = layout_caption(marker_caption(marker_at(280, 150)), 280, 150, 300, 200, font());
    EXPECT_LT(layout.box.right, 280) << "near the right edge the caption opens to the left";
    // The +1 allows the box's bottom to round one pixel past the upward offset.
    EXPECT_LE(layout.box.bottom, 150 - CAPTION_OFFSET_UP_PX + 1);
    EXPECT_GT(count_near(with.image, CHROME_TEXT, layout.box, 60), 20) << "the reading is inked in the box";
    // A gap of at least 3 px keeps the leader's sample strip outside the tile, so any changed
    // pixel found there comes from the leader.
    ASSERT_LE(layout.box.right + 3, tile.left);
    EXPECT_GT(changed_pixels(with.image, Rect{layout.box.right, layout.box.bottom - 1, layout.box.right + 3,
                                              layout.box.bottom + 2}),
              0)
        << "the leader leaves the box's corner towards the tip";

    // A tip only 20 px below the top leaves no room above it, so the caption opens below instead.
    const CaptionLayout high = layout_caption(marker_caption(marker_at(150, 20)), 150, 20, 300, 200, font());
    EXPECT_GE(high.box.top, 20 + CAPTION_OFFSET_DOWN_PX) << "near the top it opens below the tip";
}

// ---------------------------------------------------------------- the toast

// Blanks inside a line are kept as written (the toasts part their pieces with two or three);
// a break drops them.
TEST(Toast, WrapsAtWordsAndKeepsAWideWordWholeAndTheBlanksAsWritten) {
    struct Case {
        std::string_view text;
        double width;
        std::vector<std::string> lines;
    };
    // At width 9, "one two" (7) fits but adding " three" does not. A word wider than the width
    // gets a line of its own. Leading and trailing blanks are dropped while inner runs stay. At
    // width 14 the break falls after the 13-character "copied  150 N". Blank text yields no lines.
    for (const Case& c : std::vector<Case>{
             {"synced — 64 N by 1296 E", 100, {"synced — 64 N by 1296 E"}},
             {"one two three four", 9, {"one two", "three", "four"}},
             {"a incomprehensibilities b", 5, {"a", "incomprehensibilities", "b"}},
             {"  spaced   out  ", 20, {"spaced   out"}},
             {"copied  150 N by 1069 E   ·   paste it", 100, {"copied  150 N by 1069 E   ·   paste it"}},
             {"copied  150 N   ·   paste it", 14, {"copied  150 N", "·   paste it"}},
             {"", 20, {}},
             {"   ", 20, {}},
         })
        EXPECT_EQ(wrap_words(c.text, c.width, chars), c.lines) << c.text;
}

TEST(Toast, BoxAtTheTopCentredAndNeverCloserThan12ToTheLeft) {
    imaging::RgbaImage wide = imaging::to_rgba(ground(400, 200));
    const auto box = draw_toast(wide, "nothing new yet", font());
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->top, TOAST_EDGE_PX);
    EXPECT_NEAR((box->left + box->right) / 2.0, 200.0, 1.0);
    // The pixel in the box's left column, 5 rows down, must be the outline colour.
    EXPECT_TRUE(near(imaging::rgb_of(wide.at(box->left, box->top + 5)), TOAST_OUTLINE, 2)) << "1-pixel outline";

    imaging::RgbaImage narrow = imaging::to_rgba(ground(120, 200));
    const std::string reply = "nothing new yet — the game writes its log about every 90 seconds";
    const auto tall = draw_toast(narrow, reply, font());
    ASSERT_TRUE(tall.has_value());
    // Even in a 120-px frame, the centred box keeps at least TOAST_EDGE_PX from the left edge.
    EXPECT_GE(tall->left, TOAST_EDGE_PX);
    // 36 px is three 12-px lines, so a taller box means the text wrapped onto more lines than
    // that.
    EXPECT_GT(tall->height(), 3 * 12) << "wrapped onto several lines";

    imaging::RgbaImage untouched = imaging::to_rgba(ground());
    // Empty text draws nothing, returns no box and leaves every pixel as it was.
    EXPECT_FALSE(draw_toast(untouched, "", font()).has_value());
    EXPECT_EQ(untouched, imaging::to_rgba(ground()));
}

TEST(Toast, GoesOverEverythingElse) {
    PinStore pins;
    pins.add(150, 30, "");
    const Composed frame = compose(pins, std::nullopt, true, false, std::nullopt, std::string("synced"));
    // A pin at y 30 has its head centre at 30 − 14 = 16, which falls inside the toast band at the
    // top.
    EXPECT_FALSE(near(frame.image.at(150, 16), PIN_FILL, 40)) << "the toast box covers the pin's head";
}

// ---------------------------------------------------------------- the message screen

TEST(MessageScreen, TitleAndBodyLinesOnTheBackground) {
    // The checks look at horizontal bands: the title in rows 28..49, the first body line in rows
    // 62..77 and the second in rows 80..95, 18 px lower, with nothing dim below row 100.
    const RgbImage image = render_message(500, 200, MAP_NOT_LOADED_TITLE,
                                          "The world map picture is missing from this folder:\n  C:\\maps\\x.png", font());
    ASSERT_EQ(image.width(), 500);
    ASSERT_EQ(image.height(), 200);
    EXPECT_EQ(image.at(0, 0), BACKGROUND_COLOUR);
    EXPECT_EQ(image.at(499, 199), BACKGROUND_COLOUR);
    EXPECT_GT(count_near(image, CHROME_TEXT, Rect{24, 28, 500, 50}, 30), 30) << "the title";
    EXPECT_GT(count_near(image, DIM_TEXT, Rect{24, 62, 500, 78}, 20), 30) << "the first body line";
    EXPECT_GT(count_near(image, DIM_TEXT, Rect{24, 80, 500, 96}, 20), 10) << "the second, 18 px lower";
    EXPECT_EQ(count_near(image, DIM_TEXT, Rect{0, 100, 500, 200}, 20), 0);
    // Sizes of zero or less are raised, so the picture is at least 1 px wide.
    EXPECT_EQ(render_message(0, -5, "t", "", font()).width(), 1) << "never an empty picture";
}

// ---------------------------------------------------------------- the status bar

const std::array<std::string_view, 3> CREDITS{"Map by A", "Built by B", "Edition C"};

std::vector<std::string> texts(const std::vector<StatusSegment>& segments) {
    std::vector<std::string> out;
    for (const auto& s : segments) out.push_back(s.text);
    return out;
}

TEST(StatusSegments, StateWordHeadAndCaveat) {
    const std::string note(ACCURACY_NOTE);
    struct Case {
        const char* what;
        std::optional<MarkerState> marker;
        std::optional<std::string> reason;
        std::vector<std::string> texts;
    };
    // Each case gives the expected texts in order. A reason replaces the state word at the front,
    // and the state word follows without its dot when there is also a marker. Only a marker adds
    // the caveat and the hover hint. Zoom 1.0 always ends the list as "100%".
    for (const Case& c : std::vector<Case>{
             {"nothing", std::nullopt, std::nullopt, {"● no reading yet", "100%"}},
             {"live", marker_at(1, 1), std::nullopt, {"● your position", note, std::string(HOVER_HINT), "100%"}},
             {"stale", marker_at(1, 1, true), std::nullopt, {"● LAST KNOWN", note, std::string(HOVER_HINT), "100%"}},
             {"typed old", marker_at(1, 1, true, true), std::nullopt,
              {"● SET BY HAND, OLD", note, std::string(HOVER_HINT), "100%"}},
             {"reason only", std::nullopt, "no_log_dir: no Vessik log folder found",
              {"● no Vessik log folder found", "100%"}},
             {"reason and marker", marker_at(1, 1), "marker off",
              {"● marker off", "your position", note, std::string(HOVER_HINT), "100%"}},
         }) {
        const auto segments = status_segments(c.marker, c.reason, 1.0, {}, std::nullopt);
        EXPECT_EQ(texts(segments), c.texts) << c.what;
        EXPECT_EQ(segments.front().priority, PRIORITY_ALWAYS);
        // Only a segment that carries a reason may be truncated. The plain state word never is.
        EXPECT_EQ(segments.front().truncatable, c.reason.has_value()) << c.what;
    }
}

TEST(StatusSegments, ZoomForecastAndCreditsWithTheirPriorities) {
    const std::array<std::string_view, 4> credits{"Map by A", "", "Edition C", "More D"};
    const auto segments = status_segments(std::nullopt, std::nullopt, 0.125, credits, "log written 42 s ago");
    // The empty second credit produces no segment, yet the later credits keep the priorities of
    // their own positions.
    EXPECT_EQ(segments, (std::vector<StatusSegment>{{"● no reading yet", PRIORITY_ALWAYS},
                                                    {"log written 42 s ago", PRIORITY_FLUSH},
                                                    {"12%", PRIORITY_ZOOM},
                                                    {"Map by A", PRIORITY_ATTRIBUTION},
                                                    {"Edition C", PRIORITY_EDITION},
                                                    {"More D", PRIORITY_EDITION}}))
        << "12.5 rounds to the even 12; an empty byline is skipped and keeps its place";
    struct Case {
        double zoom;
        std::string text;
    };
    // 37.5 rounds to the even 38, 4.49 becomes 4, and 3.0 shows as 300%.
    for (const Case& c : std::vector<Case>{{0.375, "38%"}, {0.0449, "4%"}, {3.0, "300%"}, {1.0, "100%"}})
        EXPECT_EQ(status_segments(std::nullopt, std::nullopt, c.zoom, {}, std::nullopt).back().text, c.text);
}

TEST(StatusBudget, WindowWidthLessPaddingAndGripAtLeast60) {
    struct Case {
        int window_w, grip, budget;
    };
    // The budget is the window width less 24 and less the grip, never below 60: 900 − 24 − 16 =
    // 860, 360 − 24 = 336, and 100 − 40 = 60. A zero-width window also gives 60.
    for (const Case c : {Case{900, 16, 860}, Case{360, 16, 320}, Case{360, 0, 336}, Case{100, 16, 60},
                         Case{0, 16, 60}})
        EXPECT_EQ(status_budget_px(c.window_w, c.grip), c.budget) << c.window_w << "/" << c.grip;
}

TEST(StatusJoin, SegmentsGoInPriorityOrderAndTheCaveatStays) {
    const auto segments =
        status_segments(marker_at(1, 1, true), std::nullopt, 0.5, CREDITS, std::string("log written 42 s ago"));
    const std::string full = status_line(segments);
    EXPECT_EQ(full, "● LAST KNOWN  ·  approximate — several tiles  ·  hover the pin for the reading  ·  "
                    "log written 42 s ago  ·  50%  ·  Map by A  ·  Built by B  ·  Edition C");
    std::vector<std::string> dropped;
    const std::vector<std::string> all = texts(segments);
    std::set<std::string> present(all.begin(), all.end());
    // The budget shrinks by one character at a time, and each segment is recorded at the first
    // budget where it disappears, which yields the drop order.
    for (double budget = count_characters(full); budget >= 0; budget -= 1) {
        const std::string line = join_status(segments, budget, chars);
        EXPECT_NE(line.find("● LAST KNOWN"), std::string::npos) << budget;
        EXPECT_NE(line.find(ACCURACY_NOTE), std::string::npos) << budget;
        for (const auto& s : segments)
            if (present.count(s.text) && line.find(s.text) == std::string::npos) {
                dropped.push_back(s.text);
                present.erase(s.text);
            }
    }
    // The two segments without a priority to drop them, the state word and the caveat, never leave
    // the line.
    EXPECT_EQ(dropped, (std::vector<std::string>{"Edition C", "50%", "Built by B", std::string(HOVER_HINT),
                                                 "log written 42 s ago", "Map by A"}));
    // With a budget of 0 the line keeps only the state word and the caveat, even though it runs
    // over.
    EXPECT_EQ(join_status(segments, 0, chars), "● LAST KNOWN  ·  approximate — several tiles")
        << "nothing truncatable: the line goes over budget rather than lose its caveat";
}

TEST(StatusJoin, OfEqualPrioritiesTheLastGoesFirst) {
    const std::vector<StatusSegment> segments{
        {"● x", 0}, {"first", PRIORITY_EDITION}, {"second", PRIORITY_EDITION}, {"hint", PRIORITY_HINT}};
    // The budget fits only one of the two PRIORITY_EDITION segments. "second", the later one, is
    // dropped, and "first" stays.
    EXPECT_EQ(join_status(segments, count_characters("● x  ·  first  ·  hint"), chars), "● x  ·  first  ·  hint");
}

TEST(StatusJoin, AReasonWiderThanTheBudgetIsCutSoTheLineFits) {
    const std::string reason =
        "reading '80 S by 1230 W' is south or west — that half of the map has never been measured, so it is not "
        "guessed";
    const auto alone = status_segments(std::nullopt, reason, 1.0, CREDITS, std::nullopt);
    EXPECT_EQ(status_line(alone).find("● " + reason), 0u) << "a sentence with no token is shown whole";
    // A truncatable reason is cut and given an ellipsis so that the whole line is exactly 40
    // characters.
    const std::string cut = join_status(alone, 40, chars);
    EXPECT_EQ(count_characters(cut), 40);
    EXPECT_EQ(cut, "● reading '80 S by 1230 W' is south or …");

    const auto with_marker = status_segments(marker_at(1, 1, true), reason, 1.0, CREDITS, std::nullopt);
    const std::string both = join_status(with_marker, 80, chars);
    EXPECT_LE(count_characters(both), 80);
    // With a marker, it is the reason that gets cut, while the state word and the caveat stay
    // whole at the end.
    EXPECT_TRUE(both.ends_with("…  ·  LAST KNOWN  ·  approximate — several tiles")) << both;

    // At a budget of 1 nothing of the reason fits, so only the ellipsis is left.
    EXPECT_EQ(join_status(alone, 1, chars), "…") << "cut to nothing: only the ellipsis is left";
}

TEST(StatusJoin, MeasuresWithTheCallersFont) {
    // Real credits are used here so that the full line is wide enough to overflow.
    const auto credits = credit_parts();
    const auto segments = status_segments(marker_at(1, 1), std::nullopt, 1.0, credits, std::nullopt);
    const imaging::Font status_font = font().with_size(11);
    const Measure measure = [&](std::string_view s) { return imaging::text_length(status_font, s); };
    // The budget is 700 − 24 − 16 = 660 px.
    const int budget = status_budget_px(700, 16);
    ASSERT_GT(measure(status_line(segments)), budget) << "fixture: the whole line must not fit";
    const std::string line = join_status(segments, budget, measure);
    EXPECT_LE(measure(line), budget);
    // Pixel measurement gives the same result as character counting: the state and the caveat stay
    // at the front while lower-priority segments are dropped.
    EXPECT_TRUE(line.starts_with("● your position  ·  approximate — several tiles")) << line;
}

}  // namespace
}  // namespace vessik::map
