#include "imaging/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace vessik::imaging {
namespace {

struct FilterDef {
    double (*fn)(double);
    double support;
};

double box_fn(double x) { return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0; }

double bilinear_fn(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

double bicubic_fn(double x) {
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos_fn(double x) { return (x >= -3.0 && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0; }

FilterDef filter_def(Filter f) {
    switch (f) {
        case Filter::box: return {box_fn, 0.5};
        case Filter::bilinear: return {bilinear_fn, 1.0};
        case Filter::bicubic: return {bicubic_fn, 2.0};
        case Filter::lanczos: return {lanczos_fn, 3.0};
        case Filter::nearest: break;
    }
    throw std::invalid_argument("no convolution filter for nearest");
}

// For each output pixel along one axis: the first source pixel, how many follow, and
// their weights (normalised to sum 1).
struct Coefficients {
    int ksize = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<double> weights;  // out_size x ksize
};

Coefficients precompute(int in_size, double in0, double in1, int out_size, const FilterDef& filter) {
    const double scale = (in1 - in0) / out_size;
    const double filterscale = std::max(scale, 1.0);
    const double support = filter.support * filterscale;
    Coefficients c;
    c.ksize = static_cast<int>(std::ceil(support)) * 2 + 1;
    c.first.resize(static_cast<std::size_t>(out_size));
    c.count.resize(static_cast<std::size_t>(out_size));
    c.weights.assign(static_cast<std::size_t>(out_size) * static_cast<std::size_t>(c.ksize), 0.0);
    const double ss = 1.0 / filterscale;
    for (int xx = 0; xx < out_size; ++xx) {
        const double center = in0 + (xx + 0.5) * scale;
        int xmin = static_cast<int>(std::floor(center - support + 0.5));
        xmin = std::max(xmin, 0);
        int xmax = static_cast<int>(std::floor(center + support + 0.5));
        xmax = std::min(xmax, in_size);
        const int n = std::max(0, std::min(xmax - xmin, c.ksize));
        double* k = &c.weights[static_cast<std::size_t>(xx) * static_cast<std::size_t>(c.ksize)];
        double total = 0.0;
        for (int x = 0; x < n; ++x) {
            const double w = filter.fn((x + xmin - center + 0.5) * ss);
            k[x] = w;
            total += w;
        }
        if (total != 0.0)
            for (int x = 0; x < n; ++x) k[x] /= total;
        c.first[static_cast<std::size_t>(xx)] = xmin;
        c.count[static_cast<std::size_t>(xx)] = n;
    }
    return c;
}

constexpr int PRECISION_BITS = 32 - 8 - 2;

std::vector<std::int32_t> fixed_point(const Coefficients& c) {
    std::vector<std::int32_t> out(c.weights.size());
    for (std::size_t i = 0; i < c.weights.size(); ++i) {
        const double v = c.weights[i] * (1 << PRECISION_BITS);
        out[i] = static_cast<std::int32_t>(v < 0 ? v - 0.5 : v + 0.5);
    }
    return out;
}

inline std::uint8_t clip8(std::int32_t v) {
    v >>= PRECISION_BITS;
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// A plain buffer of `channels` interleaved samples per pixel.
template <class T>
struct Plane {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<T> data;
    T* row(int y) { return data.data() + static_cast<std::size_t>(y) * width * channels; }
    const T* row(int y) const { return data.data() + static_cast<std::size_t>(y) * width * channels; }
};

template <class T>
struct Accumulator;
template <>
struct Accumulator<std::uint8_t> {
    using Weights = std::vector<std::int32_t>;
    static Weights weights(const Coefficients& c) { return fixed_point(c); }
    static std::int32_t start() { return 1 << (PRECISION_BITS - 1); }
    static std::uint8_t finish(std::int32_t v) { return clip8(v); }
};
template <>
struct Accumulator<double> {
    using Weights = std::vector<double>;
    static Weights weights(const Coefficients& c) { return c.weights; }
    static double start() { return 0.0; }
    static double finish(double v) { return v; }
};

template <class T>
Plane<T> horizontal(const Plane<T>& in, int out_width, int row_offset, int rows, const Coefficients& c) {
    using A = Accumulator<T>;
    const auto k = A::weights(c);
    Plane<T> out{out_width, rows, in.channels, std::vector<T>(static_cast<std::size_t>(out_width) * rows * in.channels)};
    for (int y = 0; y < rows; ++y) {
        const T* src = in.row(y + row_offset);
        T* dst = out.row(y);
        for (int xx = 0; xx < out_width; ++xx) {
            const int first = c.first[static_cast<std::size_t>(xx)];
            const int n = c.count[static_cast<std::size_t>(xx)];
            const auto* kk = &k[static_cast<std::size_t>(xx) * static_cast<std::size_t>(c.ksize)];
            for (int ch = 0; ch < in.channels; ++ch) {
                auto acc = A::start();
                const T* s = src + static_cast<std::ptrdiff_t>(first) * in.channels + ch;
                for (int x = 0; x < n; ++x) acc += static_cast<decltype(acc)>(s[x * in.channels]) * kk[x];
                dst[xx * in.channels + ch] = A::finish(acc);
            }
        }
    }
    return out;
}

template <class T>
Plane<T> vertical(const Plane<T>& in, int out_height, int first_shift, const Coefficients& c) {
    using A = Accumulator<T>;
    const auto k = A::weights(c);
    const int samples = in.width * in.channels;
    Plane<T> out{in.width, out_height, in.channels, std::vector<T>(static_cast<std::size_t>(samples) * out_height)};
    std::vector<decltype(A::start())> acc(static_cast<std::size_t>(samples));
    for (int yy = 0; yy < out_height; ++yy) {
        const int first = c.first[static_cast<std::size_t>(yy)] - first_shift;
        const int n = c.count[static_cast<std::size_t>(yy)];
        const auto* kk = &k[static_cast<std::size_t>(yy) * static_cast<std::size_t>(c.ksize)];
        std::fill(acc.begin(), acc.end(), A::start());
        for (int y = 0; y < n; ++y) {
            const T* src = in.row(first + y);
            const auto w = kk[y];
            for (int i = 0; i < samples; ++i) acc[static_cast<std::size_t>(i)] += static_cast<decltype(A::start())>(src[i]) * w;
        }
        T* dst = out.row(yy);
        for (int i = 0; i < samples; ++i) dst[i] = A::finish(acc[static_cast<std::size_t>(i)]);
    }
    return out;
}

template <class T>
Plane<T> resample_plane(const Plane<T>& in, int out_w, int out_h, Filter filter, const SourceBox& box) {
    if (filter == Filter::nearest) {
        Plane<T> out{out_w, out_h, in.channels, std::vector<T>(static_cast<std::size_t>(out_w) * out_h * in.channels)};
        const double sx = (box.right - box.left) / out_w;
        const double sy = (box.bottom - box.top) / out_h;
        for (int y = 0; y < out_h; ++y) {
            const int src_y = std::clamp(static_cast<int>(std::floor(box.top + (y + 0.5) * sy)), 0, in.height - 1);
            const T* src = in.row(src_y);
            T* dst = out.row(y);
            for (int x = 0; x < out_w; ++x) {
                const int src_x = std::clamp(static_cast<int>(std::floor(box.left + (x + 0.5) * sx)), 0, in.width - 1);
                std::copy_n(src + static_cast<std::ptrdiff_t>(src_x) * in.channels, in.channels, dst + x * in.channels);
            }
        }
        return out;
    }
    const FilterDef def = filter_def(filter);
    const bool need_h = out_w != in.width || box.left != 0.0 || box.right != in.width;
    const bool need_v = out_h != in.height || box.top != 0.0 || box.bottom != in.height;
    const Coefficients ch = precompute(in.width, box.left, box.right, out_w, def);
    const Coefficients cv = precompute(in.height, box.top, box.bottom, out_h, def);
    if (!need_h && !need_v) return in;
    if (!need_h) return vertical(in, out_h, 0, cv);
    // Only the source rows the vertical pass reads go through the horizontal pass.
    int row_first = in.height;
    int row_last = 0;
    for (int yy = 0; yy < out_h; ++yy) {
        const int n = cv.count[static_cast<std::size_t>(yy)];
        if (n == 0) continue;
        row_first = std::min(row_first, cv.first[static_cast<std::size_t>(yy)]);
        row_last = std::max(row_last, cv.first[static_cast<std::size_t>(yy)] + n);
    }
    if (row_first >= row_last) {
        row_first = 0;
        row_last = 0;
    }
    Plane<T> temp = horizontal(in, out_w, row_first, row_last - row_first, ch);
    if (!need_v) return temp;
    return vertical(temp, out_h, row_first, cv);
}

void check_request(bool source_empty, int width, int height) {
    if (width < 1 || height < 1) throw std::invalid_argument("resize: the new size must be at least 1 x 1");
    if (source_empty) throw std::invalid_argument("resize: the source picture is empty");
}

template <class Pixel, class T, int Channels>
Image<Pixel> resize_image(const Image<Pixel>& image, int width, int height, Filter filter,
                          std::optional<SourceBox> box) {
    check_request(image.empty(), width, height);
    const SourceBox b = box.value_or(SourceBox{0.0, 0.0, static_cast<double>(image.width()),
                                               static_cast<double>(image.height())});
    Plane<T> in{image.width(), image.height(), Channels, {}};
    const auto* first = reinterpret_cast<const T*>(image.data());
    in.data.assign(first, first + static_cast<std::size_t>(image.width()) * image.height() * Channels);
    Plane<T> out = resample_plane(in, width, height, filter, b);
    Image<Pixel> result(width, height);
    std::copy(out.data.begin(), out.data.end(), reinterpret_cast<T*>(result.data()));
    return result;
}

// RGBA is resampled premultiplied by alpha and in floating point: premultiplying into
// 8 bits would lose the colour of faint pixels and shift even a flat semi-transparent
// picture by a step.
RgbaImage resize_rgba(const RgbaImage& image, int width, int height, Filter filter, const SourceBox& box) {
    Plane<double> in{image.width(), image.height(), 4, {}};
    in.data.reserve(static_cast<std::size_t>(image.width()) * image.height() * 4);
    for (Rgba p : image.pixels()) {
        const double a = p.a / 255.0;
        in.data.insert(in.data.end(), {p.r * a, p.g * a, p.b * a, static_cast<double>(p.a)});
    }
    const Plane<double> out = resample_plane(in, width, height, filter, box);
    RgbaImage result(width, height);
    auto dst = result.pixels();
    for (std::size_t i = 0; i < dst.size(); ++i) {
        const double* v = &out.data[i * 4];
        const double alpha = std::clamp(v[3], 0.0, 255.0);
        const auto a = static_cast<std::uint8_t>(std::lround(alpha));
        if (a == 0) {
            dst[i] = {0, 0, 0, 0};
            continue;
        }
        auto colour = [&](double c) {
            return static_cast<std::uint8_t>(std::lround(std::clamp(c * 255.0 / alpha, 0.0, 255.0)));
        };
        dst[i] = {colour(v[0]), colour(v[1]), colour(v[2]), a};
    }
    return result;
}

template <class Pixel>
Image<Pixel> reduce_image(const Image<Pixel>& image, int factor) {
    if (factor < 1) throw std::invalid_argument("reduce: the factor must be at least 1");
    constexpr int channels = static_cast<int>(sizeof(Pixel));
    const int w = (image.width() + factor - 1) / factor;
    const int h = (image.height() + factor - 1) / factor;
    Image<Pixel> out(w, h);
    std::vector<unsigned> sums(static_cast<std::size_t>(w) * channels);
    for (int oy = 0; oy < h; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = oy * factor;
        const int y1 = std::min(y0 + factor, image.height());
        for (int y = y0; y < y1; ++y) {
            const auto* src = reinterpret_cast<const std::uint8_t*>(image.row(y));
            for (int x = 0; x < image.width(); ++x)
                for (int c = 0; c < channels; ++c)
                    sums[static_cast<std::size_t>(x / factor) * channels + c] += src[x * channels + c];
        }
        auto* dst = reinterpret_cast<std::uint8_t*>(out.row(oy));
        for (int ox = 0; ox < w; ++ox) {
            const int x0 = ox * factor;
            const unsigned n = static_cast<unsigned>((std::min(x0 + factor, image.width()) - x0) * (y1 - y0));
            for (int c = 0; c < channels; ++c)
                dst[ox * channels + c] =
                    static_cast<std::uint8_t>((sums[static_cast<std::size_t>(ox) * channels + c] + n / 2) / n);
        }
    }
    return out;
}

}  // namespace

RgbImage resize(const RgbImage& image, int width, int height, Filter filter, std::optional<SourceBox> box) {
    return resize_image<Rgb, std::uint8_t, 3>(image, width, height, filter, box);
}

RgbaImage resize(const RgbaImage& image, int width, int height, Filter filter, std::optional<SourceBox> box) {
    if (filter == Filter::nearest) return resize_image<Rgba, std::uint8_t, 4>(image, width, height, filter, box);
    check_request(image.empty(), width, height);
    return resize_rgba(image, width, height, filter,
                       box.value_or(SourceBox{0.0, 0.0, static_cast<double>(image.width()),
                                              static_cast<double>(image.height())}));
}

Gray8Image resize(const Gray8Image& image, int width, int height, Filter filter, std::optional<SourceBox> box) {
    return resize_image<std::uint8_t, std::uint8_t, 1>(image, width, height, filter, box);
}

GrayImage resize(const GrayImage& image, int width, int height, Filter filter, std::optional<SourceBox> box) {
    return resize_image<double, double, 1>(image, width, height, filter, box);
}

RgbImage reduce(const RgbImage& image, int factor) { return reduce_image(image, factor); }

RgbaImage reduce(const RgbaImage& image, int factor) {
    if (factor < 1) throw std::invalid_argument("reduce: the factor must be at least 1");
    const int w = (image.width() + factor - 1) / factor;
    const int h = (image.height() + factor - 1) / factor;
    RgbaImage out(w, h);
    for (int oy = 0; oy < h; ++oy) {
        for (int ox = 0; ox < w; ++ox) {
            // Colours weighted by alpha, so a transparent pixel's colour counts for nothing.
            std::uint64_t sum_a = 0;
            std::uint64_t sum_c[3] = {0, 0, 0};
            std::uint64_t n = 0;
            for (int y = oy * factor; y < std::min((oy + 1) * factor, image.height()); ++y)
                for (int x = ox * factor; x < std::min((ox + 1) * factor, image.width()); ++x) {
                    const Rgba p = image.at(x, y);
                    sum_a += p.a;
                    sum_c[0] += std::uint64_t{p.r} * p.a;
                    sum_c[1] += std::uint64_t{p.g} * p.a;
                    sum_c[2] += std::uint64_t{p.b} * p.a;
                    ++n;
                }
            const auto a = static_cast<std::uint8_t>((sum_a + n / 2) / n);
            if (sum_a == 0 || a == 0) {
                out.at(ox, oy) = {0, 0, 0, 0};
                continue;
            }
            auto c = [&](int i) { return static_cast<std::uint8_t>((sum_c[i] + sum_a / 2) / sum_a); };
            out.at(ox, oy) = {c(0), c(1), c(2), a};
        }
    }
    return out;
}

}  // namespace vessik::imaging
