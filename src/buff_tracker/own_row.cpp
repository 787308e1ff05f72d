#include "buff_tracker/own_row.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <span>

#include "buff_tracker/inventory_reader.hpp"
#include "imaging/array_ops.hpp"
#include "imaging/ncc.hpp"
#include "screen_reading/client_look.hpp"
#include "screen_reading/party_row.hpp"

namespace vessik::buff_tracker::own_row {
namespace {

using imaging::Rgb;
using imaging::RgbImage;

// A member's dot in the strip before the name: an online one's red or an offline ring's dark.
bool dot_glyph(Rgb p) { return screen::is_dot_red(p) || imaging::lum(p) < screen::DARK_SUM_MAX; }

// The ink columns of the rows [top, bottom) from column `from` to the panel's right edge,
// relative to `from`.
std::vector<int> ink_columns(const RgbImage& panel, RowRows rows, int from) {
    return screen::ink_columns(panel, imaging::Rect{from, rows.top, panel.width(), rows.bottom},
                               screen::TEXT_INK_SUM_MAX);
}

// The last of a name's ink columns. This reader's gap is the blank between two runs of
// ink, one column less than the step from one ink column to the next.
std::optional<int> last_name_column(std::span<const int> ink_cols, int name_gap) {
    return screen::name_end_column(ink_cols, name_gap + 1);
}

}  // namespace

std::optional<std::string> stat_of(std::string_view label) {
    for (const auto& [l, stat] : STAT_LABELS)
        if (l == label) return std::string(stat);
    return std::nullopt;
}

BuffReading BuffReading::not_found(std::string_view reason) {
    BuffReading r;
    r.reason = std::string(reason);
    return r;
}

OwnRowSizes OwnRowSizes::for_scale(double s) {
    using screen::scaled;
    OwnRowSizes z;
    z.name_x = scaled(screen::NAME_START_X, s, 0);
    z.dot_strip = scaled(screen::NAME_START_X, s, 4);
    z.dot_run_lo = scaled(REF_DOT_MIN_RUN, s, 2);
    z.dot_run_hi = scaled(REF_DOT_MAX_RUN, s, z.dot_run_lo + 1);
    z.online_half = scaled(screen::ROW_BAND_PX / 2.0, s, 3);
    z.band_half = std::max(2, scaled(screen::ROW_BAND_PX, s) / 2);
    z.name_gap = scaled(screen::NAME_END_MAX_GAP_PX, s, 2);
    z.width_gate = scaled(WIDTH_GATE_PX, s, 2);
    z.unread_min = scaled(UNREAD_TAIL_MIN_COLS, s, 4);
    return z;
}

std::vector<int> dot_rows(const RgbImage& panel, double ui_scale) {
    const OwnRowSizes z = OwnRowSizes::for_scale(ui_scale);
    const int strip = std::min(panel.width(), z.dot_strip);
    std::vector<int> centres;
    int run_start = -1;
    const auto close_run = [&](int end_exclusive) {
        if (run_start < 0) return;
        const int len = end_exclusive - run_start;
        if (len >= z.dot_run_lo && len <= z.dot_run_hi) centres.push_back((run_start + end_exclusive - 1) / 2);
        run_start = -1;
    };
    for (int y = 0; y < panel.height(); ++y) {
        const Rgb* r = panel.row(y);
        bool glyph = false;
        bool parchment = false;
        for (int x = 0; x < strip; ++x) {
            glyph = glyph || dot_glyph(r[x]);
            parchment = parchment || screen::is_parchment(r[x]);
        }
        // The client's maroon desktop is dark too; a strip of it above or below the window
        // must not pass for a dot. A dot never fills the strip, so its rows show parchment.
        const bool marked = glyph && parchment;
        if (marked) {
            if (run_start < 0) run_start = y;
        } else {
            close_run(y);
        }
    }
    close_run(panel.height());
    return centres;
}

std::optional<screen::LocatedPanel> locate_panel(const RgbImage& crop, double ui_scale) {
    if (crop.empty()) return std::nullopt;
    std::optional<screen::LocatedPanel> best;
    for (const ColumnSpan& span : panel_spans(crop, ui_scale)) {
        const RgbImage panel = imaging::crop(crop, imaging::Rect{span.left, 0, span.right, crop.height()});
        std::vector<int> rows = dot_rows(panel, ui_scale);
        if (rows.empty()) continue;
        if (!best || rows.size() > best->row_centres.size()) best = screen::LocatedPanel{span.left, span.right, std::move(rows)};
    }
    return best;
}

bool row_is_online(const RgbImage& panel, int row_y, double ui_scale) {
    const OwnRowSizes z = OwnRowSizes::for_scale(ui_scale);
    const imaging::Rect strip{0, row_y - z.online_half, z.dot_strip, row_y + z.online_half + 1};
    return screen::shows_online_dot(panel, strip);
}

RowRows row_band(int row_y, int height, double ui_scale) {
    const int half = OwnRowSizes::for_scale(ui_scale).band_half;
    return {std::max(0, row_y - half), std::min(height, row_y + half + 1)};
}

int name_end(const std::vector<bool>& ink_cols, int start, int max_gap) {
    const int from = std::max(0, start);
    std::vector<int> cols;
    for (int x = from; x < static_cast<int>(ink_cols.size()); ++x)
        if (ink_cols[static_cast<std::size_t>(x)]) cols.push_back(x);
    return last_name_column(cols, max_gap).value_or(start);
}

std::vector<TagHit> find_tags(const RgbImage& panel, int row_y, int from_x, screen::TagVocabulary& vocab,
                              double ui_scale) {
    const RowRows rows = row_band(row_y, panel.height(), ui_scale);
    if (rows.bottom <= rows.top || panel.empty()) return {};
    const screen::TagGeometry geom = screen::TagGeometry::for_scale(ui_scale, screen::ROW_BAND_PX, screen::TAG_MATCH_Y_SLACK_PX);
    const screen::TagBand band = screen::tag_band(panel, rows.top, geom);
    if (band.band.empty() || from_x >= band.band.width() || vocab.count() == 0) return {};
    return screen::find_known_tags(band.band, band.row_dy, from_x, band.band.width(), geom, vocab,
                                   screen::KNOWN_TAG_SEARCH_MIN_NCC, {}, TAG_COARSE_DYS);
}

std::optional<NameSpan> name_span(const RgbImage& panel, int row_y, screen::TagVocabulary& vocab, double ui_scale) {
    const OwnRowSizes z = OwnRowSizes::for_scale(ui_scale);
    const RowRows rows = row_band(row_y, panel.height(), ui_scale);
    const int width = panel.width();
    const int start = z.name_x;
    if (rows.bottom <= rows.top || start >= width) return std::nullopt;
    std::vector<TagHit> tags = find_tags(panel, row_y, start, vocab, ui_scale);
    const std::vector<int> ink_cols = ink_columns(panel, rows, start);  // from `start`
    if (ink_cols.empty()) return std::nullopt;
    // The boundary only says where to stop looking; the picture hugs the ink before it, so
    // a buffed and an unbuffed row give the same picture.
    const int boundary = tags.empty() ? start + *last_name_column(ink_cols, z.name_gap) + 1
                                      : std::min(tags.front().start, width);
    const auto past = std::lower_bound(ink_cols.begin(), ink_cols.end(), boundary - start);
    if (past == ink_cols.begin()) return std::nullopt;
    return NameSpan{start, start + *std::prev(past), std::move(tags)};
}

namespace {

std::optional<RgbImage> crop_span(const RgbImage& panel, RowRows rows, const NameSpan& span) {
    if (rows.bottom <= rows.top) return std::nullopt;
    return imaging::crop(panel, imaging::Rect{span.first, rows.top, span.last + 1, rows.bottom});
}

}  // namespace

std::optional<RgbImage> name_crop(const RgbImage& panel, int row_y, screen::TagVocabulary& vocab, double ui_scale) {
    const std::optional<NameSpan> span = name_span(panel, row_y, vocab, ui_scale);
    if (!span) return std::nullopt;
    return crop_span(panel, row_band(row_y, panel.height(), ui_scale), *span);
}

namespace {

// R + G + B of every pixel.
imaging::GrayImage channel_sums(const RgbImage& img) {
    imaging::GrayImage out(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y) {
        const Rgb* r = img.row(y);
        for (int x = 0; x < img.width(); ++x) out.at(x, y) = imaging::lum(r[x]);
    }
    return out;
}

// Identity from the channel sums of two pictures `a_width` and `b_width` wide: their common
// top-left area only, so the sums of a wider picture (or of a whole band) serve as well.
double similarity_of_sums(const imaging::GrayImage& a, int a_width, const imaging::GrayImage& b, int b_width) {
    const int h = std::min(a.height(), b.height());
    const int w = std::min(a_width, b_width);
    if (h <= 0 || w <= 0) return 0.0;
    const imaging::Rect common = imaging::Rect::from_size(0, 0, w, h);
    return imaging::ncc(imaging::crop(a, common), imaging::crop(b, common), IDENTITY_MIN_NORM_PRODUCT);
}

// Whether the row could be the user's at all, from the channel sums of the learned picture.
bool may_be_own_row(const RgbImage& panel, RowRows rows, int start, const imaging::GrayImage& own_sums, int gate) {
    const int own_w = own_sums.width();
    const int first = std::max(start, start + own_w - 1 - gate);
    const int last = std::min(panel.width() - 1, start + own_w - 1 + gate);
    if (rows.bottom <= rows.top || first > last) return false;
    const std::vector<int> ink_cols = screen::ink_columns(
        panel, imaging::Rect{first, rows.top, last + 1, rows.bottom}, screen::TEXT_INK_SUM_MAX);
    const imaging::GrayImage band_sums =
        channel_sums(imaging::crop(panel, imaging::Rect{start, rows.top, last + 1, rows.bottom}));
    for (int c : ink_cols) {
        const int width = first + c - start + 1;
        if (similarity_of_sums(band_sums, width, own_sums, own_w) >= OWN_ROW_MIN_NCC) return true;
        // Every picture at least as wide as the learned one compares the same columns.
        if (width >= own_w) break;
    }
    return false;
}

}  // namespace

double name_similarity(const RgbImage& a, const RgbImage& b) {
    return similarity_of_sums(channel_sums(a), a.width(), channel_sums(b), b.width());
}

bool may_be_own_row(const RgbImage& panel, RowRows rows, int start, const RgbImage& own, int width_gate) {
    return may_be_own_row(panel, rows, start, channel_sums(own), width_gate);
}

BuffReading read_own_row(const RgbImage& crop, const RgbImage& own, screen::TagVocabulary& vocab, double ui_scale,
                         std::optional<int> hint_y) {
    if (crop.empty()) return BuffReading::not_found(REASON_NO_PICTURE);
    const std::optional<screen::LocatedPanel> located = locate_panel(crop, ui_scale);
    if (!located) return BuffReading::not_found(REASON_NO_PANEL);
    const RgbImage panel = imaging::crop(crop, imaging::Rect{located->left, 0, located->right, crop.height()});
    const OwnRowSizes z = OwnRowSizes::for_scale(ui_scale);

    std::vector<int> order;
    const std::vector<int>& rows = located->row_centres;
    const bool hinted = hint_y && std::find(rows.begin(), rows.end(), *hint_y) != rows.end();
    if (hinted) order.push_back(*hint_y);
    for (int y : rows)
        if (!hinted || y != *hint_y) order.push_back(y);

    const imaging::GrayImage own_sums = channel_sums(own);
    std::optional<int> best_y;
    std::optional<NameSpan> best_span;
    double best = 0.0;
    for (int y : order) {
        const RowRows band = row_band(y, panel.height(), ui_scale);
        // The tag scan is most of a row's cost; a row that can't be the user's whatever it
        // finds is passed over without it.
        if (!may_be_own_row(panel, band, z.name_x, own_sums, z.width_gate)) continue;
        std::optional<NameSpan> span = name_span(panel, y, vocab, ui_scale);
        if (!span) continue;
        const std::optional<RgbImage> picture = crop_span(panel, row_band(y, panel.height(), ui_scale), *span);
        if (!picture) continue;
        if (std::abs(picture->width() - own.width()) > z.width_gate) continue;
        const double score = name_similarity(*picture, own);
        if (!best_y || score > best) {
            best = score;
            best_y = y;
            best_span = std::move(span);
        }
        if (hinted && y == *hint_y && best >= OWN_ROW_MIN_NCC) break;
    }
    if (!best_y || best < OWN_ROW_MIN_NCC) return BuffReading::not_found(REASON_NO_ROW);

    BuffReading r;
    r.found = true;
    r.score = best;
    r.row_y = best_y;
    int tail_start = -1;
    for (const TagHit& t : best_span->tags) {
        r.tags.push_back(t.label);
        if (auto stat = stat_of(t.label)) r.stat = std::move(stat);
        r.reflective_armor = r.reflective_armor || t.label == REFLECTIVE_ARMOR_LABEL;
        r.magic_reflection = r.magic_reflection || t.label == MAGIC_REFLECTION_LABEL;
        tail_start = std::max(tail_start, t.end);
    }
    if (tail_start >= 0)
        r.unread_cols =
            static_cast<int>(ink_columns(panel, row_band(*best_y, panel.height(), ui_scale), tail_start).size());
    r.unread_tail = r.unread_cols >= z.unread_min;
    r.reason = std::string(r.unread_tail ? REASON_UNREAD_TAIL : REASON_OK);
    return r;
}

screen::TagVocabulary load_tag_templates(const std::filesystem::path& folder) { return screen::TagVocabulary(folder); }

}  // namespace vessik::buff_tracker::own_row
