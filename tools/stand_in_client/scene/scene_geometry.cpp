/*
 * Turns the layout's reference lengths into whole pixels for one UI scale. for_scale computes
 * every length once through scaled, then raises a few of them to a floor so that thin lines, seams
 * and icons never shrink away at small scales. The row pitch alone stays fractional, and row_top
 * rounds the running offset once per row. At scale 0.7 the seam is max(2, round(1.5)) = 2 and the
 * divider is max(1, round(1.0)) = 1.
 */
#include "stand_in_client/scene/scene_geometry.hpp"

#include <algorithm>

#include "imaging/rounding.hpp"

namespace vessik::stand_in {

// Ratio to the reference scale, halves to even: scaled(19, 2.0) = round(27.14) = 27.
int scaled(double ref_px, double ui_scale) {
    return imaging::round_half_even_int(ref_px * (ui_scale / REFERENCE_UI_SCALE));
}

int units_to_px(double units, double ui_scale) { return imaging::round_half_even_int(units * ui_scale); }

double ui_font_px(double ui_scale) { return UI_FONT_PX_PER_SCALE * ui_scale; }

SceneGeometry SceneGeometry::for_scale(double ui_scale) {
    SceneGeometry g;
    g.scale = ui_scale;
    g.k = ui_scale / REFERENCE_UI_SCALE;
    g.divider_thickness = std::max(1, scaled(REF_DIVIDER_THICKNESS, ui_scale));
    g.title_divider_y = scaled(REF_TITLE_DIVIDER_Y, ui_scale);
    g.party_divider_y = scaled(REF_PARTY_DIVIDER_Y, ui_scale);
    g.party_header = scaled(REF_PARTY_HEADER, ui_scale);
    // Kept unrounded. At 1.4, row five starts round(5 x 18.2) = 91 below the first, where five
    // rounded steps of 18 would give 90.
    g.row_pitch = REF_ROW_PITCH * g.k;
    g.row_band = std::max(1, scaled(REF_ROW_BAND, ui_scale));
    g.dot = {scaled(REF_DOT_X0, ui_scale), scaled(REF_DOT_Y0, ui_scale), scaled(REF_DOT_X1, ui_scale),
             scaled(REF_DOT_Y1, ui_scale)};
    g.name_x = scaled(REF_NAME_X, ui_scale);
    g.list_top = scaled(REF_LIST_TOP, ui_scale);
    // A seam narrower than two columns would not part two lists.
    g.seam_width = std::max(2, scaled(REF_SEAM_WIDTH, ui_scale));
    g.icon_x = scaled(REF_ICON_X, ui_scale);
    g.icon_y = scaled(REF_ICON_Y, ui_scale);
    g.icon_size = std::max(3, scaled(REF_ICON_SIZE, ui_scale));
    g.icon_frame = std::max(1, scaled(REF_ICON_FRAME, ui_scale));
    g.text_x = scaled(REF_TEXT_X, ui_scale);
    g.footer = scaled(REF_WINDOW_FOOTER, ui_scale);
    g.party_min_height = scaled(REF_PARTY_MIN_HEIGHT, ui_scale);
    return g;
}

int SceneGeometry::row_top(int first_row_top, int index) const {
    return first_row_top + imaging::round_half_even_int(index * row_pitch);
}

// The top of the row after the last one marks where the last row ends. At 1.4, two list rows end
// at 24 + round(36.4) = 60, and the footer makes the window 68 tall.
int SceneGeometry::window_height(int first_row_top, int rows) const {
    return row_top(first_row_top, rows) + footer;
}

}  // namespace vessik::stand_in
