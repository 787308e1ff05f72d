#pragma once
// Every length the party panel reader uses, at one UI scale. The reference values were
// measured at UI scale 1.4; at scale s each is multiplied by k = s / 1.4 and rounded to
// the nearest pixel (halves to the even neighbour), then raised to its floor
// (screen::scaled_by_k).
#include <array>

#include "imaging/image.hpp"
#include "screen_reading/client_look.hpp"
#include "screen_reading/tag_reader.hpp"

namespace vessik::party {

using Rect = imaging::Rect;

// A pixel position (x right, y down).
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

using screen::REFERENCE_UI_SCALE;
// The rest of the client's look (header, row band and pitch, dot box, name column) is
// screen_reading's client_look; these lengths are the reader's own.
inline constexpr int ROW_RIGHT_MARGIN_PX = 8;
inline constexpr int TRAILING_UNKNOWN_MIN_CLUSTER_COLS = 8;
inline constexpr Point REF_PROBE_OFFSET{100, 90};
inline constexpr int REF_BOTTOM_EDGE_RUN = 6;
inline constexpr int REF_PROBE_BAND_HALF_HEIGHT = 40;
inline constexpr int REF_EMPTY_NAME_WIDTH = 60;

struct Geometry {
    double scale = REFERENCE_UI_SCALE;
    int header_height_px = screen::HEADER_HEIGHT_PX;
    double row_pitch_px = screen::REF_ROW_PITCH_PX;
    int row_band_px = screen::ROW_BAND_PX;
    Rect dot_rect = screen::REF_DOT_RECT;  // inside a row band, ends exclusive
    int name_start_x = screen::NAME_START_X;
    int row_right_margin_px = ROW_RIGHT_MARGIN_PX;
    int tag_y_slack_px = screen::TAG_MATCH_Y_SLACK_PX;
    int name_end_max_gap_px = screen::NAME_END_MAX_GAP_PX;  // the step from one ink column to the next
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

inline Geometry reference_geometry() { return Geometry::for_scale(REFERENCE_UI_SCALE); }

}  // namespace vessik::party
