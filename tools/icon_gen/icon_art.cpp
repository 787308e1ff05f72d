/*
 * Builds icons from shapes defined on a square that runs from -1 to 1 on each axis, with y growing
 * downwards. A Shape is an ordered list of regions; each region has a point test, a bounding box
 * and a flag saying whether it inks or erases, and the last region that covers a point decides it.
 * Primitives (disc, rbox, line, poly, arc and others) combine with +, cut and place into motifs.
 * symbols() maps item ids to motifs, and the badge helpers frame them. sample() turns a per-point
 * paint function into an anti-aliased RGBA image, and the public draw functions build either
 * one-colour glyphs with the symbol cut out or framed colour icons.
 */
#include "icon_art.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace vessik::icon_gen {

using imaging::Rgb;
using imaging::Rgba;
using imaging::RgbaImage;

// Regions are tested in order, so a later region overrides any earlier one at the same point. A
// region is skipped when its add flag already equals the current answer, because it could not
// change it; the cheap box test also runs before the predicate. For example, disc, then a smaller
// cut disc, then a dot: a point at the centre goes inked, erased, inked.
bool Shape::contains(double x, double y) const {
    bool inked = false;
    for (const Region& r : regions)
        if (r.add != inked && x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1 && r.inside(x, y)) inked = r.add;
    return inked;
}

// Appends the other shape's regions after this shape's own, so they take priority wherever both
// cover a point; a + cut(b) therefore erases b from a, and the order of operands matters.
Shape& Shape::operator+=(const Shape& other) {
    regions.insert(regions.end(), other.regions.begin(), other.regions.end());
    return *this;
}

namespace {

constexpr double PI = std::numbers::pi;

struct P {
    double x;
    double y;
};

// The default box is effectively unbounded (±1e9), for regions whose predicate must be tested
// everywhere; place() recognises such boxes by their width.
struct Bounds {
    double x0 = -1e9, y0 = -1e9, x1 = 1e9, y1 = 1e9;
};

// Wraps one predicate into a single-region Shape; with the default Bounds the box test never
// rejects a point, so the predicate runs for every sample.
Shape region(bool add, std::function<bool(double, double)> f, Bounds b = {}) {
    Shape s;
    s.regions.push_back({add, std::move(f), b.x0, b.y0, b.x1, b.y1});
    return s;
}

// Box centred on (cx, cy) with half-extents rx and ry.
Bounds around(double cx, double cy, double rx, double ry) { return {cx - rx, cy - ry, cx + rx, cy + ry}; }

// Takes a by value, so neither operand is changed and the result holds a's regions followed by
// b's.
Shape operator+(Shape a, const Shape& b) { return a += b; }

// The same shape with every region's effect reversed: cut out where it inked.
Shape cut(const Shape& s) {
    // Flipping every flag also turns a shape's own cut regions into inking ones. So cut(disc +
    // smaller cut disc), added after something, erases the disc but re-inks its centre, which
    // keeps the inner detail of the cut-out symbol.
    Shape out = s;
    for (auto& r : out.regions) r.add = !r.add;
    return out;
}

// Scaled by `k` about the origin, turned by `deg` (clockwise on screen), then moved.
Shape place(const Shape& s, double k, double dx, double dy, double deg = 0.0) {
    // Each predicate is called at the inverse-transformed point: the offset is removed, the result
    // is divided by k, and it is rotated back by deg. The forward map sends (a, b) to (k(a·c −
    // b·sn) + dx, k(a·sn + b·c) + dy); with y pointing down, deg = 90 sends (1, 0) to (0, 1),
    // which is clockwise on screen. k must not be zero.
    const double c = std::cos(deg * PI / 180.0), sn = std::sin(deg * PI / 180.0);
    Shape out;
    for (const auto& r : s.regions) {
        auto f = r.inside;
        Shape::Region moved{r.add, [f, k, dx, dy, c, sn](double x, double y) {
                                const double u = (x - dx) / k, v = (y - dy) / k;
                                return f(u * c + v * sn, -u * sn + v * c);
                            }};
        // Only finite boxes are transformed. An unbounded box (width 1e6 or more) is not
        // recomputed, so the moved region keeps the bounds Shape::Region gives by default.
        if (r.x1 - r.x0 < 1e6) {
            moved.x0 = moved.y0 = 1e9;
            moved.x1 = moved.y1 = -1e9;
            // Transforms all four corners and takes their axis-aligned hull. After a rotation this
            // box is looser than the shape but still covers it; for example, a box from -1 to 1
            // turned 45° grows to about ±1.414.
            for (double a : {r.x0, r.x1}) {
                for (double b : {r.y0, r.y1}) {
                    const double x = k * (a * c - b * sn) + dx, y = k * (a * sn + b * c) + dy;
                    moved.x0 = std::min(moved.x0, x);
                    moved.x1 = std::max(moved.x1, x);
                    moved.y0 = std::min(moved.y0, y);
                    moved.y1 = std::max(moved.y1, y);
                }
            }
        }
        out.regions.push_back(std::move(moved));
    }
    return out;
}

Shape disc(double cx, double cy, double r, bool add = true) {
    // Inclusive distance test against r²; the box is the square around the circle.
    return region(add, [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, around(cx, cy, r, r));
}

Shape ellipse(double cx, double cy, double rx, double ry, bool add = true) {
    // Normalises by each radius, so rx and ry must be non-zero; the point is inside when u² + v² ≤
    // 1.
    return region(add, [=](double x, double y) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0;
    }, around(cx, cy, rx, ry));
}

Shape ring(double cx, double cy, double r_out, double r_in) {
    // Band between two radii; an inner radius of 0 gives a filled disc, as the hook's eye uses.
    return region(true, [=](double x, double y) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 <= r_out * r_out && d2 >= r_in * r_in;
    }, around(cx, cy, r_out, r_out));
}

Shape rbox(double x0, double y0, double x1, double y1, double r, bool add = true) {
    // Clamps the point into the inner rectangle shrunk by the corner radius and tests its distance
    // to that clamped point. rr is limited to half the shorter side, so an oversized r gives a
    // stadium and r = 0 gives a sharp box. For rbox(-0.12, -0.62, 0.12, 0.2, 0.1), rr = min(0.1,
    // 0.12, 0.41) = 0.1.
    return region(add, [=](double x, double y) {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        const double rr = std::min({r, (x1 - x0) / 2, (y1 - y0) / 2});
        const double qx = std::clamp(x, x0 + rr, x1 - rr), qy = std::clamp(y, y0 + rr, y1 - rr);
        return (x - qx) * (x - qx) + (y - qy) * (y - qy) <= rr * rr;
    }, {x0, y0, x1, y1});
}

// A rounded box with zero corner radius, so the clamped point equals the point itself everywhere
// inside.
Shape box(double x0, double y0, double x1, double y1, bool add = true) { return rbox(x0, y0, x1, y1, 0.0, add); }

double segment_distance(double x, double y, P a, P b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    // t is the projection of the point onto the segment, clamped to [0, 1], so points beyond
    // either end measure to that endpoint; this gives strokes their round caps. A zero-length
    // segment falls back to t = 0, the distance to a single point.
    const double t = len2 > 0 ? std::clamp(((x - a.x) * vx + (y - a.y) * vy) / len2, 0.0, 1.0) : 0.0;
    const double dx = x - (a.x + t * vx), dy = y - (a.y + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

// A stroke with round ends.
Shape line(P a, P b, double half_width, bool add = true) {
    // A capsule: every point within half_width of the segment; the box is the segment's extent
    // padded by the half-width.
    return region(add, [=](double x, double y) { return segment_distance(x, y, a, b) <= half_width; },
                  {std::min(a.x, b.x) - half_width, std::min(a.y, b.y) - half_width, std::max(a.x, b.x) + half_width,
                   std::max(a.y, b.y) + half_width});
}

Bounds bounds_of(const std::vector<P>& pts, double pad) {
    // Starts inverted so the first point sets every side; with no points the box stays inverted
    // and rejects every sample, so the region never inks.
    Bounds b{1e9, 1e9, -1e9, -1e9};
    for (const P& p : pts) {
        b.x0 = std::min(b.x0, p.x - pad);
        b.y0 = std::min(b.y0, p.y - pad);
        b.x1 = std::max(b.x1, p.x + pad);
        b.y1 = std::max(b.y1, p.y + pad);
    }
    return b;
}

Shape polyline(std::vector<P> pts, double half_width, bool add = true) {
    const Bounds b = bounds_of(pts, half_width);
    // Union of capsules along consecutive points; the list is moved into the lambda, and a single
    // point gives no segment and no ink.
    return region(add, [pts = std::move(pts), half_width](double x, double y) {
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            if (segment_distance(x, y, pts[i], pts[i + 1]) <= half_width) return true;
        return false;
    }, b);
}

// Non-zero winding, so a polygon may cross itself into a star.
Shape poly(std::vector<P> pts, bool add = true) {
    const Bounds b = bounds_of(pts, 0.0);
    return region(add, [pts = std::move(pts)](double x, double y) {
        // Winding count: an edge crossing the point's row in one direction adds one when the point
        // lies on one side of it, and one crossing the other way subtracts one when the point lies
        // on the other side. Any non-zero total is inside, so clockwise and counter-clockwise
        // vertex lists both work.
        int winding = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            // The modulo pairs the last vertex with the first, closing the outline without
            // repeating a point.
            const P a = pts[i], b = pts[(i + 1) % pts.size()];
            const double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
            if (a.y <= y) {
                if (b.y > y && side > 0) ++winding;
            } else if (b.y <= y && side < 0) {
                --winding;
            }
        }
        return winding != 0;
    }, b);
}

// A band of width 2 * half_width along a circle, from a0 to a1 degrees clockwise from three
// o'clock, with round ends.
Shape arc(double cx, double cy, double r, double half_width, double a0, double a1, bool add = true) {
    return region(add, [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        // atan2 gives degrees in (-180, 180], measured clockwise on screen because y points down.
        double a = std::atan2(dy, dx) * 180.0 / PI;
        auto within = [&](double ang) {
            // The offset from a0 is brought into [0, 360) so spans that pass 360 still work. For
            // a0 = 290 and a point at 10°, fmod(-280, 360) = -280, which becomes 80; 80 ≤ 320 for
            // m_release's 290..610 span, so the point is on the arc.
            double t = std::fmod(ang - a0, 360.0);
            if (t < 0) t += 360.0;
            return t <= a1 - a0;
        };
        if (within(a) && std::abs(std::sqrt(dx * dx + dy * dy) - r) <= half_width) return true;
        // Discs of radius half_width at both end angles give the round caps; they are tested even
        // when the band test fails.
        for (double e : {a0, a1}) {
            const double ex = cx + r * std::cos(e * PI / 180.0), ey = cy + r * std::sin(e * PI / 180.0);
            if ((x - ex) * (x - ex) + (y - ey) * (y - ey) <= half_width * half_width) return true;
        }
        return false;
    }, around(cx, cy, r + half_width, r + half_width));
}

Shape star(double cx, double cy, int points, double r_out, double r_in, double turn_deg = -90.0) {
    std::vector<P> pts;
    // Alternates outer and inner vertices every 180/points degrees, starting on an outer tip at
    // turn_deg; the default -90 puts the first tip straight up on screen.
    for (int i = 0; i < 2 * points; ++i) {
        const double a = (turn_deg + 180.0 * i / points) * PI / 180.0;
        const double r = i % 2 == 0 ? r_out : r_in;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return poly(pts);
}

Shape regular(double cx, double cy, int sides, double r, double turn_deg) {
    std::vector<P> pts;
    for (int i = 0; i < sides; ++i) {
        // Vertices every 360/sides degrees; the hexagon badge uses -90 so one corner points up.
        const double a = (turn_deg + 360.0 * i / sides) * PI / 180.0;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return poly(pts);
}

// A solid triangular arrow head pointing along (dx, dy) with its tip at `tip`.
Shape head(P tip, double dx, double dy, double length, double half_width) {
    // The direction is normalised; the base centre lies `length` behind the tip, and the two base
    // corners sit half_width away on each side along the perpendicular. For tip (0, -0.62)
    // pointing (0, -1) with length 0.26 and half-width 0.2, the corners are (0.2, -0.36) and
    // (-0.2, -0.36).
    const double n = std::hypot(dx, dy);
    const double ux = dx / n, uy = dy / n;
    const P base{tip.x - ux * length, tip.y - uy * length};
    return poly({tip, {base.x - uy * half_width, base.y + ux * half_width}, {base.x + uy * half_width, base.y - ux * half_width}});
}

Shape arrow(P from, P to, double half_width) {
    const double dx = to.x - from.x, dy = to.y - from.y, n = std::hypot(dx, dy);
    // The head length is 4.2 stroke half-widths and the shaft stops 80% of that before the tip, so
    // its round cap ends inside the head. With W = 0.085 the head is 0.357 long and 0.2465
    // half-wide, and the shaft ends 0.2856 before the tip.
    const double len = half_width * 4.2;
    const P neck{to.x - dx / n * len * 0.8, to.y - dy / n * len * 0.8};
    return line(from, neck, half_width) + head(to, dx, dy, len, half_width * 2.9);
}

// ---- motifs, drawn to about +-0.6 -------------------------------------------------

constexpr double W = 0.085;  // the usual stroke half-width: bold enough for 16 px

Shape m_arrow() {
    // A diagonal arrow towards the upper right, with two quadrilateral fletchings meeting at its
    // tail.
    Shape s = arrow({-0.5, 0.5}, {0.56, -0.56}, W);
    s += poly({{-0.5, 0.5}, {-0.62, 0.2}, {-0.46, 0.22}, {-0.32, 0.32}});
    s += poly({{-0.5, 0.5}, {-0.2, 0.62}, {-0.22, 0.46}, {-0.32, 0.32}});
    return s;
}

// A disc with a triangle whose apex is at y = -0.62, which is up on screen; the triangle's base
// overlaps the disc so the outline has no notch.
Shape m_drop() { return disc(0, 0.17, 0.4) + poly({{0, -0.62}, {-0.36, -0.0}, {0.36, -0.0}}); }

// Two cut discs act as bubbles inside the drop; a separate small disc added afterwards is a
// detached droplet at the upper right.
Shape m_poison() { return m_drop() + disc(-0.1, 0.22, 0.1, false) + disc(0.12, 0.0, 0.07, false) + disc(0.42, -0.42, 0.1); }

// The drop with a cross erased from it.
Shape m_detox() { return m_drop() + box(-0.07, -0.02, 0.07, 0.38, false) + box(-0.2, 0.11, 0.2, 0.25, false); }

Shape m_jaws() {
    // Two rounded bars carry four teeth each, the lower row shifted 0.15 so the rows interlock;
    // the final cut box trims the lower bar and its last tooth past x = 0.52.
    Shape s = rbox(-0.6, -0.52, 0.6, -0.36, 0.06) + rbox(-0.6, 0.36, 0.6, 0.52, 0.06);
    for (int i = 0; i < 4; ++i) {
        const double x = -0.45 + 0.3 * i;
        s += poly({{x - 0.14, -0.4}, {x + 0.14, -0.4}, {x, -0.04}});
        s += poly({{x - 0.14 + 0.15, 0.4}, {x + 0.14 + 0.15, 0.4}, {x + 0.15, 0.04}});
    }
    return s + box(0.52, 0.36, 0.7, 0.52, false);
}

Shape m_key() {
    // The cut disc hollows the key's bow; the two small boxes hanging below the shaft are its bit.
    return disc(-0.32, 0, 0.27) + disc(-0.32, 0, 0.1, false) + box(-0.1, -0.07, 0.6, 0.07) + box(0.34, 0.0, 0.44, 0.28) +
           box(0.5, 0.0, 0.6, 0.22);
}

Shape m_burst() { return star(0, 0, 8, 0.62, 0.3, -90.0) + disc(0, 0, 0.14, false); }

// The lens is the intersection of two discs of radius 0.95 centred at y = ±0.62, so it reaches x =
// ±√(0.95² − 0.62²) ≈ ±0.72 and y = ±0.33. A cut disc then opens the iris, and a smaller inked
// disc restores the pupil.
Shape m_eye() {
    Shape s = region(true, [](double x, double y) {
        const double a = (y - 0.62) * (y - 0.62) + x * x, b = (y + 0.62) * (y + 0.62) + x * x;
        return a <= 0.95 * 0.95 && b <= 0.95 * 0.95;
    });
    return s + disc(0, 0, 0.22, false) + disc(0, 0, 0.12);
}

Shape m_feather() {
    Shape vane = region(true, [](double x, double y) {
        const double a = (x - 0.3) * (x - 0.3) + y * y, b = (x + 0.3) * (x + 0.3) + y * y;
        return a <= 0.48 * 0.48 && b <= 0.48 * 0.48 && y > -0.62;
    });
    // An ellipse split by a thin cut stroke along the shaft, with a thicker quill stroke inked
    // below it; the whole is tilted 35° clockwise.
    Shape s = ellipse(0, -0.1, 0.3, 0.52);
    s += line({0, -0.3}, {0, 0.62}, 0.04, false);
    s += line({0, 0.3}, {0, 0.66}, 0.07);
    return place(s, 1.0, 0, 0, 35.0);
}

Shape m_dumbbell() {
    // A bar, two tall plates and two short outer plates, symmetric about x = 0.
    return rbox(-0.6, -0.07, 0.6, 0.07, 0.04) + rbox(-0.48, -0.36, -0.28, 0.36, 0.06) +
           rbox(0.28, -0.36, 0.48, 0.36, 0.06) + rbox(-0.62, -0.22, -0.5, 0.22, 0.04) + rbox(0.5, -0.22, 0.62, 0.22, 0.04);
}

Shape m_snowflake() {
    Shape s;
    // Three strokes through the centre, 60° apart, form six arms.
    for (int i = 0; i < 3; ++i) {
        const double a = (90.0 + 60.0 * i) * PI / 180.0, c = std::cos(a) * 0.6, sn = std::sin(a) * 0.6;
        s += line({-c, -sn}, {c, sn}, 0.075);
    }
    // Each arm gets two side branches 0.2 long, starting 0.38 from the centre and turned ±0.75
    // radians from the arm.
    for (int i = 0; i < 6; ++i) {
        const double a = (90.0 + 60.0 * i) * PI / 180.0;
        const P m{std::cos(a) * 0.38, std::sin(a) * 0.38};
        for (double side : {-1.0, 1.0}) {
            const double b = a + side * 0.75;
            s += line(m, {m.x + std::cos(b) * 0.2, m.y + std::sin(b) * 0.2}, 0.055);
        }
    }
    return s;
}

Shape m_bolt() {
    // A single six-vertex zigzag outline.
    return poly({{0.2, -0.64}, {-0.34, 0.08}, {-0.04, 0.08}, {-0.2, 0.64}, {0.36, -0.12}, {0.06, -0.12}});
}

Shape m_flame() {
    // A disc with a pointed outline above it forms the outer flame; the inner tongue and a small
    // disc are then cut, so the flame reads as an outline.
    Shape s = disc(0, 0.22, 0.36) +
              poly({{-0.36, 0.22}, {-0.28, -0.2}, {-0.1, 0.0}, {0.02, -0.62}, {0.3, -0.2}, {0.36, 0.22}});
    return s + poly({{-0.12, 0.42}, {-0.14, 0.2}, {-0.02, 0.26}, {0.04, 0.0}, {0.16, 0.2}, {0.14, 0.42}}, false) +
           disc(0.01, 0.38, 0.14, false);
}

Shape m_spiral() {
    // Archimedean spiral r = a·θ. Each point tests its own angle plus zero, one and two whole
    // turns, stopping once θ passes 2.3 turns. Points left of centre (angle π) ink at r ≈ 0.217 ±
    // 0.075 and 0.652 ± 0.075, and a dot of radius 0.09 fills the centre.
    return region(true, [](double x, double y) {
        const double r = std::hypot(x, y);
        double t = std::atan2(y, x);
        if (t < 0) t += 2 * PI;
        const double a = 0.5 / (2.3 * PI);  // radius grows to 0.55 over 2.3 turns
        for (int k = 0; k < 3; ++k) {
            const double th = t + 2 * PI * k;
            if (th > 2.3 * 2 * PI) break;
            if (std::abs(r - a * th) <= 0.075) return true;
        }
        return r <= 0.09;
    });
}

Shape m_fireball() {
    // A ball at the upper right with three trailing strokes towards the lower left; the cut disc
    // opens a hot spot inside the ball.
    Shape s = disc(0.16, -0.16, 0.36);
    s += line({-0.1, 0.1}, {-0.55, 0.55}, 0.09);
    s += line({0.1, 0.2}, {-0.3, 0.6}, 0.06);
    s += line({-0.2, -0.1}, {-0.6, 0.3}, 0.06);
    return s + disc(0.24, -0.24, 0.12, false);
}

Shape m_plus(double arm = 0.55, double half = 0.17) {
    // Two rounded bars of half-thickness `half` and half-length `arm`; the potion marks pass
    // smaller values.
    return rbox(-half, -arm, half, arm, 0.05) + rbox(-arm, -half, arm, half, 0.05);
}

Shape m_sun() {
    Shape s = disc(0, 0, 0.27);
    // Eight rays 45° apart, running from radius 0.4 to 0.6 and leaving a gap around the core disc.
    for (int i = 0; i < 8; ++i) {
        const double a = i * PI / 4;
        s += line({std::cos(a) * 0.4, std::sin(a) * 0.4}, {std::cos(a) * 0.6, std::sin(a) * 0.6}, 0.065);
    }
    return s;
}

Shape m_armor() {
    // A breastplate outline with a vertical and a horizontal seam cut from it.
    return poly({{-0.5, -0.5}, {-0.2, -0.56}, {0, -0.4}, {0.2, -0.56}, {0.5, -0.5}, {0.44, 0.1}, {0.3, 0.58}, {-0.3, 0.58}, {-0.44, 0.1}}) +
           line({0, -0.3}, {0, 0.45}, 0.05, false) + line({-0.3, 0.12}, {0.3, 0.12}, 0.045, false);
}

Shape m_bounce() {
    // A ground bar at the bottom; the incoming stroke and the outgoing arrow meet near (0, 0.24)
    // just above it.
    Shape s = rbox(-0.6, 0.42, 0.6, 0.58, 0.05);
    s += line({-0.55, -0.45}, {-0.02, 0.24}, W);
    s += arrow({0.02, 0.24}, {0.58, -0.5}, W);
    return s;
}

// A four-pointed star whose inner radius is 30% of r.
Shape m_sparkle(double r = 0.6) { return star(0, 0, 4, r, r * 0.3, -90.0); }

Shape m_hammer() {
    // Head and handle built upright, then turned 35° and nudged right.
    return place(rbox(-0.36, -0.6, 0.36, -0.26, 0.06) + rbox(-0.08, -0.3, 0.08, 0.62, 0.05), 1.0, 0.02, 0.0, 35.0);
}

Shape m_skull() {
    // A dome and a jaw box; the eyes, the nose triangle and two tooth gaps are cut after both, so
    // they pierce either part.
    return disc(0, -0.1, 0.46) + rbox(-0.26, 0.1, 0.26, 0.55, 0.08) + disc(-0.17, -0.06, 0.12, false) +
           disc(0.17, -0.06, 0.12, false) + poly({{0, 0.1}, {-0.07, 0.24}, {0.07, 0.24}}, false) +
           box(-0.1, 0.38, -0.04, 0.56, false) + box(0.04, 0.38, 0.1, 0.56, false);
}

Shape m_ankh() {
    // The loop is a ring, so it is hollow without a separate cut.
    return ring(0, -0.35, 0.25, 0.11) + rbox(-0.09, -0.14, 0.09, 0.62, 0.04) + rbox(-0.42, -0.1, 0.42, 0.06, 0.04);
}

Shape m_heart() {
    // Two lobes and a downward-pointing triangle whose top edge at y = -0.06 overlaps the lobes.
    return disc(-0.22, -0.16, 0.28) + disc(0.22, -0.16, 0.28) + poly({{-0.48, -0.06}, {0.48, -0.06}, {0, 0.56}});
}

Shape m_paw() {
    // One pad and four toe ellipses above it.
    return ellipse(0, 0.22, 0.3, 0.26) + ellipse(-0.4, -0.12, 0.12, 0.15) + ellipse(-0.15, -0.4, 0.12, 0.16) +
           ellipse(0.15, -0.4, 0.12, 0.16) + ellipse(0.4, -0.12, 0.12, 0.15);
}

// A crescent: a disc with an offset disc cut from its upper right.
Shape m_moon() { return disc(0, 0, 0.56) + disc(0.26, -0.18, 0.46, false); }

Shape m_waves() {
    Shape s;
    for (int i = 0; i < 3; ++i) {
        const double y0 = -0.36 + 0.36 * i;
        // Each band follows y0 + 0.09·sin(2πx/0.58), so its period is 0.58 in x; it is 0.14 thick
        // and clipped to |x| ≤ 0.58. y0 is captured per band.
        s += region(true, [y0](double x, double y) {
            if (x < -0.58 || x > 0.58) return false;
            return std::abs(y - (y0 + 0.09 * std::sin(x * 2 * PI / 0.58))) <= 0.07;
        });
    }
    return s;
}

Shape m_ghost() {
    // A dome and a body box with three scallop discs along the bottom; the two cut discs fall
    // between the scallops, and the eyes are cut last.
    Shape s = disc(0, -0.12, 0.42) + box(-0.42, -0.12, 0.42, 0.42);
    for (int i = 0; i < 3; ++i) s += disc(-0.28 + 0.28 * i, 0.42, 0.14);
    s += disc(-0.14, 0.56, 0.09, false) + disc(0.14, 0.56, 0.09, false);
    return s + ellipse(-0.15, -0.14, 0.08, 0.12, false) + ellipse(0.15, -0.14, 0.08, 0.12, false);
}

Shape m_apple() {
    // Two overlapping discs form the body; the leaf is an ellipse turned 25° counter-clockwise and
    // moved to the stem's top.
    return disc(-0.18, 0.1, 0.4) + disc(0.18, 0.1, 0.4) + line({0.0, -0.3}, {0.08, -0.55}, 0.05) +
           place(ellipse(0, 0, 0.18, 0.08), 1.0, 0.26, -0.5, -25.0);
}

Shape m_cycle() {
    // Two arcs, each with its own head at one end, form a circle of chasing arrows.
    Shape s = arc(0, 0, 0.44, W, 200, 330) + head({0.56, 0.12}, 0.35, 1.0, 0.26, 0.2);
    s += arc(0, 0, 0.44, W, 20, 150) + head({-0.56, -0.12}, -0.35, -1.0, 0.26, 0.2);
    return s;
}

// The middle cut ellipse hollows the outer one into a ring, and the innermost ellipse is then
// re-inked as a core.
Shape m_portal() { return ellipse(0, 0, 0.6, 0.6) + ellipse(0, 0, 0.44, 0.44, false) + ellipse(0, 0, 0.26, 0.26); }

Shape m_claws() {
    Shape s;
    for (int i = 0; i < 3; ++i) {
        const double dx = -0.3 + 0.3 * i;
        s += region(true, [dx](double x, double y) {
            // t runs down the motif; each claw's centre slides from dx + 0.18 at the top to dx −
            // 0.18 at the bottom, and its half-width 0.1·sin(tπ) is zero at both ends. At y = 0, t
            // = 0.5, so the claw is centred on dx and 0.1 half-wide.
            const double t = (y + 0.6) / 1.2;  // 0 at the top, 1 at the bottom
            if (t < 0 || t > 1) return false;
            const double cx = dx + 0.18 - 0.36 * t, hw = 0.1 * std::sin(t * PI);
            return std::abs(x - cx) <= hw;
        });
    }
    return s;
}

Shape m_chevrons() {
    // Two open three-point polylines.
    return polyline({{-0.5, -0.45}, {-0.08, 0}, {-0.5, 0.45}}, W) + polyline({{0.02, -0.45}, {0.44, 0}, {0.02, 0.45}}, W);
}

Shape m_sword(double deg = 45.0) {
    // The blade is built pointing down, with its tip at y = 0.68, and then turned deg + 180°. The
    // default 45 points the tip to the upper right and -45 to the upper left, which is what the
    // crossed swords rely on.
    Shape s = poly({{-0.1, -0.3}, {0.1, -0.3}, {0.1, 0.46}, {0, 0.68}, {-0.1, 0.46}}) + rbox(-0.3, -0.4, 0.3, -0.26, 0.05) +
              rbox(-0.065, -0.62, 0.065, -0.34, 0.02) + disc(0, -0.64, 0.09);
    return place(s, 0.95, 0, 0, deg + 180.0);
}

Shape m_crossed_swords() { return m_sword(45.0) + m_sword(-45.0); }

Shape m_helmet() {
    // A dome over a box; the visor slot and nose bar are cut, and the lower corners are cut away
    // to leave cheek guards.
    return disc(0, -0.05, 0.5) + box(-0.5, -0.05, 0.5, 0.52) + box(-0.36, -0.02, 0.36, 0.08, false) +
           box(-0.05, 0.08, 0.05, 0.52, false) + box(-0.5, 0.38, -0.16, 0.6, false) + box(0.16, 0.38, 0.5, 0.6, false);
}

Shape m_small_shield() {
    // Straight sides down to y = 0, then a half-ellipse taper to a point at y = 0.62; the max
    // guards the square root at the tip.
    return region(true, [](double x, double y) {
        if (y < -0.55 || y > 0.62) return false;
        if (y <= 0.0) return std::abs(x) <= 0.46;
        const double t = y / 0.62;
        return std::abs(x) <= 0.46 * std::sqrt(std::max(0.0, 1 - t * t));
    });
}

Shape m_push() {
    // An arrow driving at two upright bars.
    return arrow({-0.6, 0}, {0.3, 0}, W) + line({0.5, -0.5}, {0.5, 0.5}, 0.07) + line({0.64, -0.34}, {0.64, 0.34}, 0.05);
}

Shape m_double_arrow() {
    // Two parallel diagonal arrows, each nudged slightly off the other.
    return place(arrow({-0.5, 0.3}, {0.45, -0.65}, 0.07), 1, -0.08, 0.08) + place(arrow({-0.3, 0.6}, {0.62, -0.32}, 0.07), 1, 0.0, 0.02);
}

Shape m_exit() {
    // A door frame hollowed by a cut box, with an arrow leaving through it.
    return box(-0.55, -0.55, 0.1, 0.55) + box(-0.42, -0.42, -0.03, 0.42, false) + arrow({-0.15, 0}, {0.62, 0}, W);
}

Shape m_crosshair() {
    // A ring, four ticks outside it and a centre dot.
    return ring(0, 0, 0.5, 0.36) + box(-0.05, -0.64, 0.05, -0.22) + box(-0.05, 0.22, 0.05, 0.64) + box(-0.64, -0.05, -0.22, 0.05) +
           box(0.22, -0.05, 0.64, 0.05) + disc(0, 0, 0.08);
}

Shape m_hook() {
    // A shaft, and a lower half circle drawn from three o'clock through six; an upward barb head
    // sits at its left end, and a ring with zero inner radius is a solid eye at the top.
    return line({0.1, -0.6}, {0.1, 0.2}, 0.075) + arc(-0.15, 0.2, 0.25, 0.075, 0, 180) + head({-0.4, -0.05}, 0, -1, 0.22, 0.16) +
           ring(0.1, -0.6, 0.12, 0.0) + line({-0.5, 0.6}, {0.1, 0.6}, 0.04);
}

Shape m_dagger(double deg) {
    // The blade is built pointing down and turned by deg, so backstab's 0 keeps the tip down.
    Shape s = poly({{-0.14, -0.2}, {0.14, -0.2}, {0.0, 0.66}}) + rbox(-0.3, -0.3, 0.3, -0.17, 0.05) +
              rbox(-0.07, -0.58, 0.07, -0.26, 0.02) + disc(0, -0.6, 0.09);
    return place(s, 0.95, 0, 0, deg);
}

// An arc with a pointed tip and a droplet at its other end.
Shape m_sting() { return arc(0.05, -0.1, 0.38, W, 90, 300) + poly({{-0.05, 0.28}, {0.3, 0.62}, {0.18, 0.24}}) + disc(0.37, -0.3, 0.1); }

Shape m_dust() {
    // Overlapping discs make a cloud, with two small four-pointed stars above it.
    return disc(-0.2, 0.15, 0.26) + disc(0.15, 0.05, 0.3) + disc(0.0, 0.32, 0.24) + disc(0.33, 0.3, 0.2) + disc(-0.38, 0.36, 0.16) +
           star(0.26, -0.42, 4, 0.22, 0.07) + star(-0.34, -0.3, 4, 0.16, 0.05);
}

// Crossed strokes; the cut disc clears the crossing and a small dot is re-inked in the gap.
Shape m_slashes() { return line({-0.55, -0.55}, {0.55, 0.55}, W) + line({0.55, -0.55}, {-0.55, 0.55}, W) + disc(0, 0, 0.14, false) + disc(0, 0, 0.06); }

Shape m_pick() {
    // An arc head and a handle, turned together 35°.
    return place(arc(0, 0.36, 0.7, 0.08, 220, 320) + rbox(-0.06, -0.36, 0.06, 0.66, 0.03), 0.95, 0, 0.0, 35.0);
}

// The cut disc and the re-inked smaller disc leave a rim around the food, with a handle to the
// upper right.
Shape m_pan() { return disc(-0.15, 0.08, 0.4) + disc(-0.15, 0.08, 0.28, false) + disc(-0.15, 0.08, 0.2) + line({0.2, -0.25}, {0.6, -0.6}, 0.07); }

// The wide cut stroke followed by a narrower inked one along the same line leaves a thin gap on
// both sides of the slash.
Shape m_eye_slashed() { return m_eye() + line({-0.55, 0.5}, {0.55, -0.5}, 0.12, false) + line({-0.55, 0.5}, {0.55, -0.5}, 0.06); }

Shape m_axe() {
    // A handle with a blade outline on its upper right, turned 20°.
    Shape s = rbox(-0.05, -0.6, 0.05, 0.64, 0.03) + poly({{0.02, -0.52}, {0.52, -0.66}, {0.6, -0.28}, {0.44, 0.0}, {0.02, -0.14}});
    return place(s, 1.0, -0.05, 0.0, 20.0);
}

// The navigator's skill: a compass rose in its ring.
Shape m_sextant() { return ring(0, 0, 0.62, 0.5) + star(0, 0, 4, 0.5, 0.13, -90.0) + disc(0, 0, 0.07, false); }

Shape m_anvil() {
    // A nine-vertex anvil outline on a rounded foot.
    return poly({{-0.62, -0.32}, {0.56, -0.32}, {0.56, -0.08}, {0.2, 0.02}, {0.2, 0.26}, {-0.2, 0.26}, {-0.2, 0.02}, {-0.36, -0.08}, {-0.62, -0.2}}) +
           rbox(-0.4, 0.26, 0.4, 0.46, 0.04);
}

Shape m_needle() {
    // The eye is cut inside the placed group, so it turns with the needle; the thread arc is added
    // outside and stays untransformed.
    return place(poly({{-0.09, -0.62}, {0.09, -0.62}, {0.09, 0.36}, {0, 0.66}, {-0.09, 0.36}}) + ellipse(0, -0.45, 0.035, 0.1, false), 1, 0.2, 0.0, 30.0) +
           arc(-0.14, 0.05, 0.32, 0.065, 120, 350);
}

Shape m_gear(double teeth_r = 0.6, double body_r = 0.44, double hole_r = 0.17) {
    // Each tooth is one box turned by a multiple of 45°; it starts 0.05 inside the body so no seam
    // shows.
    Shape s = disc(0, 0, body_r);
    for (int i = 0; i < 8; ++i) s += place(rbox(-0.1, -teeth_r, 0.1, -body_r + 0.05, 0.03), 1.0, 0, 0, 45.0 * i);
    return s + disc(0, 0, hole_r, false);
}

Shape m_saw() {
    // A blade bar with six teeth below it, spaced 0.15 apart, and a rounded grip with a cut hole.
    Shape s = rbox(-0.58, -0.3, 0.3, 0.12, 0.04);
    for (int i = 0; i < 6; ++i) s += poly({{-0.58 + 0.15 * i, 0.1}, {-0.43 + 0.15 * i, 0.1}, {-0.505 + 0.15 * i, 0.28}});
    return s + rbox(0.24, -0.38, 0.62, 0.2, 0.1) + rbox(0.36, -0.24, 0.5, 0.06, 0.05, false);
}

// A round body, a neck and a lip.
Shape m_flask_small() { return disc(0, 0.2, 0.4) + rbox(-0.13, -0.55, 0.13, 0.0, 0.03) + rbox(-0.2, -0.62, 0.2, -0.5, 0.04); }

Shape m_footprints() {
    Shape s;
    // Each print is a sole ellipse and a toe ellipse 0.38 below its centre.
    for (auto [x, y] : {P{-0.25, 0.2}, P{0.25, -0.25}}) {
        s += ellipse(x, y, 0.16, 0.26) + ellipse(x, y + 0.38, 0.12, 0.1);
    }
    return s;
}

// A ring as the lens and a thick stroke as the handle.
Shape m_magnifier() { return ring(-0.12, -0.12, 0.42, 0.26) + line({0.18, 0.18}, {0.56, 0.56}, 0.1); }

Shape m_bone() {
    // A shaft with two discs at each end, turned 40° counter-clockwise.
    return place(rbox(-0.45, -0.09, 0.45, 0.09, 0.02) + disc(-0.48, -0.1, 0.13) + disc(-0.48, 0.1, 0.13) + disc(0.48, -0.1, 0.13) +
                     disc(0.48, 0.1, 0.13),
                 1, 0, 0, -40.0);
}

Shape m_fish() {
    // An oval body, a tail triangle and a cut eye.
    return ellipse(-0.1, 0, 0.42, 0.26) + poly({{0.22, 0}, {0.62, -0.3}, {0.62, 0.3}}) + disc(-0.3, -0.06, 0.06, false);
}

// A rounded bar and a dot below it.
Shape m_exclaim() { return rbox(-0.12, -0.62, 0.12, 0.2, 0.1) + disc(0, 0.48, 0.13); }

// An upper half-circle shackle over a rounded body, with a keyhole disc and slot cut from the
// body.
Shape m_padlock() { return arc(0, -0.2, 0.26, 0.075, 180, 360) + box(-0.34, -0.22, 0.34, -0.16) + rbox(-0.44, -0.12, 0.44, 0.56, 0.08) +
                           disc(0, 0.12, 0.1, false) + box(-0.04, 0.12, 0.04, 0.36, false); }

Shape m_lotus() {
    // Three petals, the outer two turned ±40°, over a flat base ellipse, with a small dot above.
    return place(ellipse(0, 0, 0.13, 0.36), 1, 0, -0.12) + place(ellipse(0, 0, 0.13, 0.34), 1, -0.3, 0.02, -40) +
           place(ellipse(0, 0, 0.13, 0.34), 1, 0.3, 0.02, 40) + ellipse(0, 0.34, 0.56, 0.1) + disc(0, -0.56, 0.08);
}

Shape m_fist() {
    // The fist and thumb boxes; three narrow cut boxes separate the fingers, and a thin cut stroke
    // marks the knuckle line.
    Shape s = rbox(-0.42, -0.34, 0.42, 0.2, 0.12) + rbox(-0.26, 0.1, 0.34, 0.58, 0.06);
    for (int i = 1; i < 4; ++i) s += box(-0.42 + 0.21 * i - 0.02, -0.34, -0.42 + 0.21 * i + 0.02, -0.06, false);
    return s + line({-0.48, 0.06}, {-0.1, 0.06}, 0.09) + line({-0.26, 0.2}, {0.34, 0.2}, 0.025, false);
}

Shape m_bow() {
    // A shallow arc from 135° to 225° on a circle centred to the right, so the bow curves on the
    // left, with a string and an arrow.
    return arc(0.5, 0, 0.85, 0.1, 135, 225) + line({-0.1, -0.6}, {-0.1, 0.6}, 0.04) + arrow({-0.3, 0.0}, {0.62, 0.0}, 0.07);
}

// A diagonal staff with a half-size sparkle at its top.
Shape m_staff() { return line({-0.45, 0.6}, {0.12, -0.12}, 0.07) + place(m_sparkle(0.3), 1, 0.3, -0.3); }

Shape m_question() {
    // The arc runs from 180° past 360° to 40°, so the hook wraps over the top and ends at the
    // lower right; a stroke and a dot finish the mark.
    return arc(0, -0.26, 0.28, 0.1, 180, 400) + line({0.06, 0.0}, {0.0, 0.2}, 0.1) + disc(0, 0.5, 0.12);
}

// Two rounded bars.
Shape m_pause() { return rbox(-0.38, -0.5, -0.1, 0.5, 0.06) + rbox(0.1, -0.5, 0.38, 0.5, 0.06); }

// Three dots in a row.
Shape m_dots() { return disc(-0.4, 0, 0.13) + disc(0, 0, 0.13) + disc(0.4, 0, 0.13); }

Shape m_house() {
    // A house outline with a rounded door cut from it.
    return poly({{0, -0.62}, {0.6, -0.08}, {0.46, -0.08}, {0.46, 0.55}, {-0.46, 0.55}, {-0.46, -0.08}, {-0.6, -0.08}}) +
           rbox(-0.14, 0.12, 0.14, 0.55, 0.1, false);
}

// A pole and a triangular pennant.
Shape m_flag() { return line({-0.4, -0.6}, {-0.4, 0.62}, 0.06) + poly({{-0.36, -0.56}, {0.56, -0.3}, {-0.36, -0.02}}); }

Shape m_move() {
    // Two crossing strokes with a head at each of the four ends.
    return line({-0.4, 0}, {0.4, 0}, 0.06) + line({0, -0.4}, {0, 0.4}, 0.06) + head({0.62, 0}, 1, 0, 0.26, 0.2) +
           head({-0.62, 0}, -1, 0, 0.26, 0.2) + head({0, 0.62}, 0, 1, 0.26, 0.2) + head({0, -0.62}, 0, -1, 0.26, 0.2);
}

// A 320° arc broken at the top, with an arrow rising through the gap.
Shape m_release() { return arc(0, 0.06, 0.46, 0.075, 290, 610) + arrow({0, 0.2}, {0, -0.64}, W); }

// A downward arrow onto a bar.
Shape m_heel() { return arrow({0, -0.6}, {0, 0.3}, W) + rbox(-0.45, 0.46, 0.45, 0.6, 0.05); }

// ---- modifiers -----------------------------------------------------------------------

// A spell cast on the ground: the symbol lifted over a broken ground line.
Shape field(const Shape& s) {
    // The symbol is scaled to 0.74 and lifted 0.14, and three rounded segments form a ground line
    // near the bottom.
    return place(s, 0.74, 0, -0.14) + rbox(-0.62, 0.46, -0.26, 0.6, 0.05) + rbox(-0.16, 0.46, 0.16, 0.6, 0.05) +
           rbox(0.26, 0.46, 0.62, 0.6, 0.05);
}

// A raised or lowered stat: the symbol with a solid arrow head beside it.
Shape stat(const Shape& s, bool up) {
    // The symbol shrinks to 0.72 and shifts left, moving down for up and up for down, so the arrow
    // at x = 0.44 clears it. The arrow's box is its shaft behind the head.
    Shape out = place(s, 0.72, -0.14, up ? 0.12 : -0.12);
    const P tip = up ? P{0.44, -0.64} : P{0.44, 0.64};
    out += head(tip, 0, up ? -1 : 1, 0.34, 0.24) + box(0.37, up ? -0.32 : 0.12, 0.51, up ? -0.12 : 0.32);
    return out;
}

// The strength of a spell in a series (lesser, plain, greater, full): dots under the symbol.
Shape rank(const Shape& s, int n) {
    // n dots centred under the symbol, 0.24 apart: n = 3 gives offsets -0.24, 0, 0.24 and n = 2
    // gives -0.12, 0.12.
    Shape out = place(s, 0.8, 0, -0.1);
    for (int i = 0; i < n; ++i) out += disc((i - (n - 1) / 2.0) * 0.24, 0.58, 0.085);
    return out;
}

// Three half-size copies in a triangle, one on top.
Shape trio(const Shape& s) { return place(s, 0.5, 0, -0.3) + place(s, 0.5, -0.32, 0.28) + place(s, 0.5, 0.32, 0.28); }

// The symbol is shifted to the lower left, with a small plus at the upper right.
Shape with_plus(const Shape& s) { return place(s, 0.82, -0.1, 0.08) + place(m_plus(0.5, 0.16), 0.42, 0.42, -0.42); }

// A sparkle cut from the shield.
Shape resisting_magic() { return m_small_shield() + place(cut(m_sparkle()), 0.5, 0, -0.02); }

// Built once on the first call and never freed, so the returned reference stays valid for the rest
// of the run. std::less<> lets string_view keys be looked up without building a std::string.
// Several ids share a builder, and each builder runs again on every lookup.
const std::map<std::string, std::function<Shape()>, std::less<>>& symbols() {
    static const auto* table = new std::map<std::string, std::function<Shape()>, std::less<>>{
        // wizard
        {"magic_arrow", m_arrow},
        {"poison", m_poison},
        {"magic_trap", m_jaws},
        {"magic_disarm", m_key},
        {"explosion", m_burst},
        {"simple_mind", [] { return stat(m_eye(), false); }},
        {"clumsy", [] { return stat(m_feather(), false); }},
        {"weaken", [] { return stat(m_dumbbell(), false); }},
        {"paralyze", m_snowflake},
        {"lightning_bolt", m_bolt},
        {"fire_field", [] { return field(m_flame()); }},
        {"drain_mana", [] { return stat(m_drop(), false); }},
        {"disorient", m_spiral},
        {"paralyze_field", [] { return field(m_snowflake()); }},
        {"poison_field", [] { return field(m_poison()); }},
        {"fireball", m_fireball},
        {"disorient_field", [] { return field(m_spiral()); }},
        // cleric
        {"lesser_heal", [] { return rank(m_plus(), 1); }},
        {"lesser_detoxify", [] { return rank(m_detox(), 1); }},
        {"holy_arrow", [] { return m_arrow() + place(m_sparkle(), 0.36, 0.38, 0.36); }},
        {"radiance", m_sun},
        {"greater_heal", [] { return rank(m_plus(), 2); }},
        {"greater_detoxify", [] { return rank(m_detox(), 2); }},
        {"strength", [] { return stat(m_dumbbell(), true); }},
        {"agility", [] { return stat(m_feather(), true); }},
        {"elevate_mind", [] { return stat(m_eye(), true); }},
        {"reflective_armor", m_armor},
        {"magic_reflection", m_bounce},
        {"remove_curse", [] { return m_sparkle() + place(m_sparkle(), 0.35, 0.42, 0.42); }},
        {"smite", m_hammer},
        {"full_detoxify", [] { return rank(m_detox(), 3); }},
        {"turn_undead", m_skull},
        {"full_heal", [] { return rank(m_plus(), 3); }},
        {"resurrect", m_ankh},
        {"purifying_flames", [] { return m_flame() + place(m_sparkle(), 0.3, 0.4, -0.42); }},
        {"mass_heal", [] { return trio(m_plus()); }},
        // druid
        {"reveal", m_eye},
        {"heal_pet", [] { return with_plus(m_paw()); }},
        {"pacify", m_heart},
        {"night_vision", m_moon},
        {"invisibility", m_ghost},
        {"create_food", m_apple},
        {"calm", m_waves},
        {"summon_pet", m_paw},
        {"lesser_shapeshift", [] { return rank(m_cycle(), 1); }},
        {"teleport", m_portal},
        {"summon_creature", [] { return rank(m_claws(), 1); }},
        {"shapeshift", [] { return rank(m_cycle(), 2); }},
        {"evasion", m_chevrons},
        {"greater_summon_creature", [] { return rank(m_claws(), 2); }},
        {"greater_shapeshift", [] { return rank(m_cycle(), 3); }},
        // fighter, ranger, rogue
        {"challenging_strike", [] { return place(m_sword(45.0), 0.9, -0.12, 0.05) + place(m_exclaim(), 0.5, 0.4, -0.3); }},
        {"double_strike", m_crossed_swords},
        {"battle_ready", m_helmet},
        {"lesser_defensive_stance", [] { return rank(m_small_shield(), 1); }},
        {"knockback", m_push},
        {"rage", m_flame},
        {"booming_blow", [] { return place(m_hammer(), 0.85, -0.08, 0.08) + place(m_burst(), 0.4, 0.4, -0.4); }},
        {"greater_defensive_stance", [] { return rank(m_small_shield(), 2); }},
        {"double_shot", m_double_arrow},
        {"rangers_swiftness", m_chevrons},
        {"escape_move", m_exit},
        {"aimed_shot", m_crosshair},
        {"grappling_shot", m_hook},
        {"discombobulating_blow", [] { return place(m_spiral(), 0.82, -0.08, 0.08) + place(m_sparkle(), 0.36, 0.42, -0.42); }},
        {"instant_strike", [] { return place(m_dagger(-135.0), 0.9, -0.06, 0.06) + place(m_bolt(), 0.42, 0.38, 0.3); }},
        {"sting", m_sting},
        {"explosive_dust", m_dust},
        {"backstab", [] { return m_dagger(0.0); }},
        {"decimate", m_slashes},
        // skills
        {"mining", m_pick},
        {"cooking", m_pan},
        {"hiding", m_eye_slashed},
        {"lumberjacking", m_axe},
        {"enchanting", [] { return m_sparkle() + place(m_sparkle(), 0.3, -0.45, 0.45); }},
        {"sextant", m_sextant},
        {"blacksmithing", m_anvil},
        {"tailoring", m_needle},
        {"tinkering", [] { return m_gear(); }},
        {"woodcrafting", m_saw},
        {"poisoning", [] { return place(m_dagger(180.0), 0.9, -0.14, 0.0) + place(m_drop(), 0.45, 0.36, 0.3); }},
        {"alchemy_cleric", [] { return place(m_flask_small(), 0.9, -0.12, 0.06) + place(m_plus(), 0.4, 0.4, -0.38); }},
        {"alchemy_druid", [] { return place(m_flask_small(), 0.9, -0.12, 0.06) + place(ellipse(0, 0, 0.3, 0.55), 0.5, 0.42, -0.34, 35); }},
        {"stealth", m_footprints},
        {"tracking", [] { return place(m_footprints(), 0.8, -0.12, 0.1) + place(m_magnifier(), 0.45, 0.36, -0.36); }},
        {"detecting_hidden", m_magnifier},
        {"anatomy", m_bone},
        {"fishing", m_fish},
        {"taming", m_paw},
        {"provocation", m_exclaim},
        {"lockpicking", m_padlock},
        {"removing_traps", [] { return place(m_jaws(), 0.8, 0, 0) + line({-0.6, 0.6}, {0.6, -0.6}, 0.14, false) + line({-0.6, 0.6}, {0.6, -0.6}, 0.07); }},
        {"healing", [] { return place(m_plus(), 0.9, 0, 0, 45.0); }},
        {"meditation", m_lotus},
        {"melee", [] { return m_sword(45.0); }},
        {"parrying", m_small_shield},
        {"archery", m_bow},
        {"wrestling", m_fist},
        {"resisting_magic", resisting_magic},
        {"magery", m_staff},
        // pet commands
        {"pet_guard", m_small_shield},
        {"pet_attack", m_claws},
        {"pet_heel", m_heel},
        {"pet_move", m_move},
        {"pet_stay", m_pause},
        {"pet_release", m_release},
        {"pet_speak", m_dots},
        {"pet_stable", m_house},
        {"pet_claim", m_flag},
        // potions: the mark on the flask
        {"greater_heal_potion", [] { return m_plus(); }},
        {"lesser_heal_potion", [] { return m_plus(0.4, 0.13); }},
        {"full_heal_potion", m_heart},
        {"greater_mana_potion", [] { return m_sparkle(); }},
        {"lesser_mana_potion", [] { return m_sparkle(0.45); }},
        {"lesser_detoxify_potion", [] { return place(m_drop(), 0.75, 0, 0); }},
        {"greater_detoxify_potion", m_drop},
        {"invisibility_potion", m_ghost},
        {"night_vision_potion", m_moon},
        {"elevate_mind_potion", m_eye},
    };
    return *table;
}

// ---- badges ----------------------------------------------------------------------------

Shape badge_shape(Badge b) {
    // Each badge fills roughly ±0.95 of the square, leaving the symbol room inside.
    switch (b) {
        case Badge::orb:
            return disc(0, 0, 0.94);
        case Badge::shield:
            return region(true, [](double x, double y) {
                if (y < -0.9 || y > 0.96) return false;
                // Above y = -0.78 the sides narrow to chamfer the top corners; at y = -0.9 the
                // half-width is 0.86 − 0.12·1.2 = 0.716.
                if (y <= -0.1) return std::abs(x) <= 0.86 - (y < -0.78 ? (y + 0.78) * -1.2 : 0.0);
                // Below y = -0.1 the sides follow a quarter-ellipse that reaches zero width at y =
                // 0.96.
                const double t = (y + 0.1) / 1.06;
                return std::abs(x) <= 0.86 * std::sqrt(std::max(0.0, 1 - t * t));
            });
        case Badge::hexagon:
            return regular(0, 0, 6, 0.97, -90.0);
        case Badge::banner:
            return poly({{-0.8, -0.92}, {0.8, -0.92}, {0.8, 0.96}, {0, 0.56}, {-0.8, 0.96}});
        case Badge::tablet:
            return rbox(-0.9, -0.9, 0.9, 0.9, 0.22);
        case Badge::bubble:
            // A rounded box with a tail triangle below its lower left.
            return rbox(-0.94, -0.84, 0.94, 0.6, 0.36) + poly({{-0.5, 0.4}, {-0.6, 0.98}, {-0.04, 0.5}});
        case Badge::unknown:
            // An outline only: the inner box is cut, so draw_glyph can ink the question mark
            // inside the hollow.
            return rbox(-0.9, -0.9, 0.9, 0.9, 0.22) + rbox(-0.7, -0.7, 0.7, 0.7, 0.06, false);
    }
    // Reached only for a value outside the enum's listed cases.
    throw std::logic_error("unknown badge");
}

// Where the symbol sits inside its badge.
Shape in_badge(const Shape& symbol, Badge b) {
    // Scale and vertical offset per badge keep the symbol inside badges that are not symmetric top
    // to bottom, such as the shield's point, the banner's notch and the bubble's tail.
    switch (b) {
        case Badge::orb: return place(symbol, 1.0, 0, 0);
        case Badge::shield: return place(symbol, 0.92, 0, -0.06);
        case Badge::hexagon: return place(symbol, 0.95, 0, 0);
        case Badge::banner: return place(symbol, 0.9, 0, -0.14);
        case Badge::tablet: return place(symbol, 1.04, 0, 0);
        case Badge::bubble: return place(symbol, 0.86, 0, -0.13);
        case Badge::unknown: return place(symbol, 0.9, 0, 0);
    }
    throw std::logic_error("unknown badge");
}

// The badge shrunk towards its middle: the inside of its rim.
Shape badge_inner(Badge b, double rim) {
    // rim is the fraction removed: 0.1 scales the badge to 0.9. The shield, banner and bubble are
    // also shifted up slightly to even out their rims.
    const double k = 1.0 - rim;
    switch (b) {
        case Badge::shield: return place(badge_shape(b), k, 0, -0.03);
        case Badge::banner: return place(badge_shape(b), k, 0, -0.02);
        case Badge::bubble: return place(badge_shape(b), k, 0, -0.03);
        default: return place(badge_shape(b), k, 0, 0);
    }
}

// ---- sampling ------------------------------------------------------------------------

int samples_per_side(int px) { return px <= 64 ? 8 : 4; }

// Each pixel is the average of a grid of samples; `paint` gives the premultiplied-free
// colour of one sample point (alpha 0 for outside).
template <class Paint>
RgbaImage sample(int px, Paint paint) {
    // 8×8 samples per pixel up to 64 px and 4×4 above, so each pixel averages 64 or 16 sample
    // points.
    const int ss = samples_per_side(px);
    RgbaImage out(px, px);
    for (int py = 0; py < px; ++py) {
        for (int pxl = 0; pxl < px; ++pxl) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    // The sample centre is mapped to [-1, 1]; at px = 16 with ss = 8, the first
                    // sample of column 0 lands at (0.0625/16)·2 − 1 = -0.9921875.
                    const double x = ((pxl + (sx + 0.5) / ss) / px) * 2.0 - 1.0;
                    const double y = ((py + (sy + 0.5) / ss) / px) * 2.0 - 1.0;
                    const Rgba c = paint(x, y);
                    const double ca = c.a / 255.0;
                    // Colour is weighted by each sample's alpha, so transparent samples add
                    // nothing to the hue.
                    r += c.r * ca;
                    g += c.g * ca;
                    b += c.b * ca;
                    a += ca;
                }
            }
            Rgba& o = out.at(pxl, py);
            const double n = ss * ss;
            // Colour is divided by the total weight rather than the sample count, so a
            // half-covered edge keeps the full ink colour and only its alpha drops.
            if (a > 0) {
                o.r = static_cast<std::uint8_t>(std::lround(r / a));
                o.g = static_cast<std::uint8_t>(std::lround(g / a));
                o.b = static_cast<std::uint8_t>(std::lround(b / a));
            }
            // Coverage is the mean alpha over all ss² samples.
            o.a = static_cast<std::uint8_t>(std::lround(a / n * 255.0));
            if (o.a == 0) o = {};  // one transparent value: smaller files, no stray colour
        }
    }
    return out;
}

RgbaImage one_colour(const Shape& s, Rgb ink, int px) {
    // Every sample is either the ink at full alpha or transparent, so only coverage varies between
    // pixels.
    const Rgba on = imaging::with_alpha(ink);
    return sample(px, [&](double x, double y) { return s.contains(x, y) ? on : Rgba{}; });
}

Rgb mix(Rgb a, Rgb b, double t) {
    // Linear blend with rounding: t = 0 gives a and t = 1 gives b.
    auto m = [t](int u, int v) { return static_cast<std::uint8_t>(std::lround(u + (v - u) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}
// Keeps the fraction k of the colour: k = 1 leaves it and 0 gives black.
Rgb shade(Rgb c, double k) { return mix({0, 0, 0}, c, k); }
// Moves the fraction k of the way towards white.
Rgb tint(Rgb c, double k) { return mix(c, {255, 255, 255}, k); }

// The near-white used for symbols on colour icons and potions.
constexpr Rgb SYMBOL_LIGHT{252, 246, 232};

// A filled frame with a rim, a light top, and a light symbol with a dark offset shadow:
// the look every colour icon shares.
RgbaImage framed(const Shape& frame, const Shape& inner, const Shape& symbol, Rgb colour, Rgb rim, Rgb light, int px) {
    // The shadow offset is in shape units, where the image spans 2. 1.6/px is 0.8 pixel, with a
    // floor of 0.045: at 16 px the offset is 0.1, and at 64 px the floor applies.
    const double off = std::max(0.045, 1.6 / px);
    const Rgb top = tint(colour, 0.22), bottom = shade(colour, 0.78);
    const Rgb shadow = shade(colour, 0.42);
    return sample(px, [&](double x, double y) -> Rgba {
        // The tests run from front layer to back: outside, rim, symbol, shadow, then body. Moving
        // the symbol test after the shadow test would darken the symbol itself.
        if (!frame.contains(x, y)) return {};
        if (!inner.contains(x, y)) return imaging::with_alpha(rim);
        if (symbol.contains(x, y)) return imaging::with_alpha(light);
        // A point whose up-left neighbour lies in the symbol gets the shadow, so the shadow falls
        // down and to the right.
        if (symbol.contains(x - off, y - off)) return imaging::with_alpha(shadow);
        // A vertical gradient from the tinted top at y = -1 to the shaded bottom at y = 1.
        Rgb c = mix(top, bottom, (y + 1.0) / 2.0);
        // A soft gloss on the upper left.
        const double gx = x + 0.3, gy = y + 0.45;
        // The gloss is an ellipse centred at (-0.3, -0.45) with semi-axes √0.5 ≈ 0.71 and 0.4.
        if (gx * gx / 0.5 + gy * gy / 0.16 <= 1.0) c = tint(c, 0.12);
        return imaging::with_alpha(c);
    });
}

Rgb category_colour(Badge b) {
    // Each badge stands for one category, so its colour matches that category's icons.
    switch (b) {
        case Badge::orb: return {64, 82, 172};      // wizard: deep blue
        case Badge::shield: return {172, 122, 26};  // cleric: gold
        case Badge::hexagon: return {62, 128, 58};  // druid: leaf green
        case Badge::banner: return {170, 52, 42};   // class ability: red
        case Badge::tablet: return {118, 90, 62};   // skill: leather brown
        case Badge::bubble: return {34, 124, 130};  // pet command: teal
        case Badge::unknown: return {120, 116, 110};
    }
    // Reached only for a value outside the enum's listed cases.
    return {};
}

// ---- the flask -------------------------------------------------------------------------

Shape flask_body() { return disc(0, 0.28, 0.62); }
// The neck overlaps the body's top and runs under the lip.
Shape flask_neck() { return rbox(-0.22, -0.7, 0.22, -0.14, 0.04); }
// The lip overlaps both the neck and the cork.
Shape flask_lip() { return rbox(-0.32, -0.8, 0.32, -0.62, 0.07); }
// The cork sits at the very top, from -0.96 to -0.78.
Shape flask_cork() { return rbox(-0.2, -0.96, 0.2, -0.78, 0.06); }
// The whole flask is inked, so one-colour glyphs show it as a single silhouette.
Shape flask() { return flask_body() + flask_neck() + flask_lip() + flask_cork(); }
// Scaled to 0.56 and centred on the body, whose centre is at y = 0.28.
Shape on_flask(const Shape& symbol) { return place(symbol, 0.56, 0, 0.32); }

}  // namespace

// Exact matches only; any other category, including an empty one, gives Badge::unknown.
Badge badge_for_category(std::string_view category) {
    if (category == "wizard_spell") return Badge::orb;
    if (category == "cleric_spell") return Badge::shield;
    if (category == "druid_spell") return Badge::hexagon;
    if (category == "class_ability") return Badge::banner;
    if (category == "skill") return Badge::tablet;
    if (category == "pet_command") return Badge::bubble;
    return Badge::unknown;
}

// Heterogeneous lookup, so no std::string is built.
bool has_symbol(std::string_view item_id) { return symbols().find(item_id) != symbols().end(); }

// Ids without an entry get a question mark rather than failing.
Shape item_symbol(std::string_view item_id) {
    auto it = symbols().find(item_id);
    return it == symbols().end() ? m_question() : it->second();
}

// An unknown badge is a hollow frame, so the question mark is inked inside it. Every other badge
// is solid with the symbol cut through, so the symbol shows as transparent.
RgbaImage draw_glyph(std::string_view item_id, Badge badge, Rgb ink, int px) {
    if (badge == Badge::unknown) return one_colour(badge_shape(badge) + place(m_question(), 0.9, 0, 0), ink, px);
    return one_colour(badge_shape(badge) + cut(in_badge(item_symbol(item_id), badge)), ink, px);
}

RgbaImage draw_flask_glyph(Rgb ink, int px) {
    // A glint and the gap under the cork keep the silhouette a flask, not a blob, when tinted.
    return one_colour(flask() + arc(0, 0.28, 0.45, 0.045, 190, 235, false) + box(-0.4, -0.79, 0.4, -0.76, false), ink, px);
}

// The same gap under the cork as the plain flask, with the item's mark cut through the body.
RgbaImage draw_potion_glyph(std::string_view item_id, Rgb ink, int px) {
    return one_colour(flask() + box(-0.4, -0.79, 0.4, -0.76, false) + cut(on_flask(item_symbol(item_id))), ink, px);
}

// An unknown badge borrows the tablet frame and its inner shape, takes the grey colour and shows a
// question mark scaled to 1.05. The rim is the category colour kept at half strength.
RgbaImage draw_colour_icon(std::string_view item_id, Badge badge, int px) {
    const Rgb colour = category_colour(badge);
    const Shape frame = badge_shape(badge == Badge::unknown ? Badge::tablet : badge);
    const Shape inner = badge_inner(badge == Badge::unknown ? Badge::tablet : badge, 0.1);
    const Shape symbol = badge == Badge::unknown ? place(m_question(), 1.05, 0, 0) : in_badge(item_symbol(item_id), badge);
    return framed(frame, inner, symbol, colour, shade(colour, 0.5), SYMBOL_LIGHT, px);
}

RgbaImage draw_colour_potion(std::string_view item_id, Rgb liquid, int px) {
    // The glass outline leaves out the cork, which is handled first in the paint function.
    const Shape glass = flask_body() + flask_neck() + flask_lip();
    // The inside is a smaller body disc and a narrower neck; whatever lies between it and the
    // glass outline is drawn as rim.
    const Shape glass_inner = disc(0, 0.28, 0.53) + rbox(-0.13, -0.66, 0.13, -0.1, 0.03);
    const Shape cork = flask_cork();
    const Shape symbol = on_flask(item_symbol(item_id));
    const Rgb rim = shade(liquid, 0.45);
    const Rgb glass_colour{214, 226, 230};
    const double off = std::max(0.045, 1.6 / px);
    return sample(px, [&](double x, double y) -> Rgba {
        // The cork is tested first, so it covers the lip it overlaps; its strip above y = -0.9 is
        // lighter as a top face.
        if (cork.contains(x, y)) return imaging::with_alpha(y < -0.9 ? Rgb{150, 110, 70} : Rgb{122, 86, 50});
        if (!glass.contains(x, y)) return {};
        if (!glass_inner.contains(x, y)) return imaging::with_alpha(rim);
        // Above y = -0.08 the inside is empty glass at alpha 210, so the liquid, the symbol and
        // its shadow appear only below that line.
        if (y < -0.08) return {glass_colour.r, glass_colour.g, glass_colour.b, 210};  // the empty neck
        if (symbol.contains(x, y)) return imaging::with_alpha(SYMBOL_LIGHT);
        if (symbol.contains(x - off, y - off)) return imaging::with_alpha(shade(liquid, 0.5));
        // Gradient parameter y + 0.1: about 0.02 at the liquid's top and 0.91 at the bottom of the
        // inner disc (y = 0.81).
        Rgb c = mix(tint(liquid, 0.2), shade(liquid, 0.75), (y + 0.1) / 1.0);
        const double gx = x + 0.26, gy = y - 0.02;
        // A highlight ellipse centred at (-0.26, 0.02) with semi-axes 0.2 and about 0.245, tinted
        // 45% towards white.
        if (gx * gx / 0.04 + gy * gy / 0.06 <= 1.0) c = tint(c, 0.45);
        return imaging::with_alpha(c);
    });
}

// Each known app name picks a symbol and a body colour; every app shares the same rounded frame,
// gold rim and symbol colour.
RgbaImage draw_app_icon(std::string_view app, int px) {
    Shape symbol;
    Rgb colour;
    if (app == "pack") {
        symbol = m_gear(0.66, 0.48, 0.2);
        colour = {112, 36, 52};
    } else if (app == "buff_tracker") {
        // A flask with chevrons turned -90° and cut through it, so they point up; the whole is
        // scaled down to fit the frame.
        symbol = place(flask() + box(-0.4, -0.79, 0.4, -0.76, false) + cut(place(m_chevrons(), 0.5, 0, 0.32, -90.0)), 0.72, 0, 0.02);
        colour = {52, 84, 140};
    } else if (app == "party") {
        // Three members; the front one set off from the two behind by a cut outline.
        const Shape person = disc(0, -0.3, 0.22) + ellipse(0, 0.36, 0.4, 0.32);
        // The front member is cut at a larger size and then inked at a smaller one, leaving a gap
        // around it against the two behind; the final cut box trims all three figures' bottoms.
        const Shape front = disc(0, -0.3, 0.27) + ellipse(0, 0.36, 0.47, 0.38);
        symbol = place(person, 0.8, -0.42, -0.04) + place(person, 0.8, 0.42, -0.04) + cut(place(front, 1.0, 0, 0.12)) +
                 place(front, 0.8, 0, 0.12) + box(-0.8, 0.5, 0.8, 0.95, false);
        colour = {58, 112, 58};
    } else if (app == "map") {
        // A map pin: a disc with a hole cut in it, over a downward-pointing triangle.
        symbol = disc(0, -0.2, 0.44) + poly({{-0.38, -0.0}, {0.38, -0.0}, {0, 0.66}}) + disc(0, -0.2, 0.17, false);
        colour = {34, 108, 120};
    } else if (app == "overlay") {
        // Four rounded quadrants with a small bolt cut through the lower right one.
        symbol = rbox(-0.62, -0.62, -0.06, -0.06, 0.1) + rbox(0.06, -0.62, 0.62, -0.06, 0.1) + rbox(-0.62, 0.06, -0.06, 0.62, 0.1) +
                 rbox(0.06, 0.06, 0.62, 0.62, 0.1) + cut(place(m_bolt(), 0.34, 0.34, 0.34));
        colour = {150, 98, 36};
    } else {
        // Unknown names throw instead of falling back to a default picture.
        throw std::invalid_argument("no app icon named " + std::string(app));
    }
    const Shape frame = rbox(-0.94, -0.94, 0.94, 0.94, 0.34);
    const Shape inner = rbox(-0.86, -0.86, 0.86, 0.86, 0.27);
    // The symbol is scaled to 0.98 before framing, and its light colour is fixed for every app.
    return framed(frame, inner, place(symbol, 0.98, 0, 0), colour, {208, 176, 96}, {242, 224, 188}, px);
}

}  // namespace vessik::icon_gen
