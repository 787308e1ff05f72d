// make_world_map [DATA_DIR] [--preview DIR]
//
// Paints the world map of the continent Orvane that the map overlay ships, and writes the
// registration that places sextant readings on it:
//   DATA_DIR/map_overlay/map/vessik_world_map_orvane_v1_5.png   5286 x 5286, 8-bit RGB
//   DATA_DIR/map_overlay/map/world_map_registration.json
// DATA_DIR defaults to the source tree's data/ folder. To rebuild and rerun:
//   cmake --build build/<dir> --target make_world_map
//   build/<dir>/tools/map_gen/make_world_map data
// --preview DIR also writes a 1024-pixel overview and full-size crops (900 x 680 round the
// home town, and a few others) into DIR, for looking the picture over.
// After a change, put the printed SHA-256 into the overlay's expected map digest: the
// registration belongs to this one picture.
//
// Everything is drawn from fixed seeds with integer hashing (no clock, no system
// randomness), so every run writes the same bytes. Areas are painted in flat, posterised
// colours rather than per-pixel texture: the PNG stays a few megabytes.
//
// The world: array column = east + 13, array row = north + 13, and
//   x = 2 * column,  y = 3354 - 2 * row
// (two map pixels per tile, north up). The inverse has power-of-two coefficients, so both
// directions are exact in double precision.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "imaging/digest.hpp"
#include "imaging/draw.hpp"
#include "imaging/image.hpp"
#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"
#include "imaging/text.hpp"

namespace {

using namespace vessik;
using namespace vessik::imaging;

// Side of the square picture in pixels; every pixel loop runs 0..SIZE-1, and the drawing helpers
// clip their boxes to SIZE-1.
constexpr int SIZE = 5286;
// With SIZE 5286 each coarse field holds 5286 / 4 + 3 = 1324 samples per side, so its last sample
// sits at pixel 5292, past the picture's edge.
constexpr int GRID = 4;  // the terrain fields are sampled every GRID pixels
constexpr int FRAME = 56;  // parchment border round the map
constexpr double PX_PER_TILE = 2.0;
constexpr double Y_OF_ROW_ZERO = 3354.0;
constexpr int SEXTANT_OFFSET = 13;
// Every noise seed in the file is SEED plus a small offset, so changing it repaints the whole
// picture and changes the digest the registration records.
constexpr std::uint32_t SEED = 0x0A7A5E15u;

// These names and strings are written into the registration; EDITION and AUTHOR are also painted
// in the cartouche, so editing them changes the picture's bytes.
constexpr const char* PICTURE_NAME = "vessik_world_map_orvane_v1_5.png";
constexpr const char* REGISTRATION_NAME = "world_map_registration.json";
constexpr const char* EDITION = "Orvane v1.5, March 2026, revision 3";
constexpr const char* AUTHOR = "the Vessik Vazurodo map generator";

// Worked example: east 1296 gives 2 * (1296 + 13) = 2618 pixels from the left.
double x_of_east(double east) { return PX_PER_TILE * (east + SEXTANT_OFFSET); }
// Worked example: north 64 gives 3354 - 2 * (64 + 13) = 3200; rows grow northward while y grows
// downward, hence the subtraction.
double y_of_north(double north) { return Y_OF_ROW_ZERO - PX_PER_TILE * (north + SEXTANT_OFFSET); }

// ---------------------------------------------------------------- deterministic noise

std::uint32_t hash3(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // Integer mixing of two lattice coordinates and a seed; unsigned arithmetic wraps modulo 2^32,
    // so the same inputs give the same hash on every run and platform.
    std::uint32_t h = seed ^ 0x9E3779B9u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
    h *= 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Divides by 2^32, so the result lies in [0, 1) and never reaches 1.
double unit(std::int32_t x, std::int32_t y, std::uint32_t seed) { return hash3(x, y, seed) / 4294967296.0; }

// Value noise: hashed values at the four integer corners round (x, y), blended with a smoothed
// weight so the field has no creases at cell borders; the result stays in [0, 1).
double value_noise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx);
    const auto iy = static_cast<std::int32_t>(fy);
    const double tx = x - fx;
    const double ty = y - fy;
    // Quintic fade 6t^5 - 15t^4 + 10t^3: 0 at t = 0, 1 at t = 1, 0.5 at t = 0.5, with zero slope
    // and curvature at both ends.
    const double sx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    const double sy = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    const double a = unit(ix, iy, seed);
    const double b = unit(ix + 1, iy, seed);
    const double c = unit(ix, iy + 1, seed);
    const double d = unit(ix + 1, iy + 1, seed);
    // Blends corners a and b along x, then c and d, then the two results along y.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Fractal sum in 0..1 (mean about 0.5).
double fbm(double x, double y, int octaves, std::uint32_t seed) {
    // norm sums the amplitudes, so the result stays in 0..1; six octaves give norm = 1 + 0.5 + ...
    // + 1/32 = 1.96875.
    double sum = 0.0;
    double amp = 1.0;
    double norm = 0.0;
    for (int o = 0; o < octaves; ++o) {
        // Each octave gets its own seed, so octaves do not repeat one another's lattice values.
        sum += amp * value_noise(x, y, seed + static_cast<std::uint32_t>(o) * 7919u);
        norm += amp;
        amp *= 0.5;
        // Frequency roughly doubles per octave; the odd factor and the shifts keep the lattices of
        // successive octaves from lining up.
        x = x * 2.03 + 17.1;
        y = y * 2.03 - 9.7;
    }
    return sum / norm;
}

// ---------------------------------------------------------------- the terrain

struct Blob {
    // Centre (u, v) and radius r in map fractions; w is the bump's peak height. elevation and
    // depth use w * exp(-1.1 * (distance / r)^2), which falls to about a third of w at distance r.
    double u, v, r, w;
};

// The continent's masses and the islands, in map fractions.
constexpr std::array<Blob, 14> MASSES{{
    {0.47, 0.50, 0.26, 1.00},
    {0.34, 0.36, 0.20, 0.85},
    {0.62, 0.34, 0.19, 0.85},
    {0.56, 0.64, 0.17, 0.80},
    {0.31, 0.60, 0.14, 0.75},
    {0.47, 0.22, 0.13, 0.70},
    {0.70, 0.52, 0.12, 0.70},
    // islands
    {0.86, 0.72, 0.055, 1.00},
    {0.14, 0.20, 0.055, 0.90},
    {0.84, 0.17, 0.045, 0.95},
    {0.17, 0.81, 0.045, 0.90},
    {0.77, 0.86, 0.040, 0.95},
    {0.90, 0.40, 0.030, 0.80},
    {0.24, 0.90, 0.032, 0.90},
}};

// A mountain chain: a polyline spine in map fractions, a Gaussian falloff width and a height boost
// strength.
struct Range {
    std::vector<PointF> spine;  // map fractions
    double width;
    double strength;
};

// Built once on first call and kept for the program's life, since elevation calls this for every
// field sample.
const std::vector<Range>& ranges() {
    static const std::vector<Range> r{
        {{{0.25, 0.30}, {0.34, 0.25}, {0.45, 0.29}, {0.55, 0.24}, {0.66, 0.27}}, 0.035, 0.55},
        {{{0.63, 0.45}, {0.66, 0.55}, {0.62, 0.66}}, 0.030, 0.50},
        {{{0.27, 0.53}, {0.31, 0.61}}, 0.022, 0.38},
    };
    return r;
}

// Projects p onto ab and clamps the parameter to 0..1, so past either end the distance is to the
// nearer endpoint; a zero-length segment measures to a.
double segment_distance(PointF p, PointF a, PointF b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x;
    const double ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Where the stand-in client's readings land: kept as open lowland.
const PointF HOME{x_of_east(1296) / SIZE, y_of_north(64) / SIZE};

// Elevation: below 0 is sea, 0..1 land.
double elevation(double u, double v) {
    // Max rather than sum, so where two masses overlap the ground takes the higher bump instead of
    // piling the two together.
    double base = 0.0;
    for (const Blob& b : MASSES) {
        const double d = std::hypot(u - b.u, v - b.v) / b.r;
        base = std::max(base, b.w * std::exp(-d * d * 1.1));
    }
    const double n = fbm(u * 5.5, v * 5.5, 6, SEED);
    // Worked example: at the main mass's centre, base 1.0 and noise 0.5 give e = 0.52 - 0.20 =
    // 0.32 (hills); far from every mass, base 0 and noise 0.5 give -0.20 (sea).
    double e = base * 0.52 + (n - 0.5) * 0.95 - 0.20;
    for (const Range& r : ranges()) {
        double d = 1e9;
        for (std::size_t i = 0; i + 1 < r.spine.size(); ++i)
            d = std::min(d, segment_distance({u, v}, r.spine[i], r.spine[i + 1]));
        // m is 1 on the spine and about 0.37 at one width away; below 0.01 (beyond about 2.15
        // widths) the range is skipped, which also avoids the costlier ridge noise.
        const double m = std::exp(-(d / r.width) * (d / r.width));
        if (m < 0.01) continue;
        // 1 - |2n - 1| peaks at 1 where the noise is 0.5 and falls to 0 at its extremes, giving
        // sharp crests; the added height runs from 0.45 to 1.2 times m * strength.
        const double ridge = 1.0 - std::abs(2.0 * fbm(u * 14.0, v * 14.0, 4, SEED + 101) - 1.0);
        e += m * r.strength * (0.45 + 0.75 * ridge * ridge);
    }
    // Open country round the home town.
    const double dh = std::hypot(u - HOME.x, v - HOME.y) / 0.035;
    // Weight 1 at the home point, about 0.37 at 0.035 of the map (about 185 pixels) and near 0
    // beyond twice that.
    const double w = std::exp(-dh * dh);
    // Pulls e toward 0.07 and shrinks its deviation: by 0.09 above 0.07 and by 0.3 below. Worked
    // example at w = 1: e = 0.5 becomes 0.07 + 0.09 * 0.43 ≈ 0.109 (lowland); e = 0 becomes 0.049.
    e = e * (1 - w) + (0.07 + 0.3 * (e - 0.07) * (e > 0.07 ? 0.3 : 1.0)) * w;
    return e;
}

// The sea floor: the continent's shelf with only broad swells, so the open sea is calm.
double depth(double u, double v) {
    // The same mass bumps as elevation, but with three low-frequency octaves at half the
    // amplitude; band_of reads this only for sea pixels, to pick their depth tone.
    double base = 0.0;
    for (const Blob& b : MASSES) {
        const double d = std::hypot(u - b.u, v - b.v) / b.r;
        base = std::max(base, b.w * std::exp(-d * d * 1.1));
    }
    return base * 0.52 + (fbm(u * 3.0, v * 3.0, 3, SEED + 333) - 0.5) * 0.5 - 0.20;
}

// Terrain::forest turns this into woods where it exceeds 0.585 on lowland and upland.
double moisture(double u, double v) { return fbm(u * 9.0, v * 9.0, 5, SEED + 555); }

// A field sampled on the coarse grid, read back with bilinear interpolation.
struct Field {
    // n and values are set only by sample; reading an unfilled Field is not supported.
    int n = 0;
    std::vector<double> values;

    template <class Fn>
    static Field sample(Fn fn) {
        Field f;
        // The extra samples let at interpolate right up to the last pixel from real samples,
        // rather than from clamped copies of the edge.
        f.n = SIZE / GRID + 3;
        f.values.resize(static_cast<std::size_t>(f.n) * f.n);
        for (int j = 0; j < f.n; ++j)
            for (int i = 0; i < f.n; ++i)
                f.values[static_cast<std::size_t>(j) * f.n + i] =
                    fn(static_cast<double>(i * GRID) / SIZE, static_cast<double>(j * GRID) / SIZE);
        return f;
    }
    // Clamping repeats the edge samples for indices off the grid.
    double cell(int i, int j) const {
        i = std::clamp(i, 0, n - 1);
        j = std::clamp(j, 0, n - 1);
        return values[static_cast<std::size_t>(j) * n + i];
    }
    // Worked example: x = 10 gives gx = 2.5, i = 2, tx = 0.5, so the value is midway between the
    // samples at pixels 8 and 12.
    double at(double x, double y) const {
        const double gx = x / GRID;
        const double gy = y / GRID;
        const int i = static_cast<int>(std::floor(gx));
        const int j = static_cast<int>(std::floor(gy));
        const double tx = gx - i;
        const double ty = gy - j;
        const double a = cell(i, j) + (cell(i + 1, j) - cell(i, j)) * tx;
        const double b = cell(i, j + 1) + (cell(i + 1, j + 1) - cell(i, j + 1)) * tx;
        return a + (b - a) * ty;
    }
};

// Elevation bands; sea bands are negative.
enum Band : int {
    // Order matters: is_land compares against COASTLAND, the ripple test compares sea bands by
    // size, and relief and roads compare against HILLS and MOUNTAIN; values fit in the uint8 band
    // raster.
    DEEP = 0,
    OPEN_SEA,
    MID_SEA,
    SHALLOWS,
    COASTLAND,
    LOWLAND,
    UPLAND,
    HILLS,
    MOUNTAIN,
    PEAK,
    BAND_COUNT
};

// Shared by band_of, the mountain marks and the choice of river sources.
constexpr double HILLS_AT = 0.30;
constexpr double MOUNTAIN_AT = 0.42;

// For sea the floor field, not elevation, picks the tone; e between -0.045 and 0 is always
// SHALLOWS. Worked example: e = -0.1 with floor -0.2 gives OPEN_SEA; e = 0.2 gives UPLAND.
int band_of(double e, double sea_floor) {
    if (e < -0.045) {
        if (sea_floor < -0.24) return DEEP;
        if (sea_floor < -0.14) return OPEN_SEA;
        return MID_SEA;
    }
    if (e < 0.0) return SHALLOWS;
    if (e < 0.035) return COASTLAND;
    if (e < 0.16) return LOWLAND;
    if (e < HILLS_AT) return UPLAND;
    if (e < MOUNTAIN_AT) return HILLS;
    if (e < 0.60) return MOUNTAIN;
    return PEAK;
}

// Coastland and every band above it count as land.
bool is_land(int band) { return band >= COASTLAND; }

// Indexed by Band, one colour per band, deep sea first.
constexpr std::array<Rgb, BAND_COUNT> BAND_COLOUR{{
    {116, 154, 184},  // deep
    {133, 170, 196},
    {152, 187, 207},
    {176, 205, 218},  // shallows
    {206, 212, 160},  // coastland
    {176, 198, 136},  // lowland
    {164, 180, 118},  // upland
    {188, 176, 124},  // hills
    {170, 152, 122},  // mountain
    {214, 208, 196},  // peak
}};

// Flat colours shared by several passes; forest replaces the band colour on wooded lowland and
// upland.
constexpr Rgb FOREST_GROUND{132, 166, 108};
constexpr Rgb COAST_INK{78, 64, 48};
constexpr Rgb PARCHMENT{240, 230, 204};
constexpr Rgb LABEL_INK{58, 40, 26};
constexpr Rgb SEA_LABEL_INK{38, 68, 104};
constexpr Rgb RIVER{86, 132, 178};
constexpr Rgb ROAD{128, 84, 50};

// Scales each channel, rounds and clamps to 0..255; 176 * 1.08 = 190.08 gives 190.
Rgb scaled(Rgb c, double f) {
    auto ch = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * f), 0L, 255L)); };
    return {ch(c.r), ch(c.g), ch(c.b)};
}

// The three coarse fields are filled in main; band, one byte per pixel, stays empty until
// paint_ground fills it, so band_at, forest, settle and every later pass need paint_ground first.
struct Terrain {
    Field height;
    Field wet;
    Field floor;
    std::vector<std::uint8_t> band;  // full resolution
    double e(double x, double y) const { return height.at(x, y); }
    // Clamping lets probes past the picture's edge read the nearest edge pixel.
    int band_at(int x, int y) const {
        x = std::clamp(x, 0, SIZE - 1);
        y = std::clamp(y, 0, SIZE - 1);
        return band[static_cast<std::size_t>(y) * SIZE + x];
    }
    // Truncates to the pixel and needs both a lowland or upland band and moisture above 0.585.
    bool forest(double x, double y) const {
        const int b = band_at(static_cast<int>(x), static_cast<int>(y));
        return (b == LOWLAND || b == UPLAND) && wet.at(x, y) > 0.585;
    }
};

// ---------------------------------------------------------------- small drawing helpers

// A round-capped thick segment: rivers and road dashes join without gaps.
void capsule(RgbImage& img, PointF a, PointF b, double radius, Rgb ink) {
    // Box of the segment widened by the radius and clipped to the picture; each pixel whose
    // integer coordinate lies within radius of the segment takes the ink, with no blending.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - radius)));
    const int x1 = std::min(SIZE - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + radius)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - radius)));
    const int y1 = std::min(SIZE - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + radius)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (segment_distance({x + 0.0, y + 0.0}, a, b) <= radius) img.at(x, y) = ink;
}

// Axis-aligned ellipse with radii rx and ry, filled by the same box-then-test scan as capsule.
void disc(RgbImage& img, PointF c, double rx, double ry, Rgb ink) {
    const int x0 = std::max(0, static_cast<int>(std::floor(c.x - rx)));
    const int x1 = std::min(SIZE - 1, static_cast<int>(std::ceil(c.x + rx)));
    const int y0 = std::max(0, static_cast<int>(std::floor(c.y - ry)));
    const int y1 = std::min(SIZE - 1, static_cast<int>(std::ceil(c.y + ry)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = (x - c.x) / rx;
            const double dy = (y - c.y) / ry;
            if (dx * dx + dy * dy <= 1.0) img.at(x, y) = ink;
        }
}

// Chaikin corner cutting: each round swaps every segment for points at 1/4 and 3/4 along it and
// keeps both ends, turning m points into 2m; 12 points after four rounds become 192. Two points or
// fewer come back unchanged.
std::vector<PointF> chaikin(std::vector<PointF> pts, int rounds) {
    for (int r = 0; r < rounds && pts.size() > 2; ++r) {
        std::vector<PointF> out{pts.front()};
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const PointF a = pts[i];
            const PointF b = pts[i + 1];
            out.push_back({0.75 * a.x + 0.25 * b.x, 0.75 * a.y + 0.25 * b.y});
            out.push_back({0.25 * a.x + 0.75 * b.x, 0.25 * a.y + 0.75 * b.y});
        }
        out.push_back(pts.back());
        pts = std::move(out);
    }
    return pts;
}

// ---------------------------------------------------------------- labels

struct Labeller {
    // taken collects every rectangle already used by a label, symbol or cartouche; placement
    // avoids them all.
    Font font;
    std::vector<Rect> taken;

    // Rejects rectangles within 4 pixels of the frame as well as any overlap with a taken box.
    bool free(const Rect& r) const {
        if (r.left < FRAME + 4 || r.top < FRAME + 4 || r.right > SIZE - FRAME - 4 || r.bottom > SIZE - FRAME - 4)
            return false;
        for (const Rect& t : taken)
            if (!intersect(r, t).empty()) return false;
        return true;
    }

    // Text with a halo; `spacing` adds room between letters for region names.
    Rect text(RgbImage& img, PointF centre, std::string_view s, double size, Rgb ink, Rgb halo, double spacing = 0.0,
              bool draw = true) {
        // Halo width is at least 2.5 pixels, else 12% of the size for spaced text and 9%
        // otherwise; size 72 spaced gives 8.64.
        const Font f = font.with_size(size);
        const double halo_w = std::max(2.5, size * (spacing > 0.0 ? 0.12 : 0.09));
        std::vector<std::string> letters;
        std::vector<double> advance;
        double total = 0.0;
        // With spacing each byte is drawn on its own and followed by the gap; the last gap is
        // taken off so the text stays centred.
        if (spacing > 0.0) {
            for (char c : s) {
                letters.emplace_back(1, c);
                advance.push_back(text_length(f, letters.back()) + spacing);
                total += advance.back();
            }
            total -= spacing;
        } else {
            letters.emplace_back(s);
            advance.push_back(text_length(f, s));
            total = advance.back();
        }
        // Centres the full ascent-plus-descent height on centre.y, then shifts down by 35% of the
        // descent.
        const double top = centre.y - (f.ascent() + f.descent()) / 2.0 + f.descent() * 0.35;
        double x = centre.x - total / 2.0;
        // The box covers from 15% below the ascent's top to 60% into the descent, widened by the
        // halo on every side; free tests this box, not the full glyph extent.
        const Rect box{static_cast<int>(x - halo_w), static_cast<int>(top + f.ascent() * 0.15 - halo_w),
                       static_cast<int>(x + total + halo_w), static_cast<int>(top + f.ascent() + f.descent() * 0.6 + halo_w)};
        // Measuring call: nothing is drawn and nothing is added to taken.
        if (!draw) return box;
        for (std::size_t i = 0; i < letters.size(); ++i) {
            draw_text(img, {x, top}, letters[i], f, Ink(ink), halo_w, Ink(halo));
            x += advance[i];
        }
        // Only drawn text reserves its box, so later labels steer round it.
        taken.push_back(box);
        return box;
    }

    // A place name beside its symbol: right, left, above or below, whichever is free.
    void place(RgbImage& img, PointF at, double clearance, std::string_view s, double size) {
        // Measured at the origin only for width and height; the position is irrelevant here.
        const Rect probe = text(img, {0, 0}, s, size, LABEL_INK, PARCHMENT, 0.0, false);
        const double w = probe.width();
        const double h = probe.height();
        // Candidates in order of preference: right, left, above, below, upper right, lower left;
        // each centre is offset by half the label, so its near edge sits clearance from the
        // symbol.
        const std::array<PointF, 6> spots{{
            {at.x + clearance + w / 2, at.y},
            {at.x - clearance - w / 2, at.y},
            {at.x, at.y - clearance - h / 2},
            {at.x, at.y + clearance + h / 2},
            {at.x + clearance + w / 2, at.y - clearance},
            {at.x - clearance - w / 2, at.y + clearance},
        }};
        for (const PointF& c : spots) {
            const Rect r = text(img, c, s, size, LABEL_INK, PARCHMENT, 0.0, false);
            if (free(r)) {
                text(img, c, s, size, LABEL_INK, PARCHMENT);
                return;
            }
        }
        // No spot was free: the label goes to the right regardless and may overlap.
        text(img, spots[0], s, size, LABEL_INK, PARCHMENT);
    }
};

// ---------------------------------------------------------------- places

enum class Kind { capital, town, village, tower, ruin, shrine };

// Harrowmere is the only entry with fixed set; every other place is moved by settle.
struct Place {
    std::string name;
    PointF at;  // wished-for map fraction; moved to the nearest open land
    Kind kind;
    bool fixed = false;  // stands exactly where given (the home town)
};

// Map fractions; the first entry is set a small offset from HOME and kept there exactly.
std::vector<Place> wished_places() {
    return {
        {"Harrowmere", {HOME.x - 0.0035, HOME.y - 0.004}, Kind::town, true},
        {"Vel Oris", {0.45, 0.43}, Kind::capital},
        {"Calder's Ford", {0.38, 0.47}, Kind::town},
        {"Saltmarch", {0.22, 0.45}, Kind::town},
        {"Brynholt", {0.33, 0.20}, Kind::village},
        {"Eastwatch", {0.76, 0.40}, Kind::town},
        {"Tallowby", {0.55, 0.55}, Kind::village},
        {"Osk Harbour", {0.66, 0.72}, Kind::town},
        {"Thornwick", {0.44, 0.70}, Kind::village},
        {"Marrow Hollow", {0.57, 0.40}, Kind::village},
        {"Greywater", {0.73, 0.28}, Kind::village},
        {"Dunmere", {0.30, 0.70}, Kind::village},
        {"Kestrel Point", {0.53, 0.13}, Kind::village},
        {"Lornhaven", {0.15, 0.20}, Kind::village},
        {"Isle of Sorrel", {0.86, 0.72}, Kind::village},
        {"Tower of Ysk", {0.40, 0.31}, Kind::tower},
        {"Ruins of Caldra", {0.70, 0.60}, Kind::ruin},
        {"Shrine of Tides", {0.25, 0.38}, Kind::shrine},
        {"Old Barrow", {0.51, 0.63}, Kind::ruin},
    };
}

// The nearest point to `want` on open, low land, searched on rings outwards.
std::optional<PointF> settle(const Terrain& t, PointF want) {
    // Rings every 8 pixels out to 400, with r / 4 points per ring (1 at the centre, 100 at 400);
    // the first point whose surroundings pass wins, else nullopt.
    for (int r = 0; r <= 400; r += 8) {
        const int steps = std::max(1, r / 4);
        for (int k = 0; k < steps; ++k) {
            const double a = 6.283185307179586 * k / steps;
            const double x = want.x + r * std::cos(a);
            const double y = want.y + r * std::sin(a);
            bool ok = true;
            // A 5 x 5 grid of probes 14 pixels apart, covering ±28, must all be coastland, lowland
            // or upland, so symbols do not stand on sea, hills or mountains.
            for (int dy = -28; dy <= 28 && ok; dy += 14)
                for (int dx = -28; dx <= 28 && ok; dx += 14) {
                    const int b = t.band_at(static_cast<int>(x) + dx, static_cast<int>(y) + dy);
                    ok = b == COASTLAND || b == LOWLAND || b == UPLAND;
                }
            if (ok) return PointF{x, y};
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- painting passes

void paint_ground(RgbImage& img, Terrain& t) {
    // The band raster is finished before any colour is set, because the outline pass below reads
    // neighbouring bands.
    t.band.assign(static_cast<std::size_t>(SIZE) * SIZE, 0);
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) t.band[static_cast<std::size_t>(y) * SIZE + x] = static_cast<std::uint8_t>(band_of(t.e(x, y), t.floor.at(x, y)));
    for (int y = 0; y < SIZE; ++y) {
        Rgb* row = img.row(y);
        for (int x = 0; x < SIZE; ++x) {
            const int b = t.band[static_cast<std::size_t>(y) * SIZE + x];
            Rgb c = BAND_COLOUR[static_cast<std::size_t>(b)];
            // Forest replaces the band colour; shading then applies to upland and above, wooded
            // upland included.
            if (is_land(b)) {
                if (t.forest(x, y)) c = FOREST_GROUND;
                if (b >= UPLAND) {
                    // Light from the north-west, posterised to three tones.
                    const double slope = t.e(x + 6, y + 6) - t.e(x - 6, y - 6);
                    if (slope > 0.012) c = scaled(c, 1.08);
                    else if (slope < -0.012) c = scaled(c, 0.86);
                }
            }
            row[x] = c;
        }
    }
    // Coastline and the ripple lines where the sea bands meet.
    for (int y = 1; y < SIZE - 1; ++y) {
        for (int x = 1; x < SIZE - 1; ++x) {
            const int b = t.band[static_cast<std::size_t>(y) * SIZE + x];
            bool coast = false;
            bool ripple = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int n = t.band[static_cast<std::size_t>(y + dy) * SIZE + x + dx];
                    // Coast ink goes on any pixel with one of its eight neighbours on the other
                    // side of the land line, so the outline is drawn on both sides.
                    if (is_land(n) != is_land(b)) coast = true;
                    else if (!is_land(b) && n > b && (dx == 0 || dy == 0)) ripple = true;
                }
            // Ripples mark sea pixels beside a shallower band across an edge, but only for mid-sea
            // and shallows, so deep and open sea stay unlined.
            if (coast) img.at(x, y) = COAST_INK;
            else if (ripple && b >= MID_SEA) img.at(x, y) = scaled(BAND_COLOUR[static_cast<std::size_t>(b)], 0.86);
        }
    }
}

// size is the symbol's width for hills and mountains and the crown radius for trees.
struct Mark {
    PointF at;
    double size;
    int kind;  // 0 hill, 1 mountain, 2 tree
};

// Settlements stand in cleared ground: no tree or peak is drawn over their symbols.
void paint_relief(RgbImage& img, const Terrain& t, const std::vector<PointF>& clearings) {
    // All marks are collected first, then drawn top to bottom, so lower marks overlap those behind
    // them.
    std::vector<Mark> marks;
    // Points within 75 pixels of any settled place get no mark.
    auto cleared = [&](PointF p) {
        for (const PointF& c : clearings)
            if (std::hypot(p.x - c.x, p.y - c.y) < 75) return true;
        return false;
    };
    // A lattice with every other row shifted half a spacing, each point moved by up to ±35% of the
    // spacing; fn also gets a per-point random r in [0, 1), all from the hash, so the marks repeat
    // exactly.
    auto jittered = [&](int spacing, std::uint32_t seed, auto fn) {
        for (int cy = 0; cy < SIZE / spacing + 1; ++cy)
            for (int cx = 0; cx < SIZE / spacing + 1; ++cx) {
                const double jx = unit(cx, cy, seed) - 0.5;
                const double jy = unit(cx, cy, seed + 1) - 0.5;
                const double offset = (cy % 2) * spacing * 0.5;
                const PointF p{cx * spacing + offset + jx * spacing * 0.7, cy * spacing + jy * spacing * 0.7};
                if (!cleared(p)) fn(p, unit(cx, cy, seed + 2));
            }
    };
    // Mountains need the point's ground above MOUNTAIN_AT and the pixel 30 below at hills or
    // higher, so the symbol's foot stays on high ground. Worked example: e = 0.57 gives 52 + 35 +
    // 14r, 87 to 101 pixels wide.
    jittered(64, SEED + 11, [&](PointF p, double r) {
        if (p.x < FRAME || p.y < FRAME || p.x > SIZE - FRAME || p.y > SIZE - FRAME) return;
        const double e = t.e(p.x, p.y);
        if (e >= MOUNTAIN_AT && t.band_at(static_cast<int>(p.x), static_cast<int>(p.y) + 30) >= HILLS)
            marks.push_back({p, 52 + 70 * std::min(1.0, (e - MOUNTAIN_AT) / 0.3) + 14 * r, 1});
    });
    // Hill arcs only on the hills band, and only where r < 0.75.
    jittered(84, SEED + 23, [&](PointF p, double r) {
        if (p.x < FRAME || p.y < FRAME || p.x > SIZE - FRAME || p.y > SIZE - FRAME) return;
        const int b = t.band_at(static_cast<int>(p.x), static_cast<int>(p.y));
        if (b == HILLS && r < 0.75) marks.push_back({p, 34 + 10 * r, 0});
    });
    // Trees need forest at the point and 12 pixels below, where the trunk stands; one in ten is
    // left out.
    jittered(22, SEED + 37, [&](PointF p, double r) {
        if (p.x < FRAME || p.y < FRAME || p.x > SIZE - FRAME || p.y > SIZE - FRAME) return;
        if (t.forest(p.x, p.y) && t.forest(p.x, p.y + 12) && r < 0.9) marks.push_back({p, 7 + 2.5 * r, 2});
    });
    // Stable sort by y keeps generation order for marks on the same row.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.at.y < b.at.y; });

    const Rgb hill_ink{112, 92, 56};
    const Rgb rock_ink{72, 56, 42};
    const Rgb sunlit{232, 222, 200};
    const Rgb shade{146, 124, 100};
    const Rgb tree{62, 104, 58};
    const Rgb tree_dark{36, 66, 38};
    const Rgb trunk{92, 66, 40};
    for (const Mark& m : marks) {
        const PointF p = m.at;
        if (m.kind == 0) {
            draw_arc(img, Box{static_cast<int>(p.x - m.size / 2), static_cast<int>(p.y - m.size * 0.32),
                              static_cast<int>(p.x + m.size / 2), static_cast<int>(p.y + m.size * 0.32)},
                     200, 340, Ink(hill_ink), 3);
        } else if (m.kind == 1) {
            // The triangles meet along the line from peak down to foot, so the left face is light
            // and the right is shaded, matching the ground's north-west light; rock-ink capsules
            // trace the outline and a short ridge line.
            const double w = m.size;
            const double h = m.size * 0.78;
            const PointF left{p.x - w / 2, p.y};
            const PointF right{p.x + w / 2, p.y};
            const PointF peak{p.x - w * 0.06, p.y - h};
            const PointF foot{p.x + w * 0.12, p.y};
            const std::array<PointF, 3> lit{left, peak, foot};
            const std::array<PointF, 3> dark{foot, peak, right};
            draw_polygon(img, std::span<const PointF>(lit), Ink(sunlit));
            draw_polygon(img, std::span<const PointF>(dark), Ink(shade));
            capsule(img, left, peak, 1.8, rock_ink);
            capsule(img, peak, right, 1.8, rock_ink);
            capsule(img, peak, {p.x + w * 0.02, p.y - h * 0.45}, 1.2, rock_ink);
            // The height is 0.78 of the width, so only marks wider than about 90 pixels get a snow
            // cap.
            if (h > 70) {
                // a snow cap on the high peaks
                const std::array<PointF, 4> cap{PointF{peak.x - w * 0.11, peak.y + h * 0.22}, peak,
                                                PointF{peak.x + w * 0.13, peak.y + h * 0.22},
                                                PointF{peak.x + w * 0.01, peak.y + h * 0.16}};
                draw_polygon(img, std::span<const PointF>(cap), Ink(Rgb{250, 250, 246}));
            }
        } else {
            // Trunk first, then a dark disc 1 pixel down and right as a shadow, then the crown
            // over it.
            capsule(img, {p.x, p.y + m.size * 0.4}, {p.x, p.y + m.size * 1.3}, 1.3, trunk);
            disc(img, {p.x + 1, p.y + 1}, m.size + 1.5, m.size * 0.95 + 1.5, tree_dark);
            disc(img, p, m.size, m.size * 0.95, tree);
        }
    }
}

// Rivers follow the land downhill on a coarse grid towards the sea; every step must bring
// the river strictly nearer the coast, so each one ends in the sea or in another river.
std::vector<std::vector<PointF>> plan_rivers(const Terrain& t) {
    // The grid has 5286 / 12 = 440 cells per side; cell (i, j) stands for pixel (12i, 12j).
    constexpr int STEP = 12;
    const int n = SIZE / STEP;
    auto idx = [n](int i, int j) { return static_cast<std::size_t>(j) * n + i; };
    // Sea cells start at 0 and land at 2^29, large enough to mean unreached yet far from int
    // overflow after adding 3 or 4.
    std::vector<int> dist(static_cast<std::size_t>(n) * n, 1 << 29);
    std::vector<double> h(static_cast<std::size_t>(n) * n);
    std::vector<std::pair<int, int>> frontier;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            h[idx(i, j)] = t.e(i * STEP, j * STEP);
            if (h[idx(i, j)] < 0) {
                dist[idx(i, j)] = 0;
                frontier.emplace_back(i, j);
            }
        }
    // Chamfer distance (3 straight, 4 diagonal) by repeated relaxation sweeps.
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (auto [dx, dy, c] : {std::array{-1, 0, 3}, {0, -1, 3}, {-1, -1, 4}, {1, -1, 4}}) {
                    const int a = i + dx, b = j + dy;
                    if (a >= 0 && b >= 0 && a < n) dist[idx(i, j)] = std::min(dist[idx(i, j)], dist[idx(a, b)] + c);
                }
        for (int j = n - 1; j >= 0; --j)
            for (int i = n - 1; i >= 0; --i)
                for (auto [dx, dy, c] : {std::array{1, 0, 3}, {0, 1, 3}, {1, 1, 4}, {-1, 1, 4}}) {
                    const int a = i + dx, b = j + dy;
                    if (a < n && b < n && a >= 0) dist[idx(i, j)] = std::min(dist[idx(i, j)], dist[idx(a, b)] + c);
                }
    }
    // Sources: on the hills, far from the sea, well apart.
    struct Source {
        int i, j;
        double score;
    };
    std::vector<Source> candidates;
    // Candidates every third cell, four cells in from the edge, with elevation between 0.32 and
    // 0.46; score is the distance to sea plus up to 30 of jitter.
    for (int j = 4; j < n - 4; j += 3)
        for (int i = 4; i < n - 4; i += 3) {
            const double e = h[idx(i, j)];
            if (e > HILLS_AT + 0.02 && e < MOUNTAIN_AT + 0.04)
                candidates.push_back({i, j, dist[idx(i, j)] + 30 * unit(i, j, SEED + 71)});
        }
    // Highest score first, so sources furthest from the sea are picked first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Source& a, const Source& b) { return a.score > b.score; });
    std::vector<Source> sources;
    for (const Source& c : candidates) {
        bool apart = true;
        // A candidate must lie more than 700 pixels (about 58 cells) from every chosen source; at
        // most eight are taken.
        for (const Source& s : sources) apart = apart && std::hypot(c.i - s.i, c.j - s.j) * STEP > 700;
        if (apart) sources.push_back(c);
        if (sources.size() == 8) break;
    }
    // Cells already on a river; a later river that steps onto one stops there and joins it.
    std::vector<std::uint8_t> wet(static_cast<std::size_t>(n) * n, 0);
    std::vector<std::vector<PointF>> rivers;
    for (const Source& s : sources) {
        std::vector<PointF> path;
        int i = s.i, j = s.j;
        // The guard caps a walk at 4n = 1760 steps.
        for (int guard = 0; guard < 4 * n; ++guard) {
            path.push_back({i * STEP + 0.0, j * STEP + 0.0});
            // The cell is added before the test, so a path ends on its sea cell or on the cell
            // where it joins.
            if (h[idx(i, j)] < 0 || wet[idx(i, j)]) break;
            wet[idx(i, j)] = 1;
            int best_i = -1, best_j = -1;
            double best = 1e18;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int a = i + dx, b = j + dy;
                    if ((dx == 0 && dy == 0) || a < 0 || b < 0 || a >= n || b >= n) continue;
                    // Only neighbours strictly nearer the sea qualify; since dist falls at every
                    // step, a walk cannot loop. Among them the lowest, with a little jitter, wins.
                    if (dist[idx(a, b)] >= dist[idx(i, j)]) continue;
                    const double cost = h[idx(a, b)] + 0.02 * unit(a, b, SEED + 73);
                    if (cost < best) {
                        best = cost;
                        best_i = a;
                        best_j = b;
                    }
                }
            // No nearer neighbour (a land region no sea reaches): the river ends here.
            if (best_i < 0) break;
            i = best_i;
            j = best_j;
        }
        // A little wander off the coarse grid so the course does not run in straight steps.
        for (std::size_t k = 1; k + 1 < path.size(); ++k) {
            const auto gi = static_cast<int>(path[k].x);
            const auto gj = static_cast<int>(path[k].y);
            path[k].x += (unit(gi, gj, SEED + 75) - 0.5) * 9.0;
            path[k].y += (unit(gi, gj, SEED + 76) - 0.5) * 9.0;
        }
        // Paths under 12 points are dropped; four Chaikin rounds multiply the point count by 16.
        if (path.size() >= 12) rivers.push_back(chaikin(path, 4));
    }
    return rivers;
}

// The first pass lays a bank 1.4 pixels wider; the second lays the water over it, leaving a dark
// edge.
void paint_rivers(RgbImage& img, const std::vector<std::vector<PointF>>& rivers) {
    const Rgb bank{60, 96, 140};
    for (const auto& r : rivers) {
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t k = 0; k + 1 < r.size(); ++k) {
                const double t = static_cast<double>(k) / r.size();
                // t runs from 0 at the source towards 1 at the mouth, so the radius grows from 1.6
                // to nearly 4.8.
                const double radius = 1.6 + 3.2 * t;
                capsule(img, r[k], r[k + 1], pass == 0 ? radius + 1.4 : radius, pass == 0 ? bank : RIVER);
            }
    }
}

// A gently bent road: a quadratic curve through a displaced midpoint.
std::vector<PointF> road_curve(PointF a, PointF b, std::uint32_t salt) {
    // Quadratic Bézier from a to b with mid as control point; steps is at least 8, about one per 6
    // pixels of chord.
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // Hashed from salt alone, in ±0.125; planning and painting pass the same salt, so the curve
    // tested is the curve drawn.
    const double bend = (unit(static_cast<int>(salt), 3, SEED + 91) - 0.5) * 0.25;
    // Control point set off perpendicular to the chord by bend times its length. Worked example: a
    // (0,0), b (600,0), bend 0.1 gives mid (300,60), and the curve passes (300,30) at s = 0.5.
    const PointF mid{(a.x + b.x) / 2 - dy * bend, (a.y + b.y) / 2 + dx * bend};
    std::vector<PointF> pts;
    const int steps = std::max(8, static_cast<int>(std::hypot(dx, dy) / 6));
    for (int k = 0; k <= steps; ++k) {
        const double s = static_cast<double>(k) / steps;
        pts.push_back({(1 - s) * (1 - s) * a.x + 2 * (1 - s) * s * mid.x + s * s * b.x,
                       (1 - s) * (1 - s) * a.y + 2 * (1 - s) * s * mid.y + s * s * b.y});
    }
    return pts;
}

// Every sample must be land below the mountain band; one sea or mountain pixel rejects the link.
bool road_passable(const Terrain& t, const std::vector<PointF>& pts) {
    for (const PointF& p : pts) {
        const int b = t.band_at(static_cast<int>(p.x), static_cast<int>(p.y));
        if (!is_land(b) || b >= MOUNTAIN) return false;
    }
    return true;
}

// Only capital, town and village places are linked; towers, ruins and shrines get no roads.
void paint_roads(RgbImage& img, const Terrain& t, const std::vector<Place>& places) {
    std::vector<std::size_t> towns;
    for (std::size_t k = 0; k < places.size(); ++k)
        if (places[k].kind == Kind::capital || places[k].kind == Kind::town || places[k].kind == Kind::village)
            towns.push_back(k);
    // Prim's tree over the passable links, then a few short extra links for loops.
    const std::size_t n = towns.size();
    // 1e18 means no link: pairs over 1500 pixels apart, or whose curve crosses sea or mountains,
    // keep it.
    std::vector<std::vector<double>> cost(n, std::vector<double>(n, 1e18));
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b) {
            const PointF pa = places[towns[a]].at;
            const PointF pb = places[towns[b]].at;
            const double d = std::hypot(pa.x - pb.x, pa.y - pb.y);
            if (d > 1500) continue;
            if (road_passable(t, road_curve(pa, pb, static_cast<std::uint32_t>(a * 31 + b))))
                cost[a][b] = cost[b][a] = d;
        }
    std::vector<std::pair<std::size_t, std::size_t>> links;
    std::vector<bool> in(n, false);
    // Prim's search restarts from each place still outside a tree, so separate groups get separate
    // trees; the 1e17 bound stops before any 1e18 non-link.
    for (std::size_t start = 0; start < n; ++start) {
        if (in[start]) continue;
        in[start] = true;
        for (;;) {
            double best = 1e17;
            std::size_t ba = 0, bb = 0;
            for (std::size_t a = 0; a < n; ++a)
                if (in[a])
                    for (std::size_t b = 0; b < n; ++b)
                        if (!in[b] && cost[a][b] < best) {
                            best = cost[a][b];
                            ba = a;
                            bb = b;
                        }
            if (best >= 1e17) break;
            in[bb] = true;
            // Stored with the smaller index first, so the find below can match pairs.
            links.emplace_back(std::min(ba, bb), std::max(ba, bb));
        }
    }
    // Extra links: under 800 pixels, not already present, and kept when the pair's hash is below
    // 0.35.
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b)
            if (cost[a][b] < 800 && std::find(links.begin(), links.end(), std::pair{a, b}) == links.end() &&
                unit(static_cast<int>(a), static_cast<int>(b), SEED + 97) < 0.35)
                links.emplace_back(a, b);
    for (auto [a, b] : links) {
        const auto pts = road_curve(places[towns[a]].at, places[towns[b]].at, static_cast<std::uint32_t>(a * 31 + b));
        double run = 0.0;
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
            const double len = std::hypot(pts[k + 1].x - pts[k].x, pts[k + 1].y - pts[k].y);
            // Dashes: a segment is drawn when the run so far, mod 30, is under 19, roughly 19
            // pixels on and 11 off.
            if (std::fmod(run, 30.0) < 19.0) capsule(img, pts[k], pts[k + 1], 2.2, ROAD);
            run += len;
        }
    }
}

// Grid lines every 100 tiles, stronger every 500; lines outside the frame are skipped. Worked
// example: east 0 lies at x = 26, inside the border, so it is skipped; east 2700 at 5426 lies off
// the picture.
void paint_grid(RgbImage& img, Labeller& labels) {
    const Ink line = Ink::blended(Rgb{60, 56, 90}, 70);
    const Ink strong = Ink::blended(Rgb{60, 56, 90}, 120);
    const Font f = labels.font.with_size(24);
    for (int east = 0; east <= 2700; east += 100) {
        const double x = x_of_east(east);
        if (x < FRAME || x > SIZE - FRAME) continue;
        draw_line(img, {x, FRAME + 0.0}, {x, SIZE - FRAME - 1.0}, east % 500 == 0 ? strong : line, 2);
        const std::string s = fmt::format("{} E", east);
        const double w = text_length(f, s);
        // East labels go into the top and bottom borders and are not added to taken.
        draw_text(img, {x - w / 2, 14.0}, s, f, Ink(LABEL_INK));
        draw_text(img, {x - w / 2, SIZE - FRAME + 14.0}, s, f, Ink(LABEL_INK));
    }
    for (int north = -1200; north <= 1800; north += 100) {
        const double y = y_of_north(north);
        if (y < FRAME || y > SIZE - FRAME) continue;
        draw_line(img, {FRAME + 0.0, y}, {SIZE - FRAME - 1.0, y}, north % 500 == 0 ? strong : line, 2);
        // Negative north is written as south; north 1800 lies at y = -272 and is skipped.
        const std::string s = north >= 0 ? fmt::format("{} N", north) : fmt::format("{} S", -north);
        const double w = text_length(f, s);
        // Too wide for the side borders: written just inside them, above the line.
        draw_text(img, {FRAME + 10.0, y - 32.0}, s, f, Ink(LABEL_INK), 3.0, Ink(PARCHMENT));
        draw_text(img, {SIZE - FRAME - 10.0 - w, y - 32.0}, s, f, Ink(LABEL_INK), 3.0, Ink(PARCHMENT));
    }
}

// Defaults are clearance 22 and label size 34, changed per kind; after the label, a fixed box
// round the symbol is reserved so later labels avoid it.
void paint_place(RgbImage& img, const Place& p, Labeller& labels) {
    const PointF c = p.at;
    const Rgb ink{60, 34, 26};
    const Rgb red{168, 48, 40};
    const Rgb white{250, 246, 236};
    double clearance = 22;
    double size = 34;
    switch (p.kind) {
    case Kind::capital: {
        draw_rectangle(img, Box{static_cast<int>(c.x - 22), static_cast<int>(c.y - 14), static_cast<int>(c.x + 22),
                                static_cast<int>(c.y + 18)},
                       Ink(red), Ink(ink), 3);
        for (int k = -1; k <= 1; k += 2)
            draw_rectangle(img, Box{static_cast<int>(c.x + k * 22 - 8), static_cast<int>(c.y - 30),
                                    static_cast<int>(c.x + k * 22 + 8), static_cast<int>(c.y + 18)},
                           Ink(red), Ink(ink), 3);
        draw_rectangle(img, Box{static_cast<int>(c.x - 6), static_cast<int>(c.y + 2), static_cast<int>(c.x + 6),
                                static_cast<int>(c.y + 18)},
                       Ink(ink));
        // The capital's keep and towers are wider, so its label stands further off.
        clearance = 40;
        size = 46;
        break;
    }
    case Kind::town:
        disc(img, c, 17, 17, ink);
        disc(img, c, 13, 13, white);
        disc(img, c, 7, 7, red);
        size = 38;
        break;
    case Kind::village:
        disc(img, c, 11, 11, ink);
        disc(img, c, 7, 7, white);
        clearance = 16;
        size = 30;
        break;
    case Kind::tower:
        draw_rectangle(img, Box{static_cast<int>(c.x - 9), static_cast<int>(c.y - 24), static_cast<int>(c.x + 9),
                                static_cast<int>(c.y + 16)},
                       Ink(Rgb{120, 110, 130}), Ink(ink), 3);
        capsule(img, {c.x, c.y - 24}, {c.x, c.y - 40}, 1.5, ink);
        draw_polygon(img, std::array<PointF, 3>{PointF{c.x, c.y - 40}, {c.x + 16, c.y - 35}, {c.x, c.y - 30}},
                     Ink(red));
        size = 30;
        break;
    case Kind::ruin:
        for (int k = -1; k <= 1; ++k) {
            const double top = c.y - (k == 0 ? 22 : 12 + 4 * k);
            draw_rectangle(img, Box{static_cast<int>(c.x + k * 13 - 4), static_cast<int>(top),
                                    static_cast<int>(c.x + k * 13 + 4), static_cast<int>(c.y + 12)},
                           Ink(Rgb{196, 186, 170}), Ink(ink), 2);
        }
        capsule(img, {c.x - 22, c.y + 14}, {c.x + 22, c.y + 14}, 2, ink);
        size = 30;
        break;
    case Kind::shrine:
        draw_polygon(img, std::array<PointF, 3>{PointF{c.x, c.y - 22}, {c.x + 18, c.y + 12}, {c.x - 18, c.y + 12}},
                     Ink(Rgb{240, 220, 150}), Ink(ink), 3);
        disc(img, {c.x, c.y + 2}, 4, 4, ink);
        size = 30;
        break;
    }
    labels.place(img, c, clearance, p.name, size);
    labels.taken.push_back(Rect{static_cast<int>(c.x - 26), static_cast<int>(c.y - 42), static_cast<int>(c.x + 27),
                                static_cast<int>(c.y + 24)});
}

// Pass 0 draws the four short diagonal points, pass 1 the long cardinal points over them; k = 0
// points straight up (angle -90°, y down) and is the only red one.
void paint_compass(RgbImage& img, PointF c, double r, Labeller& labels) {
    const Rgb ink{60, 44, 34};
    const Rgb light{244, 236, 214};
    const Rgb dark{150, 60, 48};
    draw_ellipse(img, Box{static_cast<int>(c.x - r * 0.72), static_cast<int>(c.y - r * 0.72),
                          static_cast<int>(c.x + r * 0.72), static_cast<int>(c.y + r * 0.72)},
                 Ink(Rgb{238, 230, 206}), Ink(ink), 3);
    draw_ellipse(img, Box{static_cast<int>(c.x - r * 0.62), static_cast<int>(c.y - r * 0.62),
                          static_cast<int>(c.x + r * 0.62), static_cast<int>(c.y + r * 0.62)},
                 std::nullopt, Ink(ink), 2);
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 8; ++k) {
            const bool main = k % 2 == 0;
            if (main != (pass == 1)) continue;
            const double a = k * 0.7853981633974483 - 1.5707963267948966;
            const double len = main ? r : r * 0.58;
            const double wid = main ? r * 0.16 : r * 0.11;
            const PointF tip{c.x + len * std::cos(a), c.y + len * std::sin(a)};
            const PointF s1{c.x + wid * std::cos(a - 1.5707963), c.y + wid * std::sin(a - 1.5707963)};
            const PointF s2{c.x + wid * std::cos(a + 1.5707963), c.y + wid * std::sin(a + 1.5707963)};
            // Each point is two triangles either side of its axis, a light half and a dark half.
            draw_polygon(img, std::array<PointF, 3>{c, tip, s1}, Ink(k == 0 ? dark : light), Ink(ink), 2);
            draw_polygon(img, std::array<PointF, 3>{c, tip, s2}, Ink(k == 0 ? Rgb{110, 40, 34} : Rgb{120, 104, 86}),
                         Ink(ink), 2);
        }
    disc(img, c, 8, 8, ink);
    // The N sits 58 pixels above the north point's tip and reserves its box.
    labels.text(img, {c.x, c.y - r - 58}, "N", 64, LABEL_INK, PARCHMENT);
}

// A 1220 x 520 pixel panel inset 60 pixels from the frame's lower-right corner; its area is
// reserved at the end so later labels keep out.
void paint_cartouche(RgbImage& img, Labeller& labels) {
    const int x0 = SIZE - FRAME - 1280;
    const int y0 = SIZE - FRAME - 580;
    const int x1 = SIZE - FRAME - 60;
    const int y1 = SIZE - FRAME - 60;
    const Rgb ink{86, 58, 38};
    draw_rounded_rectangle(img, Box{x0, y0, x1, y1}, 24, Ink(PARCHMENT), Ink(ink), 5);
    draw_rounded_rectangle(img, Box{x0 + 14, y0 + 14, x1 - 14, y1 - 14}, 16, std::nullopt, Ink(ink), 2);
    const double cx = (x0 + x1) / 2.0;
    labels.text(img, {cx, y0 + 100.0}, "ORVANE", 120, Rgb{120, 40, 32}, PARCHMENT, 26);
    labels.text(img, {cx, y0 + 200.0}, "the known lands and their seas", 40, LABEL_INK, PARCHMENT);
    labels.text(img, {cx, y0 + 268.0}, EDITION, 38, LABEL_INK, PARCHMENT);
    labels.text(img, {cx, y0 + 326.0}, fmt::format("Map by {}", AUTHOR), 32, LABEL_INK, PARCHMENT);
    // Scale bar: 100 tiles.
    const double bx = cx - PX_PER_TILE * 100;
    const double by = y1 - 64;
    for (int k = 0; k < 4; ++k)
        draw_rectangle(img, Box{static_cast<int>(bx + k * 100), static_cast<int>(by), static_cast<int>(bx + k * 100 + 99),
                                static_cast<int>(by + 14)},
                       Ink(k % 2 ? PARCHMENT : ink), Ink(ink), 2);
    const Font f = labels.font.with_size(26);
    draw_text(img, {bx - text_length(f, "0") / 2, by - 34}, "0", f, Ink(LABEL_INK));
    draw_text(img, {bx + 400 - text_length(f, "200 tiles") / 2, by - 34}, "200 tiles", f, Ink(LABEL_INK));
    labels.taken.push_back(Rect{x0, y0, x1, y1});
}

void paint_frame(RgbImage& img) {
    const Rgb ink{86, 58, 38};
    // Overwrites every earlier layer in the border band with parchment, then draws two rules, one
    // 6 pixels outside the map area and one 8 pixels from the picture's edge.
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x)
            if (x < FRAME || y < FRAME || x >= SIZE - FRAME || y >= SIZE - FRAME) img.at(x, y) = PARCHMENT;
    draw_rectangle(img, Box{FRAME - 6, FRAME - 6, SIZE - FRAME + 5, SIZE - FRAME + 5}, std::nullopt, Ink(ink), 6);
    draw_rectangle(img, Box{8, 8, SIZE - 9, SIZE - 9}, std::nullopt, Ink(ink), 3);
}

// Returns main's exit status 1 after printing the message.
int fail(const std::string& message) {
    std::fprintf(stderr, "make_world_map: %s\n", message.c_str());
    return 1;
}

// Braces are doubled because fmt reads single ones as fields. The forward matrix maps (column,
// row, 1) to pixels: column 1309, row 77 gives x = 2618, y = 3354 - 154 = 3200. The inverse row
// reads 0.5, 0.0, 0.0 and 0.0, -0.5, 1677.0.
std::string registration_json(const std::string& digest) {
    return fmt::format(
        "{{\n"
        "  \"affine_array_colrow_to_new_map_px\": [[{0:.1f}, 0.0, 0.0], [0.0, {1:.1f}, {2:.1f}]],\n"
        "  \"affine_new_map_px_to_array_colrow\": [[{3}, 0.0, 0.0], [0.0, {4}, {5:.1f}]],\n"
        "  \"sextant_to_array_offset\": {6},\n"
        "  \"provenance\": {{\n"
        "    \"new_map\": {{\n"
        "      \"file\": \"{7}\",\n"
        "      \"size_px\": [{8}, {8}],\n"
        "      \"sha256\": \"{9}\",\n"
        "      \"edition\": \"{10}\",\n"
        "      \"author\": \"{11}\"\n"
        "    }},\n"
        "    \"fit\": \"exact by construction: the picture is painted from this transform\"\n"
        "  }}\n"
        "}}\n",
        PX_PER_TILE, -PX_PER_TILE, Y_OF_ROW_ZERO, 1.0 / PX_PER_TILE, -1.0 / PX_PER_TILE, Y_OF_ROW_ZERO / PX_PER_TILE,
        SEXTANT_OFFSET, PICTURE_NAME, SIZE, digest, EDITION, AUTHOR);
}

}  // namespace

// Order matters: ground first (it fills the band raster), then settled places, relief, rivers and
// roads, then the frame over their border, then grid, cartouche, compass and region names before
// places, so place labels steer round all earlier boxes.
int main(int argc, char** argv) {
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(clock::now() - started).count(); };
    // VESSIK_SOURCE_DATA_DIR is supplied by the build; one positional argument replaces it.
    std::filesystem::path data_dir = path_from_utf8(VESSIK_SOURCE_DATA_DIR);
    std::optional<std::filesystem::path> preview;
    bool data_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // --preview needs a value; a second positional argument or any other flag prints usage and
        // exits with 2.
        if (arg == "--preview" && i + 1 < argc) {
            preview = path_from_utf8(argv[++i]);
        } else if (!data_given && !arg.starts_with("-")) {
            data_dir = path_from_utf8(arg);
            data_given = true;
        } else {
            std::fprintf(stderr, "usage: make_world_map [DATA_DIR] [--preview DIR]\n");
            return 2;
        }
    }
    // Loaded at size 32; Labeller resizes it for each label.
    auto font = Font::load_truetype(data_dir / "fonts" / "DejaVuSans.ttf", 32);
    if (!font) return fail(font.error());

    Terrain terrain;
    // Each field evaluates its function at 1324 x 1324, about 1.75 million points.
    terrain.height = Field::sample(elevation);
    terrain.wet = Field::sample(moisture);
    terrain.floor = Field::sample(depth);
    RgbImage img(SIZE, SIZE);
    paint_ground(img, terrain);
    std::printf("terrain painted (%.1f s)\n", seconds());


    std::vector<Place> places;
    // Each place is copied, moved to settled open land unless fixed, and left out with a message
    // when settle finds nothing within 400 pixels.
    for (Place p : wished_places()) {
        const PointF want{p.at.x * SIZE, p.at.y * SIZE};
        if (p.fixed) {
            p.at = want;
        } else {
            auto spot = settle(terrain, want);
            if (!spot) {
                std::printf("no room for %s, left out\n", p.name.c_str());
                continue;
            }
            p.at = *spot;
        }
        places.push_back(p);
    }
    std::vector<PointF> clearings;
    // The settled positions become the clearings that relief skips.
    for (const Place& p : places) clearings.push_back(p.at);
    paint_relief(img, terrain, clearings);
    paint_rivers(img, plan_rivers(terrain));
    paint_roads(img, terrain, places);

    // Starts with nothing taken; the grid, cartouche, compass and region names fill it first.
    Labeller labels{*font, {}};
    paint_frame(img);
    paint_grid(img, labels);
    paint_cartouche(img, labels);
    paint_compass(img, {FRAME + 300.0, SIZE - FRAME - 330.0}, 250, labels);
    // Sea names use the mid-sea colour as their halo, so the halo matches much of the water round
    // them.
    const Rgb sea_halo = BAND_COLOUR[MID_SEA];
    labels.text(img, {0.53 * SIZE, 0.372 * SIZE}, "O R V A N E", 150, Rgb{120, 40, 32}, PARCHMENT, 30);
    labels.text(img, {0.14 * SIZE, 0.55 * SIZE}, "The Sundering Sea", 72, SEA_LABEL_INK, sea_halo, 6);
    labels.text(img, {0.86 * SIZE, 0.55 * SIZE}, "Mael Deeps", 72, SEA_LABEL_INK, sea_halo, 6);
    labels.text(img, {0.50 * SIZE, 0.06 * SIZE}, "The Pale Reach", 72, SEA_LABEL_INK, sea_halo, 6);
    labels.text(img, {0.45 * SIZE, 0.91 * SIZE}, "Gulf of Osk", 64, SEA_LABEL_INK, sea_halo, 5);
    labels.text(img, {0.45 * SIZE, 0.255 * SIZE}, "T H E   G R E Y S P I N E", 50, Rgb{80, 60, 44}, PARCHMENT, 4);
    labels.text(img, {0.69 * SIZE, 0.50 * SIZE}, "Ashen Teeth", 40, Rgb{80, 60, 44}, PARCHMENT, 3);
    for (const Place& p : places) paint_place(img, p, labels);
    std::printf("drawn (%.1f s)\n", seconds());

    const std::filesystem::path folder = data_dir / "map_overlay" / "map";
    std::error_code ec;
    // create_directories reports through ec instead of throwing.
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(fmt::format("cannot create {}: {}", path_to_utf8(folder), ec.message()));
    const std::filesystem::path picture = folder / PICTURE_NAME;
    if (auto st = write_png(picture, img); !st) return fail(st.error());
    // The digest is taken from the file as written, so the registration records the bytes on disk.
    auto digest = sha256_file_hex(picture);
    if (!digest) return fail(digest.error());
    const std::filesystem::path registration = folder / REGISTRATION_NAME;
    if (auto w = write_whole_file(registration, registration_json(*digest)); !w)
        return fail(fmt::format("cannot write {}: {}", path_to_utf8(registration), w.error()));
    std::printf("wrote %s (%ju bytes, sha256 %s)\n", path_to_utf8(picture).c_str(),
                static_cast<std::uintmax_t>(std::filesystem::file_size(picture, ec)), digest->c_str());
    std::printf("wrote %s\n", path_to_utf8(registration).c_str());
    // Previews are written only after the picture and registration.
    if (preview) {
        std::filesystem::create_directories(*preview, ec);
        const auto small = resize(img, 1024, 1024, Filter::lanczos);
        const int hx = static_cast<int>(HOME.x * SIZE);
        const int hy = static_cast<int>(HOME.y * SIZE);
        // Centred on the home pixel (2618, 3200), so the crop starts at (2168, 2860).
        const auto home = crop(img, Rect::from_size(hx - 450, hy - 340, 900, 680));
        if (auto st = write_png(*preview / "overview_1024.png", small); !st) return fail(st.error());
        if (auto st = write_png(*preview / "home_900x680.png", home); !st) return fail(st.error());
        // Spots worth a look at full size: a mountain range's name, a corner of the border,
        // the cartouche, the compass, the capital.
        const std::array<std::pair<const char*, Rect>, 5> spots{{
            {"greyspine.png", Rect::from_size(1900, 1150, 900, 680)},
            {"corner.png", Rect::from_size(0, 0, 900, 680)},
            {"cartouche.png", Rect::from_size(3986, 4580, 1300, 706)},
            {"compass.png", Rect::from_size(60, 4150, 900, 680)},
            {"capital.png", Rect::from_size(2000, 1950, 900, 680)},
        }};
        // The cartouche crop runs from (3986, 4580) for 1300 x 706, ending exactly at the
        // picture's bottom-right corner.
        for (const auto& [name, area] : spots)
            if (auto st = write_png(*preview / name, crop(img, area)); !st) return fail(st.error());
        std::printf("previews in %s\n", path_to_utf8(*preview).c_str());
    }
    // Total elapsed time since start, from the steady clock.
    std::printf("edition: %s; Map by %s; %.1f s\n", EDITION, AUTHOR, seconds());
    return 0;
}
