#pragma once
// Which buff and curse tags ("(RA)", "(MR)", "(INT++)", ...) a row of the game's party
// window carries. One vocabulary of tag pictures, cut at the reference UI scale 1.4 and one
// row band tall, is resized bilinearly to the scale being read; the row's text baseline is
// measured from its own ink; every template is slid along the row and counts as present
// where its normalised cross-correlation reaches the gate (0.7). Nothing is decoded as text.
//
// Labels are the pictures' file names without extension. The callers rely on the naming
// rule: "RA" and "MR" exactly, stat buffs ending in "_greater" / "_lesser" (the stem is the
// stat), curses ending in "_curse"; any other label is matched and reported like the rest.
//
// Nothing here raises for picture content: an unusable band or vocabulary gives no tags.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.hpp"
#include "imaging/ncc.hpp"
#include "screen_reading/client_look.hpp"

namespace vessik::screen {

inline constexpr int TAG_MATCH_Y_SLACK_PX = 2;             // vertical slack each way at 1.4
inline constexpr double KNOWN_TAG_SEARCH_MIN_NCC = 0.7;    // default gate of a present tag
inline constexpr int TAG_OVERLAP_ALLOWANCE_PX = 6;         // resume this far left of a match's end, at 1.4
inline constexpr double TAG_INK_GRAY_MAX = INK_GRAY_MAX;   // ink: gray below this
inline constexpr int TAG_REFINE_WINDOW_PX = 6;             // refinement columns after a detection (never scaled)
inline constexpr double TAG_NCC_MIN_NORM_PRODUCT = 1e-6;   // below this the correlation is 0.0
inline constexpr double TAG_PROFILE_MIN_NORM_PRODUCT = 1e-9;  // the same for the baseline's profile fit

// The sizes of one scan; immutable once built. k = scale / 1.4.
struct TagGeometry {
    double scale = REFERENCE_UI_SCALE;
    int row_band_px = ROW_BAND_PX;
    int tag_y_slack_px = TAG_MATCH_Y_SLACK_PX;
    int overlap_px = TAG_OVERLAP_ALLOWANCE_PX;

    double k() const { return scale / REFERENCE_UI_SCALE; }

    // band = max(1, round(row_band_px k)), slack = max(0, round(slack_px k)),
    // overlap = max(1, round(overlap_px k)); halves to the even neighbour.
    static TagGeometry for_scale(double scale, int row_band_px = ROW_BAND_PX,
                                 int slack_px = TAG_MATCH_Y_SLACK_PX,
                                 int overlap_px = TAG_OVERLAP_ALLOWANCE_PX);
};

// One tag picture at one geometry: gray, prepared for correlation (mean removed, norm known).
struct TagTemplate {
    std::string label;
    imaging::NccTemplate prepared;

    const imaging::GrayImage& picture() const { return prepared.picture(); }
    int width() const { return prepared.width(); }
    int height() const { return prepared.height(); }
};

// The tag pictures of one folder, served at any scale. Loads the folder on first use (every
// "*.png", extension matched case-insensitively as on Windows, in ascending file-name
// order, read as 8-bit RGB with alpha dropped); a missing folder is an empty vocabulary and
// an unreadable picture is skipped with a warning. Templates and profiles are cached per
// (scale, band height). Not thread-safe: one program uses it from one thread.
class TagVocabulary {
public:
    explicit TagVocabulary(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    // The labels, sorted.
    std::vector<std::string> labels();
    std::size_t count();
    // Every picture at `geom`, in file-name order: resized bilinearly to width
    // max(3, round(w k)) and height exactly `row_band_px` unless k is within 1e-9 of 1 (then
    // unchanged). The reference stays valid until clear().
    const std::vector<TagTemplate>& templates(const TagGeometry& geom);
    // The vocabulary's vertical ink signature at `geom`: the mean, over templates of the
    // band's height holding any ink, of their ink profile divided by their total ink;
    // `row_band_px` zeros when there is none. Valid until clear().
    const std::vector<double>& profile(const TagGeometry& geom);
    // Drops the pictures and both caches; the next use reads the folder again.
    void clear();

private:
    struct Raw {
        std::string label;
        imaging::RgbImage picture;
    };
    using Key = std::pair<double, int>;  // (scale, band height)

    void ensure_loaded();

    std::filesystem::path folder_;
    bool loaded_ = false;
    std::vector<Raw> raw_;
    std::map<Key, std::vector<TagTemplate>> templates_;
    std::map<Key, std::vector<double>> profiles_;
};

// Gray = the plain mean of R, G and B.
imaging::GrayImage to_gray(const imaging::RgbImage& rgb);
// Normalised cross-correlation of two gray pictures of equal shape (std::invalid_argument
// otherwise); 0.0 when the product of the norms is below 1e-6.
double ncc(const imaging::GrayImage& a, const imaging::GrayImage& b);
// For each row, the number of ink pixels (gray < 150) in it.
std::vector<double> ink_profile(const imaging::GrayImage& gray);

// A row of the panel padded by the slack above and below.
struct TagBand {
    imaging::RgbImage band;  // panel rows max(0, top - slack) .. min(height, top + band + slack)
    int row_dy = 0;          // the row's top inside `band`
};
TagBand tag_band(const imaging::RgbImage& panel_rgb, int row_top, const TagGeometry& geom);

// The row's text offset in -slack..+slack: the window of the band's ink profile, starting at
// row_dy + dy, that correlates best with `template_profile` (the earlier offset on a tie);
// 0 when either holds no ink.
int baseline_dy(const imaging::GrayImage& band_gray, int row_dy, const TagGeometry& geom,
                const std::vector<double>& template_profile);

// One tag found: columns start .. end (exclusive) of the band, its label and score.
struct TagHit {
    int start = 0;
    int end = 0;
    std::string label;
    double score = 0.0;
    friend bool operator==(const TagHit&, const TagHit&) = default;
};

// Replaces the measured baseline: (band gray, row_dy) -> offset.
using BaselineFn = std::function<int(const imaging::GrayImage& band_gray, int row_dy)>;

// The tags of one row band, left to right and not overlapping.
//
// Scan: from `search_from_x`, the leftmost column where any template reaches `min_ncc` at
// the baseline (plus each offset of the pass) is a detection; the best (column, template)
// strictly above the gate within the 6 columns from there, at that offset and one pixel
// either way, is recorded; the scan resumes `overlap_px` left of its end, and always at
// least one column right of its start, so a template no wider than the overlap allowance
// still advances. A match may only start left of `row_end` but must fit inside the band.
// `coarse_dys` holds vertical offsets tried, as a second pass, only when the first pass (the
// baseline alone) finds nothing; only its non-zero entries are used.
std::vector<TagHit> find_known_tags(const imaging::RgbImage& tag_band_rgb, int row_dy, int search_from_x,
                                    int row_end, const TagGeometry& geom, TagVocabulary& vocab,
                                    double min_ncc = KNOWN_TAG_SEARCH_MIN_NCC,
                                    const BaselineFn& baseline = {},
                                    const std::vector<int>& coarse_dys = {0});

}  // namespace vessik::screen
