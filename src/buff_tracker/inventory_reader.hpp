#pragma once
// Reads the stacking mark the game prints after a potion row of its inventory list:
// "(-)", "(--)", "(---)" or nothing. Given the search crop of one Set up box it finds the
// inventory panel from its parchment columns, enumerates the rows from their red arrows,
// picks the potion row by matching pictures of its name, and reads the mark from its
// structure (two parentheses around one to three one-row bars), never as a picture: only
// the one-hyphen mark would have a picture, and a picture matcher would call the two
// worse penalties clean.
//
// Pure pixel analysis; nothing here throws on content. Every failure is a state other
// than OK with a reason written for the player.
//
// Every length is a reference value at UI scale 1.4, used at scale s as value x s / 1.4,
// rounded half to even, then bounded below as noted.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/image.hpp"
#include "screen_reading/client_look.hpp"
#include "screen_reading/ui_scale.hpp"

namespace vessik::buff_tracker {

using screen::REFERENCE_UI_SCALE;

inline constexpr double PANEL_PARCHMENT_MIN_GREY = 150;  // parchment: grey above this
inline constexpr double PANEL_COLUMN_MIN_FRACTION = 0.3;  // of the panel's parchment height
inline constexpr int REF_PANEL_PARCHMENT_RUN = 6;         // parchment columns after a left edge (>= 1)
inline constexpr int PANEL_SEAM_RUN = 2;                  // non-panel columns before a left edge (unscaled)
inline constexpr double MIN_PANEL_PARCHMENT_ROWS = 40;    // x k, not rounded
inline constexpr int MIN_ARROWS_FOR_PANEL = 3;
inline constexpr int ARROW_MIN_SATURATION = 120;  // 0..255
inline constexpr int ARROW_MIN_VALUE = 90;        // brightest channel
inline constexpr int REF_ARROW_SEARCH_WIDTH = 26;  // >= 1
inline constexpr int REF_ARROW_MIN_RUN = 9;        // >= 1
inline constexpr int REF_ARROW_MAX_RUN = 14;       // >= min + 1
inline constexpr int REF_ROW_HALF_HEIGHT = 9;      // >= 1
inline constexpr double TEXT_MAX_GREY = 130;       // ink: grey below this
inline constexpr int WORD_GAP_PX = 5;              // scaled too, >= 1
inline constexpr int REF_NAME_SEARCH_X = 66;       // >= 0 (>= 1 where it starts the right-edge scan)
inline constexpr int REF_ANCHOR_Y_SLACK = 3;       // >= 0
inline constexpr double POTION_MATCH_THRESHOLD = 0.8;
inline constexpr int REF_PAREN_MAX_WIDTH = 5;     // >= 1
inline constexpr int REF_PAREN_MIN_HEIGHT = 8;    // >= 1
inline constexpr int REF_BAR_MAX_HEIGHT = 3;      // >= 1
inline constexpr int MAX_MARKS = 3;
inline constexpr int REF_MARK_MIN_INK_COLS = 8;   // >= 1
// Below this product of norms a correlation is 0 (a flat picture has none).
inline constexpr double NAME_MATCH_MIN_NORM_PRODUCT = 1e-9;

// Why a reading is, or is not, usable.
enum class ReadState {
    OK,               // the potion row was found and its mark read
    NO_REGION,        // nothing to read: switched off, no box, box off the window, nothing learned
    PANEL_NOT_FOUND,  // no inventory list in the box
    ROW_NOT_FOUND,    // the list was seen and no row matched the potion's name
    NO_FRAME,         // no picture of the game
};

// "OK", "NO_REGION", ...
std::string_view state_name(ReadState state);

// One matched row: the vocabulary item, the hyphens of its mark, its name-match score.
struct FoundRow {
    std::string item;
    int marks = 0;
    double score = 0.0;
    friend bool operator==(const FoundRow&, const FoundRow&) = default;
};

struct PotionReading {
    ReadState state = ReadState::NO_FRAME;
    int marks = 0;                     // meaningful only when OK
    std::optional<std::string> item;   // the item that matched the deciding row
    double score = 0.0;
    std::vector<FoundRow> rows;        // every matched row, worst first
    std::vector<int> row_ys;           // matched rows' centres, panel-relative, in match order: the next hints
    std::string reason;                // "ok", or why not

    bool usable() const { return state == ReadState::OK; }
    static PotionReading not_read(ReadState state, std::string reason);
    friend bool operator==(const PotionReading&, const PotionReading&) = default;
};

// A picture of one item's name as an ink silhouette. `cut_at` is the UI scale it was cut
// at (the shipped pictures: 1.4); a learned picture has none and is never resized.
struct NameTemplate {
    std::string item;
    imaging::Mask mask;
    std::optional<double> cut_at;
};

struct VocabularyItem {
    std::string item;
    std::vector<NameTemplate> templates;
};

// Items in the order they are tried; a later item wins only with a strictly higher score.
using Vocabulary = std::vector<VocabularyItem>;

// Columns [left, right) of a crop.
struct ColumnSpan {
    int left = 0;
    int right = 0;
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

// The located inventory panel: crop columns [left, right) over the crop's full height, and
// its arrow rows' centres (crop rows, top to bottom).
struct InventoryPanel {
    int left = 0;
    int right = 0;
    std::vector<int> centres;
    friend bool operator==(const InventoryPanel&, const InventoryPanel&) = default;
};

// Rows [top, bottom) of a row's band.
struct RowBand {
    int top = 0;
    int bottom = 0;
    friend bool operator==(const RowBand&, const RowBand&) = default;
};

// A word group: panel columns first..last, both included.
struct WordGroup {
    int first = 0;
    int last = 0;
    friend bool operator==(const WordGroup&, const WordGroup&) = default;
};

// The name match of one row: the item (none below the threshold) and the best score.
struct RowIdentity {
    std::optional<std::string> item;
    double score = 0.0;
};

// Reads the box. An empty crop is "no picture". `hint_ys` are the previous reading's
// row_ys: while every hinted row still identifies, only those rows are read.
PotionReading read_region(const imaging::RgbImage& crop, const Vocabulary& vocabulary, double ui_scale,
                          std::span<const int> hint_ys = {});

// The inventory panel: of the client panels in the crop with at least three arrow rows,
// the one with the most (the left one on a tie).
std::optional<InventoryPanel> locate_panel(const imaging::RgbImage& crop, double ui_scale);
// The same as the UI scale meter takes a panel (its locator for the potion boxes).
std::optional<screen::LocatedPanel> locate_panel_for_scale(const imaging::RgbImage& crop, double ui_scale);

// Every span of the crop that looks like a client panel (parchment with a left and a right
// edge), left to right. The party window uses the same chrome.
std::vector<ColumnSpan> panel_spans(const imaging::RgbImage& crop, double ui_scale);

// Why locate_panel found nothing, in the player's words.
std::string why_no_panel(const imaging::RgbImage& crop, double ui_scale);

// The shipped name pictures: each sub-folder of `templates_dir` is one item named by the
// folder, each PNG in it one picture cut at 1.4 (both sorted by name). Unreadable pictures
// are skipped, items without a readable picture left out; a missing folder gives none.
Vocabulary load_vocabulary(const std::filesystem::path& templates_dir);

// Ink: grey below TEXT_MAX_GREY, whatever the text's colour.
imaging::Mask ink_mask(const imaging::RgbImage& image);

// Rows around a row centre, clipped to a panel `height` rows tall.
RowBand row_band(int centre_y, int height, double ui_scale);

// Runs of ink columns within the band, from the name column to the panel's right edge,
// merged when the blank between them is narrower than the word gap.
std::vector<WordGroup> word_groups(const imaging::Mask& panel_ink, const RowBand& band, double ui_scale);

// Columns of the group holding ink within the band.
int ink_columns(const imaging::Mask& panel_ink, const RowBand& band, const WordGroup& group);

// The hyphen count (1..3) of a group drawn as a stacking mark, or none when the group is
// not a mark ("(+2)", a word, grain).
std::optional<int> classify_mark(const imaging::Mask& panel_ink, const RowBand& band, const WordGroup& group,
                                 double ui_scale);

// Best anchored name match of the row centred at `centre_y` over the vocabulary.
RowIdentity identify_row(const imaging::Mask& panel_ink, int centre_y, const Vocabulary& vocabulary,
                         double ui_scale);

// The hyphens of the row's mark; 0 when the row ends in no mark.
int read_row_mark(const imaging::Mask& panel_ink, int centre_y, double ui_scale);

// Nearest-neighbour resize by `factor` (unchanged within 1e-9 of 1).
imaging::Mask resize_mask(const imaging::Mask& mask, double factor);

// More hyphens first, then the higher score; ties keep their order.
std::vector<FoundRow> worst_first(std::vector<FoundRow> found);

}  // namespace vessik::buff_tracker
