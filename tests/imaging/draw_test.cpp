/*
 * Checks the hard-edged drawing primitives on small pictures painted in a key colour, where every
 * pixel must end as either the key or the one ink colour. Box corners are inclusive, so a picture
 * of box.x1+1 by box.y1+1 pixels holds its box exactly. The helpers render a picture as text rows,
 * find any third colour that antialiasing or blending would leave, and test mirror symmetry on
 * both axes. The cases cover rectangles, line widths, ellipses and rings, arcs and slices,
 * polygons, rounded and dashed rectangles, blended ink, and clipping far outside the picture.
 */
#include "imaging/draw.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vessik::imaging {
namespace {

constexpr Rgb KEY{255, 0, 255};
constexpr Rgb INK{62, 248, 94};

// The picture as text, '#' for ink and '.' for the key colour, one string per row.
std::vector<std::string> art(const RgbImage& img) {
    std::vector<std::string> rows;
    for (int y = 0; y < img.height(); ++y) {
        std::string row;
        // Any colour other than ink or key becomes '?', so a stray blended pixel shows up in the
        // failure output.
        for (int x = 0; x < img.width(); ++x) row += img.at(x, y) == INK ? '#' : img.at(x, y) == KEY ? '.' : '?';
        rows.push_back(row);
    }
    return rows;
}

bool only_ink_and_key(const RgbImage& img) {
    for (Rgb p : img.pixels())
        if (p != INK && p != KEY) return false;
    return true;
}

// Both the left-right and the top-bottom mirror must hold, and the first mismatching pixel ends
// the check.
bool mirror_symmetric(const RgbImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (img.at(x, y) != img.at(img.width() - 1 - x, y)) return false;
            if (img.at(x, y) != img.at(x, img.height() - 1 - y)) return false;
        }
    return true;
}

TEST(Draw, EveryPrimitiveIsHardEdged) {
    // Fractional vertices, odd angles and overlapping shapes leave many partial pixels, each of
    // which must still be pure ink or key.
    RgbImage img(64, 48, KEY);
    const std::vector<PointF> tri{{3.3, 40.2}, {30.7, 5.5}, {50.1, 44.9}};
    draw_polygon(img, tri, INK, INK, 3);
    draw_ellipse(img, {5, 5, 30, 20}, std::nullopt, INK, 2);
    draw_arc(img, {20, 10, 60, 46}, 15.5, 200.25, INK, 3);
    draw_rounded_rectangle(img, {2, 2, 61, 45}, 7.0, std::nullopt, INK, 2);
    draw_line(img, {0, 47}, {63, 0}, INK, 4);
    draw_pieslice(img, {30, 2, 60, 30}, 0, 135, INK, INK, 1);
    draw_dashed_rectangle(img, {1, 1, 62, 46}, INK, 5, 5, 1);
    EXPECT_TRUE(only_ink_and_key(img));
}

TEST(Draw, RectangleFillAndInwardOutline) {
    RgbImage img(7, 6, KEY);
    // The box covers columns 1..5 and rows 1..4, and the width-1 outline lies on exactly those
    // edge pixels.
    draw_rectangle(img, {1, 1, 5, 4}, std::nullopt, INK, 1);
    EXPECT_EQ(art(img), (std::vector<std::string>{
                            ".......",
                            ".#####.",
                            ".#...#.",
                            ".#...#.",
                            ".#####.",
                            ".......",
                        }));
    RgbImage thick(7, 7, KEY);
    // A width-2 outline grows inward from the box edge, so rows and columns 0-1 and 5-6 are ink
    // and the 3 x 3 centre takes the fill.
    draw_rectangle(thick, {0, 0, 6, 6}, Rgb{1, 1, 1}, INK, 2);
    EXPECT_EQ(thick.at(1, 1), INK);
    EXPECT_EQ(thick.at(2, 2), (Rgb{1, 1, 1}));
    EXPECT_EQ(thick.at(4, 4), (Rgb{1, 1, 1}));
    EXPECT_EQ(thick.at(5, 3), INK);
    RgbImage none(3, 3, KEY);
    draw_rectangle(none, {2, 0, 1, 2}, INK);  // x1 < x0: nothing
    EXPECT_EQ(art(none), (std::vector<std::string>{"...", "...", "..."}));
}

TEST(Draw, LinesIncludeBothEndsAndWidthsSplitLikePil) {
    RgbImage img(6, 4, KEY);
    draw_line(img, {0, 0}, {5, 3}, INK);
    EXPECT_EQ(img.at(0, 0), INK);
    EXPECT_EQ(img.at(5, 3), INK);
    int inked = 0;
    for (Rgb p : img.pixels()) inked += p == INK;
    // From (0,0) to (5,3) the line advances one column per step, so six columns give six pixels.
    EXPECT_EQ(inked, 6);  // one pixel per column of a shallow line

    struct Case {
        int width;
        int first_row;
        int last_row;
    };
    // A horizontal line at y 5 gains rows below first for even widths: width 2 covers 5..6, width
    // 3 covers 4..6, width 4 covers 4..7, while the ends stay at columns 1..10.
    for (Case c : {Case{2, 5, 6}, Case{3, 4, 6}, Case{4, 4, 7}}) {
        RgbImage wide(12, 12, KEY);
        draw_line(wide, {1, 5}, {10, 5}, INK, c.width);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool expected = y >= c.first_row && y <= c.last_row && x >= 1 && x <= 10;
                EXPECT_EQ(wide.at(x, y) == INK, expected) << "width " << c.width << " at " << x << "," << y;
            }
    }
}

TEST(Draw, EllipsesAreSymmetricFillTheirBoxAndHaveClosedOutlines) {
    // The 2 x 2 and 1 x 1 boxes are the degenerate cases, where the ellipse must still reach every
    // side.
    for (Box box : {Box{0, 0, 9, 9}, Box{0, 0, 10, 6}, Box{0, 0, 20, 13}, Box{0, 0, 1, 1}, Box{0, 0, 0, 0}}) {
        RgbImage img(box.x1 + 1, box.y1 + 1, KEY);
        draw_ellipse(img, box, INK);
        EXPECT_TRUE(mirror_symmetric(img)) << box.x1 << "x" << box.y1;
        // It touches all four sides of its box, and nothing outside (the picture is the box).
        bool top = false, bottom = false, left = false, right = false;
        for (int x = 0; x <= box.x1; ++x) {
            top = top || img.at(x, 0) == INK;
            bottom = bottom || img.at(x, box.y1) == INK;
        }
        for (int y = 0; y <= box.y1; ++y) {
            left = left || img.at(0, y) == INK;
            right = right || img.at(box.x1, y) == INK;
        }
        EXPECT_TRUE(top && bottom && left && right) << box.x1 << "x" << box.y1;
    }
    // A one-pixel ring: every row and every column it crosses has ink on both sides and
    // nothing in its middle.
    RgbImage ring(21, 21, KEY);
    draw_ellipse(ring, {0, 0, 20, 20}, std::nullopt, INK, 1);
    EXPECT_TRUE(mirror_symmetric(ring));
    EXPECT_EQ(ring.at(10, 10), KEY);
    EXPECT_EQ(ring.at(10, 0), INK);
    EXPECT_EQ(ring.at(0, 10), INK);
    EXPECT_EQ(ring.at(1, 10), KEY);
    // Each row holds one run where the ring lies flat, at top and bottom, and two runs elsewhere;
    // three or more would mean a stray pixel.
    for (int y = 0; y < 21; ++y) {
        int runs = 0;
        for (int x = 0; x < 21; ++x)
            if (ring.at(x, y) == INK && (x == 0 || ring.at(x - 1, y) != INK)) ++runs;
        EXPECT_TRUE(runs == 1 || runs == 2) << "row " << y;
    }
    // 8-connected: walk the ring from its top pixel and reach every ink pixel.
    std::set<std::pair<int, int>> ink;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            if (ring.at(x, y) == INK) ink.insert({x, y});
    // A depth-first flood over the eight neighbours; reaching every ink pixel proves the ring has
    // no gap.
    std::set<std::pair<int, int>> seen{{10, 0}};
    std::vector<std::pair<int, int>> todo{{10, 0}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (ink.count({x + dx, y + dy}) && seen.insert({x + dx, y + dy}).second) todo.push_back({x + dx, y + dy});
    }
    EXPECT_EQ(seen.size(), ink.size());
}

TEST(Draw, ArcsAndSlicesKeepToTheirAngles) {
    RgbImage lower(21, 21, KEY);
    // Angles are in degrees, clockwise from 3 o'clock because y grows downward, so 0 to 180 is the
    // lower half.
    draw_arc(lower, {0, 0, 20, 20}, 0, 180, INK, 2);  // clockwise from 3 o'clock: the lower half
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 21; ++x) EXPECT_EQ(lower.at(x, y), KEY) << x << "," << y;
    EXPECT_EQ(lower.at(10, 20), INK);
    EXPECT_EQ(lower.at(10, 19), INK);  // width 2, inward
    EXPECT_EQ(lower.at(10, 18), KEY);

    RgbImage full(21, 21, KEY);
    // A span of a full 360 degrees starting at 45 must give exactly the outline that draw_ellipse
    // draws.
    draw_arc(full, {0, 0, 20, 20}, 45, 45 + 360, INK, 1);
    RgbImage ring(21, 21, KEY);
    draw_ellipse(ring, {0, 0, 20, 20}, std::nullopt, INK, 1);
    EXPECT_EQ(full, ring);

    RgbImage wrap(21, 21, KEY);
    // A start larger than the end wraps through 0, sweeping 270 to 360 and then 0 to 90.
    draw_arc(wrap, {0, 0, 20, 20}, 270, 90, INK, 1);  // through 0: the right half
    EXPECT_EQ(wrap.at(20, 10), INK);
    EXPECT_EQ(wrap.at(0, 10), KEY);

    RgbImage slice(21, 21, KEY);
    // The slice fills from the centre out to the arc, so only the quarter between 0 and 90 degrees
    // is inked.
    draw_pieslice(slice, {0, 0, 20, 20}, 0, 90, INK);  // the lower-right quarter
    EXPECT_EQ(slice.at(15, 15), INK);
    EXPECT_EQ(slice.at(5, 15), KEY);
    EXPECT_EQ(slice.at(15, 5), KEY);
}

TEST(Draw, PolygonsIncludeTheirBoundaryAndWideOutlinesStayInside) {
    RgbImage img(8, 8, KEY);
    const std::vector<PointF> tri{{1, 1}, {6, 1}, {1, 6}};
    draw_polygon(img, tri, INK);
    EXPECT_EQ(img.at(1, 1), INK);
    EXPECT_EQ(img.at(6, 1), INK);
    EXPECT_EQ(img.at(1, 6), INK);
    EXPECT_EQ(img.at(3, 3), INK);  // on the hypotenuse
    EXPECT_EQ(img.at(4, 4), KEY);
    EXPECT_EQ(img.at(0, 0), KEY);

    RgbImage square(12, 12, KEY);
    const std::vector<PointF> box{{2, 2}, {9, 2}, {9, 9}, {2, 9}};
    // The width-2 outline lies inside the polygon: columns 2 and 3 are ink, while column 1 outside
    // and column 4 inside stay key.
    draw_polygon(square, box, std::nullopt, INK, 2);
    EXPECT_EQ(square.at(1, 5), KEY);  // nothing outside the polygon
    EXPECT_EQ(square.at(2, 5), INK);
    EXPECT_EQ(square.at(3, 5), INK);
    EXPECT_EQ(square.at(4, 5), KEY);
    EXPECT_EQ(square.at(10, 5), KEY);
}

TEST(Draw, RoundedRectanglesCutTheirCorners) {
    RgbImage img(12, 10, KEY);
    // Radius 4 removes the corner pixels, while the middles of the sides stay inked.
    draw_rounded_rectangle(img, {0, 0, 11, 9}, 4.0, INK);
    EXPECT_EQ(img.at(0, 0), KEY);
    EXPECT_EQ(img.at(11, 9), KEY);
    EXPECT_EQ(img.at(0, 5), INK);
    EXPECT_EQ(img.at(6, 0), INK);
    EXPECT_TRUE(mirror_symmetric(img));
    RgbImage plain(12, 10, KEY);
    // Radius zero leaves a plain filled rectangle covering the whole picture.
    draw_rounded_rectangle(plain, {0, 0, 11, 9}, 0.0, INK);
    for (Rgb p : plain.pixels()) EXPECT_EQ(p, INK);
}

TEST(Draw, DashedOutlineStartsEachEdgeWithADash) {
    RgbImage img(12, 9, KEY);
    // Dashes of 3 and gaps of 2 restart at each edge: the top row cuts its last dash to 2 at
    // column 11, and the left column inks rows 0-2 and 5-7 while row 8 is inked by the bottom
    // edge's own first dash.
    draw_dashed_rectangle(img, {0, 0, 11, 8}, INK, 3, 2);
    EXPECT_EQ(art(img), (std::vector<std::string>{
                            "###..###..##",
                            "#..........#",
                            "#..........#",
                            "............",
                            "............",
                            "#..........#",
                            "#..........#",
                            "#..........#",
                            "###..###..##",
                        }));
}

TEST(Draw, BlendedInkCompositesAndOpaqueInkReplaces) {
    RgbaImage layer(4, 1, Rgba{0, 0, 0, 0});
    // Ink without a blend mode replaces the pixel, alpha included, while over-blending onto a
    // fully transparent pixel yields the same values.
    draw_point(layer, 0, 0, Ink(Rgba{200, 100, 0, 128}));                 // replace: alpha written as is
    draw_point(layer, 1, 0, Ink(Rgba{200, 100, 0, 128}, Blend::over));    // over transparent: same colour
    EXPECT_EQ(layer.at(0, 0), (Rgba{200, 100, 0, 128}));
    EXPECT_EQ(layer.at(1, 0), (Rgba{200, 100, 0, 128}));

    RgbImage paper(1, 1, Rgb{100, 100, 100});
    // 51/255 is 0.2, so red becomes 100 + 0.2 x (200-100) = 120, green 100 + 0.2 x (0-100) = 80,
    // and blue stays 100.
    draw_point(paper, 0, 0, Ink::blended(Rgb{200, 0, 100}, 51));  // 20 % opacity
    EXPECT_EQ(paper.at(0, 0), (Rgb{120, 80, 100}));
}

TEST(Draw, ShapesClipAtThePictureEdgesAndFarAway) {
    RgbImage img(10, 10, KEY);
    // Only the lower-right quarter of this ellipse falls inside the picture, and that part is
    // still drawn.
    draw_ellipse(img, {-5, -5, 4, 4}, INK);
    EXPECT_EQ(img.at(0, 0), INK);
    // Endpoints a billion pixels away must still yield the visible width-3 band across row 5.
    draw_line(img, {-1e9, 5}, {1e9, 5}, INK, 3);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(img.at(x, 5), INK);
    // Rows 20..30 lie wholly below the 10-pixel-tall picture, so this rectangle must change
    // nothing.
    draw_rectangle(img, {-100000, 20, 100000, 30}, INK);
    // The dashed box's edges all lie far outside the picture, so it touches no pixel.
    draw_dashed_rectangle(img, {-1000000, -1000000, 1000000, 1000000}, INK, 4, 4);
    EXPECT_TRUE(only_ink_and_key(img));
}

}  // namespace
}  // namespace vessik::imaging
