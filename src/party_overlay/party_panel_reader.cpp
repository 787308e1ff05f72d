#include "party_overlay/party_panel_reader.hpp"

#include <algorithm>

#include "imaging/array_ops.hpp"
#include "screen_reading/party_row.hpp"

namespace vessik::party {
namespace {

using imaging::Rgb;
using imaging::RgbImage;

constexpr int NAME_TAG_GAP = 2;         // columns left clear between a name and its first tag
constexpr int NAME_END_PAD = 3;         // anti-aliased edge kept after a name's last ink column
constexpr int TRAILING_PAD_LEFT = 2;
constexpr int TRAILING_PAD_RIGHT = 3;

// Columns x0 .. x1 of the slot that hold ink, relative to x0.
std::vector<int> ink_columns(const RgbImage& slot, int x0, int x1) {
    return screen::ink_columns(slot, Rect{x0, 0, x1, slot.height()}, screen::INK_SUM_MAX);
}

// A copy of columns x0 .. x1 of the slot, at least one column wide even where the range
// falls outside a very narrow panel.
RgbImage column_crop(const RgbImage& slot, int x0, int x1) {
    if (slot.empty()) return RgbImage(1, std::max(1, slot.height()), Rgb{});
    x0 = std::clamp(x0, 0, slot.width() - 1);
    x1 = std::clamp(x1, x0 + 1, slot.width());
    return imaging::crop(slot, Rect{x0, 0, x1, slot.height()});
}

}  // namespace

PartyPanelReading not_visible(std::string reason) {
    PartyPanelReading r;
    r.reason = std::move(reason);
    return r;
}

screen::TagGeometry tag_geometry(const Geometry& geom) {
    return screen::TagGeometry{geom.scale, geom.row_band_px, geom.tag_y_slack_px, geom.tag_overlap_px()};
}

std::vector<screen::TagHit> find_known_tags(const RgbImage& tag_band, int row_dy, int search_from_x, int row_end,
                                            const Geometry& geom, screen::TagVocabulary& vocab) {
    return screen::find_known_tags(tag_band, row_dy, search_from_x, row_end, tag_geometry(geom), vocab,
                                   screen::KNOWN_TAG_SEARCH_MIN_NCC);
}

int name_ink_end(const std::vector<int>& ink_cols, const Geometry& geom) {
    return screen::name_end_column(ink_cols, geom.name_end_max_gap_px).value_or(0);
}

std::optional<std::pair<int, int>> trailing_tag_span(const std::vector<int>& ink_cols, const Geometry& geom) {
    return screen::trailing_tag_span(ink_cols, geom.name_end_max_gap_px, geom.trailing_min_cluster_cols);
}

TagMatch match_tag(const RgbImage& crop, const std::string& label, double score) {
    TagMatch m;
    m.label = label;
    m.rect = Rect{0, 0, crop.width(), crop.height()};
    if (label == UNKNOWN_TAG) {
        m.score = 0.0;
        m.crop = crop;
    } else {
        m.score = score;
    }
    return m;
}

RowContent segment_row_content(const RgbImage& row_slot, const RgbImage& tag_band, int row_dy, const Geometry& geom,
                               screen::TagVocabulary& vocab) {
    const int name_x = geom.name_start_x;
    const int row_end = row_slot.width() - geom.row_right_margin_px;
    RowContent out;
    out.name_x0 = name_x;
    std::vector<screen::TagHit> known = find_known_tags(tag_band, row_dy, name_x, row_end, geom, vocab);

    if (known.empty()) {
        // A suffix that matches no picture is left to the name (or off it, past a wide gap):
        // it is never reported as a tag without a known one before it.
        const std::vector<int> ink = ink_columns(row_slot, name_x, row_end);
        if (ink.empty()) {
            out.name_x1 = std::min(name_x + geom.empty_name_width(), row_end);
        } else {
            out.name_x1 = std::min(name_x + name_ink_end(ink, geom) + NAME_END_PAD, row_end);
        }
        return out;
    }

    out.name_x1 = known.front().start - NAME_TAG_GAP;
    const int last_end = known.back().end;
    out.tags = std::move(known);
    if (last_end < row_end) {
        if (auto span = trailing_tag_span(ink_columns(row_slot, last_end, row_end), geom)) {
            out.tags.push_back(screen::TagHit{std::max(last_end, last_end + span->first - TRAILING_PAD_LEFT),
                                              std::min(row_end, last_end + span->second + TRAILING_PAD_RIGHT),
                                              UNKNOWN_TAG, 0.0});
        }
    }
    return out;
}

PartyPanelReading read_panel(const RgbImage& image, const Rect& panel_rect, screen::TagVocabulary& vocab,
                             int max_rows, const Geometry& geom) {
    PartyPanelReading reading;
    reading.visible = true;
    reading.reason = READING_OK;
    reading.panel_rect = panel_rect;
    reading.ui_scale = geom.scale;

    const RgbImage panel = imaging::crop(image, panel_rect);
    const int band = geom.row_band_px;
    const screen::TagGeometry tag_geom = tag_geometry(geom);
    for (int i = 0; i < max_rows; ++i) {
        const int top = geom.row_top(i);
        if (top < 0 || top + band > panel.height()) break;
        const RgbImage slot = imaging::crop(panel, Rect{0, top, panel.width(), top + band});

        const bool red = screen::shows_online_dot(slot, geom.dot_rect);
        const bool ring = screen::count_darker(slot, geom.dot_rect, screen::DARK_RING_SUM_MAX) >= screen::DARK_RING_MIN_PX;
        if (!red && !ring) break;  // the first band without a dot ends the member list

        const screen::TagBand tags_band = screen::tag_band(panel, top, tag_geom);
        RowContent content = segment_row_content(slot, tags_band.band, tags_band.row_dy, geom, vocab);
        const int x0 = content.name_x0;
        const int x1 = content.name_x1;
        const int name_end = std::max(x1, x0 + 1);

        PartyRow row;
        row.index = i;
        row.row_rect = Rect{0, top, panel.width(), top + band};
        row.name_crop = column_crop(slot, x0, name_end);
        row.name_rect = Rect{x0, top, x1, top + band};
        const bool dark_name =
            screen::count_darker(slot, Rect{geom.name_start_x, 0, name_end, slot.height()}, screen::DARK_NAME_SUM_MAX) >=
            screen::DARK_NAME_MIN_PX;
        // The ring only proves a member is there; online is the red fill or a dark name.
        row.online = red || dark_name;
        row.online_signals = {red, dark_name};
        for (const screen::TagHit& t : content.tags) {
            if (t.end <= t.start) continue;
            row.tags.push_back(match_tag(column_crop(slot, t.start, t.end), t.label, t.score));
        }
        reading.rows.push_back(std::move(row));
    }
    return reading;
}

}  // namespace vessik::party
