#pragma once
// Hard-edged drawing primitives. Every pixel a shape touches gets exactly the ink (or is
// left alone): no anti-aliasing, so a picture drawn on a colour key holds only ink and key.
// Where a smooth edge is wanted, draw at four times the size and shrink with
// Filter::lanczos (resample.hpp).
//
// Conventions, those of PIL's ImageDraw:
//   - whole-number coordinates are pixel centres; (x, y) is the pixel in column x, row y;
//   - a Box names the first and the last pixel, so (0, 0, 9, 9) is ten pixels wide; a box
//     whose x1 < x0 or y1 < y0 draws nothing;
//   - outlines of width w lie inside the shape's box (they grow inward);
//   - angles are in degrees, clockwise from three o'clock (y grows downward);
//   - shapes are clipped to the picture; coordinates may lie outside it.
// A shape with both a fill and an outline paints each pixel once: the outline's pixels
// with the outline ink and the others with the fill, so blended inks do not double up.
#include <concepts>
#include <optional>
#include <span>

#include "imaging/image.hpp"

namespace vessik::imaging {

enum class Blend {
    replace,  // the pixel becomes the ink, alpha included (PIL's default)
    over,     // the ink is composited over the pixel by its alpha ("blended at opacity")
};

struct Ink {
    Rgba colour;
    Blend blend = Blend::replace;

    Ink(Rgb c) : colour(with_alpha(c)) {}  // NOLINT: implicit, an opaque colour is the usual ink
    Ink(Rgba c, Blend b = Blend::replace) : colour(c), blend(b) {}  // NOLINT
    static Ink blended(Rgb c, std::uint8_t alpha) { return {with_alpha(c, alpha), Blend::over}; }
};

template <class P>
concept DrawPixel = std::same_as<P, Rgb> || std::same_as<P, Rgba>;

template <DrawPixel P>
void draw_point(Image<P>& image, int x, int y, const Ink& ink);

// Real-valued points (lines, polygons) are first rounded to the nearest pixel, halves up.
// A line through both end pixels. Wider lines are filled quadrilaterals around the
// centre line (PIL's construction): a horizontal line of width 3 covers the rows y-1..y+1.
template <DrawPixel P>
void draw_line(Image<P>& image, PointF from, PointF to, const Ink& ink, int width = 1);
// Consecutive points joined by lines; each segment is drawn on its own (no joint shapes).
template <DrawPixel P>
void draw_lines(Image<P>& image, std::span<const PointF> points, const Ink& ink, int width = 1);

// Even-odd filled polygon; the fill includes the boundary pixels. An outline wider than 1
// lies inside the polygon.
template <DrawPixel P>
void draw_polygon(Image<P>& image, std::span<const PointF> points, const std::optional<Ink>& fill,
                  const std::optional<Ink>& outline = std::nullopt, int width = 1);

template <DrawPixel P>
void draw_rectangle(Image<P>& image, Box box, const std::optional<Ink>& fill,
                    const std::optional<Ink>& outline = std::nullopt, int width = 1);

// Corners are quarter circles of `radius` (capped at half the shorter side).
template <DrawPixel P>
void draw_rounded_rectangle(Image<P>& image, Box box, double radius, const std::optional<Ink>& fill,
                            const std::optional<Ink>& outline = std::nullopt, int width = 1);

// The ellipse inscribed in the box: the pixels whose centres lie inside it.
template <DrawPixel P>
void draw_ellipse(Image<P>& image, Box box, const std::optional<Ink>& fill,
                  const std::optional<Ink>& outline = std::nullopt, int width = 1);

// The part of the ellipse's outline (of the given width, inward) from `start` to `end`
// degrees, clockwise; a span of 360 or more is the whole ring. On an ellipse that is not a
// circle the angle is that of the circle the ellipse is stretched from.
template <DrawPixel P>
void draw_arc(Image<P>& image, Box box, double start, double end, const Ink& ink, int width = 1);

// A filled sector of the ellipse; its outline is the arc and the two radii.
template <DrawPixel P>
void draw_pieslice(Image<P>& image, Box box, double start, double end, const std::optional<Ink>& fill,
                   const std::optional<Ink>& outline = std::nullopt, int width = 1);

// The box's outline as dashes of `dash` pixels separated by `gap` pixels: the top and
// bottom edges start with a dash at their left ends, the sides at their top ends.
template <DrawPixel P>
void draw_dashed_rectangle(Image<P>& image, Box box, const Ink& ink, int dash, int gap, int width = 1);

}  // namespace vessik::imaging
