#include "buff_tracker/inventory_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "imaging/array_ops.hpp"
#include "imaging/png_io.hpp"
#include "imaging/rounding.hpp"
#include "base/utf8.hpp"

namespace vessik::buff_tracker {

namespace {

using imaging::Mask;
using imaging::Rgb;
using imaging::RgbImage;

// Grey is the mean of R, G and B; comparing the channel sum against three times the
// threshold gives the same answer without a division.
constexpr int PARCHMENT_MIN_LUM = static_cast<int>(PANEL_PARCHMENT_MIN_GREY * 3);
constexpr int TEXT_MAX_LUM = static_cast<int>(TEXT_MAX_GREY * 3);
static_assert(PARCHMENT_MIN_LUM == 450 && TEXT_MAX_LUM == 390);

int scaled(double ref, double s, int min_px) { return screen::scaled(ref, s, min_px); }
double k_of(double s) { return s / REFERENCE_UI_SCALE; }

// Every derived length of one scale, worked out once per call.
struct Lengths {
    int parchment_run;
    double min_parchment_rows;
    int name_x;
    int arrow_strip;
    int arrow_lo;
    int arrow_hi;
    int band_half;
    int word_gap;
    int anchor_slack;
    int paren_max_w;
    int paren_min_h;
    int bar_max_h;
    int mark_ink_cols;

    explicit Lengths(double s) {
        parchment_run = scaled(REF_PANEL_PARCHMENT_RUN, s, 1);
        min_parchment_rows = MIN_PANEL_PARCHMENT_ROWS * k_of(s);
        name_x = scaled(REF_NAME_SEARCH_X, s, 0);
        arrow_strip = scaled(REF_ARROW_SEARCH_WIDTH, s, 1);
        arrow_lo = scaled(REF_ARROW_MIN_RUN, s, 1);
        arrow_hi = scaled(REF_ARROW_MAX_RUN, s, arrow_lo + 1);
        band_half = scaled(REF_ROW_HALF_HEIGHT, s, 1);
        word_gap = scaled(WORD_GAP_PX, s, 1);
        anchor_slack = scaled(REF_ANCHOR_Y_SLACK, s, 0);
        paren_max_w = scaled(REF_PAREN_MAX_WIDTH, s, 1);
        paren_min_h = scaled(REF_PAREN_MIN_HEIGHT, s, 1);
        bar_max_h = scaled(REF_BAR_MAX_HEIGHT, s, 1);
        mark_ink_cols = scaled(REF_MARK_MIN_INK_COLS, s, 1);
    }
};

// ---------------------------------------------------------------------------------------
// Panel edges

// Per column, the rows whose grey is above the parchment threshold.
std::vector<int> column_profile(const RgbImage& crop) {
    std::vector<int> profile(static_cast<std::size_t>(crop.width()), 0);
    int* out = profile.data();
    const int w = crop.width();
    for (int y = 0; y < crop.height(); ++y) {
        const Rgb* row = crop.row(y);
        for (int x = 0; x < w; ++x) out[x] += (row[x].r + row[x].g + row[x].b) > PARCHMENT_MIN_LUM;
    }
    return profile;
}

class Edges {
public:
    Edges(const RgbImage& crop, const Lengths& len) : len_(len), profile_(column_profile(crop)) {}

    // The median of the profile over the parchment run from x; none when the run does not
    // fit or is too short to be a panel.
    std::optional<double> parchment_height(int x) const {
        const int p = len_.parchment_run;
        if (x < 0 || x + p > width()) return std::nullopt;
        std::vector<int>& run = run_;  // reused: this runs once per crop column
        run.assign(profile_.begin() + x, profile_.begin() + x + p);
        std::sort(run.begin(), run.end());
        const double h = (p % 2 == 1) ? run[static_cast<std::size_t>(p / 2)]
                                      : (run[static_cast<std::size_t>(p / 2 - 1)] + run[static_cast<std::size_t>(p / 2)]) / 2.0;
        if (h < len_.min_parchment_rows) return std::nullopt;
        return h;
    }

    bool is_left_edge(int x) const {
        const auto h = parchment_height(x);
        if (!h) return false;
        const double floor = PANEL_COLUMN_MIN_FRACTION * *h;
        for (int i = x - PANEL_SEAM_RUN; i < x; ++i)
            if (i < 0 || !(profile_[static_cast<std::size_t>(i)] < floor)) return false;
        for (int i = x; i < x + len_.parchment_run; ++i)
            if (!(profile_[static_cast<std::size_t>(i)] >= floor)) return false;
        return true;
    }

    std::vector<int> left_edges() const {
        std::vector<int> out;
        for (int x = PANEL_SEAM_RUN; x + len_.parchment_run <= width(); ++x)
            if (is_left_edge(x)) out.push_back(x);
        return out;
    }

    // The first column past the icon strip that is no longer parchment, exclusive; none
    // when the parchment runs to the crop's edge (the panel's right side is cut off).
    std::optional<int> right_edge(int x0) const {
        const auto h = parchment_height(x0);
        if (!h) return std::nullopt;
        const double floor = PANEL_COLUMN_MIN_FRACTION * *h;
        for (int x = x0 + std::max(1, len_.name_x); x < width(); ++x)
            if (profile_[static_cast<std::size_t>(x)] < floor) return x;
        return std::nullopt;
    }

    int width() const { return static_cast<int>(profile_.size()); }

private:
    const Lengths& len_;
    std::vector<int> profile_;
    mutable std::vector<int> run_;
};

std::vector<ColumnSpan> spans_of(const Edges& edges) {
    std::vector<ColumnSpan> out;
    for (int left : edges.left_edges())
        if (auto right = edges.right_edge(left)) out.push_back({left, *right});
    return out;
}

// ---------------------------------------------------------------------------------------
// Arrows

bool is_arrow(Rgb p) {
    const int hi = std::max({p.r, p.g, p.b});
    const int lo = std::min({p.r, p.g, p.b});
    if (p.r != hi || hi < ARROW_MIN_VALUE) return false;
    const int saturation = (hi - lo) * 255 / hi;
    return saturation >= ARROW_MIN_SATURATION;
}

// Centres of the runs of rows holding arrow pixels within the span's first columns.
std::vector<int> arrow_rows(const RgbImage& crop, int left, int right, const Lengths& len) {
    const int x1 = std::min({right, left + len.arrow_strip, crop.width()});
    std::vector<int> centres;
    int run_start = -1;
    const auto close = [&](int end) {  // end exclusive
        const int n = end - run_start;
        if (n >= len.arrow_lo && n <= len.arrow_hi) centres.push_back((run_start + end - 1) / 2);
        run_start = -1;
    };
    for (int y = 0; y < crop.height(); ++y) {
        const Rgb* row = crop.row(y);
        bool marked = false;
        for (int x = left; x < x1 && !marked; ++x) marked = is_arrow(row[x]);
        if (marked && run_start < 0) run_start = y;
        if (!marked && run_start >= 0) close(y);
    }
    if (run_start >= 0) close(crop.height());
    return centres;
}

std::optional<InventoryPanel> locate(const RgbImage& crop, const Lengths& len) {
    if (crop.empty() || crop.width() < 2) return std::nullopt;
    const Edges edges(crop, len);
    std::optional<InventoryPanel> best;
    for (const ColumnSpan& span : spans_of(edges)) {
        std::vector<int> centres = arrow_rows(crop, span.left, span.right, len);
        if (static_cast<int>(centres.size()) < MIN_ARROWS_FOR_PANEL) continue;
        if (!best || centres.size() > best->centres.size()) best = InventoryPanel{span.left, span.right, std::move(centres)};
    }
    return best;
}

// ---------------------------------------------------------------------------------------
// Rows

RowBand band_of(int y, int height, const Lengths& len) {
    return {std::max(0, y - len.band_half), std::min(height, y + len.band_half + 1)};
}

// Per column of the panel, whether any row of the band holds ink.
std::vector<std::uint8_t> inked_columns(const Mask& ink, const RowBand& band) {
    std::vector<std::uint8_t> cols(static_cast<std::size_t>(ink.width()), 0);
    std::uint8_t* out = cols.data();
    const int w = ink.width();
    for (int y = std::max(0, band.top); y < std::min(ink.height(), band.bottom); ++y) {
        const std::uint8_t* row = ink.row(y);
        for (int x = 0; x < w; ++x) out[x] |= row[x];
    }
    return cols;
}

std::vector<WordGroup> groups_of(const Mask& ink, const RowBand& band, const Lengths& len) {
    const std::vector<std::uint8_t> cols = inked_columns(ink, band);
    std::vector<WordGroup> groups;
    const int w = ink.width();
    int x = std::max(0, len.name_x);
    while (x < w) {
        if (!cols[static_cast<std::size_t>(x)]) {
            ++x;
            continue;
        }
        int last = x;
        while (last + 1 < w && cols[static_cast<std::size_t>(last + 1)]) ++last;
        // Merge on the blank between the runs, not on the distance between their edges: a
        // small mark's hyphens sit closer than a word gap and must stay one group.
        if (!groups.empty() && x - groups.back().last - 1 < len.word_gap)
            groups.back().last = last;
        else
            groups.push_back({x, last});
        x = last + 1;
    }
    return groups;
}

int count_ink_columns(const Mask& ink, const RowBand& band, const WordGroup& group) {
    const int first = std::max(0, group.first);
    const int last = std::min(ink.width() - 1, group.last);
    int n = 0;
    for (int x = first; x <= last; ++x) {
        for (int y = std::max(0, band.top); y < std::min(ink.height(), band.bottom); ++y) {
            if (ink.at(x, y)) {
                ++n;
                break;
            }
        }
    }
    return n;
}

std::optional<int> classify(const Mask& ink, const RowBand& band, const WordGroup& group, const Lengths& len) {
    struct Run {
        int width = 0;
        int top = 0;
        int bottom = 0;
    };
    std::vector<Run> runs;
    bool open = false;
    const int first = std::max(0, group.first);
    const int last = std::min(ink.width() - 1, group.last);
    const int top = std::max(0, band.top);
    const int bottom = std::min(ink.height(), band.bottom);
    for (int x = first; x <= last; ++x) {
        int col_top = -1;
        int col_bottom = -1;
        for (int y = top; y < bottom; ++y) {
            if (ink.at(x, y)) {
                if (col_top < 0) col_top = y;
                col_bottom = y;
            }
        }
        if (col_top < 0) {
            open = false;
            continue;
        }
        if (!open) {
            runs.push_back({1, col_top, col_bottom});
            open = true;
        } else {
            Run& r = runs.back();
            ++r.width;
            r.top = std::min(r.top, col_top);
            r.bottom = std::max(r.bottom, col_bottom);
        }
    }
    const int n = static_cast<int>(runs.size());
    if (n < 3 || n > MAX_MARKS + 2) return std::nullopt;
    const auto is_paren = [&](const Run& r) {
        return r.width <= len.paren_max_w && r.bottom - r.top + 1 >= len.paren_min_h;
    };
    if (!is_paren(runs.front()) || !is_paren(runs.back())) return std::nullopt;
    const Run& open_paren = runs.front();
    for (int i = 1; i + 1 < n; ++i) {
        const Run& r = runs[static_cast<std::size_t>(i)];
        if (r.bottom - r.top + 1 > len.bar_max_h) return std::nullopt;
        if (!(r.top > open_paren.top && r.bottom < open_paren.bottom)) return std::nullopt;
    }
    return n - 2;
}

int row_mark(const Mask& ink, int centre_y, const Lengths& len) {
    const RowBand band = band_of(centre_y, ink.height(), len);
    const std::vector<WordGroup> groups = groups_of(ink, band, len);
    if (groups.size() < 2) return 0;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        if (count_ink_columns(ink, band, *it) < len.mark_ink_cols) continue;
        return classify(ink, band, *it, len).value_or(0);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Name matching
//
// Both pictures are 0/1 masks, so the correlation follows from three counts: the
// template's ink A, the window's ink B and their overlap C over n pixels. With the means
// removed, dot = C - AB/n and the norms are sqrt(A(n-A)/n) and sqrt(B(n-B)/n), so
//   ncc = (nC - AB) / sqrt(A(n-A) B(n-B)),
// exact in integers up to the last division. A window costs one pass of byte ANDs.

struct PreparedTemplate {
    const std::string* item = nullptr;
    Mask mask;
    std::int64_t ink = 0;
};

std::vector<PreparedTemplate> prepare(const Vocabulary& vocabulary, double ui_scale) {
    std::vector<PreparedTemplate> out;
    for (const VocabularyItem& entry : vocabulary) {
        for (const NameTemplate& t : entry.templates) {
            PreparedTemplate p;
            p.item = &entry.item;
            p.mask = t.cut_at ? resize_mask(t.mask, ui_scale / *t.cut_at) : t.mask;
            for (auto v : p.mask.pixels()) p.ink += v != 0;
            out.push_back(std::move(p));
        }
    }
    return out;
}

std::optional<double> window_score(const PreparedTemplate& t, const Mask& ink, int x, int top) {
    const int tw = t.mask.width();
    const int th = t.mask.height();
    std::int64_t window_ink = 0;
    std::int64_t overlap = 0;
    for (int r = 0; r < th; ++r) {
        const std::uint8_t* a = t.mask.row(r);
        const std::uint8_t* b = ink.row(top + r) + x;
        unsigned both = 0;
        unsigned any = 0;
        for (int i = 0; i < tw; ++i) {
            both += static_cast<unsigned>(a[i] & b[i]);
            any += b[i];
        }
        overlap += both;
        window_ink += any;
    }
    if (window_ink == 0) return std::nullopt;
    const std::int64_t n = static_cast<std::int64_t>(tw) * th;
    const double norms = std::sqrt(static_cast<double>(t.ink * (n - t.ink)) * static_cast<double>(window_ink * (n - window_ink)));
    // norms / n is the product of the two norms.
    if (norms / static_cast<double>(n) < NAME_MATCH_MIN_NORM_PRODUCT) return 0.0;
    return static_cast<double>(n * overlap - t.ink * window_ink) / norms;
}

// The template's left edge pinned at the anchor; only its height slides within the slack.
double anchored_score(const PreparedTemplate& t, const Mask& ink, int anchor_x, int centre_y, const Lengths& len) {
    const int th = t.mask.height();
    const int tw = t.mask.width();
    if (t.mask.empty() || t.ink == 0) return 0.0;
    if (anchor_x < 0 || anchor_x + tw > ink.width()) return 0.0;
    std::optional<double> best;
    for (int d = -len.anchor_slack; d <= len.anchor_slack; ++d) {
        const int top = centre_y - (th + 1) / 2 + d;
        if (top < 0 || top + th > ink.height()) continue;
        const auto score = window_score(t, ink, anchor_x, top);
        if (score && (!best || *score > *best)) best = score;
    }
    return best.value_or(0.0);
}

RowIdentity identify(const Mask& ink, int centre_y, std::span<const PreparedTemplate> templates, const Lengths& len) {
    const RowBand band = band_of(centre_y, ink.height(), len);
    const std::vector<WordGroup> groups = groups_of(ink, band, len);
    if (groups.empty()) return {std::nullopt, 0.0};
    std::vector<int> anchors{groups[0].first};
    if (groups.size() >= 2) anchors.push_back(groups[1].first);
    const std::string* best_item = nullptr;
    double best = 0.0;
    for (const PreparedTemplate& t : templates) {
        for (int anchor : anchors) {
            const double score = anchored_score(t, ink, anchor, centre_y, len);
            if (score > best) {
                best = score;
                best_item = t.item;
            }
        }
    }
    if (best_item == nullptr || best < POTION_MATCH_THRESHOLD) return {std::nullopt, best};
    return {*best_item, best};
}

Mask ink_of(const RgbImage& image, int left, int right) {
    Mask out(right - left, image.height());
    for (int y = 0; y < image.height(); ++y) {
        const Rgb* src = image.row(y) + left;
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < right - left; ++x) dst[x] = (src[x].r + src[x].g + src[x].b) < TEXT_MAX_LUM;
    }
    return out;
}

}  // namespace

std::string_view state_name(ReadState state) {
    switch (state) {
        case ReadState::OK: return "OK";
        case ReadState::NO_REGION: return "NO_REGION";
        case ReadState::PANEL_NOT_FOUND: return "PANEL_NOT_FOUND";
        case ReadState::ROW_NOT_FOUND: return "ROW_NOT_FOUND";
        case ReadState::NO_FRAME: return "NO_FRAME";
    }
    return "NO_FRAME";
}

PotionReading PotionReading::not_read(ReadState state, std::string reason) {
    PotionReading r;
    r.state = state;
    r.reason = std::move(reason);
    return r;
}

imaging::Mask ink_mask(const imaging::RgbImage& image) { return ink_of(image, 0, image.width()); }

std::vector<ColumnSpan> panel_spans(const imaging::RgbImage& crop, double ui_scale) {
    if (crop.empty() || crop.width() < 2) return {};
    const Lengths len(ui_scale);
    return spans_of(Edges(crop, len));
}

std::optional<screen::LocatedPanel> locate_panel_for_scale(const imaging::RgbImage& crop, double ui_scale) {
    const auto panel = locate_panel(crop, ui_scale);
    if (!panel) return std::nullopt;
    return screen::LocatedPanel{panel->left, panel->right, panel->centres};
}

std::optional<InventoryPanel> locate_panel(const imaging::RgbImage& crop, double ui_scale) {
    return locate(crop, Lengths(ui_scale));
}

std::string why_no_panel(const imaging::RgbImage& crop, double ui_scale) {
    if (crop.empty()) return "couldn't see the game";
    if (crop.width() >= 2) {
        const Lengths len(ui_scale);
        const Edges edges(crop, len);
        const std::vector<int> lefts = edges.left_edges();
        if (!lefts.empty()) {
            const bool any_right =
                std::any_of(lefts.begin(), lefts.end(), [&](int x) { return edges.right_edge(x).has_value(); });
            if (!any_right)
                return "found the inventory list but not its right edge — another window is touching its right side; "
                       "leave a small gap between them";
        }
    }
    return "couldn't see the inventory list in that box";
}

RowBand row_band(int centre_y, int height, double ui_scale) { return band_of(centre_y, height, Lengths(ui_scale)); }

std::vector<WordGroup> word_groups(const imaging::Mask& panel_ink, const RowBand& band, double ui_scale) {
    return groups_of(panel_ink, band, Lengths(ui_scale));
}

int ink_columns(const imaging::Mask& panel_ink, const RowBand& band, const WordGroup& group) {
    return count_ink_columns(panel_ink, band, group);
}

std::optional<int> classify_mark(const imaging::Mask& panel_ink, const RowBand& band, const WordGroup& group,
                                 double ui_scale) {
    return classify(panel_ink, band, group, Lengths(ui_scale));
}

RowIdentity identify_row(const imaging::Mask& panel_ink, int centre_y, const Vocabulary& vocabulary,
                         double ui_scale) {
    const std::vector<PreparedTemplate> templates = prepare(vocabulary, ui_scale);
    return identify(panel_ink, centre_y, templates, Lengths(ui_scale));
}

int read_row_mark(const imaging::Mask& panel_ink, int centre_y, double ui_scale) {
    return row_mark(panel_ink, centre_y, Lengths(ui_scale));
}

imaging::Mask resize_mask(const imaging::Mask& mask, double factor) {
    if (std::abs(factor - 1.0) <= 1e-9 || mask.empty() || !std::isfinite(factor) || factor <= 0.0) return mask;
    const int h = mask.height();
    const int w = mask.width();
    const int nh = std::max(1, imaging::round_half_even_int(h * factor));
    const int nw = std::max(1, imaging::round_half_even_int(w * factor));
    Mask out(nw, nh);
    std::vector<int> src_x(static_cast<std::size_t>(nw));
    for (int j = 0; j < nw; ++j)
        src_x[static_cast<std::size_t>(j)] =
            std::min(w - 1, static_cast<int>(static_cast<std::int64_t>(j) * w / nw));
    for (int i = 0; i < nh; ++i) {
        const int sy = std::min(h - 1, static_cast<int>(static_cast<std::int64_t>(i) * h / nh));
        const std::uint8_t* src = mask.row(sy);
        std::uint8_t* dst = out.row(i);
        for (int j = 0; j < nw; ++j) dst[j] = src[src_x[static_cast<std::size_t>(j)]];
    }
    return out;
}

std::vector<FoundRow> worst_first(std::vector<FoundRow> found) {
    std::stable_sort(found.begin(), found.end(), [](const FoundRow& a, const FoundRow& b) {
        if (a.marks != b.marks) return a.marks > b.marks;
        return a.score > b.score;
    });
    return found;
}

Vocabulary load_vocabulary(const std::filesystem::path& templates_dir) {
    namespace fs = std::filesystem;
    Vocabulary vocabulary;
    std::error_code ec;
    if (!fs::is_directory(templates_dir, ec)) return vocabulary;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(templates_dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) folders.push_back(it->path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        std::vector<fs::path> files;
        std::error_code fec;
        for (fs::directory_iterator it(folder, fec), end; !fec && it != end; it.increment(fec)) {
            const fs::path& p = it->path();
            std::string ext = path_to_utf8(p.extension());
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (ext == ".png" && it->is_regular_file(fec)) files.push_back(p);
        }
        std::sort(files.begin(), files.end());
        VocabularyItem entry;
        entry.item = path_to_utf8(folder.filename());
        for (const fs::path& file : files) {
            auto picture = imaging::read_image_rgb(file);
            if (!picture || picture->empty()) continue;
            entry.templates.push_back({entry.item, ink_mask(*picture), REFERENCE_UI_SCALE});
        }
        if (!entry.templates.empty()) vocabulary.push_back(std::move(entry));
    }
    return vocabulary;
}

PotionReading read_region(const imaging::RgbImage& crop, const Vocabulary& vocabulary, double ui_scale,
                          std::span<const int> hint_ys) {
    if (crop.empty()) return PotionReading::not_read(ReadState::NO_FRAME, "no picture of the game yet");
    const Lengths len(ui_scale);
    const auto panel = locate(crop, len);
    if (!panel) return PotionReading::not_read(ReadState::PANEL_NOT_FOUND, "can't see the inventory list in that box");

    const Mask ink = ink_of(crop, panel->left, panel->right);
    const std::vector<PreparedTemplate> templates = prepare(vocabulary, ui_scale);

    std::vector<FoundRow> found;
    std::vector<int> ys;
    const auto record = [&](int y, RowIdentity id) {
        found.push_back({std::move(*id.item), row_mark(ink, y, len), id.score});
        ys.push_back(y);
    };

    std::vector<int> hinted;
    for (int y : hint_ys)
        if (std::find(panel->centres.begin(), panel->centres.end(), y) != panel->centres.end()) hinted.push_back(y);
    bool hints_held = !hinted.empty();
    if (hints_held) {
        std::vector<RowIdentity> ids;
        for (int y : hinted) {
            RowIdentity id = identify(ink, y, templates, len);
            if (!id.item) {
                hints_held = false;
                break;
            }
            ids.push_back(std::move(id));
        }
        if (hints_held)
            for (std::size_t i = 0; i < hinted.size(); ++i) record(hinted[i], std::move(ids[i]));
    }
    if (!hints_held) {
        for (int y : panel->centres) {
            RowIdentity id = identify(ink, y, templates, len);
            if (id.item) record(y, std::move(id));
        }
    }
    if (found.empty()) return PotionReading::not_read(ReadState::ROW_NOT_FOUND, "no mana potions in that box");

    PotionReading reading;
    reading.rows = worst_first(std::move(found));
    reading.state = ReadState::OK;
    reading.marks = reading.rows.front().marks;
    reading.item = reading.rows.front().item;
    reading.score = reading.rows.front().score;
    reading.row_ys = std::move(ys);
    reading.reason = "ok";
    return reading;
}

}  // namespace vessik::buff_tracker
