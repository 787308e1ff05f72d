#pragma once
// Element-wise tests, sums, projections and order statistics over pictures, as the
// screen readers use them. "Gray" is always the plain mean of R, G and B (not a weighted
// luma) and "lum" the integer sum R + G + B.
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <vector>

#include "imaging/image.hpp"

namespace vessik::imaging {

constexpr int lum(Rgb p) { return p.r + p.g + p.b; }
constexpr double gray(Rgb p) { return static_cast<double>(lum(p)) / 3.0; }

GrayImage to_gray(const RgbImage& image);
// Element-wise as reals (a mask's 0 and 1, or 8-bit values).
GrayImage to_real(const Gray8Image& image);

// 1 where the predicate holds for the pixel, 0 elsewhere.
template <class Pixel, class Predicate>
Mask mask_where(const Image<Pixel>& image, Predicate predicate) {
    Mask out(image.width(), image.height());
    auto src = image.pixels();
    auto dst = out.pixels();
    for (std::size_t i = 0; i < src.size(); ++i) dst[i] = predicate(src[i]) ? 1 : 0;
    return out;
}

// gray < threshold, compared exactly (the gray of a pixel is a third of an integer).
Mask gray_below(const RgbImage& image, double threshold);
// gray > threshold.
Mask gray_above(const RgbImage& image, double threshold);
// R + G + B < threshold.
Mask lum_below(const RgbImage& image, int threshold);

// Per-row and per-column counts of set mask pixels (the projections of a mask).
std::vector<int> row_counts(const Mask& mask);
std::vector<int> column_counts(const Mask& mask);
std::int64_t count(const Mask& mask);
// The tightest rectangle around the set pixels; none when no pixel is set.
std::optional<Rect> bounding_box(const Mask& mask);
// The mask grown by one pixel in all eight directions.
Mask grow8(const Mask& mask);

std::vector<double> row_sums(const GrayImage& image);
std::vector<double> column_sums(const GrayImage& image);
double sum(const GrayImage& image);

// Order statistics of a list of numbers; none for an empty list.
// median: the middle value, or the mean of the two middle values of an even count.
std::optional<double> median_of(std::span<const double> values);
// percentile p (0..100, clamped) with linear interpolation between the two nearest ranks,
// the rank being p / 100 x (count - 1) in the sorted values (numpy's default method).
std::optional<double> percentile_of(std::span<const double> values, double p);

template <std::ranges::input_range R>
std::optional<double> median(const R& values) {
    std::vector<double> v;
    for (const auto& x : values) v.push_back(static_cast<double>(x));
    return median_of(v);
}

template <std::ranges::input_range R>
std::optional<double> percentile(const R& values, double p) {
    std::vector<double> v;
    for (const auto& x : values) v.push_back(static_cast<double>(x));
    return percentile_of(v, p);
}

}  // namespace vessik::imaging
