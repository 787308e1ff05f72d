/*
 * Gives stateless helpers over images and masks: colour-to-grey and byte-to-real conversions,
 * threshold masks, per-row and per-column counts and sums, the box around set pixels, one step of
 * 8-neighbour growth, and the median and percentile of a list. Each function reads its input and
 * returns a new value. None of them keeps state between calls.
 */
#include "imaging/array_ops.hpp"

#include <algorithm>
#include <cmath>

namespace vessik::imaging {

GrayImage to_gray(const RgbImage& image) {
    GrayImage out(image.width(), image.height());
    auto src = image.pixels();
    auto dst = out.pixels();
    for (std::size_t i = 0; i < src.size(); ++i) dst[i] = gray(src[i]);
    return out;
}

GrayImage to_real(const Gray8Image& image) {
    GrayImage out(image.width(), image.height());
    auto src = image.pixels();
    auto dst = out.pixels();
    for (std::size_t i = 0; i < src.size(); ++i) dst[i] = src[i];
    return out;
}

Mask gray_below(const RgbImage& image, double threshold) {
    return mask_where(image, [threshold](Rgb p) { return gray(p) < threshold; });
}

Mask gray_above(const RgbImage& image, double threshold) {
    return mask_where(image, [threshold](Rgb p) { return gray(p) > threshold; });
}

Mask lum_below(const RgbImage& image, int threshold) {
    return mask_where(image, [threshold](Rgb p) { return lum(p) < threshold; });
}

std::vector<int> row_counts(const Mask& mask) {
    std::vector<int> out(static_cast<std::size_t>(mask.height()), 0);
    for (int y = 0; y < mask.height(); ++y) {
        const std::uint8_t* r = mask.row(y);
        int n = 0;
        // Each non-zero mask byte adds 1, whatever its value.
        for (int x = 0; x < mask.width(); ++x) n += r[x] != 0;
        out[static_cast<std::size_t>(y)] = n;
    }
    return out;
}

std::vector<int> column_counts(const Mask& mask) {
    std::vector<int> out(static_cast<std::size_t>(mask.width()), 0);
    for (int y = 0; y < mask.height(); ++y) {
        const std::uint8_t* r = mask.row(y);
        for (int x = 0; x < mask.width(); ++x) out[static_cast<std::size_t>(x)] += r[x] != 0;
    }
    return out;
}

std::int64_t count(const Mask& mask) {
    std::int64_t n = 0;
    for (auto v : mask.pixels()) n += v != 0;
    return n;
}

std::optional<Rect> bounding_box(const Mask& mask) {
    // Left and top start at the far edges and right and bottom start at 0, so the first set pixel
    // fixes the box. Right and bottom are exclusive: a lone pixel at (3, 5) gives left 3, top 5,
    // right 4, bottom 6. An all-zero mask leaves the box as it started, and the function returns
    // none.
    Rect box{mask.width(), mask.height(), 0, 0};
    for (int y = 0; y < mask.height(); ++y) {
        const std::uint8_t* r = mask.row(y);
        for (int x = 0; x < mask.width(); ++x) {
            if (r[x] == 0) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x + 1);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    if (box.empty()) return std::nullopt;
    return box;
}

Mask grow8(const Mask& mask) {
    // Writes go to a separate output and only the input is read, so growth spreads exactly one
    // pixel. The contains() check clips neighbours at the picture's edges.
    Mask out(mask.width(), mask.height());
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.at(x, y) == 0) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (out.contains(x + dx, y + dy)) out.at(x + dx, y + dy) = 1;
        }
    }
    return out;
}

std::vector<double> row_sums(const GrayImage& image) {
    std::vector<double> out(static_cast<std::size_t>(image.height()), 0.0);
    for (int y = 0; y < image.height(); ++y) {
        const double* r = image.row(y);
        double s = 0.0;
        for (int x = 0; x < image.width(); ++x) s += r[x];
        out[static_cast<std::size_t>(y)] = s;
    }
    return out;
}

std::vector<double> column_sums(const GrayImage& image) {
    std::vector<double> out(static_cast<std::size_t>(image.width()), 0.0);
    for (int y = 0; y < image.height(); ++y) {
        const double* r = image.row(y);
        for (int x = 0; x < image.width(); ++x) out[static_cast<std::size_t>(x)] += r[x];
    }
    return out;
}

double sum(const GrayImage& image) {
    double s = 0.0;
    for (double v : image.pixels()) s += v;
    return s;
}

std::optional<double> median_of(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    std::vector<double> v(values.begin(), values.end());
    // nth_element places the upper middle value at mid and leaves every value before it no
    // greater. For an even count, the lower middle value is the largest of those. For example, {4,
    // 1, 3, 2} gives upper 3, lower 2 and median 2.5.
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2 == 1) return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) / 2.0;
}

std::optional<double> percentile_of(std::span<const double> values, double p) {
    if (values.empty()) return std::nullopt;
    std::vector<double> v(values.begin(), values.end());
    std::sort(v.begin(), v.end());
    // p is clamped, so values outside 0..100 give the minimum or the maximum.
    p = std::clamp(p, 0.0, 100.0);
    // The rank is linear over the sorted positions. With 5 values and p = 30: rank 1.2, lo 1, hi
    // 2, t 0.2. With p = 100: rank 4, and hi is held at 4 by the min.
    const double rank = p / 100.0 * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(rank));
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    const double t = rank - static_cast<double>(lo);
    const double a = v[lo];
    const double b = v[hi];
    // Interpolated from the nearer end, as numpy does, so that t = 1 gives b exactly.
    const double diff = b - a;
    return t >= 0.5 ? b - diff * (1.0 - t) : a + diff * t;
}

}  // namespace vessik::imaging
