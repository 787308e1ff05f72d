/*
 * Computes normalised cross-correlation in two ways: directly over two equal-size pictures or
 * lists through one centred-ratio helper, and for template search through NccTemplate and
 * NccImage. NccTemplate subtracts its mean once and keeps its norm and the sum of its centred
 * values. NccImage builds running-sum tables of values and squares, so any patch's mean and norm
 * come from four lookups. A placement's score starts as the dot product of the centred template
 * with the raw patch, and finish corrects it by the patch mean and divides by both norms. ncc_map
 * gathers those dot products a whole output row at a time, then hands each one to finish.
 */
#include "imaging/ncc.hpp"

#include <cmath>
#include <stdexcept>

namespace vessik::imaging {
namespace {

// The mean as the first value plus the mean offset from it: exact for a flat list, so a
// flat picture's centred values are exactly 0 and it has no norm at all.
double mean_of(std::span<const double> v) {
    // Precondition: v is non-empty, since front() is read, and both callers check that first.
    // Example: {1e9, 1e9+1, 1e9+2} sums the offsets 0+1+2 = 3, giving 1e9 + 1 without ever adding
    // the large values together.
    const double first = v.front();
    double s = 0.0;
    for (double x : v) s += x - first;
    return first + s / static_cast<double>(v.size());
}

double centred_ratio(std::span<const double> a, std::span<const double> b, double min_norm_product) {
    // Returning here also keeps mean_of from reading front() of an empty span; b has the same
    // length as a, because both callers check that.
    if (a.empty()) return 0.0;
    const double ma = mean_of(a);
    const double mb = mean_of(b);
    double dot = 0.0;
    double na = 0.0;
    double nb = 0.0;
    // A single pass over the centred values gathers the cross term and both squared norms.
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double da = a[i] - ma;
        const double db = b[i] - mb;
        dot += da * db;
        na += da * da;
        nb += db * db;
    }
    const double denom = std::sqrt(na) * std::sqrt(nb);
    // The negated comparison sends a NaN denominator to 0.0 as well; a flat input gives na or nb
    // of exactly 0, so any positive floor rejects it.
    if (!(denom >= min_norm_product)) return 0.0;
    return dot / denom;
}

}  // namespace

double ncc(const GrayImage& a, const GrayImage& b, double min_norm_product) {
    if (a.width() != b.width() || a.height() != b.height())
        throw std::invalid_argument("ncc: the two pictures must have the same size");
    return centred_ratio(a.pixels(), b.pixels(), min_norm_product);
}

double pearson(std::span<const double> a, std::span<const double> b, double min_norm_product) {
    if (a.size() != b.size()) throw std::invalid_argument("pearson: the two lists must have the same length");
    return centred_ratio(a, b, min_norm_product);
}

// centred_ starts as a copy of picture_ and is then centred in place; this needs picture_ to be
// built first, which holds because it is declared before centred_.
NccTemplate::NccTemplate(GrayImage picture) : picture_(std::move(picture)), centred_(picture_) {
    // An empty template skips mean_of, which would read a missing first pixel; norm_ and
    // centred_sum_ stay 0.0.
    if (picture_.empty()) return;
    const double m = mean_of(picture_.pixels());
    double n2 = 0.0;
    for (double& v : centred_.pixels()) {
        v -= m;
        n2 += v * v;
        // Rounding leaves this sum slightly off zero; finish uses it to remove the patch mean's
        // share from a raw dot product.
        centred_sum_ += v;
    }
    norm_ = std::sqrt(n2);
}

NccImage::NccImage(GrayImage picture) : picture_(std::move(picture)) {
    const int w = picture_.width();
    const int h = picture_.height();
    // The tables have an extra zero row on top and an extra zero column on the left, so entry
    // y*stride + x holds the sum over [0,x) by [0,y) and patch lookups need no edge case. A 3x2
    // picture gives stride 4 and 12 entries.
    const auto stride = static_cast<std::size_t>(w) + 1;
    sums_.assign(stride * (static_cast<std::size_t>(h) + 1), 0.0);
    squares_.assign(sums_.size(), 0.0);
    for (int y = 0; y < h; ++y) {
        const double* r = picture_.row(y);
        double row_sum = 0.0;
        double row_sq = 0.0;
        const std::size_t above = static_cast<std::size_t>(y) * stride;
        const std::size_t here = above + stride;
        for (int x = 0; x < w; ++x) {
            row_sum += r[x];
            row_sq += r[x] * r[x];
            // Each entry is the entry directly above it plus this row's running sum up to x, which
            // builds the two-dimensional prefix sum in one pass.
            sums_[here + static_cast<std::size_t>(x) + 1] = sums_[above + static_cast<std::size_t>(x) + 1] + row_sum;
            squares_[here + static_cast<std::size_t>(x) + 1] =
                squares_[above + static_cast<std::size_t>(x) + 1] + row_sq;
        }
    }
    // Differences of running sums lose the low bits of large totals. A patch whose
    // variance comes out within that error may be flat, and a flat patch must score 0.0
    // exactly as a direct computation would; such patches are measured directly instead.
    flat_tolerance_ = 4e-11 * (squares_.back() + 1.0);
}

NccImage::PatchStats NccImage::patch_stats(int x, int y, int w, int h) const {
    const auto stride = static_cast<std::size_t>(picture_.width()) + 1;
    auto at = [&](const std::vector<double>& v, int xx, int yy) {
        return v[static_cast<std::size_t>(yy) * stride + static_cast<std::size_t>(xx)];
    };
    const double n = static_cast<double>(w) * static_cast<double>(h);
    // Inclusion-exclusion over the four corners gives the sum over [x,x+w) by [y,y+h). A 2x2 patch
    // at (1,1) reads the corners (3,3), (1,3), (3,1) and (1,1).
    const double s = at(sums_, x + w, y + h) - at(sums_, x, y + h) - at(sums_, x + w, y) + at(sums_, x, y);
    const double q =
        at(squares_, x + w, y + h) - at(squares_, x, y + h) - at(squares_, x + w, y) + at(squares_, x, y);
    // This is the squared norm of the centred patch, n times its variance; cancellation can push
    // it slightly below zero, and the tolerance branch catches that case too.
    double var = q - s * s / n;
    // The tolerance grows with the picture's total of squares, the same size that the cancellation
    // error grows with.
    if (var <= flat_tolerance_) {
        const double first = picture_.at(x, y);
        double offsets = 0.0;
        for (int yy = y; yy < y + h; ++yy) {
            const double* r = picture_.row(yy) + x;
            for (int xx = 0; xx < w; ++xx) offsets += r[xx] - first;
        }
        const double m = first + offsets / n;
        var = 0.0;
        for (int yy = y; yy < y + h; ++yy) {
            const double* r = picture_.row(yy) + x;
            for (int xx = 0; xx < w; ++xx) var += (r[xx] - m) * (r[xx] - m);
        }
        // The two-pass result gives a truly flat patch a norm of exactly 0, so finish returns 0.0
        // for it.
        return {m, std::sqrt(var)};
    }
    return {s / n, std::sqrt(var)};
}

double NccImage::score(const NccTemplate& t, int x, int y, double min_norm_product) const {
    const int w = t.width();
    const int h = t.height();
    // An empty template or a placement that runs past an edge returns 0.0 before any pixel is
    // read.
    if (w == 0 || h == 0 || x < 0 || y < 0 || x + w > picture_.width() || y + h > picture_.height()) return 0.0;
    double dot = 0.0;
    for (int j = 0; j < h; ++j) {
        const double* tr = t.centred().row(j);
        const double* pr = picture_.row(y + j) + x;
        // The template is centred but the patch pixels are raw; finish subtracts the patch mean's
        // share.
        for (int i = 0; i < w; ++i) dot += tr[i] * pr[i];
    }
    return finish(t, x, y, dot, min_norm_product);
}

double NccImage::finish(const NccTemplate& t, int x, int y, double raw_dot, double min_norm_product) const {
    const int w = t.width();
    const int h = t.height();
    const PatchStats stats = patch_stats(x, y, w, h);
    const double denom = t.norm() * stats.norm;
    // The floor is checked before the correction, so a flat patch or template never divides; a NaN
    // product also fails this test.
    if (!(denom >= min_norm_product)) return 0.0;
    // Sum of (t - mt) * (p - mp) = sum of (t - mt) * p - mp * sum of (t - mt).
    const double dot = raw_dot - t.centred_sum() * stats.mean;
    return dot / denom;
}

GrayImage ncc_map(const GrayImage& image, const GrayImage& templ, double min_norm_product) {
    const int w = templ.width();
    const int h = templ.height();
    // An empty template, or one wider or taller than the image, gives an empty GrayImage.
    if (w == 0 || h == 0 || w > image.width() || h > image.height()) return {};
    const NccTemplate t(templ);
    const NccImage prepared(image);
    // A 10x8 image with a 3x3 template gives 8x6 placements.
    const int out_w = image.width() - w + 1;
    const int out_h = image.height() - h + 1;
    GrayImage out(out_w, out_h);
    std::vector<double> dots(static_cast<std::size_t>(out_w));
    for (int y = 0; y < out_h; ++y) {
        // The dot products of a whole output row at once: for each template pixel, one
        // multiply-add across the row, which the compiler turns into vector code.
        std::fill(dots.begin(), dots.end(), 0.0);
        // acc and src point into separate buffers (dots and image), which is what the __restrict
        // promises the compiler.
        double* __restrict acc = dots.data();
        for (int j = 0; j < h; ++j) {
            const double* tr = t.centred().row(j);
            const double* src_row = image.row(y + j);
            for (int i = 0; i < w; ++i) {
                const double c = tr[i];
                const double* __restrict src = src_row + i;
                // src starts i columns in, so acc[x] gains the template pixel (i, j) times the
                // image pixel (x+i, y+j).
                for (int x = 0; x < out_w; ++x) acc[x] += c * src[x];
            }
        }
        double* out_row = out.row(y);
        // finish takes the patch mean and norm from prepared's tables; prepared holds its own copy
        // of the image, and the dot products above read image itself.
        for (int x = 0; x < out_w; ++x) out_row[x] = prepared.finish(t, x, y, acc[x], min_norm_product);
    }
    return out;
}

}  // namespace vessik::imaging
