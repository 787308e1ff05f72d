#include "imaging/blur.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vessik::imaging {
namespace {

// The fractional box radius whose `passes`-fold repetition has the variance of a
// Gaussian of standard deviation `sigma` (equations 7, 11 and 14 of the paper).
double box_radius_for(double sigma, int passes) {
    const double sigma2 = sigma * sigma / passes;
    const double L = std::sqrt(12.0 * sigma2 + 1.0);
    const double l = std::floor((L - 1.0) / 2.0);
    double a = (2 * l + 1) * (l * (l + 1) - 3 * sigma2);
    a /= 6 * (sigma2 - (l + 1) * (l + 1));
    return l + a;
}

// Weights of the extended box: 2r + 1 pixels of weight `inner`, and the two pixels just
// outside of weight `outer`, which carry the fractional part of the radius.
struct BoxWeights {
    int r = 0;
    std::uint32_t inner = 0;  // 8-bit path: fixed point with 24 fraction bits
    std::uint32_t outer = 0;
    double inner_f = 0.0;
    double outer_f = 0.0;
};

BoxWeights box_weights(double radius) {
    BoxWeights w;
    w.r = static_cast<int>(radius);
    w.inner = static_cast<std::uint32_t>((1 << 24) / (radius * 2 + 1));
    w.outer = ((1u << 24) - static_cast<std::uint32_t>(w.r * 2 + 1) * w.inner) / 2;
    w.inner_f = 1.0 / (radius * 2 + 1);
    w.outer_f = (1.0 - (w.r * 2 + 1) * w.inner_f) / 2.0;
    return w;
}

template <class T>
using Acc = std::conditional_t<std::is_same_v<T, double>, double, std::uint32_t>;

template <class T>
T weighted(Acc<T> window, Acc<T> edges, const BoxWeights& w) {
    if constexpr (std::is_same_v<T, double>) {
        return window * w.inner_f + edges * w.outer_f;
    } else {
        // Cannot overflow: the weights sum to 2^24 and the samples are below 256.
        return static_cast<T>((window * w.inner + edges * w.outer + (1u << 23)) >> 24);
    }
}

// One pass along every row. `samples` per pixel are interleaved; borders repeat.
template <class T>
void blur_rows(T* data, int width, int height, int samples, const BoxWeights& w) {
    std::vector<T> line(static_cast<std::size_t>(width) * samples);
    std::vector<Acc<T>> acc(static_cast<std::size_t>(samples));
    auto at = [&](int x, int c) { return static_cast<Acc<T>>(line[static_cast<std::size_t>(std::clamp(x, 0, width - 1)) * samples + c]); };
    for (int y = 0; y < height; ++y) {
        T* row = data + static_cast<std::size_t>(y) * width * samples;
        std::copy(row, row + line.size(), line.begin());
        for (int c = 0; c < samples; ++c) {
            Acc<T> a = 0;
            for (int k = -w.r; k <= w.r; ++k) a += at(k, c);
            acc[static_cast<std::size_t>(c)] = a;
        }
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < samples; ++c) {
                Acc<T>& a = acc[static_cast<std::size_t>(c)];
                row[static_cast<std::size_t>(x) * samples + c] = weighted<T>(a, at(x - w.r - 1, c) + at(x + w.r + 1, c), w);
                a += at(x + w.r + 1, c);
                a -= at(x - w.r, c);
            }
        }
    }
}

// One pass along every column, a whole row of running sums at a time so that memory is
// read row by row.
template <class T>
void blur_columns(T* data, int width, int height, int samples, const BoxWeights& w) {
    const std::size_t n = static_cast<std::size_t>(width) * samples;
    std::vector<T> src(data, data + n * height);
    auto row = [&](int y) { return src.data() + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * n; };
    std::vector<Acc<T>> acc(n, 0);
    for (int k = -w.r; k <= w.r; ++k) {
        const T* r = row(k);
        for (std::size_t i = 0; i < n; ++i) acc[i] += r[i];
    }
    for (int y = 0; y < height; ++y) {
        const T* before = row(y - w.r - 1);
        const T* after = row(y + w.r + 1);
        const T* leaving = row(y - w.r);
        T* out = data + static_cast<std::size_t>(y) * n;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = weighted<T>(acc[i], static_cast<Acc<T>>(before[i]) + static_cast<Acc<T>>(after[i]), w);
            acc[i] += static_cast<Acc<T>>(after[i]);
            acc[i] -= static_cast<Acc<T>>(leaving[i]);
        }
    }
}

template <class T>
void box_blur_buffer(T* data, int width, int height, int samples, double radius, int passes) {
    if (radius <= 0.0 || width == 0 || height == 0) return;
    const BoxWeights w = box_weights(radius);
    for (int p = 0; p < passes; ++p) blur_rows(data, width, height, samples, w);
    for (int p = 0; p < passes; ++p) blur_columns(data, width, height, samples, w);
}

template <class Pixel>
Image<Pixel> box_blur_image(const Image<Pixel>& image, double radius, int passes) {
    Image<Pixel> out = image;
    box_blur_buffer(reinterpret_cast<std::uint8_t*>(out.data()), out.width(), out.height(),
                    static_cast<int>(sizeof(Pixel)), radius, passes);
    return out;
}

constexpr int GAUSSIAN_PASSES = 3;

}  // namespace

RgbImage box_blur(const RgbImage& image, double radius, int passes) { return box_blur_image(image, radius, passes); }
RgbaImage box_blur(const RgbaImage& image, double radius, int passes) { return box_blur_image(image, radius, passes); }

RgbImage gaussian_blur(const RgbImage& image, double radius) {
    if (radius <= 0.0) return image;
    return box_blur_image(image, box_radius_for(radius, GAUSSIAN_PASSES), GAUSSIAN_PASSES);
}

RgbaImage gaussian_blur(const RgbaImage& image, double radius) {
    if (radius <= 0.0) return image;
    return box_blur_image(image, box_radius_for(radius, GAUSSIAN_PASSES), GAUSSIAN_PASSES);
}

GrayImage gaussian_blur(const GrayImage& image, double radius) {
    GrayImage out = image;
    if (radius > 0.0)
        box_blur_buffer(out.data(), out.width(), out.height(), 1, box_radius_for(radius, GAUSSIAN_PASSES),
                        GAUSSIAN_PASSES);
    return out;
}

}  // namespace vessik::imaging
