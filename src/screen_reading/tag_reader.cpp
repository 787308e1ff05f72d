#include "screen_reading/tag_reader.hpp"

#include <algorithm>
#include <cctype>
#include <span>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

// VESSIK_PORTABLE_DOT builds the plain loop instead, to check it on an x86-64 machine.
#if defined(__SSE2__) && !defined(VESSIK_PORTABLE_DOT)
#define VESSIK_SSE2_DOT 1
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "imaging/array_ops.hpp"
#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"
#include "imaging/rounding.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::screen {
namespace {

using imaging::GrayImage;
using imaging::RgbImage;

const Logger& tag_log() {
    static const Logger logger("screen_reading.tag_reader");
    return logger;
}

bool is_png_name(const std::filesystem::path& file) {
    std::string ext = path_to_utf8(file.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png";
}

// The one definition of a template's score at a placement; 0.0 where it does not fit.
bool fits(const TagTemplate& t, const GrayImage& band, int x, int y) {
    return x >= 0 && y >= 0 && x + t.width() <= band.width() && y + t.height() <= band.height();
}

double exact_score(const TagTemplate& t, const GrayImage& band, int x, int y) {
    if (!fits(t, band, x, y) || t.width() == 0 || t.height() == 0) return 0.0;
    return imaging::ncc(imaging::crop(band, imaging::Rect::from_size(x, y, t.width(), t.height())), t.picture(),
                        TAG_NCC_MIN_NORM_PRODUCT);
}

// The scan scores every template at every column of a row: the hot loop of both readers.
// Scores are computed on R + G + B, three times the gray, so the correlation is the same
// and every sum is a whole number kept exactly (patch sums from running sums). The detection
// step's dot products run in 16-bit integer lanes (R + G + B is at most 765) summed exactly
// in 32 bits, eight products to an instruction; a placement's score from them is off the
// direct one by a few roundings of double arithmetic, so score + margin bounds it, and
// only a placement whose bound reaches the gate is scored directly. The refinement scores
// its few placements with exact dot products (whole numbers in doubles) and re-takes every
// close decision on direct scores. The scan's result is therefore exactly that of the
// direct two-pass computation.
constexpr double FAST_SCORE_MARGIN = 1e-6;
// A template with more pixels than this could overflow a 32-bit dot product (765^2 each);
// it is scored directly.
constexpr std::int64_t MAX_INT_DOT_TERMS = (std::int64_t{1} << 31) / (765 * 765) - 1;
// Rows of the band are padded so the dot-product loop runs over whole blocks of columns.
constexpr int DOT_BLOCK = 16;

// A template's pixels as R + G + B, when its gray values are exact thirds of whole numbers
// (always so for pictures read from files); none otherwise.
std::optional<std::vector<double>> template_lums(const TagTemplate& t) {
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(t.width()) * static_cast<std::size_t>(t.height()));
    for (double v : t.picture().pixels()) {
        const double l = std::nearbyint(v * 3.0);
        if (std::abs(l - v * 3.0) > 1e-6 || l < 0.0 || l > 765.0) return std::nullopt;
        out.push_back(l);
    }
    return out;
}

// The dot products of a template with the DOT_BLOCK placements starting at `src`. Each
// position x of the band holds the pair (value at x, value at x + 1) and each template row
// its taps in pairs (the last one padded with a zero tap), so one multiply-add of 16-bit
// lanes takes two taps of four placements. Positions are `stride` pairs apart row to row.
void dot_block(std::int32_t* out, const std::int16_t* src, std::size_t stride, const std::int16_t* taps,
               int pairs_per_row, int th) {
#if defined(VESSIK_SSE2_DOT)
    __m128i a0 = _mm_setzero_si128();
    __m128i a1 = _mm_setzero_si128();
    __m128i a2 = _mm_setzero_si128();
    __m128i a3 = _mm_setzero_si128();
    for (int j = 0; j < th; ++j) {
        const std::int16_t* row = src + 2 * static_cast<std::size_t>(j) * stride;
        const std::int16_t* t = taps + 2 * static_cast<std::size_t>(j) * static_cast<std::size_t>(pairs_per_row);
        for (int m = 0; m < pairs_per_row; ++m) {
            std::int32_t two_taps;
            std::memcpy(&two_taps, t + 2 * m, sizeof two_taps);
            const __m128i c = _mm_set1_epi32(two_taps);
            const std::int16_t* r = row + 4 * m;  // position 2m
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)), c));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 8)), c));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 16)), c));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 24)), c));
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), a1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), a2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), a3);
#else
    for (int k = 0; k < DOT_BLOCK; ++k) {
        std::int32_t acc = 0;
        for (int j = 0; j < th; ++j) {
            const std::int16_t* row = src + 2 * (static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(k));
            const std::int16_t* t = taps + 2 * static_cast<std::size_t>(j) * static_cast<std::size_t>(pairs_per_row);
            for (int i = 0; i < 2 * pairs_per_row; ++i) acc += t[i] * row[2 * i - (i % 2)];
        }
        out[k] = acc;
    }
#endif
}

// One row band prepared for the scan. Whole rows of detection scores are computed once
// per (template, vertical position) and kept for the rest of the scan, so resuming after a
// match costs nothing.
class BandScanner {
public:
    BandScanner(const RgbImage& rgb, const GrayImage& gray, const std::vector<TagTemplate>& templates, int first_col,
                int limit)
        : gray_(gray),
          templates_(templates),
          first_col_(first_col),
          limit_(limit),
          stride_(rgb.width() + DOT_BLOCK),
          rows_(templates.size() * static_cast<std::size_t>(gray.height())) {
        const int w = rgb.width();
        const int h = rgb.height();
        lum_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(h), 0.0);
        // Zeros past each row's end: a pair's second value and the last block may reach there.
        pairs_.assign(2 * lum_.size(), 0);
        const auto sum_stride = static_cast<std::size_t>(w) + 1;
        sums_.assign(sum_stride * (static_cast<std::size_t>(h) + 1), 0);
        squares_.assign(sums_.size(), 0);
        for (int y = 0; y < h; ++y) {
            const imaging::Rgb* r = rgb.row(y);
            std::int64_t row_sum = 0;
            std::int64_t row_sq = 0;
            for (int x = 0; x < w; ++x) {
                const int l = imaging::lum(r[x]);
                lum_[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(x)] = l;
                const std::size_t pos = static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(x);
                pairs_[2 * pos] = static_cast<std::int16_t>(l);
                if (x > 0) pairs_[2 * pos - 1] = static_cast<std::int16_t>(l);
                row_sum += l;
                row_sq += static_cast<std::int64_t>(l) * l;
                const std::size_t at = (static_cast<std::size_t>(y) + 1) * sum_stride + static_cast<std::size_t>(x) + 1;
                sums_[at] = sums_[at - sum_stride] + row_sum;
                squares_[at] = squares_[at - sum_stride] + row_sq;
            }
        }
        for (const TagTemplate& t : templates) {
            Prepared p;
            p.lums = template_lums(t);
            p.n = static_cast<std::int64_t>(t.width()) * t.height();
            if (p.lums) {
                for (double v : *p.lums) {
                    p.sum += static_cast<std::int64_t>(v);
                    p.sq += static_cast<std::int64_t>(v) * static_cast<std::int64_t>(v);
                }
                p.var = p.n * p.sq - p.sum * p.sum;
                p.pairs_per_row = (t.width() + 1) / 2;
                p.taps.assign(2 * static_cast<std::size_t>(p.pairs_per_row) * static_cast<std::size_t>(t.height()), 0);
                for (int j = 0; j < t.height(); ++j)
                    for (int i = 0; i < t.width(); ++i)
                        p.taps[2 * static_cast<std::size_t>(j) * static_cast<std::size_t>(p.pairs_per_row) +
                               static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
                            (*p.lums)[static_cast<std::size_t>(j) * static_cast<std::size_t>(t.width()) + static_cast<std::size_t>(i)]);
            }
            prepared_.push_back(std::move(p));
        }
    }

    bool fits_at(std::size_t ti, int x, int y) const { return fits(templates_[ti], gray_, x, y); }

    // Whether template `ti` reaches `gate` at (x, y); placements that do not fit never do.
    bool reaches_gate(std::size_t ti, int x, int y, double gate) {
        if (!fits_at(ti, x, y)) return false;
        const double bound = bound_row(ti, y)[static_cast<std::size_t>(x - first_col_)];
        if (bound < gate) return false;
        return exact(ti, x, y) >= gate;
    }

    // The score of one placement from the sums (the placement must fit).
    double fast(std::size_t ti, int x, int y) const {
        const Prepared& p = prepared_[ti];
        if (!p.lums) return exact(ti, x, y);
        const TagTemplate& t = templates_[ti];
        // Whole numbers: the partial sums may be taken in any order without rounding, so
        // four of them run side by side.
        double part[4] = {0.0, 0.0, 0.0, 0.0};
        const int w = t.width();
        for (int j = 0; j < t.height(); ++j) {
            const double* src = lum_.data() + static_cast<std::size_t>(y + j) * static_cast<std::size_t>(stride_) + x;
            const double* tr = p.lums->data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
            int i = 0;
            for (; i + 4 <= w; i += 4)
                for (int k = 0; k < 4; ++k) part[k] += tr[i + k] * src[i + k];
            for (; i < w; ++i) part[0] += tr[i] * src[i];
        }
        return finish(p, x, y, w, t.height(), (part[0] + part[1]) + (part[2] + part[3]));
    }

    // The direct two-pass score: the definition every decision rests on.
    double exact(std::size_t ti, int x, int y) const { return exact_score(templates_[ti], gray_, x, y); }

private:
    struct Prepared {
        std::optional<std::vector<double>> lums;
        std::vector<std::int16_t> taps;  // per row, its pixels as R + G + B, padded to whole pairs
        int pairs_per_row = 0;
        std::int64_t n = 0;
        std::int64_t sum = 0;
        std::int64_t sq = 0;
        std::int64_t var = 0;  // n x the sum of squared deviations
    };

    std::int64_t patch_sum(const std::vector<std::int64_t>& v, int x, int y, int w, int h) const {
        const auto stride = static_cast<std::size_t>(gray_.width()) + 1;
        auto at = [&](int xx, int yy) { return v[static_cast<std::size_t>(yy) * stride + static_cast<std::size_t>(xx)]; };
        return at(x + w, y + h) - at(x, y + h) - at(x + w, y) + at(x, y);
    }

    double finish(const Prepared& p, int x, int y, int w, int h, double dot) const {
        const std::int64_t p_sum = patch_sum(sums_, x, y, w, h);
        const std::int64_t p_var = p.n * patch_sum(squares_, x, y, w, h) - p_sum * p_sum;
        if (p.var <= 0 || p_var <= 0) return 0.0;  // a flat picture has no correlation
        const std::int64_t num = p.n * static_cast<std::int64_t>(dot) - p.sum * p_sum;
        return static_cast<double>(num) / std::sqrt(static_cast<double>(p.var) * static_cast<double>(p_var));
    }

    // Upper bounds on the scores of template `ti` at row y, for the columns from first_col_.
    const std::vector<double>& bound_row(std::size_t ti, int y) {
        std::vector<double>& row = rows_[ti * static_cast<std::size_t>(gray_.height()) + static_cast<std::size_t>(y)];
        if (!row.empty()) return row;
        const TagTemplate& t = templates_[ti];
        const Prepared& p = prepared_[ti];
        const int tw = t.width();
        const int th = t.height();
        const int last_fit = std::min(limit_ - 1, gray_.width() - tw);
        row.assign(static_cast<std::size_t>(std::max(1, limit_ - first_col_)), -std::numeric_limits<double>::infinity());
        if (y < 0 || y + th > gray_.height() || last_fit < first_col_ || tw <= 0 || th <= 0) return row;
        const int cols = last_fit - first_col_ + 1;
        if (!p.lums || p.var <= 0 || p.n > MAX_INT_DOT_TERMS) {
            for (int c = 0; c < cols; ++c)
                row[static_cast<std::size_t>(c)] = exact(ti, first_col_ + c, y) + FAST_SCORE_MARGIN;
            return row;
        }
        const int blocks = (cols + DOT_BLOCK - 1) / DOT_BLOCK * DOT_BLOCK;
        dots_.assign(static_cast<std::size_t>(blocks), 0);
        const std::int16_t* origin =
            pairs_.data() + 2 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(first_col_));
        for (int b = 0; b < blocks; b += DOT_BLOCK)
            dot_block(dots_.data() + b, origin + 2 * static_cast<std::size_t>(b), static_cast<std::size_t>(stride_),
                      p.taps.data(), p.pairs_per_row, th);
        // finish() is 0.0 for a flat patch, as the direct score is.
        for (int c = 0; c < cols; ++c)
            row[static_cast<std::size_t>(c)] =
                finish(p, first_col_ + c, y, tw, th, static_cast<double>(dots_[static_cast<std::size_t>(c)])) + FAST_SCORE_MARGIN;
        return row;
    }

    const GrayImage& gray_;
    const std::vector<TagTemplate>& templates_;
    int first_col_;
    int limit_;
    int stride_;
    std::vector<double> lum_;            // R + G + B per pixel, each row padded by DOT_BLOCK zeros
    std::vector<std::int16_t> pairs_;    // per position of lum_, (its value, the next one's)
    std::vector<std::int64_t> sums_;     // (w + 1) x (h + 1) running sums of R + G + B
    std::vector<std::int64_t> squares_;  // and of its squares
    std::vector<Prepared> prepared_;
    std::vector<std::vector<double>> rows_;  // per (template, y): score bounds from first_col on; empty until asked
    std::vector<std::int32_t> dots_;
};

std::vector<TagHit> scan_pass(BandScanner& scanner, const std::vector<TagTemplate>& templates, int row_dy, int base,
                              int search_from_x, int limit, const TagGeometry& geom, double gate,
                              const std::vector<int>& offsets) {
    std::vector<TagHit> hits;
    int x = search_from_x;
    while (true) {
        // Detection: the leftmost column where any template reaches the gate.
        int found_x = -1;
        int found_dy = 0;
        for (int c = std::max(x, 0); c < limit && found_x < 0; ++c) {
            for (int d : offsets) {
                const int y = row_dy + base + d;
                bool any = false;
                for (std::size_t ti = 0; ti < templates.size() && !any; ++ti) any = scanner.reaches_gate(ti, c, y, gate);
                if (any) {
                    found_x = c;
                    found_dy = d;
                    break;
                }
            }
        }
        if (found_x < 0) break;

        // Refinement: over a short window from the detection, the (column, template) whose
        // best score of three vertical offsets is highest, strictly above the gate; ties
        // keep the leftmost column, then the earlier template.
        struct Candidate {
            int col;
            std::size_t ti;
            double fast;
        };
        std::vector<Candidate> candidates;
        const int window_end = std::min(found_x + TAG_REFINE_WINDOW_PX, limit);
        for (int c = found_x; c < window_end; ++c) {
            for (std::size_t ti = 0; ti < templates.size(); ++ti) {
                double s = -std::numeric_limits<double>::infinity();
                for (int dd = -1; dd <= 1; ++dd) {
                    const int y = row_dy + base + found_dy + dd;
                    if (scanner.fits_at(ti, c, y)) s = std::max(s, scanner.fast(ti, c, y));
                }
                if (s > -std::numeric_limits<double>::infinity()) candidates.push_back({c, ti, s});
            }
        }
        double top = -std::numeric_limits<double>::infinity();
        for (const Candidate& cand : candidates) top = std::max(top, cand.fast);
        // Only candidates within rounding of the top can be the best; they are scored directly.
        int best_col = -1;
        std::size_t best_t = 0;
        double best_score = gate;
        for (const Candidate& cand : candidates) {
            if (cand.fast < top - 2 * FAST_SCORE_MARGIN || cand.fast < gate - FAST_SCORE_MARGIN) continue;
            double s = -std::numeric_limits<double>::infinity();
            for (int dd = -1; dd <= 1; ++dd) {
                const int y = row_dy + base + found_dy + dd;
                if (scanner.fits_at(cand.ti, cand.col, y)) s = std::max(s, scanner.exact(cand.ti, cand.col, y));
            }
            if (s > best_score) {
                best_score = s;
                best_col = cand.col;
                best_t = cand.ti;
            }
        }
        if (best_col < 0) break;

        const TagTemplate& t = templates[best_t];
        hits.push_back({best_col, best_col + t.width(), t.label, best_score});
        // A template no wider than the overlap allowance would resume at or before the
        // column it matched; one column past the match start keeps the scan advancing.
        x = std::max(best_col + t.width() - geom.overlap_px, best_col + 1);
        if (x >= limit) break;
    }
    return hits;
}

}  // namespace

TagGeometry TagGeometry::for_scale(double scale, int row_band_px, int slack_px, int overlap_px) {
    TagGeometry g;
    g.scale = scale;
    g.row_band_px = screen::scaled(row_band_px, scale, 1);
    g.tag_y_slack_px = screen::scaled(slack_px, scale, 0);
    g.overlap_px = screen::scaled(overlap_px, scale, 1);
    return g;
}

TagVocabulary::TagVocabulary(std::filesystem::path folder) : folder_(std::move(folder)) {}

void TagVocabulary::ensure_loaded() {
    if (loaded_) return;
    loaded_ = true;
    raw_.clear();
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    std::filesystem::directory_iterator it(folder_, ec);
    if (ec) return;  // a missing folder is an empty vocabulary
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto& entry = *it;
        std::error_code type_ec;
        if (!entry.is_regular_file(type_ec) || !is_png_name(entry.path())) continue;
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return path_to_utf8(a.filename()) < path_to_utf8(b.filename());
    });
    for (const auto& file : files) {
        auto picture = imaging::read_image_rgb(file);
        if (!picture.ok() || picture->empty()) {
            tag_log().warning(fmt::format("tag picture {} skipped: {}", path_to_utf8(file.filename()),
                                      picture.ok() ? std::string("empty picture") : picture.error()));
            continue;
        }
        raw_.push_back({path_to_utf8(file.stem()), std::move(picture.value())});
    }
}

std::vector<std::string> TagVocabulary::labels() {
    ensure_loaded();
    std::vector<std::string> out;
    for (const auto& r : raw_) out.push_back(r.label);
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t TagVocabulary::count() {
    ensure_loaded();
    return raw_.size();
}

const std::vector<TagTemplate>& TagVocabulary::templates(const TagGeometry& geom) {
    ensure_loaded();
    const Key key{geom.scale, geom.row_band_px};
    if (auto it = templates_.find(key); it != templates_.end()) return it->second;
    const double k = geom.k();
    std::vector<TagTemplate> out;
    out.reserve(raw_.size());
    for (const auto& r : raw_) {
        if (std::abs(k - 1.0) > 1e-9) {
            const int w = std::max(3, imaging::round_half_even_int(r.picture.width() * k));
            const int h = std::max(1, geom.row_band_px);
            out.push_back(TagTemplate{r.label, imaging::NccTemplate(imaging::to_gray(imaging::resize(r.picture, w, h, imaging::Filter::bilinear)))});
        } else {
            out.push_back(TagTemplate{r.label, imaging::NccTemplate(imaging::to_gray(r.picture))});
        }
    }
    return templates_.emplace(key, std::move(out)).first->second;
}

const std::vector<double>& TagVocabulary::profile(const TagGeometry& geom) {
    const Key key{geom.scale, geom.row_band_px};
    if (auto it = profiles_.find(key); it != profiles_.end()) return it->second;
    const auto band = static_cast<std::size_t>(std::max(0, geom.row_band_px));
    std::vector<double> mean(band, 0.0);
    int used = 0;
    for (const auto& t : templates(geom)) {
        if (t.height() != geom.row_band_px) continue;
        const std::vector<double> p = ink_profile(t.picture());
        double total = 0.0;
        for (double v : p) total += v;
        if (total <= 0.0) continue;
        for (std::size_t i = 0; i < band; ++i) mean[i] += p[i] / total;
        ++used;
    }
    if (used > 0)
        for (double& v : mean) v /= used;
    return profiles_.emplace(key, std::move(mean)).first->second;
}

void TagVocabulary::clear() {
    loaded_ = false;
    raw_.clear();
    templates_.clear();
    profiles_.clear();
}

GrayImage to_gray(const RgbImage& rgb) { return imaging::to_gray(rgb); }

double ncc(const GrayImage& a, const GrayImage& b) { return imaging::ncc(a, b, TAG_NCC_MIN_NORM_PRODUCT); }

std::vector<double> ink_profile(const GrayImage& gray) {
    std::vector<double> out(static_cast<std::size_t>(gray.height()), 0.0);
    for (int y = 0; y < gray.height(); ++y) {
        const double* r = gray.row(y);
        int n = 0;
        for (int x = 0; x < gray.width(); ++x) n += r[x] < TAG_INK_GRAY_MAX ? 1 : 0;
        out[static_cast<std::size_t>(y)] = n;
    }
    return out;
}

TagBand tag_band(const RgbImage& panel_rgb, int row_top, const TagGeometry& geom) {
    const int first = std::max(0, row_top - geom.tag_y_slack_px);
    const int last = std::min(panel_rgb.height(), row_top + geom.row_band_px + geom.tag_y_slack_px);
    TagBand out;
    out.row_dy = row_top - first;
    if (last > first) out.band = imaging::crop(panel_rgb, imaging::Rect{0, first, panel_rgb.width(), last});
    return out;
}

int baseline_dy(const GrayImage& band_gray, int row_dy, const TagGeometry& geom,
                const std::vector<double>& template_profile) {
    const int band = geom.row_band_px;
    if (band <= 0 || static_cast<int>(template_profile.size()) != band) return 0;
    if (std::none_of(template_profile.begin(), template_profile.end(), [](double v) { return v != 0.0; })) return 0;
    const std::vector<double> prof = ink_profile(band_gray);
    if (std::none_of(prof.begin(), prof.end(), [](double v) { return v > 0.0; })) return 0;
    int best_dy = 0;
    double best = -2.0;
    for (int dy = -geom.tag_y_slack_px; dy <= geom.tag_y_slack_px; ++dy) {
        const int y = row_dy + dy;
        if (y < 0 || y + band > static_cast<int>(prof.size())) continue;
        const std::span<const double> window(prof.data() + y, static_cast<std::size_t>(band));
        if (std::none_of(window.begin(), window.end(), [](double v) { return v > 0.0; })) continue;
        const double s = imaging::pearson(window, template_profile, TAG_PROFILE_MIN_NORM_PRODUCT);
        if (s > best) {
            best = s;
            best_dy = dy;
        }
    }
    return best_dy;
}

std::vector<TagHit> find_known_tags(const RgbImage& tag_band_rgb, int row_dy, int search_from_x, int row_end,
                                    const TagGeometry& geom, TagVocabulary& vocab, double min_ncc,
                                    const BaselineFn& baseline, const std::vector<int>& coarse_dys) {
    if (tag_band_rgb.empty()) return {};
    const GrayImage gray = imaging::to_gray(tag_band_rgb);
    const std::vector<TagTemplate>& templates = vocab.templates(geom);
    if (templates.empty()) return {};
    const int base = baseline ? baseline(gray, row_dy) : baseline_dy(gray, row_dy, geom, vocab.profile(geom));
    const int limit = std::min(row_end, gray.width());
    const int first_col = std::max(search_from_x, 0);
    if (first_col >= limit) return {};

    BandScanner scanner(tag_band_rgb, gray, templates, first_col, limit);
    std::vector<TagHit> hits = scan_pass(scanner, templates, row_dy, base, search_from_x, limit, geom, min_ncc, {0});
    if (!hits.empty()) return hits;
    std::vector<int> extra;
    for (int d : coarse_dys)
        if (d != 0) extra.push_back(d);
    if (extra.empty()) return hits;
    return scan_pass(scanner, templates, row_dy, base, search_from_x, limit, geom, min_ncc, extra);
}

}  // namespace vessik::screen
