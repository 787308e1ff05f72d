/*
 * Draws points, lines, polygons, rectangles, rounded rectangles, ellipses, arcs, pie slices and
 * dashed rectangles onto Rgb and Rgba pictures. Each public function first builds pixel sets in
 * Raster objects (per-row lists of column spans clipped to the picture), combines them by union,
 * intersection and difference, and only then paints them with an Ink that either composites over
 * the pixel or replaces it. Fill and outline are kept as separate rasters, and paint_shape cuts
 * the outline out of the fill, so no pixel receives both inks. Line and polygon coordinates are
 * snapped to whole pixels, while ellipses and rounded corners are sampled at pixel centres in area
 * coordinates. The templates are explicitly instantiated for Rgb and Rgba at the end.
 */
#include "imaging/draw.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vessik::imaging {
namespace {

// Tolerance so that a crossing or boundary lying within 1e-9 of a pixel centre or column edge
// counts as touching it despite floating-point error.
constexpr double EPS = 1e-9;

struct Span {
    int x0;  // both ends inclusive
    int x1;
};

// The pixels of one shape, clipped to the picture, as sorted disjoint spans per row.
// Building shapes as pixel sets first lets each pixel be painted exactly once, and
// lets outlines be cut out of fills (union, intersection, difference per row).
class Raster {
public:
    // One empty span list per picture row; an empty raster already counts as normal, since there
    // is nothing to merge.
    Raster(int width, int height) : width_(width), height_(height), rows_(static_cast<std::size_t>(height)) {}

    int width() const { return width_; }
    int height() const { return height_; }

    // Rows outside the picture are dropped and columns are clipped to [0, width - 1], so a span
    // lying wholly off the picture adds nothing; with width 10, span 8..15 is stored as 8..9. The
    // new span may overlap others or be out of order, hence the normal flag is cleared.
    void add_span(int y, int x0, int x1) {
        if (y < 0 || y >= height_) return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width_ - 1);
        if (x0 > x1) return;
        rows_[static_cast<std::size_t>(y)].push_back({x0, x1});
        normal_ = false;
    }
    void add_pixel(int x, int y) { add_span(y, x, x); }

    // Merging is deferred until an operation needs sorted, disjoint spans, so many add_span calls
    // cost one sort per row.
    void normalize() {
        if (normal_) return;
        for (auto& row : rows_) row = merged(std::move(row));
        normal_ = true;
    }

    // Both rasters must have the same height, because rows are indexed by this raster's row count.
    // The other raster's spans are appended and each row is merged again.
    void unite(Raster other) {
        other.normalize();
        for (std::size_t y = 0; y < rows_.size(); ++y)
            rows_[y].insert(rows_[y].end(), other.rows_[y].begin(), other.rows_[y].end());
        normal_ = false;
        normalize();
    }

    // Two-pointer sweep over two sorted, disjoint lists: the overlap of the current pair is kept,
    // then whichever span ends first is advanced, as it cannot meet anything further along the
    // other list. For example, a = [2..5] and b = [4..9] yield 4..5.
    void intersect(Raster other) {
        normalize();
        other.normalize();
        for (std::size_t y = 0; y < rows_.size(); ++y) {
            std::vector<Span> out;
            const auto& a = rows_[y];
            const auto& b = other.rows_[y];
            std::size_t i = 0;
            std::size_t j = 0;
            while (i < a.size() && j < b.size()) {
                const int lo = std::max(a[i].x0, b[j].x0);
                const int hi = std::min(a[i].x1, b[j].x1);
                if (lo <= hi) out.push_back({lo, hi});
                if (a[i].x1 < b[j].x1)
                    ++i;
                else
                    ++j;
            }
            rows_[y] = std::move(out);
        }
    }

    // For each span, the cuts are walked from left to right; the gap before each overlapping cut
    // is kept and `from` moves past the cut. For example, span 0..9 minus cuts 3..4 and 7..20
    // leaves 0..2 and 5..6. Rows with no cuts stay as they are.
    void subtract(Raster other) {
        normalize();
        other.normalize();
        for (std::size_t y = 0; y < rows_.size(); ++y) {
            const auto& b = other.rows_[y];
            if (b.empty()) continue;
            std::vector<Span> out;
            for (Span s : rows_[y]) {
                int from = s.x0;
                for (const Span& cut : b) {
                    if (cut.x1 < from || cut.x0 > s.x1) continue;
                    if (cut.x0 > from) out.push_back({from, cut.x0 - 1});
                    from = std::max(from, cut.x1 + 1);
                }
                if (from <= s.x1) out.push_back({from, s.x1});
            }
            rows_[y] = std::move(out);
        }
    }

    template <class P>
    void paint(Image<P>& image, const Ink& ink) {
        // Normalizing makes the spans disjoint, so each pixel is inked once; with Blend::over, a
        // pixel covered twice would otherwise be composited twice. The image is expected to have
        // the raster's height.
        normalize();
        for (int y = 0; y < height_; ++y) {
            P* row = image.row(y);
            for (const Span& s : rows_[static_cast<std::size_t>(y)])
                for (int x = s.x0; x <= s.x1; ++x) row[x] = inked(row[x], ink);
        }
    }

    // Keeps only the pixels for which keep(x, y) holds.
    template <class Keep>
    void filter(Keep keep) {
        normalize();
        for (int y = 0; y < height_; ++y) {
            std::vector<Span> out;
            for (const Span& s : rows_[static_cast<std::size_t>(y)]) {
                // `run` is the first column of the kept run in progress, or -1 when there is none.
                // A rejected pixel closes the run at x - 1, and a run still open at the span's end
                // closes at s.x1.
                int run = -1;
                for (int x = s.x0; x <= s.x1; ++x) {
                    if (keep(x, y)) {
                        if (run < 0) run = x;
                    } else if (run >= 0) {
                        out.push_back({run, x - 1});
                        run = -1;
                    }
                }
                if (run >= 0) out.push_back({run, s.x1});
            }
            rows_[static_cast<std::size_t>(y)] = std::move(out);
        }
    }

private:
    // Spans are sorted by start and folded together; spans that overlap or merely touch join, so
    // [1..3] and [4..6] become [1..6]. This makes the normal form unique per pixel set.
    static std::vector<Span> merged(std::vector<Span> row) {
        if (row.size() < 2) return row;
        std::sort(row.begin(), row.end(), [](Span a, Span b) { return a.x0 < b.x0; });
        std::vector<Span> out;
        out.push_back(row.front());
        for (std::size_t i = 1; i < row.size(); ++i) {
            if (row[i].x0 <= out.back().x1 + 1)
                out.back().x1 = std::max(out.back().x1, row[i].x1);
            else
                out.push_back(row[i]);
        }
        return out;
    }

    // With Blend::over, the ink is composited onto the existing pixel; otherwise the ink colour,
    // converted by rgb_of, replaces it.
    static Rgb inked(Rgb dst, const Ink& ink) {
        return ink.blend == Blend::over ? composite_pixel(dst, ink.colour) : rgb_of(ink.colour);
    }
    // In an Rgba picture, a replacing ink stores its colour, alpha included, unchanged.
    static Rgba inked(Rgba dst, const Ink& ink) {
        return ink.blend == Blend::over ? composite_pixel(dst, ink.colour) : ink.colour;
    }

    int width_;
    int height_;
    std::vector<std::vector<Span>> rows_;
    // True while every row is sorted, disjoint and free of touching spans; add_span and unite
    // clear it.
    bool normal_ = true;
};

// Rounds halves up (toward +infinity), so that shapes move as a whole when translated.
int snap(double v) {
    // floor(v + 0.5) maps 2.5 to 3 and -2.5 to -2. The clamp keeps the int conversion in range for
    // huge coordinates.
    const double r = std::floor(v + 0.5);
    return static_cast<int>(std::clamp(r, -1e9, 1e9));
}

// PIL's rounding of the wide-line offsets: halves away from zero, and halves toward zero.
int round_half_away(double v) { return static_cast<int>(v >= 0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5)); }
// ceil(v - 0.5) maps 2.5 to 2 and 2.6 to 3, and the negative branch mirrors it, mapping -2.5 to
// -2; round_half_away instead gives 3 and -3.
int round_half_toward(double v) { return static_cast<int>(v >= 0 ? std::ceil(v - 0.5) : -std::ceil(-v - 0.5)); }

struct IPoint {
    int x;
    int y;
};

// A segment far outside the picture is first cut to a margin around it, so that absurd
// coordinates cost nothing; segments near the picture are drawn exactly as given.
bool clip_segment(PointF& a, PointF& b, int width, int height) {
    // When both ends lie within 4096 pixels of the picture, no clipping is done, so ordinary
    // drawing keeps its exact endpoints and rounding.
    constexpr double FAR = 4096.0;
    auto near = [&](PointF p) {
        return p.x >= -FAR && p.y >= -FAR && p.x <= width + FAR && p.y <= height + FAR;
    };
    if (near(a) && near(b)) return true;
    // Liang-Barsky against the picture grown by 2 pixels.
    const double xmin = -2.0;
    const double ymin = -2.0;
    const double xmax = width + 2.0;
    const double ymax = height + 2.0;
    // The kept part is a + t (b - a) for t in [t0, t1]. For example, in a 100 x 100 picture, a =
    // (-10000, 5) and b = (10, 5) give t0 = 9998 / 10010, which moves a to (-2, 5).
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - xmin, xmax - a.x, a.y - ymin, ymax - a.y};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this boundary is either wholly outside it (q < 0), and then
        // nothing is visible, or it is never limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        // An entering boundary (p < 0) raises t0 and a leaving one lowers t1; once they cross, the
        // segment misses the grown picture entirely.
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const PointF na{a.x + t0 * dx, a.y + t0 * dy};
    const PointF nb{a.x + t1 * dx, a.y + t1 * dy};
    a = na;
    b = nb;
    return true;
}

// Bresenham between two pixels, both ends included.
void add_thin_line(Raster& r, IPoint a, IPoint b) {
    int x = a.x;
    int y = a.y;
    const int dx = std::abs(b.x - a.x);
    // dy is kept negative so that err = dx + dy tracks both axes at once. A diagonal step moves x
    // and y in the same iteration. From (0,0) to (3,1), the pixels are (0,0), (1,0), (2,1) and
    // (3,1).
    const int dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    while (true) {
        r.add_pixel(x, y);
        if (x == b.x && y == b.y) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// add_line and add_polygon_fill use each other. A wide line is a filled quadrilateral, and a
// polygon's edges are added as width-1 lines, which take the Bresenham path and do not recurse
// further.
void add_polygon_fill(Raster& r, const std::vector<IPoint>& pts);

void add_line(Raster& r, PointF from, PointF to, int width) {
    if (!clip_segment(from, to, r.width(), r.height())) return;
    const IPoint a{snap(from.x), snap(from.y)};
    const IPoint b{snap(to.x), snap(to.y)};
    if (width <= 1) {
        add_thin_line(r, a, b);
        return;
    }
    const int dx = b.x - a.x;
    const int dy = b.y - a.y;
    if (dx == 0 && dy == 0) {
        // A dot of the line's width.
        const int lo = (width - 1) / 2;
        const int hi = width - 1 - lo;
        for (int y = a.y - lo; y <= a.y + hi; ++y) r.add_span(y, a.x - lo, a.x + hi);
        return;
    }
    // The quadrilateral around the centre line, with PIL's split of an even width.
    const double length = std::hypot(dx, dy);
    const double half = (width - 1) / 2.0;
    // The two sides are offset by half the width rounded in opposite ways. For the line
    // (0,0)-(10,0) at width 4, half is 1.5, giving dymax = 2 and dymin = 1, so the corners (0,2),
    // (10,2), (10,-1) and (0,-1) span rows -1..2, four rows in all.
    const double ratio_max = round_half_away(half) / length;
    const double ratio_min = round_half_toward(half) / length;
    const int dxmin = round_half_toward(ratio_min * dy);
    const int dxmax = round_half_toward(ratio_max * dy);
    const int dymin = round_half_toward(ratio_min * dx);
    const int dymax = round_half_toward(ratio_max * dx);
    add_polygon_fill(r, {{a.x - dxmin, a.y + dymax},
                         {b.x - dxmin, b.y + dymax},
                         {b.x + dxmax, b.y - dymin},
                         {a.x + dxmax, a.y - dymin}});
}

// Even-odd scanline fill sampled at pixel centres, united with the polygon's own edges so
// that boundary pixels, horizontal edges and lone vertices are always included.
void add_polygon_fill(Raster& r, const std::vector<IPoint>& pts) {
    if (pts.empty()) return;
    int ymin = pts[0].y;
    int ymax = pts[0].y;
    for (const IPoint& p : pts) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    // Only picture rows are scanned, so far-off vertices cost nothing per row.
    ymin = std::max(ymin, 0);
    ymax = std::min(ymax, r.height() - 1);
    std::vector<double> xs;
    const std::size_t n = pts.size();
    for (int y = ymin; y <= ymax; ++y) {
        xs.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const IPoint p = pts[i];
            const IPoint q = pts[(i + 1) % n];
            // Horizontal edges produce no crossing; their pixels come from the edge pass below.
            if (p.y == q.y) continue;
            const int lo = std::min(p.y, q.y);
            const int hi = std::max(p.y, q.y);
            // Each edge counts over the half-open range [lo, hi), so a vertex passed through by
            // two edges counts once, and a peak or valley vertex counts zero or two times, which
            // keeps the crossings paired.
            if (y < lo || y >= hi) continue;
            xs.push_back(p.x + static_cast<double>(y - p.y) * (q.x - p.x) / (q.y - p.y));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Columns between each pair of crossings are filled, with a crossing within EPS of an
            // integer counting as that column. For example, crossings 2.3 and 6.0 fill columns
            // 3..6. The clamp bounds the int conversion, and add_span clips to the picture.
            const double left = std::ceil(xs[i] - EPS);
            const double right = std::floor(xs[i + 1] + EPS);
            if (left <= right)
                r.add_span(y, static_cast<int>(std::max(left, -1.0)),
                           static_cast<int>(std::min(right, static_cast<double>(r.width()))));
        }
    }
    // Adding the outline's thin lines includes boundary pixels that the centre test can miss, such
    // as those along horizontal edges and at sharp vertices.
    for (std::size_t i = 0; i < n; ++i) {
        const IPoint p = pts[i];
        const IPoint q = pts[(i + 1) % n];
        add_line(r, {static_cast<double>(p.x), static_cast<double>(p.y)},
                 {static_cast<double>(q.x), static_cast<double>(q.y)}, 1);
    }
}

std::vector<IPoint> snapped(std::span<const PointF> points) {
    std::vector<IPoint> out;
    out.reserve(points.size());
    // Every vertex is rounded with snap, halves up.
    for (PointF p : points) out.push_back({snap(p.x), snap(p.y)});
    return out;
}

// Box corners are inclusive, so x0 == x1 is a one-column box; an inverted box draws nothing.
bool valid_box(const Box& b) { return b.x1 >= b.x0 && b.y1 >= b.y0; }

// Pixel centres x + 0.5 inside [left, right] (area coordinates) as a span of columns.
bool centres_within(double left, double right, int& x0, int& x1) {
    // Pixel x has its centre at x + 0.5, so it is inside when left - 0.5 <= x <= right - 0.5. For
    // example, left 1.2 and right 4.5 give columns 1..4; the clamp bounds the int conversion.
    const double a = std::ceil(left - 0.5 - EPS);
    const double b = std::floor(right - 0.5 + EPS);
    if (a > b) return false;
    x0 = static_cast<int>(std::clamp(a, -2e9, 2e9));
    x1 = static_cast<int>(std::clamp(b, -2e9, 2e9));
    return true;
}

// The ellipse inscribed in a box, in area coordinates (pixel x covers [x, x + 1)).
struct EllipseGeom {
    double cx;
    double cy;
    double a;
    double b;
};

EllipseGeom ellipse_of(const Box& box, int inset = 0) {
    // A box with inclusive corners covers [x0, x1 + 1), so box 0..9 gives cx = 5 and a = 5; an
    // inset of 2 shrinks a to 3.
    return {(box.x0 + box.x1 + 1) / 2.0, (box.y0 + box.y1 + 1) / 2.0, (box.x1 - box.x0 + 1) / 2.0 - inset,
            (box.y1 - box.y0 + 1) / 2.0 - inset};
}

int first_row(int y0) { return std::max(y0, 0); }
int last_row(const Raster& r, int y1) { return std::min(y1, r.height() - 1); }

void add_ellipse_fill(Raster& r, const Box& box, int inset = 0) {
    const EllipseGeom e = ellipse_of(box, inset);
    // An inset of half the box's size or more leaves no ellipse.
    if (e.a <= 0.0 || e.b <= 0.0) return;
    for (int y = first_row(box.y0); y <= last_row(r, box.y1); ++y) {
        // Vertical distance of the row's centre from the ellipse centre, in semi-axes. A q
        // slightly below zero, within EPS, is treated as a tangent row of zero half-width.
        const double dy = (y + 0.5 - e.cy) / e.b;
        const double q = 1.0 - dy * dy;
        if (q < -EPS) continue;
        const double half = e.a * std::sqrt(std::max(q, 0.0));
        int x0 = 0;
        int x1 = 0;
        if (centres_within(e.cx - half, e.cx + half, x0, x1)) r.add_span(y, x0, x1);
    }
}

// The pixels strictly inside the ellipse inset by `inset` (the part an outline leaves).
void add_ellipse_interior(Raster& r, const Box& box, int inset) {
    const EllipseGeom e = ellipse_of(box, inset);
    if (e.a <= 0.0 || e.b <= 0.0) return;
    for (int y = first_row(box.y0); y <= last_row(r, box.y1); ++y) {
        const double dy = (y + 0.5 - e.cy) / e.b;
        const double q = 1.0 - dy * dy;
        // Rows touching the inset ellipse only at its top or bottom have no strictly inner pixels.
        if (q <= EPS) continue;
        const double half = e.a * std::sqrt(q);
        const double left = e.cx - half - 0.5 + EPS;
        const double right = e.cx + half - 0.5 - EPS;
        // Only centres strictly inside are kept. EPS moves both ends inward, so a centre exactly
        // on the boundary is excluded: with cx - half = 2.5, pixel 2 is excluded and the span
        // starts at 3.
        const double x0 = std::floor(left) + 1.0;
        const double x1 = std::ceil(right) - 1.0;
        if (x0 <= x1) r.add_span(y, static_cast<int>(std::max(x0, -1.0)), static_cast<int>(std::min(x1, 2e9)));
    }
}

// The ring is every pixel of the full ellipse that is not strictly inside the ellipse shrunk by
// `width`, at least 1, which leaves a band about `width` pixels thick.
Raster ellipse_ring(int w, int h, const Box& box, int width) {
    Raster ring(w, h);
    add_ellipse_fill(ring, box);
    Raster inner(w, h);
    add_ellipse_interior(inner, box, std::max(width, 1));
    ring.subtract(std::move(inner));
    return ring;
}

// Angle test for arcs and sectors: the parametric angle of each pixel centre.
class AngleRange {
public:
    AngleRange(double start, double end) {
        double span = end - start;
        // A span of 360 or more draws everything. A negative span wraps into [0, 360): start 300
        // and end 30 give -270, which becomes 90. A span of exactly -360 wraps to 360 and is then
        // reset to 0.
        full_ = span >= 360.0;
        if (!full_ && span < 0.0) {
            span = std::fmod(span, 360.0) + 360.0;
            if (span >= 360.0) span = 0.0;
        }
        start_ = std::fmod(start, 360.0);
        if (start_ < 0.0) start_ += 360.0;
        span_ = span;
    }
    bool full() const { return full_; }
    bool contains(double degrees) const {
        if (full_) return true;
        // Offset from the start angle in [0, 360). An offset within 1e-7 of 360 folds to 0 so that
        // rounding does not drop the start angle, and the same tolerance includes the end angle.
        double d = std::fmod(degrees - start_, 360.0);
        if (d < 0.0) d += 360.0;
        if (d > 360.0 - 1e-7) d = 0.0;
        return d <= span_ + 1e-7;
    }

private:
    double start_ = 0.0;
    double span_ = 0.0;
    bool full_ = false;
};

void keep_angles(Raster& r, const Box& box, const AngleRange& range) {
    if (range.full()) return;
    const EllipseGeom e = ellipse_of(box);
    r.filter([&](int x, int y) {
        // Scaling by the semi-axes makes this the parametric angle on the unit circle, not the
        // geometric one. Because y grows downward, increasing angles turn clockwise on screen.
        const double dx = (x + 0.5 - e.cx) / e.a;
        const double dy = (y + 0.5 - e.cy) / e.b;
        double deg = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
        if (deg < 0.0) deg += 360.0;
        return range.contains(deg);
    });
}

// The point of the ellipse's centre line at a parametric angle, in pixel coordinates.
PointF ellipse_point(const Box& box, double degrees) {
    const EllipseGeom e = ellipse_of(box);
    const double rad = degrees * std::numbers::pi / 180.0;
    // The centre line runs half a pixel inside the outer edge, and the final -0.5 converts area
    // coordinates to the pixel-index coordinates that add_line snaps.
    return {e.cx - 0.5 + (e.a - 0.5) * std::cos(rad), e.cy - 0.5 + (e.b - 0.5) * std::sin(rad)};
}

// Rounded rectangle in area coordinates, the box inset by `inset` on every side.
void add_rounded_fill(Raster& r, const Box& box, double radius, int inset) {
    const double X0 = box.x0 + inset;
    const double X1 = box.x1 + 1.0 - inset;
    const double Y0 = box.y0 + inset;
    const double Y1 = box.y1 + 1.0 - inset;
    if (X1 <= X0 || Y1 <= Y0) return;
    // The corner radius shrinks with the inset so that outline corners stay concentric. It is
    // clamped to half the shorter side, and a negative radius becomes 0, which gives a plain
    // rectangle.
    const double rad = std::clamp(radius - inset, 0.0, std::min(X1 - X0, Y1 - Y0) / 2.0);
    for (int y = first_row(box.y0); y <= last_row(r, box.y1); ++y) {
        const double py = y + 0.5;
        if (py < Y0 - EPS || py > Y1 + EPS) continue;
        double dy = 0.0;
        // In corner rows, dy is the vertical distance from the corner circle's centre, and bulge
        // is how far the arc sits inside the straight side. With rad 4, dy = 4 gives bulge 4 and
        // dy = 0 gives bulge 0.
        if (py < Y0 + rad) dy = Y0 + rad - py;
        if (py > Y1 - rad) dy = py - (Y1 - rad);
        const double q = rad * rad - dy * dy;
        if (q < -EPS) continue;
        const double bulge = rad - std::sqrt(std::max(q, 0.0));
        int x0 = 0;
        int x1 = 0;
        if (centres_within(X0 + bulge, X1 - bulge, x0, x1)) r.add_span(y, x0, x1);
    }
}

void add_rect_fill(Raster& r, int x0, int y0, int x1, int y1) {
    // Corners are inclusive; inverted ranges add nothing, and add_span clips the columns.
    for (int y = std::max(y0, 0); y <= std::min(y1, r.height() - 1); ++y) r.add_span(y, x0, x1);
}

template <class P>
void paint_shape(Image<P>& image, Raster shape, Raster outline, const std::optional<Ink>& fill,
                 const std::optional<Ink>& outline_ink) {
    // The fill is painted without the outline's pixels, and the outline is painted after it, so
    // with Blend::over no pixel is composited twice. The fill is copied so that the shape raster
    // stays intact.
    if (fill) {
        Raster inside = shape;
        if (outline_ink) inside.subtract(outline);
        inside.paint(image, *fill);
    }
    if (outline_ink) outline.paint(image, *outline_ink);
}

}  // namespace

template <DrawPixel P>
void draw_point(Image<P>& image, int x, int y, const Ink& ink) {
    // Going through a raster means an off-picture point is dropped by add_span.
    Raster r(image.width(), image.height());
    r.add_pixel(x, y);
    r.paint(image, ink);
}

template <DrawPixel P>
void draw_line(Image<P>& image, PointF from, PointF to, const Ink& ink, int width) {
    if (width < 1) return;
    Raster r(image.width(), image.height());
    add_line(r, from, to, width);
    r.paint(image, ink);
}

template <DrawPixel P>
void draw_lines(Image<P>& image, std::span<const PointF> points, const Ink& ink, int width) {
    if (width < 1 || points.empty()) return;
    Raster r(image.width(), image.height());
    // A single point draws a dot of the line's width. All segments share one raster, so joints
    // where segments overlap are painted once.
    if (points.size() == 1) add_line(r, points[0], points[0], width);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) add_line(r, points[i], points[i + 1], width);
    r.paint(image, ink);
}

template <DrawPixel P>
void draw_polygon(Image<P>& image, std::span<const PointF> points, const std::optional<Ink>& fill,
                  const std::optional<Ink>& outline, int width) {
    if (points.empty()) return;
    const int w = image.width();
    const int h = image.height();
    const std::vector<IPoint> pts = snapped(points);
    Raster shape(w, h);
    add_polygon_fill(shape, pts);
    Raster edge(w, h);
    if (outline && width >= 1) {
        auto pf = [](IPoint p) { return PointF{static_cast<double>(p.x), static_cast<double>(p.y)}; };
        // Wide edges are drawn twice as wide on the centre line and cut to the inside.
        const int edge_width = width == 1 ? 1 : width * 2 - 1;
        for (std::size_t i = 0; i < pts.size(); ++i)
            add_line(edge, pf(pts[i]), pf(pts[(i + 1) % pts.size()]), edge_width);
        if (width > 1) edge.intersect(shape);
    }
    // A width below 1 is treated as no outline, so the fill then covers the whole shape.
    paint_shape(image, std::move(shape), std::move(edge), fill, width >= 1 ? outline : std::nullopt);
}

template <DrawPixel P>
void draw_rectangle(Image<P>& image, Box box, const std::optional<Ink>& fill, const std::optional<Ink>& outline,
                    int width) {
    if (!valid_box(box)) return;
    const int w = image.width();
    const int h = image.height();
    Raster shape(w, h);
    add_rect_fill(shape, box.x0, box.y0, box.x1, box.y1);
    Raster edge(w, h);
    if (outline && width >= 1) {
        // The outline is the box minus the box inset by `width`. For box 0..9 with width 2, the
        // inner box is 2..7, which leaves a two-pixel band; when the width exceeds half the box,
        // the inner box is empty and the whole box becomes outline.
        edge = shape;
        Raster inner(w, h);
        add_rect_fill(inner, box.x0 + width, box.y0 + width, box.x1 - width, box.y1 - width);
        edge.subtract(std::move(inner));
    }
    paint_shape(image, std::move(shape), std::move(edge), fill, width >= 1 ? outline : std::nullopt);
}

template <DrawPixel P>
void draw_rounded_rectangle(Image<P>& image, Box box, double radius, const std::optional<Ink>& fill,
                            const std::optional<Ink>& outline, int width) {
    if (!valid_box(box)) return;
    const int w = image.width();
    const int h = image.height();
    Raster shape(w, h);
    add_rounded_fill(shape, box, radius, 0);
    Raster edge(w, h);
    if (outline && width >= 1) {
        edge = shape;
        Raster inner(w, h);
        // The inner shape is inset by `width`, with its corner radius reduced by the same amount
        // inside add_rounded_fill.
        add_rounded_fill(inner, box, radius, width);
        edge.subtract(std::move(inner));
    }
    paint_shape(image, std::move(shape), std::move(edge), fill, width >= 1 ? outline : std::nullopt);
}

template <DrawPixel P>
void draw_ellipse(Image<P>& image, Box box, const std::optional<Ink>& fill, const std::optional<Ink>& outline,
                  int width) {
    if (!valid_box(box)) return;
    const int w = image.width();
    const int h = image.height();
    Raster shape(w, h);
    add_ellipse_fill(shape, box);
    Raster edge(w, h);
    if (outline && width >= 1) edge = ellipse_ring(w, h, box, width);
    paint_shape(image, std::move(shape), std::move(edge), fill, width >= 1 ? outline : std::nullopt);
}

template <DrawPixel P>
void draw_arc(Image<P>& image, Box box, double start, double end, const Ink& ink, int width) {
    if (!valid_box(box) || width < 1) return;
    // The arc is the ellipse ring, cut to the angle range; it has no fill and no radii.
    Raster ring = ellipse_ring(image.width(), image.height(), box, width);
    keep_angles(ring, box, AngleRange(start, end));
    ring.paint(image, ink);
}

template <DrawPixel P>
void draw_pieslice(Image<P>& image, Box box, double start, double end, const std::optional<Ink>& fill,
                   const std::optional<Ink>& outline, int width) {
    if (!valid_box(box)) return;
    const int w = image.width();
    const int h = image.height();
    const AngleRange range(start, end);
    Raster shape(w, h);
    add_ellipse_fill(shape, box);
    keep_angles(shape, box, range);
    Raster edge(w, h);
    if (outline && width >= 1) {
        edge = ellipse_ring(w, h, box, width);
        keep_angles(edge, box, range);
        // Radii are drawn from the centre, in pixel-index coordinates, to the start and end points
        // of the centre line. They are intersected with the sector fill so they do not stick out,
        // and then joined to the arc band.
        if (!range.full()) {
            const EllipseGeom e = ellipse_of(box);
            const PointF centre{e.cx - 0.5, e.cy - 0.5};
            Raster radii(w, h);
            add_line(radii, centre, ellipse_point(box, start), width);
            add_line(radii, centre, ellipse_point(box, end), width);
            radii.intersect(shape);
            edge.unite(std::move(radii));
        }
    }
    paint_shape(image, std::move(shape), std::move(edge), fill, width >= 1 ? outline : std::nullopt);
}

template <DrawPixel P>
void draw_dashed_rectangle(Image<P>& image, Box box, const Ink& ink, int dash, int gap, int width) {
    // A negative gap is raised to 0, which makes a solid border.
    if (!valid_box(box) || width < 1 || dash < 1) return;
    gap = std::max(gap, 0);
    const int period = dash + gap;
    // Offsets are measured from the box's corner and are never negative, because the loops start
    // no earlier than x0 and y0. With dash 4 and gap 2, offsets 0-3 are on, 4-5 off and 6-9 on.
    auto on = [&](int offset) { return offset % period < dash; };
    Raster r(image.width(), image.height());
    // Loops bounded to the picture (plus the band) so that a huge box costs nothing.
    const int xs = std::max(box.x0, -width);
    const int xe = std::min(box.x1, image.width() + width);
    const int ys = std::max(box.y0, -width);
    const int ye = std::min(box.y1, image.height() + width);
    // Each column that is on receives `width` pixels inward from both the top and the bottom edge;
    // the loop below does the same for rows on the left and right edges.
    for (int x = xs; x <= xe; ++x) {
        if (!on(x - box.x0)) continue;
        for (int k = 0; k < width; ++k) {
            r.add_pixel(x, box.y0 + k);
            r.add_pixel(x, box.y1 - k);
        }
    }
    for (int y = ys; y <= ye; ++y) {
        if (!on(y - box.y0)) continue;
        for (int k = 0; k < width; ++k) {
            r.add_pixel(box.x0 + k, y);
            r.add_pixel(box.x1 - k, y);
        }
    }
    // Only the border band: a narrow box must not get dashes across its middle.
    Raster band(image.width(), image.height());
    add_rect_fill(band, box.x0, box.y0, box.x1, box.y1);
    Raster inner(image.width(), image.height());
    add_rect_fill(inner, box.x0 + width, box.y0 + width, box.x1 - width, box.y1 - width);
    band.subtract(std::move(inner));
    // Clipping to the band also removes pixels that a narrow box's opposite edges push past each
    // other.
    r.intersect(std::move(band));
    r.paint(image, ink);
}

// Explicit instantiation makes the templates defined in this file available to other translation
// units, for Rgb and Rgba pictures only.
#define VESSIK_DRAW_INSTANTIATE(P)                                                                               \
    template void draw_point<P>(Image<P>&, int, int, const Ink&);                                                \
    template void draw_line<P>(Image<P>&, PointF, PointF, const Ink&, int);                                      \
    template void draw_lines<P>(Image<P>&, std::span<const PointF>, const Ink&, int);                           \
    template void draw_polygon<P>(Image<P>&, std::span<const PointF>, const std::optional<Ink>&,                \
                                  const std::optional<Ink>&, int);                                               \
    template void draw_rectangle<P>(Image<P>&, Box, const std::optional<Ink>&, const std::optional<Ink>&, int);  \
    template void draw_rounded_rectangle<P>(Image<P>&, Box, double, const std::optional<Ink>&,                  \
                                            const std::optional<Ink>&, int);                                     \
    template void draw_ellipse<P>(Image<P>&, Box, const std::optional<Ink>&, const std::optional<Ink>&, int);    \
    template void draw_arc<P>(Image<P>&, Box, double, double, const Ink&, int);                                  \
    template void draw_pieslice<P>(Image<P>&, Box, double, double, const std::optional<Ink>&,                    \
                                   const std::optional<Ink>&, int);                                              \
    template void draw_dashed_rectangle<P>(Image<P>&, Box, const Ink&, int, int, int);

VESSIK_DRAW_INSTANTIATE(Rgb)
VESSIK_DRAW_INSTANTIATE(Rgba)
#undef VESSIK_DRAW_INSTANTIATE

}  // namespace vessik::imaging
