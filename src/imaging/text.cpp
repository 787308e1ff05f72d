/*
 * Turns UTF-8 text into coverage masks and paints them onto RGB or RGBA images, using either a
 * TrueType/OpenType face read through stb_truetype or the built-in stb_easy_font glyphs. Faces are
 * shared: TrueType faces are cached per absolute path behind a mutex, and the single built-in face
 * is created once. TextLayout decodes the text, places each glyph on a pen line with kerning, and
 * renders it at 1x for the fill. For a stroke it renders again at STROKE_OVERSAMPLE times the
 * size, thresholds that picture, runs a distance transform and scales the result back down.
 * draw_text paints the stroke mask first and the fill mask over it.
 */
#include "imaging/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "imaging/file_bytes.hpp"

// Compiled here with internal linkage (see png_io.cpp for why).
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <stb/stb_easy_font.h>

namespace vessik::imaging {

// Shared, immutable data for one font file. stbtt_fontinfo points into `bytes`, so the bytes are
// moved in before stbtt_InitFont and must not be reallocated afterwards. The built-in face leaves
// both empty.
struct Font::Face {
    bool builtin = false;
    std::vector<std::uint8_t> bytes;
    stbtt_fontinfo info{};
    // Raw values from stbtt_GetFontVMetrics. Descent is below the baseline and normally negative,
    // which is why descent() negates it.
    int ascent = 0;  // font units
    int descent = 0;
    int line_gap = 0;
};

namespace {

// The built-in font: stb_easy_font's glyphs, built from unit squares. Its capitals are 7
// units tall; at 10 units to the em they match DejaVu Sans's cap height within a few
// percent, so layouts computed from font measures stay close to the real font's.
constexpr double BUILTIN_UNITS_PER_EM = 10.0;
// The top of a built-in glyph lies this many units above the baseline. for_each_glyph_box and
// render_builtin both measure down from the ascent line by this amount.
constexpr double BUILTIN_BASELINE_UNITS = 7.0;  // glyph top to baseline
// Ascent 9 plus descent 3 gives the 12-unit line height returned by line_height().
constexpr double BUILTIN_ASCENT_UNITS = 9.0;
constexpr double BUILTIN_DESCENT_UNITS = 3.0;

// Supersampling used to build a stroke: the letters are rendered this much larger,
// grown by the stroke radius with an exact distance transform, and shrunk back.
constexpr int STROKE_OVERSAMPLE = 4;

// A function-local static, so the one face is initialised once even when threads race. Every
// built-in Font shares it.
std::shared_ptr<const Font::Face> builtin_face() {
    static const auto face = [] {
        auto f = std::make_shared<Font::Face>();
        f->builtin = true;
        return f;
    }();
    return face;
}

// Font files are read once per process and shared by every size.
Result<std::shared_ptr<const Font::Face>> truetype_face(const std::filesystem::path& path) {
    using R = Result<std::shared_ptr<const Font::Face>>;
    // Entries are never removed, so a face lives until the process exits once it is loaded.
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<const Font::Face>> cache;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::absolute(path, ec);
    // If the path cannot be made absolute, the path as given serves as the cache key.
    if (ec) key = path;
    {
        // The lock covers only the lookup. The file is read and parsed unlocked, so two threads
        // can load the same file at once.
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    // Reached only when the path is not in the cache. Read failures are not cached, so each later
    // call tries the file again.
    auto bytes = read_file_bytes(path);
    if (!bytes) return R::failure(bytes.error());
    auto face = std::make_shared<Font::Face>();
    face->bytes = std::move(*bytes);
    const unsigned char* data = face->bytes.data();
    // stbtt_GetFontOffsetForIndex reads the file header. Files under 12 bytes skip that call and
    // get -1, which fails the check below.
    const int offset = face->bytes.size() >= 12 ? stbtt_GetFontOffsetForIndex(data, 0) : -1;
    // stb_truetype trusts the file's offsets; the table directory at least must lie inside.
    if (offset < 0 || static_cast<std::size_t>(offset) + 12 > face->bytes.size() ||
        !stbtt_InitFont(&face->info, data, offset))
        return R::failure(fmt::format("{} is not a TrueType or OpenType font", path_text(path)));
    stbtt_GetFontVMetrics(&face->info, &face->ascent, &face->descent, &face->line_gap);
    // A face with ascent <= descent would give a line height of zero or less, so it is refused.
    if (face->ascent <= face->descent)
        return R::failure(fmt::format("{} has no usable line metrics", path_text(path)));
    std::lock_guard lock(mutex);
    // emplace keeps the entry already present if another thread inserted one meanwhile, and
    // returns that entry. The freshly parsed face is then dropped, so every caller ends up sharing
    // one face.
    return cache.emplace(key, std::move(face)).first->second;
}

// Decodes one code point starting at s[i] and advances i past it; the caller must ensure i <
// s.size(). Malformed, overlong, surrogate or out-of-range sequences yield U+FFFD and advance one
// byte, so decoding resynchronises at the next byte. Example: C3 A9 gives ((0xC3 & 0x1F) << 6) |
// (0xA9 & 0x3F) = 0xC0 | 0x29 = 0xE9, and i advances by 2.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Bounds-checked, so a sequence cut off at the end of the string decodes as U+FFFD instead of
    // reading past the end.
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
        cp = c;
    } else if (c >= 0xC2 && c < 0xE0 && cont(1)) {
        cp = (static_cast<char32_t>(c & 0x1F) << 6) | bits(1);
        len = 2;
    } else if (c >= 0xE0 && c < 0xF0 && cont(1) && cont(2)) {
        cp = (static_cast<char32_t>(c & 0x0F) << 12) | (bits(1) << 6) | bits(2);
        len = 3;
        // Three-byte forms below U+0800 are overlong, and D800 to DFFF are UTF-16 surrogates; both
        // are rejected.
        if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) {
            cp = 0xFFFD;
            len = 1;
        }
    } else if (c >= 0xF0 && c < 0xF5 && cont(1) && cont(2) && cont(3)) {
        cp = (static_cast<char32_t>(c & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
        len = 4;
        // Rejects overlong four-byte forms and values above U+10FFFF. Lead byte F4 can still
        // encode those.
        if (cp < 0x10000 || cp > 0x10FFFF) {
            cp = 0xFFFD;
            len = 1;
        }
    }
    i += len;
    return cp;
}

// A coverage picture in its own frame: pixel (0, 0) lies at (x, y) of the layout space.
struct Coverage {
    Gray8Image pixels;
    int x = 0;
    int y = 0;
};

// Merges a glyph bitmap placed at (x, y) in layout space into dst by taking the maximum, clipped
// to dst's frame. Using max means overlapping glyphs, such as a kerned pair, never exceed 255 and
// do not darken where they overlap.
void max_into(Coverage& dst, const std::uint8_t* src, int w, int h, int stride, int x, int y) {
    for (int j = 0; j < h; ++j) {
        const int dy = y + j - dst.y;
        if (dy < 0 || dy >= dst.pixels.height()) continue;
        std::uint8_t* row = dst.pixels.row(dy);
        for (int i = 0; i < w; ++i) {
            const int dx = x + i - dst.x;
            if (dx < 0 || dx >= dst.pixels.width()) continue;
            row[dx] = std::max(row[dx], src[j * stride + i]);
        }
    }
}

// Squared Euclidean distance transform of a binary picture (Felzenszwalb and
// Huttenlocher): for each pixel the squared distance to the nearest set pixel.
std::vector<double> distance_squared(const Gray8Image& binary) {
    const int w = binary.width();
    const int h = binary.height();
    // Keeping this finite keeps the parabola intersections below free of inf - inf, which would
    // give NaN.
    constexpr double INF = 1e20;  // far beyond any picture, yet finite in the arithmetic
    constexpr double ZINF = std::numeric_limits<double>::infinity();
    std::vector<double> d(static_cast<std::size_t>(w) * h);
    // Example: the row [set, clear, clear] starts as [0, INF, INF] and comes out as [0, 1, 4].
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = binary.pixels()[i] ? 0.0 : INF;
    const int n_max = std::max(w, h);
    std::vector<double> f(static_cast<std::size_t>(n_max));
    std::vector<double> out(static_cast<std::size_t>(n_max));
    std::vector<int> v(static_cast<std::size_t>(n_max));
    // z holds one more boundary than v, because z[k + 1] is written with k up to n - 1.
    std::vector<double> z(static_cast<std::size_t>(n_max) + 1);
    // Computes the 1D transform of f[0..n) into out[0..n). The lower envelope of the parabolas (x
    // - p)^2 + f[p] is built first, then sampled at each integer q.
    auto transform = [&](int n) {
        auto at = [](auto& vec, int i) -> auto& { return vec[static_cast<std::size_t>(i)]; };
        // The x position where the parabolas rooted at q and p cross.
        auto cross = [&](int q, int p) {
            return ((at(f, q) + q * q) - (at(f, p) + p * p)) / (2.0 * (q - p));
        };
        int k = 0;
        at(v, 0) = 0;
        at(z, 0) = -ZINF;
        at(z, 1) = ZINF;
        // Drops envelope parabolas that the new one hides, meaning their crossing with q falls at
        // or left of their own left boundary.
        for (int q = 1; q < n; ++q) {
            double s = cross(q, at(v, k));
            while (s <= at(z, k)) {  // z[0] is -infinity, so this stops at k = 0
                --k;
                s = cross(q, at(v, k));
            }
            ++k;
            at(v, k) = q;
            at(z, k) = s;
            at(z, k + 1) = ZINF;
        }
        k = 0;
        for (int q = 0; q < n; ++q) {
            while (at(z, k + 1) < q) ++k;
            const int p = at(v, k);
            at(out, q) = (q - p) * (q - p) + at(f, p);
        }
    };
    // Columns first, then rows over those results. Squared distance separates into dx^2 + dy^2, so
    // two 1D passes give the exact 2D result.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) f[static_cast<std::size_t>(y)] = d[static_cast<std::size_t>(y) * w + x];
        transform(h);
        for (int y = 0; y < h; ++y) d[static_cast<std::size_t>(y) * w + x] = out[static_cast<std::size_t>(y)];
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) f[static_cast<std::size_t>(x)] = d[static_cast<std::size_t>(y) * w + x];
        transform(w);
        for (int x = 0; x < w; ++x) d[static_cast<std::size_t>(y) * w + x] = out[static_cast<std::size_t>(x)];
    }
    return d;
}

}  // namespace

// Lays a line of text out once and renders it at any supersampling factor.
struct TextLayout {
    struct Glyph {
        int index;       // TrueType glyph index, or the character for the built-in font
        double pen_x;    // pixels from the origin
    };

    const Font& font;
    // For TrueType fonts this maps the em square to size_px. For the built-in font one unit is
    // size_px / 10 pixels.
    double scale = 0.0;  // pixels per font unit
    double ascent_px = 0.0;
    std::vector<Glyph> glyphs;
    double advance = 0.0;

    TextLayout(const Font& f, std::string_view utf8) : font(f) {
        const Font::Face& face = *f.face_;
        if (face.builtin) {
            scale = f.size_px_ / BUILTIN_UNITS_PER_EM;
            ascent_px = BUILTIN_ASCENT_UNITS * scale;
            double pen = 0.0;
            for (std::size_t i = 0; i < utf8.size();) {
                char32_t cp = next_code_point(utf8, i);
                // Besides keeping the glyph set ASCII, this keeps cp - 32 a valid index into
                // stb_easy_font_charinfo.
                if (cp < 32 || cp > 126) cp = '?';  // the built-in font is ASCII only
                glyphs.push_back({static_cast<int>(cp), pen});
                // Only the low four bits of the table entry are taken as the advance in font
                // units. Example: an advance of 6 at size_px 20 (scale 2) moves the pen 12 pixels.
                pen += (stb_easy_font_charinfo[cp - 32].advance & 15) * scale;
            }
            advance = pen;
            return;
        }
        scale = stbtt_ScaleForMappingEmToPixels(&face.info, static_cast<float>(f.size_px_));
        ascent_px = face.ascent * scale;
        double pen = 0.0;
        int previous = -1;
        for (std::size_t i = 0; i < utf8.size();) {
            const char32_t cp = next_code_point(utf8, i);
            const int g = stbtt_FindGlyphIndex(&face.info, static_cast<int>(cp));
            // Kerning between the previous glyph and this one shifts this glyph before it is
            // placed. The first glyph has no kerning.
            if (previous >= 0) pen += stbtt_GetGlyphKernAdvance(&face.info, previous, g) * scale;
            glyphs.push_back({g, pen});
            int adv = 0;
            int lsb = 0;
            stbtt_GetGlyphHMetrics(&face.info, g, &adv, &lsb);
            pen += adv * scale;
            previous = g;
        }
        advance = pen;
    }

    // The pixel box (in the factor's pixels) that every glyph's ink lies within, with the
    // pen starting at `origin` (in 1x pixels).
    Rect ink_bounds(int factor, PointF origin) const {
        // Starts inverted so that the first inked glyph sets all four edges. Glyphs with empty
        // boxes, such as spaces, are skipped.
        Rect box{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                 std::numeric_limits<int>::min()};
        for_each_glyph_box(factor, origin, [&](const Glyph&, int x0, int y0, int x1, int y1, float, float) {
            if (x1 <= x0 || y1 <= y0) return;
            box.left = std::min(box.left, x0);
            box.top = std::min(box.top, y0);
            box.right = std::max(box.right, x1);
            box.bottom = std::max(box.bottom, y1);
        });
        // Still inverted means no glyph had ink, so an empty Rect is returned.
        if (box.left > box.right) return {};
        return box;
    }

    // Calls fn with each glyph's pixel box at scale * factor, and with the sub-pixel shift the
    // rasteriser must use so that its bitmap matches that box.
    template <class Fn>
    void for_each_glyph_box(int factor, PointF origin, Fn fn) const {
        const Font::Face& face = *font.face_;
        const double s = scale * factor;
        const double baseline = (origin.y + ascent_px) * factor;
        for (const Glyph& g : glyphs) {
            const double pen = (origin.x + g.pen_x) * factor;
            if (face.builtin) {
                // Quads lie on whole font units; their box is that of the unit grid.
                const double top = baseline - BUILTIN_BASELINE_UNITS * s;
                // The cell is 8 units wide and 10 tall from the glyph top: 7 units above the
                // baseline and 3 below, matching the built-in descent.
                fn(g, static_cast<int>(std::floor(pen)), static_cast<int>(std::floor(top)),
                   static_cast<int>(std::ceil(pen + 8 * s)), static_cast<int>(std::ceil(top + 10 * s)), 0.0f, 0.0f);
                continue;
            }
            // The pen and baseline are split into a whole pixel and a fraction. stb_truetype gives
            // the box relative to (ix, iy) for the fractional shift, so the box and the bitmap
            // agree.
            const double ix = std::floor(pen);
            const double iy = std::floor(baseline);
            const auto shift_x = static_cast<float>(pen - ix);
            const auto shift_y = static_cast<float>(baseline - iy);
            int x0 = 0;
            int y0 = 0;
            int x1 = 0;
            int y1 = 0;
            stbtt_GetGlyphBitmapBoxSubpixel(&face.info, g.index, static_cast<float>(s), static_cast<float>(s), shift_x,
                                            shift_y, &x0, &y0, &x1, &y1);
            fn(g, static_cast<int>(ix) + x0, static_cast<int>(iy) + y0, static_cast<int>(ix) + x1,
               static_cast<int>(iy) + y1, shift_x, shift_y);
        }
    }

    // Coverage of the letters at `factor` times the size, within `frame` (factor pixels).
    Coverage render(int factor, PointF origin, const Rect& frame) const {
        // Pixels outside frame are dropped by max_into, so the frame decides what survives.
        Coverage cov{Gray8Image(frame.width(), frame.height()), frame.left, frame.top};
        const Font::Face& face = *font.face_;
        const double s = scale * factor;
        if (face.builtin) {
            render_builtin(cov, factor, origin);
            return cov;
        }
        // Reused across glyphs to avoid one allocation per glyph.
        std::vector<std::uint8_t> buffer;
        for_each_glyph_box(factor, origin, [&](const Glyph& g, int x0, int y0, int x1, int y1, float sx, float sy) {
            const int w = x1 - x0;
            const int h = y1 - y0;
            if (w <= 0 || h <= 0) return;
            buffer.assign(static_cast<std::size_t>(w) * h, 0);
            stbtt_MakeGlyphBitmapSubpixel(&face.info, buffer.data(), w, h, w, static_cast<float>(s),
                                          static_cast<float>(s), sx, sy, g.index);
            max_into(cov, buffer.data(), w, h, w, x0, y0);
        });
        return cov;
    }

    // The built-in glyphs are unit squares: each pixel's coverage is the area of overlap.
    void render_builtin(Coverage& cov, int factor, PointF origin) const {
        const double s = scale * factor;
        const double baseline = (origin.y + ascent_px) * factor;
        std::vector<float> area(cov.pixels.pixels().size(), 0.0f);
        // Per-thread scratch space of 1 << 16 bytes. stb_easy_font emits 16-byte vertices, four
        // per quad, so this holds 1024 quads per character.
        static thread_local std::vector<char> quads(1 << 16);
        for (const Glyph& g : glyphs) {
            char text[2] = {static_cast<char>(g.index), 0};
            // One character at a time at (0, 0), so quad coordinates are font units relative to
            // the glyph's top-left. They are scaled by s and offset by (gx, gy).
            const int n = stb_easy_font_print(0.0f, 0.0f, text, nullptr, quads.data(), static_cast<int>(quads.size()));
            const double gx = (origin.x + g.pen_x) * factor;
            const double gy = baseline - BUILTIN_BASELINE_UNITS * s;
            for (int q = 0; q < n; ++q) {
                float v[4][2];
                // Each vertex starts with its x and y floats; only those are read.
                for (int k = 0; k < 4; ++k) std::memcpy(v[k], quads.data() + (q * 4 + k) * 16, sizeof(float) * 2);
                const double qx0 = gx + std::min({v[0][0], v[1][0], v[2][0], v[3][0]}) * s;
                const double qx1 = gx + std::max({v[0][0], v[1][0], v[2][0], v[3][0]}) * s;
                const double qy0 = gy + std::min({v[0][1], v[1][1], v[2][1], v[3][1]}) * s;
                const double qy1 = gy + std::max({v[0][1], v[1][1], v[2][1], v[3][1]}) * s;
                for (int py = static_cast<int>(std::floor(qy0)); py < static_cast<int>(std::ceil(qy1)); ++py) {
                    const double oy = std::min<double>(py + 1, qy1) - std::max<double>(py, qy0);
                    const int ry = py - cov.y;
                    if (oy <= 0.0 || ry < 0 || ry >= cov.pixels.height()) continue;
                    for (int px = static_cast<int>(std::floor(qx0)); px < static_cast<int>(std::ceil(qx1)); ++px) {
                        const double ox = std::min<double>(px + 1, qx1) - std::max<double>(px, qx0);
                        const int rx = px - cov.x;
                        if (ox <= 0.0 || rx < 0 || rx >= cov.pixels.width()) continue;
                        area[static_cast<std::size_t>(ry) * cov.pixels.width() + rx] += static_cast<float>(ox * oy);
                    }
                }
            }
        }
        auto dst = cov.pixels.pixels();
        for (std::size_t i = 0; i < area.size(); ++i)
            dst[i] = static_cast<std::uint8_t>(std::lround(std::min(area[i], 1.0f) * 255.0f));
    }

    // The fill is rendered at 1x inside the ink box. When stroking, the box is padded by
    // ceil(stroke_width) + 2 on each side so the stroke has room. The stroke mask covers the
    // letters too, since their own pixels lie at distance 0. Example: stroke_width 1.5 gives pad
    // 4, reach 1.5 * 4 + 0.5 = 6.5 and reach2 42.25.
    TextMask masks(double stroke_width, PointF origin) const {
        TextMask out;
        const Rect ink = ink_bounds(1, origin);
        if (ink.empty()) return out;
        const int pad = stroke_width > 0.0 ? static_cast<int>(std::ceil(stroke_width)) + 2 : 0;
        const Rect frame{ink.left - pad, ink.top - pad, ink.right + pad, ink.bottom + pad};
        Coverage fill = render(1, origin, frame);
        out.fill = std::move(fill.pixels);
        out.x = frame.left;
        out.y = frame.top;
        if (stroke_width <= 0.0) return out;

        const int k = STROKE_OVERSAMPLE;
        // Each edge is multiplied by k, so supersample (x * k + i, y * k + j) falls inside 1x
        // pixel (x, y), and big is exactly k times frame in each direction.
        const Rect big{frame.left * k, frame.top * k, frame.right * k, frame.bottom * k};
        Coverage hi = render(k, origin, big);
        Gray8Image binary(hi.pixels.width(), hi.pixels.height());
        // A sample counts as inside the letter at half coverage or more.
        for (std::size_t i = 0; i < binary.pixels().size(); ++i) binary.pixels()[i] = hi.pixels.pixels()[i] >= 128;
        const std::vector<double> d2 = distance_squared(binary);
        // Distances run between pixel centres; a set pixel's centre lies half a pixel
        // inside the letter's edge, hence the half added to the radius.
        const double reach = stroke_width * k + 0.5;
        const double reach2 = reach * reach;
        out.stroke = Gray8Image(frame.width(), frame.height());
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                int inside = 0;
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i)
                        inside += d2[static_cast<std::size_t>(y * k + j) * binary.width() + (x * k + i)] <= reach2;
                // The stroke value is the share of the k * k samples within reach, rounded.
                // Example: 8 of 16 gives (2040 + 8) / 16 = 128.
                out.stroke.at(x, y) = static_cast<std::uint8_t>((inside * 255 + k * k / 2) / (k * k));
            }
        }
        return out;
    }
};

Result<Font> Font::load_truetype(const std::filesystem::path& path, double size_px) {
    // Written so that NaN also fails, because NaN > 0 is false.
    if (!(size_px > 0.0) || !std::isfinite(size_px))
        return Result<Font>::failure(fmt::format("font size {} is not a positive size", size_px));
    auto face = truetype_face(path);
    if (!face) return Result<Font>::failure(face.error());
    return Font(std::move(*face), size_px);
}

// Candidates are tried in order and the first that loads wins. Their errors are discarded, and an
// empty span yields the built-in font.
Font Font::load_or_builtin(std::span<const std::filesystem::path> candidates, double size_px) {
    for (const auto& path : candidates) {
        auto font = load_truetype(path, size_px);
        if (font) return std::move(font).value();
    }
    return builtin(size_px);
}

Font Font::load_or_builtin(const std::filesystem::path& path, double size_px) {
    return load_or_builtin(std::span<const std::filesystem::path>(&path, 1), size_px);
}

Font Font::builtin(double size_px) {
    // Unlike load_truetype, a bad size is replaced by 1 rather than reported.
    if (!(size_px > 0.0) || !std::isfinite(size_px)) size_px = 1.0;
    return Font(builtin_face(), size_px);
}

Font Font::with_size(double size_px) const {
    if (!(size_px > 0.0) || !std::isfinite(size_px)) size_px = 1.0;
    return Font(face_, size_px);
}

bool Font::is_builtin() const { return face_->builtin; }

double Font::ascent() const {
    if (face_->builtin) return BUILTIN_ASCENT_UNITS * size_px_ / BUILTIN_UNITS_PER_EM;
    return face_->ascent * stbtt_ScaleForMappingEmToPixels(&face_->info, static_cast<float>(size_px_));
}

double Font::descent() const {
    if (face_->builtin) return BUILTIN_DESCENT_UNITS * size_px_ / BUILTIN_UNITS_PER_EM;
    // Negated so that the descent is returned as a positive distance below the baseline.
    return -face_->descent * stbtt_ScaleForMappingEmToPixels(&face_->info, static_cast<float>(size_px_));
}

double Font::line_height() const {
    if (face_->builtin) return 12.0 * size_px_ / BUILTIN_UNITS_PER_EM;
    return (face_->ascent - face_->descent + face_->line_gap) *
           stbtt_ScaleForMappingEmToPixels(&face_->info, static_cast<float>(size_px_));
}

// A negative stroke width is treated as no stroke.
TextMask render_text(const Font& font, std::string_view utf8, double stroke_width, PointF origin) {
    return TextLayout(font, utf8).masks(std::max(stroke_width, 0.0), origin);
}

// Returns the box of the pixels that are actually non-zero in the fill and stroke masks, in layout
// coordinates with the pen at (0, 0). This can be tighter than ink_bounds, whose glyph boxes may
// include empty pixels. Text with no ink gives an empty box.
TextBox text_bbox(const Font& font, std::string_view utf8, double stroke_width) {
    const TextMask m = render_text(font, utf8, stroke_width);
    Rect box{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
             std::numeric_limits<int>::min()};
    auto take = [&](const Gray8Image& img) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.at(x, y) != 0) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
    };
    take(m.fill);
    take(m.stroke);
    if (box.left >= box.right) return {};
    // The box is in mask coordinates until the mask's own offset is added here.
    return {box.left + m.x, box.top + m.y, box.right + m.x, box.bottom + m.y};
}

// The pen advance including kerning. This is not the ink width, which text_bbox gives.
double text_length(const Font& font, std::string_view utf8) { return TextLayout(font, utf8).advance; }

namespace {

// Composites ink over the part of the mask that overlaps the image, scaling the ink's alpha by
// coverage with rounding. Example: alpha 255 at coverage 128 gives (32640 + 127) / 255 = 128.
// Pixels with zero coverage are left untouched.
template <class P>
void paint_coverage(Image<P>& image, const Gray8Image& mask, int x, int y, const Ink& ink) {
    const Rect r = intersect(Rect::from_size(x, y, mask.width(), mask.height()), image.bounds());
    for (int yy = r.top; yy < r.bottom; ++yy) {
        const std::uint8_t* m = mask.row(yy - y) + (r.left - x);
        P* d = image.row(yy) + r.left;
        for (int i = 0; i < r.width(); ++i) {
            if (m[i] == 0) continue;
            Rgba src = ink.colour;
            src.a = static_cast<std::uint8_t>((src.a * m[i] + 127) / 255);
            d[i] = composite_pixel(d[i], src);
        }
    }
}

}  // namespace

template <DrawPixel P>
void draw_text(Image<P>& image, PointF origin, std::string_view utf8, const Font& font, const Ink& fill,
               double stroke_width, const std::optional<Ink>& stroke) {
    // The whole-pixel part of the origin places the masks; the fraction shifts the letters
    // inside them, so text can sit at any sub-pixel position.
    const double fx = std::floor(origin.x);
    // Example: origin (10.25, 4.75) lays the text out at (0.25, 0.75), and the masks' offsets are
    // then added to (10, 4).
    const double fy = std::floor(origin.y);
    // The stroke is rendered only when there is both an ink and a positive width. Otherwise the
    // stroke mask is never built or painted.
    const bool stroked = stroke && stroke_width > 0.0;
    const TextMask m = render_text(font, utf8, stroked ? stroke_width : 0.0, {origin.x - fx, origin.y - fy});
    const int x = static_cast<int>(fx) + m.x;
    const int y = static_cast<int>(fy) + m.y;
    // The stroke goes down first, so the fill covers its inner part and only the outer ring stays
    // visible.
    if (stroked) paint_coverage(image, m.stroke, x, y, *stroke);
    paint_coverage(image, m.fill, x, y, fill);
}

// Places the text so that the top-left of its actual ink, as found by text_bbox, lands on (x, y).
template <DrawPixel P>
void draw_text_ink_at(Image<P>& image, int x, int y, std::string_view utf8, const Font& font, const Ink& fill,
                      double stroke_width, const std::optional<Ink>& stroke) {
    // The stroke width counts only if a stroke ink is given, so the box measured here matches what
    // draw_text paints.
    const TextBox box = text_bbox(font, utf8, stroke ? stroke_width : 0.0);
    draw_text(image, {static_cast<double>(x - box.left), static_cast<double>(y - box.top)}, utf8, font, fill,
              stroke_width, stroke);
}

// Explicit instantiations, because the template bodies live only in this file.
template void draw_text<Rgb>(Image<Rgb>&, PointF, std::string_view, const Font&, const Ink&, double,
                             const std::optional<Ink>&);
template void draw_text<Rgba>(Image<Rgba>&, PointF, std::string_view, const Font&, const Ink&, double,
                              const std::optional<Ink>&);
template void draw_text_ink_at<Rgb>(Image<Rgb>&, int, int, std::string_view, const Font&, const Ink&, double,
                                    const std::optional<Ink>&);
template void draw_text_ink_at<Rgba>(Image<Rgba>&, int, int, std::string_view, const Font&, const Ink&, double,
                                     const std::optional<Ink>&);

}  // namespace vessik::imaging
