#pragma once
// The user's OWN row of the game's party window, and the buff tags the game prints after
// his name. The row is identified on every poll by matching the learned picture of his name
// against every member row inside the box, and taken only when the best match reaches
// 0.85, wherever it is: never by position, because rows move whenever members join, leave
// or the window is dragged. The tags themselves are read by the shared tag reader.
//
// The game draws its own cursor sprite into the rows; a name picture therefore ends at the
// first wide blank after the name, and a picture spoiled by the cursor gives a refusal,
// never another member's row.
//
// Pure pixel analysis; nothing here throws on content. Every length is a reference value
// at UI scale 1.4, used at scale s as value x s / 1.4 rounded half to even, then bounded
// below as noted.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/image.hpp"
#include "screen_reading/client_look.hpp"
#include "screen_reading/tag_reader.hpp"
#include "screen_reading/ui_scale.hpp"

namespace vessik::buff_tracker::own_row {

// The client's look (row band, name column, dot colours, ink) is screen_reading's
// client_look; these are the reader's own.
inline constexpr int REF_DOT_MIN_RUN = 5;           // dot rows: lo = max(2, ..)
inline constexpr int REF_DOT_MAX_RUN = 16;          // hi = max(lo + 1, ..)
inline constexpr double OWN_ROW_MIN_NCC = 0.85;     // least identity score of the user's row
inline constexpr int WIDTH_GATE_PX = 6;             // name widths may differ by max(2, ..)
inline constexpr int UNREAD_TAIL_MIN_COLS = 24;     // ink columns past the last tag: max(4, ..)
inline constexpr double IDENTITY_MIN_NORM_PRODUCT = 1e-9;
inline constexpr int LEAST_NAME_WIDTH_PX = 6;       // narrower "names" are not learned
// The tag scan of a row: extra vertical offsets tried only when the measured baseline
// finds nothing (one row costs little, and the own row must not be misread).
inline const std::vector<int> TAG_COARSE_DYS{-2, -1, 0, 1, 2};

inline constexpr std::string_view REASON_OK = "ok";
inline constexpr std::string_view REASON_UNREAD_TAIL = "more on the row than the pictures can read";
inline constexpr std::string_view REASON_NO_PICTURE = "no picture of the game yet";
inline constexpr std::string_view REASON_NO_PANEL = "can't see the party list in that box";
inline constexpr std::string_view REASON_NO_ROW = "can't find your row in that box";

// The folder of tag pictures inside the party overlay's data folder.
inline constexpr std::string_view TAG_TEMPLATES_FOLDER = "party_tag_templates";

// The labels that are stat buffs, and the stat each names.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> STAT_LABELS{{
    {"INT_greater", "INT"},
    {"INT_lesser", "INT"},
    {"DEX_greater", "DEX"},
    {"DEX_lesser", "DEX"},
    {"STR_greater", "STR"},
    {"STR_lesser", "STR"},
}};
inline constexpr std::string_view REFLECTIVE_ARMOR_LABEL = "RA";
inline constexpr std::string_view MAGIC_REFLECTION_LABEL = "MR";
// "INT", "DEX" or "STR" for a stat label; none for any other label.
std::optional<std::string> stat_of(std::string_view label);

struct BuffReading {
    bool found = false;
    std::optional<std::string> stat;  // the LAST stat label read on the row
    bool reflective_armor = false;    // "RA" read
    bool magic_reflection = false;    // "MR" read
    std::vector<std::string> tags;    // every label read, left to right
    double score = 0.0;               // the row's identity score
    std::string reason;               // "ok", the unread-tail sentence, or why not found
    std::optional<int> row_y;         // the row's centre, panel-relative: the next poll's hint
    bool unread_tail = false;         // ink after the last read tag reaches the unread minimum
    int unread_cols = 0;              // the number of such ink columns

    static BuffReading not_found(std::string_view reason);
    friend bool operator==(const BuffReading&, const BuffReading&) = default;
};

// The derived sizes of one scale.
struct OwnRowSizes {
    int name_x = 0;       // NAME_START_X, at least 0
    int dot_strip = 4;    // NAME_START_X, at least 4
    int dot_run_lo = 2;   // REF_DOT_MIN_RUN, at least 2
    int dot_run_hi = 3;   // REF_DOT_MAX_RUN, at least lo + 1
    int online_half = 3;  // ROW_BAND_PX / 2, at least 3
    int band_half = 2;    // ROW_BAND_PX scaled, then halved; at least 2
    int name_gap = 2;     // NAME_END_MAX_GAP_PX blank columns, at least 2
    int width_gate = 2;   // WIDTH_GATE_PX, at least 2
    int unread_min = 4;   // UNREAD_TAIL_MIN_COLS, at least 4
    static OwnRowSizes for_scale(double ui_scale);
};

// The party panel: of the client panels in the crop that carry member dots, the one with
// the most member rows (the left one on a tie): crop columns [left, right) over the crop's
// full height and the rows' centres (crop rows, top to bottom). Also the UI scale meter's
// party locator.
std::optional<screen::LocatedPanel> locate_panel(const imaging::RgbImage& crop, double ui_scale);

// Member row centres of a panel crop, from the runs of rows whose dot strip holds a solid
// red or a dark pixel and also parchment (so a strip of the dark desktop above or below the
// window is no row). Never from the panel's height: the window is resizable.
std::vector<int> dot_rows(const imaging::RgbImage& panel, double ui_scale);

// Whether the member of the row centred at `row_y` is online: at least three solid-red
// pixels in the dot strip around it.
bool row_is_online(const imaging::RgbImage& panel, int row_y, double ui_scale);

// Rows [top, bottom) of the row centred at `row_y`, clipped to a panel `height` rows tall.
struct RowRows {
    int top = 0;
    int bottom = 0;
};
RowRows row_band(int row_y, int height, double ui_scale);

// The last column of a name: from `start`, the runs of ink columns (`ink_cols[x]` true when
// column x of the band holds ink), extended while the blank before the next run is not
// wider than `max_gap`; `start` when there is no ink.
int name_end(const std::vector<bool>& ink_cols, int start, int max_gap);

// One tag read on a row: its columns [start, end) of the panel, label and score.
using TagHit = screen::TagHit;

// The tags of the row centred at `row_y`, from column `from_x` to the panel's right edge:
// the shared scan over the row's band padded by the slack, gate 0.7, extra vertical offsets
// tried only when the measured baseline finds nothing. Empty for an empty band, a start
// past its end or an empty vocabulary.
std::vector<TagHit> find_tags(const imaging::RgbImage& panel, int row_y, int from_x, screen::TagVocabulary& vocab,
                              double ui_scale);

// Columns first..last (both included) of a row's name picture, with the tags the scan read
// on the way (the boundary it used).
struct NameSpan {
    int first = 0;
    int last = 0;
    std::vector<TagHit> tags;
};
// The name runs from the name column to the last ink column before its first tag (or, with
// no tag, before the first wide blank): hugging the ink makes the picture the same whether
// the row is buffed or not. None when there is no such ink.
std::optional<NameSpan> name_span(const imaging::RgbImage& panel, int row_y, screen::TagVocabulary& vocab,
                                  double ui_scale);

// The row band's columns of the name span: a row's name picture. None without a span.
std::optional<imaging::RgbImage> name_crop(const imaging::RgbImage& panel, int row_y, screen::TagVocabulary& vocab,
                                           double ui_scale);

// Identity of two name pictures: normalised cross-correlation of R + G + B over their
// common top-left area (the smaller height and width); 0 for an empty one.
double name_similarity(const imaging::RgbImage& a, const imaging::RgbImage& b);

// Whether the row in the band `rows` could be the user's, whatever its tag scan finds. Its
// name picture runs from `start` to an ink column that the scan decides; true when one of
// the pictures that pass the width gate against `own` scores at least OWN_ROW_MIN_NCC.
// When false, the row's real picture fails the gate or scores below the minimum; as the
// reading is the first row with the highest score and needs the minimum, such a row never
// changes it, and read_own_row passes it over without its tag scan.
bool may_be_own_row(const imaging::RgbImage& panel, RowRows rows, int start, const imaging::RgbImage& own,
                    int width_gate);

// Reads the user's row in the party box's search crop. `hint_y` (the last reading's row_y)
// is tried first and ends the search when it still matches. The caller refuses before
// calling when nothing was learned; an empty `own` picture matches no row.
BuffReading read_own_row(const imaging::RgbImage& crop, const imaging::RgbImage& own, screen::TagVocabulary& vocab,
                         double ui_scale, std::optional<int> hint_y = std::nullopt);

// The tag vocabulary over a folder of tag pictures (normally TAG_TEMPLATES_FOLDER in the
// party overlay's data folder); loaded on first use.
screen::TagVocabulary load_tag_templates(const std::filesystem::path& folder);

}  // namespace vessik::buff_tracker::own_row
