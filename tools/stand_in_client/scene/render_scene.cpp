#include "stand_in_client/scene/render_scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "imaging/rounding.hpp"
#include "base/utf8.hpp"

namespace vessik::stand_in {
namespace {

using imaging::Font;
using imaging::Rect;
using imaging::Rgb;
using imaging::RgbImage;

// A point in image pixels with sub-pixel precision, used for polygon vertices and shape centres.
struct Point {
    double x = 0.0;
    double y = 0.0;
};

// ---------------------------------------------------------------------------------------
// Pixels

std::uint8_t mix_channel(std::uint8_t bg, std::uint8_t ink, int coverage) {
    // Weighted mean of the two channels with coverage in 0..255, rounded to nearest; e.g. bg 0,
    // ink 255, coverage 128 gives (32640 + 127) / 255 = 128.
    return static_cast<std::uint8_t>((bg * (255 - coverage) + ink * coverage + 127) / 255);
}

Rgb mix(Rgb bg, Rgb ink, int coverage) {
    return {mix_channel(bg.r, ink.r, coverage), mix_channel(bg.g, ink.g, coverage), mix_channel(bg.b, ink.b, coverage)};
}

void fill_rect(RgbImage& img, Rect r, Rgb colour) {
    // Clipping first lets callers pass rectangles that run off the image, or empty ones, without
    // checks.
    r = imaging::intersect(r, img.bounds());
    for (int y = r.top; y < r.bottom; ++y) std::fill(img.row(y) + r.left, img.row(y) + r.right, colour);
}

// The parchment's grain: a fixed pattern in the window's own coordinates, so it moves with
// the window and is the same at every run.
int grain(int x, int y) {
    // Mixes x and y into one hash so neighbouring pixels get unrelated offsets; the result depends
    // only on the coordinates.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Folds the hash into the range -PARCHMENT_GRAIN..PARCHMENT_GRAIN, the same offset added to
    // all three channels.
    return static_cast<int>(h % (2 * PARCHMENT_GRAIN + 1)) - PARCHMENT_GRAIN;
}

std::uint8_t clamp_channel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

void fill_parchment(RgbImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        Rgb* row = img.row(y);
        for (int x = 0; x < img.width(); ++x) {
            const int d = grain(x, y);
            // Clamping keeps a channel near 0 or 255 from wrapping when the grain is added.
            row[x] = {clamp_channel(PARCHMENT.r + d), clamp_channel(PARCHMENT.g + d), clamp_channel(PARCHMENT.b + d)};
        }
    }
}

// The client's own desktop: a vertical gradient from near-black red to dark red.
void paint_desktop(RgbImage& img) {
    const int h = img.height();
    // span is at least 1 so a one-row image does not divide by zero; with it the first row is
    // exactly DESKTOP_TOP and the last exactly DESKTOP_BOTTOM.
    const int span = std::max(1, h - 1);
    for (int y = 0; y < h; ++y) {
        // Integer interpolation rounded to nearest; e.g. with h = 3, span = 2 and row 1 gives (a +
        // b + 1) / 2.
        auto lerp = [&](int a, int b) { return static_cast<std::uint8_t>((a * (span - y) + b * y + span / 2) / span); };
        const Rgb c{lerp(DESKTOP_TOP.r, DESKTOP_BOTTOM.r), lerp(DESKTOP_TOP.g, DESKTOP_BOTTOM.g),
                    lerp(DESKTOP_TOP.b, DESKTOP_BOTTOM.b)};
        std::fill(img.row(y), img.row(y) + img.width(), c);
    }
}

// ---------------------------------------------------------------------------------------
// Shapes, supersampled: each pixel is the mean of SAMPLES x SAMPLES point samples, each
// either the shape's colour at that point or the pixel underneath.

constexpr int SAMPLES = 8;

// Covers every pixel the float box touches, clipped to the image; the shader returns the shape's
// colour at a point, or nullopt where the shape is absent.
template <class Shader>  // std::optional<Rgb>(double x, double y)
void shade(RgbImage& img, double x0, double y0, double x1, double y1, Shader shader) {
    const Rect area = imaging::intersect(
        Rect{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)),
             static_cast<int>(std::ceil(y1))},
        img.bounds());
    for (int py = area.top; py < area.bottom; ++py) {
        for (int px = area.left; px < area.right; ++px) {
            // Read before any sample, so misses blend with the pixel as it was before this shape.
            const Rgb under = img.at(px, py);
            int r = 0, g = 0, b = 0, hits = 0;
            for (int j = 0; j < SAMPLES; ++j) {
                const double sy = py + (j + 0.5) / SAMPLES;
                for (int i = 0; i < SAMPLES; ++i) {
                    const double sx = px + (i + 0.5) / SAMPLES;
                    Rgb c = under;
                    // Samples sit at the centres of an 8 x 8 grid inside the pixel, at offsets
                    // 1/16, 3/16 and so on.
                    if (auto hit = shader(sx, sy)) {
                        c = *hit;
                        ++hits;
                    }
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            // Pixels no sample hit are left untouched, so the bounding box does not alter the
            // image outside the shape.
            if (hits == 0) continue;
            constexpr int n = SAMPLES * SAMPLES;
            // Mean of the 64 samples, rounded to nearest by adding half the count before dividing.
            img.at(px, py) = {static_cast<std::uint8_t>((r + n / 2) / n), static_cast<std::uint8_t>((g + n / 2) / n),
                              static_cast<std::uint8_t>((b + n / 2) / n)};
        }
    }
}

// Even-odd rule: counts edges crossed by a ray from the point towards +x. The first test only
// passes when the edge spans the point's y, which also keeps horizontal edges out of the division.
bool inside_polygon(std::span<const Point> poly, double x, double y) {
    bool inside = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point a = poly[i];
        const Point b = poly[j];
        // x of the edge at height y; a crossing counts only when it lies to the right of the
        // point.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

double distance_to_segment(Point a, Point b, double x, double y) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // Projects the point onto the line and clamps to the segment's ends; a zero-length segment
    // measures to its single point.
    double t = len2 > 0.0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - x;
    const double ey = a.y + t * dy - y;
    return std::sqrt(ex * ex + ey * ey);
}

void fill_polygon(RgbImage& img, std::span<const Point> poly, Rgb colour) {
    // Bounding box of the vertices, so shade() samples only where the polygon can be.
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const Point& p : poly) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    shade(img, x0, y0, x1, y1,
          [&](double x, double y) -> std::optional<Rgb> { return inside_polygon(poly, x, y) ? std::optional(colour) : std::nullopt; });
}

void fill_disc(RgbImage& img, Point c, double radius, Rgb colour) {
    const double r2 = radius * radius;
    shade(img, c.x - radius, c.y - radius, c.x + radius, c.y + radius, [&](double x, double y) -> std::optional<Rgb> {
        const double dx = x - c.x;
        const double dy = y - c.y;
        return dx * dx + dy * dy <= r2 ? std::optional(colour) : std::nullopt;
    });
}

// Outer edge inclusive, inner exclusive; a width at least the radius makes inner zero and fills
// the disc, leaving out only the exact centre.
void draw_ring(RgbImage& img, Point c, double radius, double width, Rgb colour) {
    const double outer2 = radius * radius;
    const double inner = std::max(0.0, radius - width);
    const double inner2 = inner * inner;
    shade(img, c.x - radius, c.y - radius, c.x + radius, c.y + radius, [&](double x, double y) -> std::optional<Rgb> {
        const double dx = x - c.x;
        const double dy = y - c.y;
        const double d2 = dx * dx + dy * dy;
        return d2 <= outer2 && d2 > inner2 ? std::optional(colour) : std::nullopt;
    });
}

// ---------------------------------------------------------------------------------------
// Text

// Composites one text mask with its pen at (pen_x, baseline); grows `ink_box`.
void composite_text(RgbImage& img, const Font& font, std::string_view text, double pen_x, double baseline, Rgb ink,
                    Rect& ink_box) {
    // Converts the baseline to the mask's top, then splits both pen coordinates into a whole pixel
    // and a fraction; the fraction goes to render_text and the whole part places the mask.
    const double oy = baseline - font.ascent();
    const double fx = std::floor(pen_x);
    const double fy = std::floor(oy);
    const imaging::TextMask mask = imaging::render_text(font, text, 0.0, {pen_x - fx, oy - fy});
    const int x0 = static_cast<int>(fx) + mask.x;
    const int y0 = static_cast<int>(fy) + mask.y;
    for (int y = 0; y < mask.fill.height(); ++y) {
        for (int x = 0; x < mask.fill.width(); ++x) {
            // Mask values are coverage in 0..255, used as the weight in mix().
            const int c = mask.fill.at(x, y);
            if (c == 0) continue;
            // The ink box grows for off-image ink too; only the pixel write below is clipped.
            ink_box.left = std::min(ink_box.left, x0 + x);
            ink_box.top = std::min(ink_box.top, y0 + y);
            ink_box.right = std::max(ink_box.right, x0 + x + 1);
            ink_box.bottom = std::max(ink_box.bottom, y0 + y + 1);
            if (img.contains(x0 + x, y0 + y)) img.at(x0 + x, y0 + y) = mix(img.at(x0 + x, y0 + y), ink, c);
        }
    }
}

// The shift, in eighths of a pixel, that puts a glyph's left ink edge on a pixel boundary:
// the one that fills its first inked column the most.
double aligning_shift(const Font& font, std::string_view glyph, double baseline) {
    // Tries the eight shifts 0, 1/8, ... 7/8, measuring the peak coverage of the first column with
    // any ink.
    const double oy = baseline - font.ascent();
    double best_shift = 0.0;
    int best = -1;
    for (int i = 0; i < 8; ++i) {
        const double shift = i / 8.0;
        const imaging::TextMask mask = imaging::render_text(font, glyph, 0.0, {shift, oy - std::floor(oy)});
        for (int x = 0; x < mask.fill.width(); ++x) {
            int column = 0;
            for (int y = 0; y < mask.fill.height(); ++y) column = std::max<int>(column, mask.fill.at(x, y));
            if (column == 0) continue;
            // Strict comparison keeps the smallest shift among equals; a glyph with no ink leaves
            // best_shift at 0.
            if (column > best) {
                best = column;
                best_shift = shift;
            }
            break;
        }
    }
    return best_shift;
}

// Chooses how draw_run lays out the glyphs of one run.
enum class Placement {
    // Glyphs at their exact sub-pixel places, as a client that scales its text lays it out.
    continuous,
    // Each glyph's advance rounded to whole pixels and its ink started on a pixel boundary,
    // as hinted text is: the stacking mark's hyphens stay apart at every scale.
    pixel_aligned,
};

// Draws one run with its pen at (pen_x, baseline) of `img`; `to_client` moves the image's
// coordinates into the client area's for the layout record.
TextRun draw_run(RgbImage& img, const Font& font, std::string text, double pen_x, double baseline, Rgb ink,
                 int to_client_x, int to_client_y, Placement placement = Placement::continuous) {
    TextRun run;
    // Starts inverted so the first inked pixel sets every edge; a run with no ink keeps left >=
    // right and leaves run.ink unset.
    Rect ink_box{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                 std::numeric_limits<int>::min()};
    double pen = pen_x;
    if (placement == Placement::continuous) {
        composite_text(img, font, text, pen_x, baseline, ink, ink_box);
        pen += imaging::text_length(font, text);
    } else {
        // Pixel-aligned runs start at the whole pixel left of pen_x and advance glyph by glyph,
        // one UTF-8 code point at a time.
        pen = std::floor(pen_x);
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t start = i;
            next_code_point(text, i);
            const std::string_view glyph(text.data() + start, i - start);
            composite_text(img, font, glyph, pen + aligning_shift(font, glyph, baseline), baseline, ink, ink_box);
            // Rounds half to even, e.g. an advance of 4.5 becomes 4 and 5.5 becomes 6, so every
            // glyph starts on a whole pixel.
            pen += imaging::round_half_even(imaging::text_length(font, glyph));
        }
    }
    // The recorded start is the pen as passed, even when pixel-aligned drawing began at its floor;
    // the end is where the pen stopped.
    run.pen_x = pen_x + to_client_x;
    run.baseline = baseline + to_client_y;
    run.pen_end = pen + to_client_x;
    if (ink_box.left < ink_box.right)
        run.ink = {ink_box.left + to_client_x, ink_box.top + to_client_y, ink_box.right + to_client_x,
                   ink_box.bottom + to_client_y};
    run.text = std::move(text);
    return run;
}

// Where the next label starts: labels are laid at whole pixels, as the client's widgets are.
double next_label_x(double pen_end) { return imaging::round_half_even(pen_end); }

// ---------------------------------------------------------------------------------------
// Windows

// A game window: parchment under a grey title bar, the bar closed by a dark line.
RgbImage window_canvas(int width, int height, const SceneGeometry& g, const Font& font, std::string_view title) {
    // A zero or negative size still yields a one-pixel canvas.
    RgbImage canvas(std::max(1, width), std::max(1, height));
    fill_parchment(canvas);
    // The divider occupies the rows from line_top through title_divider_y; e.g. y 20 and thickness
    // 2 give rows 19 and 20, with the title bar above.
    const int line_top = g.title_divider_y - g.divider_thickness + 1;
    fill_rect(canvas, {0, 0, canvas.width(), line_top}, TITLE_BAR);
    fill_rect(canvas, {0, line_top, canvas.width(), g.title_divider_y + 1}, DIVIDER);
    const double title_w = imaging::text_length(font, title);
    // The title is centred on the canvas width, then snapped to a whole pixel like other labels.
    draw_run(canvas, font, std::string(title), next_label_x((canvas.width() - title_w) / 2.0),
             REF_TITLE_BASELINE * g.k, TITLE_TEXT, 0, 0);
    return canvas;
}

// An explicit icon colour wins; otherwise the first word found in the order Mana, Heal, Potion
// decides, so "Mana Potion" gets the Mana tint.
Rgb icon_tint(const InventoryRow& row) {
    if (row.icon) return *row.icon;
    auto has = [&](std::string_view word) { return row.name.find(word) != std::string::npos; };
    if (has("Mana")) return {52, 84, 140};
    if (has("Heal")) return {150, 40, 45};
    if (has("Potion")) return {128, 168, 70};
    return {168, 168, 160};
}

void draw_icon(RgbImage& img, const SceneGeometry& g, Rect box, const InventoryRow& row) {
    // The frame colour fills the whole box and the ground is drawn icon_frame pixels inside it,
    // leaving a border of that width.
    fill_rect(img, box, ICON_FRAME);
    const Rect inner{box.left + g.icon_frame, box.top + g.icon_frame, box.right - g.icon_frame,
                     box.bottom - g.icon_frame};
    fill_rect(img, inner, ICON_GROUND);
    const Rgb tint = icon_tint(row);
    const double k = g.k;
    const double ix = inner.left;
    const double iy = inner.top;
    // Shape coordinates are reference pixels from the inner box's corner, scaled by k.
    if (row.name.find("Potion") != std::string::npos) {
        // A flask: a round body and a short neck.
        fill_disc(img, {ix + 6.0 * k, iy + 7.5 * k}, 4.0 * k, tint);
        const std::array<Point, 4> neck{{{ix + 4.6 * k, iy + 1.2 * k},
                                         {ix + 7.4 * k, iy + 1.2 * k},
                                         {ix + 7.4 * k, iy + 4.5 * k},
                                         {ix + 4.6 * k, iy + 4.5 * k}}};
        fill_polygon(img, neck, tint);
    } else {
        // Anything else: a blade across the box.
        const std::array<Point, 4> blade{{{ix + 1.5 * k, iy + 9.0 * k},
                                          {ix + 9.0 * k, iy + 1.5 * k},
                                          {ix + 10.5 * k, iy + 3.0 * k},
                                          {ix + 3.0 * k, iy + 10.5 * k}}};
        fill_polygon(img, blade, tint);
    }
}

// One hyphen per mark inside brackets, e.g. 3 gives "(---)".
std::string mark_text(int marks) { return "(" + std::string(static_cast<std::size_t>(marks), '-') + ")"; }

// Draws into the list's own image; to_client_x/y shift its coordinates to the client area for
// every rect and run recorded.
InventoryRowLayout draw_inventory_row(RgbImage& list, const SceneGeometry& g, const Font& font,
                                      const InventoryRow& row, int list_index, int index, int to_client_x,
                                      int to_client_y) {
    InventoryRowLayout out;
    out.list = list_index;
    out.index = index;
    // Row tops come from the geometry's row spacing; the arrow, icon and text all hang off this
    // top.
    const int top = g.list_row_top(index);
    out.top = top + to_client_y;
    const double k = g.k;

    // The row's red arrow, pointing right, centred on the row.
    const double cy = top + 9.5 * k;
    const std::array<Point, 3> arrow{{{REF_ARROW_LEFT * k, cy - REF_ARROW_HEIGHT / 2 * k},
                                      {REF_ARROW_TIP * k, cy},
                                      {REF_ARROW_LEFT * k, cy + REF_ARROW_HEIGHT / 2 * k}}};
    fill_polygon(list, arrow, ARROW);

    const Rect icon = Rect::from_size(g.icon_x, top + g.icon_y, g.icon_size, g.icon_size);
    draw_icon(list, g, icon, row);
    out.icon = {icon.left + to_client_x, icon.top + to_client_y, icon.right + to_client_x, icon.bottom + to_client_y};

    const double baseline = top + REF_ROW_BASELINE * k;
    double x = g.text_x;
    // The count is drawn only from 2 up, followed by the width of a space before the name.
    if (row.count >= 2) {
        out.count = draw_run(list, font, std::to_string(row.count), x, baseline, TEXT_INK, to_client_x, to_client_y);
        // pen_end is in client coordinates, so the offset is taken off again before placing the
        // next label in list coordinates.
        x = next_label_x(out.count->pen_end - to_client_x + imaging::text_length(font, " "));
    }
    out.name = draw_run(list, font, row.name, x, baseline, TEXT_INK, to_client_x, to_client_y);
    std::string suffix;
    if (row.marks > 0) suffix = mark_text(row.marks);
    // A plus value replaces the marks when a row has both.
    if (row.plus) suffix = fmt::format("(+{})", *row.plus);
    if (!suffix.empty()) {
        const double sx = next_label_x(out.name.pen_end - to_client_x + REF_MARK_GAP * k);
        // Pixel-aligned so the hyphens of the mark stay distinct glyphs at every scale.
        out.suffix = draw_run(list, font, suffix, sx, baseline, TEXT_INK, to_client_x, to_client_y,
                              Placement::pixel_aligned);
    }
    return out;
}

void draw_inventory(RgbImage& img, SceneLayout& layout, const InventoryWindow& inv, const SceneGeometry& g,
                    const Font& font, double s) {
    std::vector<int> widths;
    int total = 0;
    std::size_t longest = 0;
    for (const InventoryList& list : inv.lists) {
        // Each list is at least one pixel wide; widths and positions convert scenario units to
        // pixels at the UI scale.
        widths.push_back(std::max(1, units_to_px(list.width, s)));
        total += widths.back();
        longest = std::max(longest, list.rows.size());
    }
    // A seam separates each pair of neighbouring lists.
    total += g.seam_width * static_cast<int>(inv.lists.size() - 1);
    // An explicit height wins; otherwise the height fits the longest list's rows.
    const int height = inv.height ? std::max(1, units_to_px(*inv.height, s))
                                  : g.window_height(g.list_top, static_cast<int>(longest));
    const int wx = units_to_px(inv.position.x, s);
    const int wy = units_to_px(inv.position.y, s);
    RgbImage canvas = window_canvas(total, height, g, font, "Inventory");
    const int body_top = g.title_divider_y + 1;
    int x = 0;
    for (std::size_t j = 0; j < inv.lists.size(); ++j) {
        const Rect area{x, 0, x + widths[j], canvas.height()};
        // Drawing into a crop of the list's column keeps its rows from spilling into neighbouring
        // lists; the crop is pasted back after.
        RgbImage list = imaging::crop(canvas, area);
        for (std::size_t i = 0; i < inv.lists[j].rows.size(); ++i) {
            // Rows whose top lies below the canvas are neither drawn nor recorded, nor are any
            // after them.
            if (g.list_row_top(static_cast<int>(i)) >= canvas.height()) break;
            layout.inventory_rows.push_back(draw_inventory_row(list, g, font, inv.lists[j].rows[i], static_cast<int>(j),
                                                               static_cast<int>(i), wx + x, wy));
        }
        imaging::paste(canvas, list, x, 0);
        // The recorded list area starts under the title divider, in client coordinates.
        layout.lists.push_back({wx + x, wy + body_top, wx + x + widths[j], wy + canvas.height()});
        x += widths[j];
        if (j + 1 < inv.lists.size()) {
            // The seam is painted after the pastes of the lists on either side, and covers only
            // the body.
            fill_rect(canvas, {x, body_top, x + g.seam_width, canvas.height()}, SEAM);
            x += g.seam_width;
        }
    }
    imaging::paste(img, canvas, wx, wy);
    // Recorded from the canvas size, which may differ from the requested one when that was zero or
    // negative.
    layout.inventory = Rect::from_size(wx, wy, canvas.width(), canvas.height());
}

// The game's mouse pointer: an arrow, white with a black edge, its tip at (x, y).
void draw_cursor(RgbImage& img, double x, double y, double k) {
    // Vertices in reference pixels from the tip, clockwise round an arrow with a tail.
    static constexpr std::array<Point, 7> SHAPE{{{0.0, 0.0},
                                                 {0.0, 15.0},
                                                 {3.6, 11.6},
                                                 {6.2, 17.2},
                                                 {8.4, 16.2},
                                                 {5.9, 10.8},
                                                 {10.6, 10.8}}};
    std::array<Point, 7> poly{};
    // The tip is the shape's top-left corner, so only the far corner needs tracking.
    double x1 = x, y1 = y;
    for (std::size_t i = 0; i < SHAPE.size(); ++i) {
        poly[i] = {x + SHAPE[i].x * k, y + SHAPE[i].y * k};
        x1 = std::max(x1, poly[i].x);
        y1 = std::max(y1, poly[i].y);
    }
    const double edge = 1.2 * k;
    // Points inside the arrow within 1.2 reference pixels of any edge get the edge colour; the
    // rest get the fill.
    shade(img, x, y, x1, y1, [&](double px, double py) -> std::optional<Rgb> {
        if (!inside_polygon(poly, px, py)) return std::nullopt;
        for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
            if (distance_to_segment(poly[j], poly[i], px, py) < edge) return CURSOR_EDGE;
        return CURSOR_FILL;
    });
}

void draw_party(RgbImage& img, SceneLayout& layout, const PartyWindow& party, const SceneGeometry& g,
                const Font& font, double s) {
    const int width = std::max(1, units_to_px(party.width, s));
    // Without an explicit height, the window fits its members but never falls below
    // party_min_height.
    const int height = party.height ? std::max(1, units_to_px(*party.height, s))
                                    : std::max(g.party_min_height,
                                               g.window_height(g.party_header, static_cast<int>(party.members.size())));
    const int wx = units_to_px(party.position.x, s);
    const int wy = units_to_px(party.position.y, s);
    RgbImage canvas = window_canvas(width, height, g, font, "Party");
    // A second divider, drawn like the title's, separates the party header from the members.
    fill_rect(canvas, {0, g.party_divider_y - g.divider_thickness + 1, canvas.width(), g.party_divider_y + 1}, DIVIDER);

    const double k = g.k;
    for (std::size_t i = 0; i < party.members.size(); ++i) {
        const PartyMember& m = party.members[i];
        const int top = g.party_row_top(static_cast<int>(i));
        if (top >= canvas.height()) break;
        PartyRowLayout row;
        row.index = static_cast<int>(i);
        row.top = top + wy;
        const Rect dot{g.dot.left, top + g.dot.top, g.dot.right, top + g.dot.bottom};
        row.dot = {dot.left + wx, dot.top + wy, dot.right + wx, dot.bottom + wy};
        // The dot's centre can fall on a half pixel; the supersampled disc and ring draw it either
        // way.
        const Point centre{(dot.left + dot.right) / 2.0, (dot.top + dot.bottom) / 2.0};
        if (m.online) {
            fill_disc(canvas, centre, REF_DOT_DIAMETER / 2 * k, ONLINE_DOT);
        } else {
            draw_ring(canvas, centre, REF_DOT_DIAMETER / 2 * k, REF_RING_WIDTH * k, OFFLINE_RING);
        }
        const Rgb ink = m.online ? TEXT_INK : OFFLINE_INK;
        const double baseline = top + REF_ROW_BASELINE * k;
        row.name = draw_run(canvas, font, m.name, g.name_x, baseline, ink, wx, wy);
        // Tags follow the name and each other with no gap beyond rounding; the brackets part them.
        double x = next_label_x(row.name.pen_end - wx);
        for (const std::string& tag : m.tags) {
            TextRun run = draw_run(canvas, font, "(" + tag + ")", x, baseline, ink, wx, wy);
            x = next_label_x(run.pen_end - wx);
            row.tags.push_back(std::move(run));
        }
        layout.party_rows.push_back(std::move(row));
    }
    // The cursor is drawn only for a row that exists, one reference pixel below its top; its x is
    // converted from scenario units.
    if (party.cursor && party.cursor->row < static_cast<int>(party.members.size())) {
        const int top = g.party_row_top(party.cursor->row);
        draw_cursor(canvas, units_to_px(party.cursor->x, s), top + 1.0 * k, k);
    }
    imaging::paste(img, canvas, wx, wy);
    layout.party = Rect::from_size(wx, wy, canvas.width(), canvas.height());
}

}  // namespace

RenderedScene render_scene_with_layout(const Scenario& scenario, double ui_scale, const Font& ui_font) {
    // Geometry and font size are both derived from the same scale, so text and shapes grow
    // together.
    const SceneGeometry g = SceneGeometry::for_scale(ui_scale);
    const Font font = ui_font.with_size(ui_font_px(ui_scale));
    RenderedScene out;
    out.image = RgbImage(scenario.client.width, scenario.client.height);
    paint_desktop(out.image);
    // The party is drawn after the inventory, so where the windows overlap the party is on top; a
    // closed or absent window adds nothing to the layout.
    if (scenario.inventory && scenario.inventory->open)
        draw_inventory(out.image, out.layout, *scenario.inventory, g, font, ui_scale);
    if (scenario.party && scenario.party->open) draw_party(out.image, out.layout, *scenario.party, g, font, ui_scale);
    return out;
}

imaging::RgbImage render_scene(const Scenario& scenario, double ui_scale, const Font& ui_font) {
    // Discards the layout for callers that need only pixels.
    return render_scene_with_layout(scenario, ui_scale, ui_font).image;
}

Result<Font> load_ui_font(std::span<const std::filesystem::path> candidates) {
    std::string tried;
    for (const auto& path : candidates) {
        // Each font is loaded at the reference scale's size; render_scene_with_layout resizes it
        // for other scales.
        auto font = Font::load_truetype(path, ui_font_px(REFERENCE_UI_SCALE));
        if (font) return font;
        // Failures are joined with "; " so the final message lists every candidate's error in
        // order.
        tried += fmt::format("{}{}", tried.empty() ? "" : "; ", font.error());
    }
    // An empty candidate list gets its own message, not an empty bracket.
    return Result<Font>::failure(
        tried.empty() ? std::string("no font file was named") : fmt::format("no UI font could be loaded ({})", tried));
}

std::filesystem::path source_tree_ui_font() { return path_from_utf8(VESSIK_SOURCE_UI_FONT); }

const imaging::Font& source_tree_font() {
    // Loaded once on first use; if loading throws, the static is not initialised and the next call
    // tries again.
    static const imaging::Font font = [] {
        const std::filesystem::path path = source_tree_ui_font();
        auto loaded = load_ui_font(std::span<const std::filesystem::path>(&path, 1));
        if (!loaded) throw std::runtime_error(loaded.error());
        return std::move(loaded).value();
    }();
    return font;
}

// <source>/data/fonts/DejaVuSans.ttf -> <source>/data
std::filesystem::path source_tree_data_dir() { return source_tree_ui_font().parent_path().parent_path(); }

// The scenario folder lies beside the data folder, under <source>/tools/stand_in_client/scenarios.
std::filesystem::path source_tree_scenario(std::string_view file_name) {
    return source_tree_data_dir().parent_path() / "tools" / "stand_in_client" / "scenarios" /
           path_from_utf8(file_name);
}

}  // namespace vessik::stand_in
