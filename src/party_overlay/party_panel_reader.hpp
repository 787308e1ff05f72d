#pragma once
// The party panel's rows: given the panel's rectangle on a capture of the client window,
// splits it into member rows and classifies each one (present, online, where the name is,
// which buff tags follow it). Names stay image crops, identified elsewhere by similarity;
// only the closed vocabulary of tags is matched, against the shipped tag pictures.
//
// What the rows look like, at the reference UI scale 1.4 (every length scales by s / 1.4):
// member rows start 78 px below the window's outer top edge and follow at a pitch of
// 18.2 px, one 19 px band each; a row opens with a dot (a bright red disc when the member
// is online, a hollow near-black ring when offline), then the name (near-black when
// online, a muted brown when offline), then the tags as parenthesised suffixes. The first
// band without a dot ends the list: the window's height says nothing about the party.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.hpp"
#include "party_overlay/party_geometry.hpp"
#include "screen_reading/tag_reader.hpp"

namespace vessik::party {

inline constexpr int MAX_PANEL_ROWS = 200;
inline constexpr const char* UNKNOWN_TAG = "unknown";
inline constexpr const char* READING_OK = "ok";

struct TagMatch {
    std::string label;  // a template label, or "unknown"
    Rect rect;          // (0, 0, crop width, crop height)
    double score = 0.0;  // 0.0 for "unknown"
    std::optional<imaging::RgbImage> crop;  // only for "unknown": the suffix as drawn
};

struct PartyRow {
    int index = 0;
    Rect row_rect;  // (0, top, panel width, top + band), panel-relative like every rect here
    bool online = false;
    std::pair<bool, bool> online_signals;  // (red dot fill seen, dark name ink seen)
    imaging::RgbImage name_crop;  // the band's full height, at least 1 px wide
    Rect name_rect;               // (x0, top, x1, top + band)
    std::vector<TagMatch> tags;   // left to right
};

struct PartyPanelReading {
    bool visible = false;
    std::string reason;  // "ok" when visible, otherwise the sentence for the player
    std::optional<Rect> panel_rect;
    std::vector<PartyRow> rows;
    double ui_scale = REFERENCE_UI_SCALE;
    std::string notice;  // a remark shown under the rows (an unmeasured scale); empty by default
};

PartyPanelReading not_visible(std::string reason);

// The rows of the panel inside `panel_rect` (clipped to the image). Always visible.
PartyPanelReading read_panel(const imaging::RgbImage& image, const Rect& panel_rect, screen::TagVocabulary& vocab,
                             int max_rows = MAX_PANEL_ROWS, const Geometry& geom = reference_geometry());

// The tag reader's sizes for this panel's geometry.
screen::TagGeometry tag_geometry(const Geometry& geom);

// The tag scan on one row's tag band, at the measured baseline and no other offset (the
// panel may hold dozens of rows, and further offsets on every column cost too much).
std::vector<screen::TagHit> find_known_tags(const imaging::RgbImage& tag_band, int row_dy, int search_from_x,
                                            int row_end, const Geometry& geom, screen::TagVocabulary& vocab);

// One row split into the name's columns and its tags (panel-relative x). A tag that matches
// no picture but stands clear of the name follows the known ones as "unknown" with score 0.
struct RowContent {
    int name_x0 = 0;
    int name_x1 = 0;
    std::vector<screen::TagHit> tags;
};
RowContent segment_row_content(const imaging::RgbImage& row_slot, const imaging::RgbImage& tag_band, int row_dy,
                               const Geometry& geom, screen::TagVocabulary& vocab);

// Both take the sorted indices of the columns that carry ink.
// The last column of a name: ink columns belong to it while no blank gap exceeds
// `name_end_max_gap_px`, so a cursor sprite or a speck further right cannot widen the crop.
// Empty input gives 0.
int name_ink_end(const std::vector<int>& ink_cols, const Geometry& geom);
// The span of the unread tags after the last known one: clusters of ink columns at least
// `trailing_min_cluster_cols` wide, first kept column to last; none when no cluster counts.
std::optional<std::pair<int, int>> trailing_tag_span(const std::vector<int>& ink_cols, const Geometry& geom);

TagMatch match_tag(const imaging::RgbImage& crop, const std::string& label, double score);

}  // namespace vessik::party
