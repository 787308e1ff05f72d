#pragma once
// Every length the party panel reader uses, at one UI scale. The reference values were
// measured at UI scale 1.4; at scale s each is multiplied by k = s / 1.4 and rounded to
// the nearest pixel (halves to the even neighbour), then raised to its floor.
#include <array>

#include "imaging/image.hpp"
#include "screen_reading/scaled.hpp"

namespace vessik::party {

using Rect = imaging::Rect;

// A pixel position (x right, y down).
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

using screen::REFERENCE_UI_SCALE;
inline constexpr int HEADER_HEIGHT_PX = 78;
inline constexpr double ROW_PITCH_PX = 18.2;
inline constexpr int ROW_BAND_PX = 19;
inline constexpr int NAME_START_X = 24;
inline constexpr int ROW_RIGHT_MARGIN_PX = 8;
inline constexpr int NAME_END_MAX_GAP_PX = 14;
inline constexpr int TRAILING_UNKNOWN_MIN_CLUSTER_COLS = 8;
inline constexpr int REF_TAG_Y_SLACK_PX = 2;
inline constexpr Rect REF_DOT_RECT{2, 1, 18, 18};
inline constexpr Point REF_PROBE_OFFSET{100, 90};
inline constexpr int REF_TAG_OVERLAP_PX = 6;
inline constexpr int REF_BOTTOM_EDGE_RUN = 6;
inline constexpr int REF_PROBE_BAND_HALF_HEIGHT = 40;
inline constexpr int REF_EMPTY_NAME_WIDTH = 60;
// The header's two divider lines, below the panel's outer top edge.
inline constexpr std::array<int, 2> REF_DIVIDER_Y_PX{19, 72};

struct Geometry {
    double scale = REFERENCE_UI_SCALE;
    int header_height_px = HEADER_HEIGHT_PX;
    double row_pitch_px = ROW_PITCH_PX;
    int row_band_px = ROW_BAND_PX;
    Rect dot_rect = REF_DOT_RECT;  // inside a row band, ends exclusive
    int name_start_x = NAME_START_X;
    int row_right_margin_px = ROW_RIGHT_MARGIN_PX;
    int tag_y_slack_px = REF_TAG_Y_SLACK_PX;
    int name_end_max_gap_px = NAME_END_MAX_GAP_PX;
    int trailing_min_cluster_cols = TRAILING_UNKNOWN_MIN_CLUSTER_COLS;
    Point probe_offset = REF_PROBE_OFFSET;  // config corner to a point inside the panel body

    static Geometry for_scale(double scale);

    double k() const { return scale / REFERENCE_UI_SCALE; }
    // Row i's top, panel-relative: the accumulated pitch rounded once per row, so rows
    // never drift the way a rounded step added up would.
    int row_top(int index) const;

    // Lengths derived from the scale that are not part of the row layout.
    int tag_overlap_px() const;        // how far back the tag scan resumes after a match
    int bottom_edge_run() const;       // off-panel rows in a row that make the bottom edge
    int probe_band_half_height() const;  // rows each way of the probe used for column shares
    int empty_name_width() const;      // name width of a row that shows no ink at all

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The reference value at the geometry's scale: value x k rounded half to even, at least floor.
int scaled_px(double ref_px, double k, int floor_px);

inline Geometry reference_geometry() { return Geometry::for_scale(REFERENCE_UI_SCALE); }

}  // namespace vessik::party
