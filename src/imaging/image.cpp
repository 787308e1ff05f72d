/*
 * Implements the pixel conversions and source-over compositing declared alongside Image.
 * composite_pixel does the per-pixel blend in integers with rounding. alpha_composite clips the
 * placed source to the destination and blends it row by row, and flatten reuses it by compositing
 * onto a picture filled with the background. The channel helpers copy pixels or alpha across flat
 * pixel spans, which line up because source and destination share a size.
 */
#include "imaging/image.hpp"

namespace vessik::imaging {
namespace {

// x / 255 rounded, for x up to 2^24, without a division.
constexpr std::uint32_t div255_round(std::uint32_t x) {
    // Adding 128 rounds the result. For 255 * 200 = 51000: 51128 >> 8 = 199, then 199 + 51128 =
    // 51327, and 51327 >> 8 = 200.
    x += 0x80;
    return ((x >> 8) + x) >> 8;
}

// The number of extra fraction bits carried by the blending coefficients in composite_pixel.
constexpr std::uint32_t COMPOSITE_PRECISION_BITS = 7;

}  // namespace

Rgba composite_pixel(Rgba dst, Rgba src) {
    // Fully transparent ink leaves the pixel as it was, and opaque ink replaces it outright, so
    // neither case reaches the division.
    if (src.a == 0) return dst;
    if (src.a == 255) return src;
    // Fixed point with 7 extra bits and rounded divisions: the integer form of
    // out = (src * sa + dst * da * (1 - sa)) / out_a.
    const std::uint32_t blend = static_cast<std::uint32_t>(dst.a) * (255u - src.a);
    // outa255 is the output alpha times 255, that is sa*255 + da*(255-sa). Example: sa = 128 over
    // da = 255 gives 32640 + 32385 = 65025, so the alpha rounds to 255.
    const std::uint32_t outa255 = static_cast<std::uint32_t>(src.a) * 255u + blend;
    const std::uint32_t coef1 =
        static_cast<std::uint32_t>(src.a) * 255u * 255u * (1u << COMPOSITE_PRECISION_BITS) / outa255;
    // coef1 is the source's share of the output, scaled by 255 << 7; coef2 is the rest, so the two
    // always sum to 255 * 128.
    const std::uint32_t coef2 = 255u * (1u << COMPOSITE_PRECISION_BITS) - coef1;
    auto channel = [&](std::uint8_t s, std::uint8_t d) {
        // Each channel is mixed by the two coefficients, with a rounding term of 128 << 7 (about
        // half the combined divisor). It is then divided by 255 with the shift trick and by 128
        // with the final shift.
        const std::uint32_t t = s * coef1 + d * coef2 + (0x80u << COMPOSITE_PRECISION_BITS);
        return static_cast<std::uint8_t>((((t >> 8) + t) >> 8) >> COMPOSITE_PRECISION_BITS);
    };
    return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b),
            static_cast<std::uint8_t>(div255_round(outa255))};
}

Rgb composite_pixel(Rgb dst, Rgba src) {
    if (src.a == 0) return dst;
    if (src.a == 255) return rgb_of(src);
    auto channel = [&](std::uint8_t s, std::uint8_t d) {
        // (d * (255 - a) + s * a) / 255, rounded to nearest.
        const std::uint32_t v = static_cast<std::uint32_t>(d) * (255u - src.a) + static_cast<std::uint32_t>(s) * src.a;
        // Example: d = 0, s = 255, a = 128 gives 32640, which becomes 128.
        return static_cast<std::uint8_t>(div255_round(v));
    };
    return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b)};
}

RgbImage to_rgb(const RgbaImage& image) {
    RgbImage out(image.width(), image.height());
    auto src = image.pixels();
    auto dst = out.pixels();
    // Both images have the same pixel count, so index i matches pixel for pixel.
    for (std::size_t i = 0; i < src.size(); ++i) dst[i] = rgb_of(src[i]);
    return out;
}

RgbaImage to_rgba(const RgbImage& image, std::uint8_t alpha) {
    RgbaImage out(image.width(), image.height());
    auto src = image.pixels();
    auto dst = out.pixels();
    for (std::size_t i = 0; i < src.size(); ++i) dst[i] = with_alpha(src[i], alpha);
    return out;
}

RgbImage flatten(const RgbaImage& image, Rgb background) {
    // Starting from a picture filled with the background lets the RGB compositing path do the
    // flattening.
    RgbImage out(image.width(), image.height(), background);
    alpha_composite(out, image, 0, 0);
    return out;
}

Gray8Image alpha_channel(const RgbaImage& image) {
    Gray8Image out(image.width(), image.height());
    auto src = image.pixels();
    auto dst = out.pixels();
    for (std::size_t i = 0; i < src.size(); ++i) dst[i] = src[i].a;
    return out;
}

void set_alpha(RgbaImage& image, const Gray8Image& alpha) {
    // The sizes must match because the loop pairs pixels by flat index.
    if (image.width() != alpha.width() || image.height() != alpha.height())
        throw std::invalid_argument("set_alpha: the alpha channel must have the image's size");
    auto dst = image.pixels();
    auto src = alpha.pixels();
    for (std::size_t i = 0; i < dst.size(); ++i) dst[i].a = src[i];
}

RgbaImage solid_with_alpha(Rgb colour, const Gray8Image& alpha) {
    // Every pixel's alpha starts at 0 and is then overwritten by set_alpha.
    RgbaImage out(alpha.width(), alpha.height(), with_alpha(colour, 0));
    set_alpha(out, alpha);
    return out;
}

void alpha_composite(RgbaImage& dst, const RgbaImage& src, int x, int y) {
    // Only the overlap of the placed source and the destination is walked; a source wholly outside
    // gives an empty rectangle and no rows. Example: a 10-wide source at x = -4 covers destination
    // columns 0..5 and starts reading at source column 4.
    const Rect r = intersect(Rect::from_size(x, y, src.width(), src.height()), dst.bounds());
    for (int yy = r.top; yy < r.bottom; ++yy) {
        const Rgba* s = src.row(yy - y) + (r.left - x);
        Rgba* d = dst.row(yy) + r.left;
        for (int i = 0; i < r.width(); ++i) d[i] = composite_pixel(d[i], s[i]);
    }
}

void alpha_composite(RgbImage& dst, const RgbaImage& src, int x, int y) {
    // Clipped the same way as the RGBA version; each pixel goes through the form of
    // composite_pixel that treats the destination as opaque.
    const Rect r = intersect(Rect::from_size(x, y, src.width(), src.height()), dst.bounds());
    for (int yy = r.top; yy < r.bottom; ++yy) {
        const Rgba* s = src.row(yy - y) + (r.left - x);
        Rgb* d = dst.row(yy) + r.left;
        for (int i = 0; i < r.width(); ++i) d[i] = composite_pixel(d[i], s[i]);
    }
}

}  // namespace vessik::imaging
