/*
 * Draws the pack's pictures with the imaging library. Each shape is drawn on a canvas SS times
 * larger than the result and shrunk with Lanczos. draw_pill takes its sizes from pill_metrics and
 * lays out, left to right, a margin, the icon slot, the text and an optional caret. It paints a
 * parchment capsule, then draws either an ink gear in the icon slot or, after the shrink,
 * composites the real icon at its final size. draw_gear uses the same tooth and disc helpers on a
 * dark plate, and pack_icon_at picks a standard icon frame for a requested size.
 */
#include "overlay_pack/pill_art.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "imaging/draw.hpp"
#include "imaging/icon.hpp"
#include "imaging/resample.hpp"

namespace vessik::pack {
namespace {

using imaging::Box;
using imaging::Ink;
using imaging::PointF;
using imaging::Rgb;
using imaging::RgbaImage;

// Every drawing is made at this many times its final size and shrunk with Lanczos, so the
// hard-edged primitives come out smooth.
constexpr int SS = 4;
// Lengths in pixels at 100 % scale; pill_metrics multiplies each one by the display scale.
constexpr int MARGIN = 6;
constexpr int CARET_W = 13;
constexpr int SPLIT_GAP = 3;  // past the icon, still the icon's to click
constexpr Rgb GEAR_PLATE{24, 24, 24};
constexpr Rgb GEAR_METAL{232, 217, 187};

// A square of side about 2*half centred on (cx, cy), given as an inclusive Box: right and bottom
// are one less than the rounded far edge. For example, cx 10 and half 3 give 7..12.
Box box_around(double cx, double cy, double half) {
    return {static_cast<int>(std::lround(cx - half)), static_cast<int>(std::lround(cy - half)),
            static_cast<int>(std::lround(cx + half)) - 1, static_cast<int>(std::lround(cy + half)) - 1};
}

void draw_disc(RgbaImage& image, double cx, double cy, double radius, const Ink& ink) {
    imaging::draw_ellipse(image, box_around(cx, cy, radius), ink);
}

// Eight teeth round (cx, cy), every 45 degrees from three o'clock.
void draw_teeth(RgbaImage& image, double cx, double cy, double distance, double half, double corner,
                const Ink& ink) {
    for (int i = 0; i < 8; ++i) {
        // The angle in radians is i·π/4. Image y grows downward, so i = 2 puts a tooth straight
        // below the centre.
        const double angle = i * std::numbers::pi / 4.0;
        const Box tooth = box_around(cx + distance * std::cos(angle), cy + distance * std::sin(angle), half);
        // A positive corner rounds each tooth: the pill's gear passes 0 for square teeth and the
        // tray gear passes a small radius.
        if (corner > 0.0) {
            imaging::draw_rounded_rectangle(image, tooth, corner, ink);
        } else {
            imaging::draw_rectangle(image, tooth, ink);
        }
    }
}

// Width in final pixels the text takes, measured on the big font.
int text_width(const imaging::Font& big_font, std::string_view text) {
    const imaging::TextBox box = imaging::text_bbox(big_font, text);
    // Takes the larger of the box's right edge and the advance length, so both overhanging glyphs
    // and trailing spaces fit. The result is divided by SS because the font is the supersampled
    // one and rounded up so no pixel is cut; a length of 130 gives ceil(32.5) = 33.
    const double length = std::max<double>(box.right, imaging::text_length(big_font, text));
    return static_cast<int>(std::ceil(length / SS));
}

}  // namespace

PillMetrics pill_metrics(double scale) {
    // A NaN, infinite, zero or negative scale is treated as 100 %.
    if (!std::isfinite(scale) || scale <= 0.0) scale = 1.0;
    // Each length is rounded and kept at least 1 px; at scale 1.5 the height 38 becomes 57 and the
    // margin 6 becomes 9.
    const auto scaled = [scale](int length) { return std::max(1, static_cast<int>(std::lround(length * scale))); };
    PillMetrics m;
    m.height = scaled(PILL_H);
    m.icon_px = scaled(PILL_ICON_PX);
    m.margin = scaled(MARGIN);
    m.caret_w = scaled(CARET_W);
    // At scale 1 this is 6 + 32 + 3 = 41, which matches the default in PillMetrics.
    m.split_x = m.margin + m.icon_px + scaled(SPLIT_GAP);
    // The font size stays fractional and is applied only when draw_pill derives its font.
    m.font_px = PILL_FONT_PX * scale;
    return m;
}

PillPicture draw_pill(std::string_view text, bool caret, const std::optional<RgbaImage>& icon,
                      const imaging::Font& font, double scale) {
    const PillMetrics m = pill_metrics(scale);
    // For example, a height of 57 at scale 1.5 gives k = 57 / 38 = 1.5.
    const double k = m.height / static_cast<double>(PILL_H);  // the caret's lengths follow the height
    // The given font is taken as the 100 % size, scaled by font_px / PILL_FONT_PX and then by SS
    // for the big canvas: a 12 px font at scale 1.5 becomes 12 · 18 / 12 · 4 = 72 px.
    const imaging::Font big = font.with_size(font.size_px() * m.font_px / PILL_FONT_PX * SS);
    int width = m.margin + m.icon_px;
    const int text_x = width + m.margin;
    // Text adds a second margin plus its measured width; with no text the pill closes right after
    // the icon and text_x goes unused.
    if (!text.empty()) width += m.margin + text_width(big, text);
    const int caret_right = width + (caret ? m.caret_w : 0);
    // At scale 1, a 40 px name with a caret gives 6 + 32, + 6 + 40, + 13, + 6 = 103 px.
    width = caret_right + m.margin;

    // A transparent background keeps the capsule's rounded ends see-through after the shrink.
    RgbaImage canvas(width * SS, m.height * SS, imaging::Rgba{0, 0, 0, 0});
    // The border is about k final pixels, at least 1, and is multiplied by SS on the big canvas.
    const int border = std::max(1, static_cast<int>(std::lround(k)));
    // A corner radius of half the height turns both ends into full semicircles.
    imaging::draw_rounded_rectangle(canvas, Box{0, 0, width * SS - 1, m.height * SS - 1}, m.height * SS / 2.0,
                                    Ink(PILL_PARCHMENT), Ink(PILL_BORDER), border * SS);

    const double icon_cx = (m.margin + m.icon_px / 2.0) * SS;
    const double icon_cy = m.height / 2.0 * SS;
    // With no icon at all, an ink gear fills the icon slot: teeth, a solid disc, then a parchment
    // hole punched in its centre.
    if (!icon) {
        const double unit = m.icon_px * SS;
        draw_teeth(canvas, icon_cx, icon_cy, 0.48 * unit, 0.11 * unit, 0.0, Ink(PILL_INK));
        draw_disc(canvas, icon_cx, icon_cy, 0.34 * unit, Ink(PILL_INK));
        draw_disc(canvas, icon_cx, icon_cy, 0.14 * unit, Ink(PILL_PARCHMENT));
    }
    if (!text.empty()) {
        // Centred on the line's ascent and descent, not the letters' ink, so every name
        // sits on the same baseline.
        const double line_h = big.ascent() + big.descent();
        imaging::draw_text(canvas, PointF{static_cast<double>(text_x * SS), icon_cy - line_h / 2.0}, text, big,
                           Ink(PILL_INK));
    }
    if (caret) {
        // A downward triangle 8k wide and 5k tall, whose right corner sits one margin in from the
        // pill's right edge; the rest of caret_w is left as space before it.
        const double left = (width - m.margin - 8 * k) * SS;
        const double mid = m.height / 2.0 * SS;
        const std::array<PointF, 3> points{PointF{left, mid - 2 * k * SS}, PointF{left + 8 * k * SS, mid - 2 * k * SS},
                                           PointF{left + 4 * k * SS, mid + 3 * k * SS}};
        imaging::draw_polygon(canvas, std::span<const PointF>(points), Ink(PILL_INK));
    }

    PillPicture picture;
    // The shrink back to final pixels is what smooths every edge drawn above.
    picture.image = imaging::resize(canvas, width, m.height, imaging::Filter::lanczos);
    picture.split_x = m.split_x;
    if (icon && !icon->empty()) {
        // The icon is used as it is when already icon_px square, otherwise resampled. It is
        // composited after the shrink so it is not blurred twice, at the left margin and
        // vertically centred: (38 − 32) / 2 = 3 at scale 1.
        const RgbaImage sized = icon->width() == m.icon_px && icon->height() == m.icon_px
                                    ? *icon
                                    : imaging::resize(*icon, m.icon_px, m.icon_px, imaging::Filter::lanczos);
        imaging::alpha_composite(picture.image, sized, m.margin, (m.height - m.icon_px) / 2);
    }
    return picture;
}

RgbaImage draw_gear(int n) {
    // Sizes below 1 are drawn as 1 px.
    if (n < 1) n = 1;
    const int s = n * SS;
    RgbaImage canvas(s, s, imaging::Rgba{0, 0, 0, 0});
    // The plate's corner radius is a fifth of its side.
    imaging::draw_rounded_rectangle(canvas, Box{0, 0, s - 1, s - 1}, s / 5.0, Ink(GEAR_PLATE));
    const double c = s / 2.0;
    // All gear measures are fractions of the side, so the gear keeps its proportions at any n.
    draw_teeth(canvas, c, c, 0.36 * s, 0.09 * s, 0.045 * s, Ink(GEAR_METAL));
    draw_disc(canvas, c, c, 0.27 * s, Ink(GEAR_METAL));
    draw_disc(canvas, c, c, 0.11 * s, Ink(GEAR_PLATE));
    return imaging::resize(canvas, n, n, imaging::Filter::lanczos);
}

std::optional<RgbaImage> pack_icon_at(const std::filesystem::path& pack_ico, int size) {
    // Standard icon frame sizes. The request is rounded up to the first size at least as large, so
    // 20 gives 24 and 40 gives 48; anything above 256 stays at the default of 256.
    static constexpr std::array<int, 7> SIZES{16, 24, 32, 48, 64, 128, 256};
    int wanted = 256;
    for (const int candidate : SIZES) {
        if (candidate >= size) {
            wanted = candidate;
            break;
        }
    }
    // The exact frame first; a file that lacks it still gives its nearest larger frame.
    if (auto frame = imaging::read_icon_frame(pack_ico, wanted); frame) return std::move(*frame);
    if (auto frame = imaging::read_icon_at_least(pack_ico, wanted); frame) return std::move(*frame);
    return std::nullopt;
}

imaging::Font pill_font(const std::filesystem::path& fonts_dir) {
    const std::filesystem::path candidates[] = {fonts_dir / "segoeui.ttf", fonts_dir / "arial.ttf"};
    return imaging::Font::load_or_builtin(candidates, PILL_FONT_PX);
}

}  // namespace vessik::pack
