/*
 * Resizes pictures with separable convolution filters (box, bilinear, bicubic, Lanczos) or
 * nearest-neighbour sampling, and shrinks them by integer factors with block averages. For each
 * axis, precompute turns a source interval and an output size into a tap range and normalised
 * weights for every output pixel. horizontal and vertical apply those weights through the
 * Accumulator traits: in fixed point for 8-bit samples, in double for floating-point ones.
 * resample_plane chooses which passes run and in what order, and limits them to the source pixels
 * actually read. RGB, gray and double pictures go through resize_image directly; RGBA with a
 * convolution filter is premultiplied into doubles first.
 */
#include "imaging/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vessik::imaging {
namespace {

// A kernel and its half-width in source pixels at scale 1; precompute widens that width when
// shrinking.
struct FilterDef {
    double (*fn)(double);
    double support;
};

// The half-open interval lets only one side claim a point that lies exactly between two pixels.
double box_fn(double x) { return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0; }

double bilinear_fn(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// A Keys cubic with a = -0.5: it is 1 at 0 and 0 at ±1 and ±2, and slightly negative for 1 < |x| <
// 2 (about -0.0625 at 1.5). Results can therefore overshoot the input range, and 8-bit results are
// clipped by clip8.
double bicubic_fn(double x) {
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

double sinc(double x) {
    // At 0, sinc takes its limit of 1 instead of computing 0/0.
    if (x == 0.0) return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

// Lanczos-3 is sinc windowed by a sinc three times wider, and is zero outside [-3, 3).
double lanczos_fn(double x) { return (x >= -3.0 && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0; }

FilterDef filter_def(Filter f) {
    switch (f) {
        case Filter::box: return {box_fn, 0.5};
        case Filter::bilinear: return {bilinear_fn, 1.0};
        case Filter::bicubic: return {bicubic_fn, 2.0};
        case Filter::lanczos: return {lanczos_fn, 3.0};
        // resample_plane handles nearest before it asks for a kernel, so only another caller could
        // reach the throw below.
        case Filter::nearest: break;
    }
    throw std::invalid_argument("no convolution filter for nearest");
}

// For each output pixel along one axis: the first source pixel, how many follow, and
// their weights (normalised to sum 1).
struct Coefficients {
    // The stride between output pixels in weights, wide enough for the widest window.
    int ksize = 0;
    // The first source pixel each output pixel reads, already clamped to 0.
    std::vector<int> first;
    // The taps actually used, at most ksize; 0 means that output pixel reads nothing.
    std::vector<int> count;
    std::vector<double> weights;  // out_size x ksize
};

Coefficients precompute(int in_size, double in0, double in1, int out_size, const FilterDef& filter) {
    // Source pixels per output pixel, above 1 when shrinking. in0 = 0, in1 = 100 and out_size = 25
    // give a scale of 4.
    const double scale = (in1 - in0) / out_size;
    // When shrinking, the kernel is stretched by the scale so that it averages every source pixel
    // an output pixel spans; when enlarging it keeps its natural width. With scale 4, bilinear's
    // support becomes 4.
    const double filterscale = std::max(scale, 1.0);
    const double support = filter.support * filterscale;
    Coefficients c;
    // Support 4 gives ksize 9, an upper bound on the taps any window can hold.
    c.ksize = static_cast<int>(std::ceil(support)) * 2 + 1;
    c.first.resize(static_cast<std::size_t>(out_size));
    c.count.resize(static_cast<std::size_t>(out_size));
    c.weights.assign(static_cast<std::size_t>(out_size) * static_cast<std::size_t>(c.ksize), 0.0);
    const double ss = 1.0 / filterscale;
    for (int xx = 0; xx < out_size; ++xx) {
        // Pixel centres sit at half-integers; with scale 4, output pixel 0 centres at source
        // position 2.0.
        const double center = in0 + (xx + 0.5) * scale;
        // The window [xmin, xmax) is rounded to whole pixels and clamped to the picture. For
        // centre 2 and support 4, floor(-1.5) = -2 clamps to 0 and floor(6.5) = 6, so pixels 0..5
        // are read.
        int xmin = static_cast<int>(std::floor(center - support + 0.5));
        xmin = std::max(xmin, 0);
        int xmax = static_cast<int>(std::floor(center + support + 0.5));
        xmax = std::min(xmax, in_size);
        // n is 0 when the window lies wholly outside the picture, as with a source box beyond the
        // edges.
        const int n = std::max(0, std::min(xmax - xmin, c.ksize));
        double* k = &c.weights[static_cast<std::size_t>(xx) * static_cast<std::size_t>(c.ksize)];
        double total = 0.0;
        for (int x = 0; x < n; ++x) {
            // This is the distance from source pixel centre x+xmin+0.5 to the output centre,
            // scaled by ss so a stretched kernel is read at its natural width. In the example,
            // pixel 0 lies at -1.5, scaled to -0.375, which gives bilinear weight 0.625.
            const double w = filter.fn((x + xmin - center + 0.5) * ss);
            k[x] = w;
            total += w;
        }
        // The weights sum to 1, so a flat picture stays flat, including where an edge clipped the
        // window; a window whose weights are all zero stays zero.
        if (total != 0.0)
            for (int x = 0; x < n; ++x) k[x] /= total;
        c.first[static_cast<std::size_t>(xx)] = xmin;
        c.count[static_cast<std::size_t>(xx)] = n;
    }
    return c;
}

// 22 fractional bits: an 8-bit sample times a weight near 1 is about 2^30, which leaves the sign
// bit and one bit of headroom in an int32 sum.
constexpr int PRECISION_BITS = 32 - 8 - 2;

std::vector<std::int32_t> fixed_point(const Coefficients& c) {
    std::vector<std::int32_t> out(c.weights.size());
    for (std::size_t i = 0; i < c.weights.size(); ++i) {
        const double v = c.weights[i] * (1 << PRECISION_BITS);
        // Rounding half away from zero treats negative lobe weights the same as positive ones;
        // 0.625 becomes 2621440.
        out[i] = static_cast<std::int32_t>(v < 0 ? v - 0.5 : v + 0.5);
    }
    return out;
}

inline std::uint8_t clip8(std::int32_t v) {
    // The start value of one half makes this shift round to nearest instead of down; values pushed
    // past 0..255 by negative lobes are clamped.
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

// A picture's samples read where they lie, so resampling a corner of a large picture never
// copies the whole of it.
template <class T>
struct PlaneView {
    const T* data = nullptr;
    int width = 0;
    int height = 0;
    int channels = 1;
    std::size_t stride = 0;  // samples from one row to the next
    const T* row(int y) const { return data + static_cast<std::size_t>(y) * stride; }
};

template <class T>
PlaneView<T> view_of(const Plane<T>& p) {
    // A Plane's rows are contiguous, so its stride is width times channels.
    return {p.data.data(), p.width, p.height, p.channels, static_cast<std::size_t>(p.width) * p.channels};
}

template <class T>
struct Accumulator;
template <>
struct Accumulator<std::uint8_t> {
    using Weights = std::vector<std::int32_t>;
    static Weights weights(const Coefficients& c) { return fixed_point(c); }
    // Half a unit in fixed point, the rounding offset for clip8's shift.
    static std::int32_t start() { return 1 << (PRECISION_BITS - 1); }
    static std::uint8_t finish(std::int32_t v) { return clip8(v); }
};
template <>
struct Accumulator<double> {
    using Weights = std::vector<double>;
    static Weights weights(const Coefficients& c) { return c.weights; }
    static double start() { return 0.0; }
    // Double results are neither rounded nor clamped, so they can lie outside the input range;
    // resize_rgba clamps after unpremultiplying.
    static double finish(double v) { return v; }
};

// One row's horizontal pass with the channel count known at compile time, so every channel
// of a pixel is summed in the same pass over the taps (the map's redraw lives on this loop).
template <class T, int C, class Weight>
void horizontal_row(const T* src, T* dst, int out_width, const Coefficients& c, int first_shift, const Weight* k) {
    using A = Accumulator<T>;
    using Acc = decltype(A::start());
    for (int xx = 0; xx < out_width; ++xx) {
        const int n = c.count[static_cast<std::size_t>(xx)];
        const Weight* kk = k + static_cast<std::size_t>(xx) * static_cast<std::size_t>(c.ksize);
        // first_shift moves the coefficient's source column onto src, which starts at a later
        // column when the vertical pass ran on a cropped strip.
        const T* s = src + static_cast<std::ptrdiff_t>(c.first[static_cast<std::size_t>(xx)] - first_shift) * C;
        // Acc is int32 for 8-bit samples and double otherwise, following the return type of
        // Accumulator::start.
        Acc acc[C];
        for (int ch = 0; ch < C; ++ch) acc[ch] = A::start();
        for (int x = 0; x < n; ++x) {
            const Weight w = kk[x];
            for (int ch = 0; ch < C; ++ch) acc[ch] += static_cast<Acc>(s[x * C + ch]) * w;
        }
        for (int ch = 0; ch < C; ++ch) dst[xx * C + ch] = A::finish(acc[ch]);
    }
}

// Rows [row_offset, row_offset + rows) of `in` into `out` (rows × out_width pixels); the
// coefficients index columns from `first_shift`.
template <class T>
void horizontal(const PlaneView<T>& in, int out_width, int row_offset, int rows, const Coefficients& c,
                int first_shift, T* out) {
    // The weights are converted once per call, not once per row.
    const auto k = Accumulator<T>::weights(c);
    const std::size_t out_row = static_cast<std::size_t>(out_width) * static_cast<std::size_t>(in.channels);
    for (int y = 0; y < rows; ++y) {
        const T* src = in.row(y + row_offset);
        T* dst = out + static_cast<std::size_t>(y) * out_row;
        switch (in.channels) {
            case 1: horizontal_row<T, 1>(src, dst, out_width, c, first_shift, k.data()); break;
            case 3: horizontal_row<T, 3>(src, dst, out_width, c, first_shift, k.data()); break;
            case 4: horizontal_row<T, 4>(src, dst, out_width, c, first_shift, k.data()); break;
            // Compiled kernels exist only for 1, 3 and 4 channels.
            default: throw std::invalid_argument("resize: unsupported channel count");
        }
    }
}

// Writes into `out`, which holds out_height rows of in.width × in.channels samples.
template <class T>
void vertical(const PlaneView<T>& in, int out_height, int first_shift, const Coefficients& c, T* out) {
    using A = Accumulator<T>;
    const auto k = A::weights(c);
    const int samples = in.width * in.channels;
    // With one accumulator per sample of a row, each source row is streamed once per output row in
    // a flat loop.
    std::vector<decltype(A::start())> acc(static_cast<std::size_t>(samples));
    for (int yy = 0; yy < out_height; ++yy) {
        // first_shift maps coefficient rows onto in's rows when in begins at that source row.
        const int first = c.first[static_cast<std::size_t>(yy)] - first_shift;
        const int n = c.count[static_cast<std::size_t>(yy)];
        const auto* kk = &k[static_cast<std::size_t>(yy) * static_cast<std::size_t>(c.ksize)];
        std::fill(acc.begin(), acc.end(), A::start());
        for (int y = 0; y < n; ++y) {
            const T* src = in.row(first + y);
            const auto w = kk[y];
            for (int i = 0; i < samples; ++i) acc[static_cast<std::size_t>(i)] += static_cast<decltype(A::start())>(src[i]) * w;
        }
        T* dst = out + static_cast<std::size_t>(yy) * static_cast<std::size_t>(samples);
        for (int i = 0; i < samples; ++i) dst[i] = A::finish(acc[static_cast<std::size_t>(i)]);
    }
}

// The source pixels [first, last) any output pixel reads along one axis.
std::pair<int, int> reach(const Coefficients& c, int in_size) {
    // The range starts inverted so the loop's min and max set it; if no output pixel reads
    // anything, the result is (0, 0).
    int first = in_size;
    int last = 0;
    for (std::size_t i = 0; i < c.first.size(); ++i) {
        if (c.count[i] == 0) continue;
        first = std::min(first, c.first[i]);
        last = std::max(last, c.first[i] + c.count[i]);
    }
    return first < last ? std::pair{first, last} : std::pair{0, 0};
}

// Resamples `in` into `out` (out_w × out_h pixels of in.channels samples).
template <class T>
void resample_plane(const PlaneView<T>& in, int out_w, int out_h, Filter filter, const SourceBox& box, T* out) {
    const int channels = in.channels;
    const std::size_t out_row = static_cast<std::size_t>(out_w) * static_cast<std::size_t>(channels);
    if (filter == Filter::nearest) {
        // Nearest takes the source pixel whose cell holds each output pixel's centre, clamped to
        // the picture. A box 10 wide into 4 pixels gives sx = 2.5, and output x = 1 maps to
        // floor(3.75) = 3.
        const double sx = (box.right - box.left) / out_w;
        const double sy = (box.bottom - box.top) / out_h;
        for (int y = 0; y < out_h; ++y) {
            const int src_y = std::clamp(static_cast<int>(std::floor(box.top + (y + 0.5) * sy)), 0, in.height - 1);
            const T* src = in.row(src_y);
            T* dst = out + static_cast<std::size_t>(y) * out_row;
            for (int x = 0; x < out_w; ++x) {
                const int src_x = std::clamp(static_cast<int>(std::floor(box.left + (x + 0.5) * sx)), 0, in.width - 1);
                std::copy_n(src + static_cast<std::ptrdiff_t>(src_x) * channels, channels, dst + x * channels);
            }
        }
        return;
    }
    const FilterDef def = filter_def(filter);
    // An axis is skipped only when it keeps its size and the box spans exactly that whole axis.
    const bool need_h = out_w != in.width || box.left != 0.0 || box.right != in.width;
    const bool need_v = out_h != in.height || box.top != 0.0 || box.bottom != in.height;
    const Coefficients cv = precompute(in.height, box.top, box.bottom, out_h, def);
    if (!need_h && !need_v) {
        // A straight copy of the samples; this relies on in's rows being contiguous, as they are
        // in every PlaneView built in this file.
        std::copy_n(in.data, out_row * static_cast<std::size_t>(out_h), out);
        return;
    }
    if (!need_h) {
        vertical(in, out_h, 0, cv, out);
        return;
    }
    const Coefficients ch = precompute(in.width, box.left, box.right, out_w, def);
    if (!need_v) {
        horizontal(in, out_w, 0, in.height, ch, 0, out);
        return;
    }
    // The source rows and columns some output pixel reads; both passes are limited to these.
    const auto [row_first, row_last] = reach(cv, in.height);
    const auto [col_first, col_last] = reach(ch, in.width);
    // Both passes: the one that shrinks goes first, so the other (the horizontal pass, which
    // cannot be vectorised) runs over as few samples as possible. An upscale keeps the
    // horizontal pass first, as PIL does; the order only moves a rounding between the passes.
    if (out_h < row_last - row_first) {
        // This view keeps only columns [col_first, col_last) but keeps the source stride, so no
        // copy of the picture is made.
        const PlaneView<T> columns{in.data + static_cast<std::size_t>(col_first) * channels, col_last - col_first,
                                   in.height, channels, in.stride};
        Plane<T> temp{columns.width, out_h, channels,
                      std::vector<T>(static_cast<std::size_t>(columns.width) * out_h * channels)};
        vertical(columns, out_h, 0, cv, temp.data.data());
        // temp's column 0 is source column col_first, which is why that value is passed as
        // first_shift.
        horizontal(view_of(temp), out_w, 0, out_h, ch, col_first, out);
        return;
    }
    // Horizontal first, over rows [row_first, row_last) only; vertical then shifts by row_first
    // because temp's row 0 is that source row.
    Plane<T> temp{out_w, row_last - row_first, channels,
                  std::vector<T>(out_row * static_cast<std::size_t>(row_last - row_first))};
    horizontal(in, out_w, row_first, row_last - row_first, ch, 0, temp.data.data());
    vertical(view_of(temp), out_h, row_first, cv, out);
}

void check_request(bool source_empty, int width, int height) {
    // The size is checked before the source, so a zero size on an empty picture reports the size.
    if (width < 1 || height < 1) throw std::invalid_argument("resize: the new size must be at least 1 x 1");
    if (source_empty) throw std::invalid_argument("resize: the source picture is empty");
}

template <class Pixel, class T, int Channels>
Image<Pixel> resize_image(const Image<Pixel>& image, int width, int height, Filter filter,
                          std::optional<SourceBox> box) {
    check_request(image.empty(), width, height);
    // Without a box, the whole picture is the source.
    const SourceBox b = box.value_or(SourceBox{0.0, 0.0, static_cast<double>(image.width()),
                                               static_cast<double>(image.height())});
    // The pixels are read as Channels samples of T each; this needs Pixel to be laid out as
    // exactly those samples.
    const PlaneView<T> in{reinterpret_cast<const T*>(image.data()), image.width(), image.height(), Channels,
                          static_cast<std::size_t>(image.width()) * Channels};
    Image<Pixel> result(width, height);
    resample_plane(in, width, height, filter, b, reinterpret_cast<T*>(result.data()));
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
        // Colours are scaled by alpha in 0..1 while alpha stays in 0..255. (200, 100, 0, 128)
        // becomes (100.39, 50.20, 0, 128).
        in.data.insert(in.data.end(), {p.r * a, p.g * a, p.b * a, static_cast<double>(p.a)});
    }
    Plane<double> out{width, height, 4, std::vector<double>(static_cast<std::size_t>(width) * height * 4)};
    resample_plane(view_of(in), width, height, filter, box, out.data.data());
    RgbaImage result(width, height);
    auto dst = result.pixels();
    for (std::size_t i = 0; i < dst.size(); ++i) {
        const double* v = &out.data[i * 4];
        // Negative lobes can push alpha outside 0..255, hence the clamp.
        const double alpha = std::clamp(v[3], 0.0, 255.0);
        const auto a = static_cast<std::uint8_t>(std::lround(alpha));
        // A pixel that rounds to fully transparent has no colour worth keeping and is written as
        // all zeros.
        if (a == 0) {
            dst[i] = {0, 0, 0, 0};
            continue;
        }
        auto colour = [&](double c) {
            // Dividing by alpha/255 undoes the premultiplication; in the example, 100.39 × 255 /
            // 128 gives 200 again.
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
    // The size rounds up, so a partial block at the right or bottom becomes its own pixel. Width
    // 10 with factor 4 gives 3 columns, the last made from 2 source columns.
    const int w = (image.width() + factor - 1) / factor;
    const int h = (image.height() + factor - 1) / factor;
    Image<Pixel> out(w, h);
    // The column sums for one output row; an unsigned holds factor² × 255 for any factor up to
    // about 4000.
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
            // n counts only the pixels inside the picture, fewer at the edges, and adding n/2
            // rounds to nearest. A 2×4 block summing to 1020 gives (1020 + 4) / 8 = 128.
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
    // Nearest copies whole pixels, so RGBA needs no premultiplying and takes the 8-bit path.
    if (filter == Filter::nearest) return resize_image<Rgba, std::uint8_t, 4>(image, width, height, filter, box);
    // resize_rgba does not check its request, and the default box below uses the picture's size.
    check_request(image.empty(), width, height);
    return resize_rgba(image, width, height, filter,
                       box.value_or(SourceBox{0.0, 0.0, static_cast<double>(image.width()),
                                              static_cast<double>(image.height())}));
}

Gray8Image resize(const Gray8Image& image, int width, int height, Filter filter, std::optional<SourceBox> box) {
    return resize_image<std::uint8_t, std::uint8_t, 1>(image, width, height, filter, box);
}

GrayImage resize(const GrayImage& image, int width, int height, Filter filter, std::optional<SourceBox> box) {
    // GrayImage is resampled in double, with no rounding or clamping.
    return resize_image<double, double, 1>(image, width, height, filter, box);
}

// A plain block average per channel; the RGBA overload below weights colours by alpha.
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
            // The same edge-clipped blocks as reduce_image; each block holds at least one pixel,
            // so n is never 0.
            for (int y = oy * factor; y < std::min((oy + 1) * factor, image.height()); ++y)
                for (int x = ox * factor; x < std::min((ox + 1) * factor, image.width()); ++x) {
                    const Rgba p = image.at(x, y);
                    sum_a += p.a;
                    sum_c[0] += std::uint64_t{p.r} * p.a;
                    sum_c[1] += std::uint64_t{p.g} * p.a;
                    sum_c[2] += std::uint64_t{p.b} * p.a;
                    ++n;
                }
            // Alpha is the plain mean over the block, transparent pixels included.
            const auto a = static_cast<std::uint8_t>((sum_a + n / 2) / n);
            if (sum_a == 0 || a == 0) {
                out.at(ox, oy) = {0, 0, 0, 0};
                continue;
            }
            // Each colour is its alpha-weighted mean, rounded to nearest. An opaque red pixel next
            // to a fully transparent blue one gives pure red with alpha (255 + 1) / 2 = 128.
            auto c = [&](int i) { return static_cast<std::uint8_t>((sum_c[i] + sum_a / 2) / sum_a); };
            out.at(ox, oy) = {c(0), c(1), c(2), a};
        }
    }
    return out;
}

}  // namespace vessik::imaging
