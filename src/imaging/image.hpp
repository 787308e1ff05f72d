#pragma once
// In-memory pictures: 8-bit RGB and RGBA, gray pictures of reals, and byte masks.
// Every image is row-major, rows top to bottom, with no padding between rows, so a
// whole picture can be handed to stb or to a Windows DIB section as one block.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

namespace vessik::imaging {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

static_assert(sizeof(Rgb) == 3 && sizeof(Rgba) == 4, "pixels must pack tightly for stb and DIBs");

constexpr Rgba with_alpha(Rgb c, std::uint8_t alpha = 255) { return {c.r, c.g, c.b, alpha}; }
constexpr Rgb rgb_of(Rgba c) { return {c.r, c.g, c.b}; }

// A rectangle with exclusive right and bottom edges (the pixels left..right-1).
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static constexpr Rect from_size(int x, int y, int width, int height) {
        return {x, y, x + width, y + height};
    }
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr bool contains(int x, int y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.empty()) return {};
    return r;
}

// The corners of a shape's bounding box for the drawing functions: both corners are
// pixels of the shape, so (0, 0, 9, 9) spans ten pixels each way.
struct Box {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

struct PointF {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

template <class Pixel>
class Image {
public:
    using pixel_type = Pixel;

    Image() = default;
    // Throws std::invalid_argument for a negative size or one too large to address.
    Image(int width, int height, Pixel fill = Pixel{}) : width_(width), height_(height) {
        if (width < 0 || height < 0) throw std::invalid_argument("image size must not be negative");
        const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (width != 0 && count / static_cast<std::size_t>(width) != static_cast<std::size_t>(height))
            throw std::invalid_argument("image size overflows");
        pixels_.assign(count, fill);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    Rect bounds() const { return {0, 0, width_, height_}; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    Pixel& at(int x, int y) {
        assert(contains(x, y));
        return pixels_[index(x, y)];
    }
    const Pixel& at(int x, int y) const {
        assert(contains(x, y));
        return pixels_[index(x, y)];
    }
    Pixel* row(int y) {
        assert(y >= 0 && y < height_);
        return pixels_.data() + index(0, y);
    }
    const Pixel* row(int y) const {
        assert(y >= 0 && y < height_);
        return pixels_.data() + index(0, y);
    }
    Pixel* data() { return pixels_.data(); }
    const Pixel* data() const { return pixels_.data(); }
    std::span<Pixel> pixels() { return pixels_; }
    std::span<const Pixel> pixels() const { return pixels_; }

    void fill(Pixel p) { std::fill(pixels_.begin(), pixels_.end(), p); }

    friend bool operator==(const Image&, const Image&) = default;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Pixel> pixels_;
};

using RgbImage = Image<Rgb>;
using RgbaImage = Image<Rgba>;
// Gray pictures hold doubles: the readers compare correlations and percentiles against
// fixed gates (0.7, 0.8, the 25th percentile), and doubles keep those decisions exact
// to the last bit of an ordinary float64 computation. The crops they work on are small,
// so the memory twice that of floats costs nothing that matters.
using GrayImage = Image<double>;
// One byte per pixel, 0..255: an alpha channel or an 8-bit gray picture.
using Gray8Image = Image<std::uint8_t>;
// One byte per pixel holding 0 or 1: the result of an element-wise test.
using Mask = Image<std::uint8_t>;

// The part of `image` inside `area`, clipped to the image (an area wholly outside gives
// an empty image).
template <class Pixel>
Image<Pixel> crop(const Image<Pixel>& image, const Rect& area) {
    const Rect r = intersect(area, image.bounds());
    if (r.empty()) return {};
    Image<Pixel> out(r.width(), r.height());
    for (int y = 0; y < r.height(); ++y) {
        const Pixel* src = image.row(r.top + y) + r.left;
        std::copy(src, src + r.width(), out.row(y));
    }
    return out;
}

// Copies `src` into `dst` with its top-left corner at (x, y), clipped to `dst`.
template <class Pixel>
void paste(Image<Pixel>& dst, const Image<Pixel>& src, int x, int y) {
    const Rect r = intersect(Rect::from_size(x, y, src.width(), src.height()), dst.bounds());
    for (int yy = r.top; yy < r.bottom; ++yy) {
        const Pixel* s = src.row(yy - y) + (r.left - x);
        std::copy(s, s + r.width(), dst.row(yy) + r.left);
    }
}

// Alpha dropped (not composited), as when a PNG with transparency is read as RGB.
RgbImage to_rgb(const RgbaImage& image);
RgbaImage to_rgba(const RgbImage& image, std::uint8_t alpha = 255);
// Composited over an opaque background colour.
RgbImage flatten(const RgbaImage& image, Rgb background);
Gray8Image alpha_channel(const RgbaImage& image);
// Every pixel's alpha replaced by `alpha` (same size required).
void set_alpha(RgbaImage& image, const Gray8Image& alpha);
// One solid colour whose alpha is the given channel: a glyph as a one-colour silhouette.
RgbaImage solid_with_alpha(Rgb colour, const Gray8Image& alpha);

// Source-over compositing of `src` onto `dst` at (x, y), clipped to `dst` (so a tile half
// off the frame composites its visible half). Straight (not premultiplied) alpha.
void alpha_composite(RgbaImage& dst, const RgbaImage& src, int x, int y);
// The same onto an opaque picture (the destination alpha is taken as 255).
void alpha_composite(RgbImage& dst, const RgbaImage& src, int x, int y);

// One source-over step for a single pixel; shared by compositing, drawing and text.
Rgba composite_pixel(Rgba dst, Rgba src);
Rgb composite_pixel(Rgb dst, Rgba src);

}  // namespace vessik::imaging
