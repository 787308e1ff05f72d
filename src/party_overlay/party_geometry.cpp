/*
 * Turns a UI scale into the panel's pixel sizes: for_scale scales each reference length by k()
 * once through scaled_by_k, and the accessors below scale further lengths on demand.
 */
#include "party_overlay/party_geometry.hpp"

#include <algorithm>
#include <limits>

#include "imaging/rounding.hpp"

namespace vessik::party {

namespace {
// The smallest int, passed as the third argument where a length has no lower bound of its own.
constexpr int NO_FLOOR = std::numeric_limits<int>::min();
using screen::scaled_by_k;
}  // namespace

Geometry Geometry::for_scale(double scale) {
    Geometry g;
    // Set before k() is read, since k() is taken from g.scale.
    g.scale = scale;
    const double k = g.k();
    g.header_height_px = scaled_by_k(screen::HEADER_HEIGHT_PX, k, NO_FLOOR);
    // Kept unrounded so row_top rounds each row once; with a pitch of 10.5, row 3 sits at header +
    // 32, not header + 30.
    g.row_pitch_px = screen::REF_ROW_PITCH_PX * k;
    g.row_band_px = scaled_by_k(screen::ROW_BAND_PX, k, 1);
    g.dot_rect = {scaled_by_k(screen::REF_DOT_RECT.left, k, NO_FLOOR), scaled_by_k(screen::REF_DOT_RECT.top, k, NO_FLOOR),
                  scaled_by_k(screen::REF_DOT_RECT.right, k, NO_FLOOR), scaled_by_k(screen::REF_DOT_RECT.bottom, k, NO_FLOOR)};
    g.name_start_x = scaled_by_k(screen::NAME_START_X, k, NO_FLOOR);
    g.row_right_margin_px = scaled_by_k(ROW_RIGHT_MARGIN_PX, k, NO_FLOOR);
    g.tag_y_slack_px = scaled_by_k(screen::TAG_MATCH_Y_SLACK_PX, k, 0);
    g.name_end_max_gap_px = scaled_by_k(screen::NAME_END_MAX_GAP_PX, k, 1);
    g.trailing_min_cluster_cols = scaled_by_k(TRAILING_UNKNOWN_MIN_CLUSTER_COLS, k, 1);
    g.probe_offset = {scaled_by_k(REF_PROBE_OFFSET.x, k, NO_FLOOR), scaled_by_k(REF_PROBE_OFFSET.y, k, NO_FLOOR)};
    return g;
}

int Geometry::row_top(int index) const {
    return header_height_px + imaging::round_half_even_int(index * row_pitch_px);
}

int Geometry::tag_overlap_px() const { return scaled_by_k(screen::TAG_OVERLAP_ALLOWANCE_PX, k(), 1); }
// Floored at 2, the locator's bottom-edge run.
int Geometry::bottom_edge_run() const { return scaled_by_k(REF_BOTTOM_EDGE_RUN, k(), 2); }
// Floored at 6, the probe band's half-height.
int Geometry::probe_band_half_height() const { return scaled_by_k(REF_PROBE_BAND_HALF_HEIGHT, k(), 6); }
int Geometry::empty_name_width() const { return scaled_by_k(REF_EMPTY_NAME_WIDTH, k(), NO_FLOOR); }

}  // namespace vessik::party
