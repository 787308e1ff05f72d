#pragma once
// The client's look in numbers. Lengths named REF_ are pixels at the reference UI scale
// 1.4; at scale s a length L is drawn round(L x s / 1.4) pixels long, halves to the even
// neighbour. Glyph shapes (text, arrows, dots) are placed at continuous positions inside
// those whole-pixel rows, as a client that scales its interface does.
#include "imaging/image.hpp"

namespace vessik::stand_in {

inline constexpr double REFERENCE_UI_SCALE = 1.4;

// --- chrome shared by every game window
inline constexpr int REF_TITLE_DIVIDER_Y = 19;   // last row of the line under the title bar
inline constexpr int REF_DIVIDER_THICKNESS = 2;  // at least 1 row at any scale
inline constexpr double REF_TITLE_BASELINE = 13.2;
inline constexpr int REF_WINDOW_FOOTER = 8;      // parchment below the last row

// --- party window
inline constexpr int REF_PARTY_DIVIDER_Y = 72;   // last row of the header's second line
inline constexpr int REF_PARTY_HEADER = 78;      // outer top edge to the first member row
// The game keeps its party window at least this tall, however few the members: the
// header then sits in its top three tenths, where the scale meter looks for its lines.
inline constexpr int REF_PARTY_MIN_HEIGHT = 260;
inline constexpr double REF_ROW_PITCH = 18.2;
inline constexpr int REF_ROW_BAND = 19;
inline constexpr int REF_DOT_X0 = 2, REF_DOT_Y0 = 1, REF_DOT_X1 = 18, REF_DOT_Y1 = 18;
inline constexpr double REF_DOT_DIAMETER = 12.0;
inline constexpr double REF_RING_WIDTH = 2.0;
inline constexpr int REF_NAME_X = 24;

// --- inventory window
inline constexpr int REF_LIST_TOP = 24;          // outer top edge to the first row
inline constexpr int REF_SEAM_WIDTH = 3;         // at least 2 columns at any scale
inline constexpr double REF_ARROW_LEFT = 7.0;
inline constexpr double REF_ARROW_TIP = 17.0;
inline constexpr double REF_ARROW_HEIGHT = 11.0;
inline constexpr int REF_ICON_X = 30;
inline constexpr int REF_ICON_Y = 2;             // below the row's top
inline constexpr int REF_ICON_SIZE = 16;
inline constexpr int REF_ICON_FRAME = 2;
inline constexpr int REF_TEXT_X = 67;            // where a row's count (or name) begins
inline constexpr double REF_MARK_GAP = 7.0;      // pen gap between a name and its mark

// --- text, on every row of both lists
// The UI font is DejaVu Sans at 10 px to the em per unit of UI scale (14 px at 1.4): a
// parenthesis 3 px wide and 13 px tall, a hyphen 4 px wide and one row tall.
inline constexpr double UI_FONT_PX_PER_SCALE = 10.0;
inline constexpr double REF_ROW_BASELINE = 14.2;  // row top to the text's baseline

// --- colours
inline constexpr imaging::Rgb DESKTOP_TOP{10, 3, 3};
inline constexpr imaging::Rgb DESKTOP_BOTTOM{120, 14, 14};
inline constexpr imaging::Rgb PARCHMENT{214, 181, 132};
inline constexpr int PARCHMENT_GRAIN = 3;         // +- this much on every channel
inline constexpr imaging::Rgb TITLE_BAR{178, 178, 174};
inline constexpr imaging::Rgb TITLE_TEXT{46, 46, 46};
inline constexpr imaging::Rgb DIVIDER{72, 56, 40};
inline constexpr imaging::Rgb SEAM{62, 46, 32};
inline constexpr imaging::Rgb TEXT_INK{30, 24, 18};
inline constexpr imaging::Rgb OFFLINE_INK{150, 117, 80};  // R+G+B 347
inline constexpr imaging::Rgb ONLINE_DOT{237, 32, 41};
inline constexpr imaging::Rgb OFFLINE_RING{24, 20, 16};
inline constexpr imaging::Rgb ARROW{196, 28, 24};
inline constexpr imaging::Rgb ICON_FRAME{44, 34, 26};
inline constexpr imaging::Rgb ICON_GROUND{112, 92, 68};
inline constexpr imaging::Rgb CURSOR_FILL{250, 250, 250};
inline constexpr imaging::Rgb CURSOR_EDGE{0, 0, 0};

// A reference length at a scale, in whole pixels.
int scaled(double ref_px, double ui_scale);
// A scenario length (unscaled client units) at a scale, in whole pixels.
int units_to_px(double units, double ui_scale);
double ui_font_px(double ui_scale);

// Every whole-pixel length of one scale.
struct SceneGeometry {
    double scale = REFERENCE_UI_SCALE;
    double k = 1.0;  // scale / 1.4
    int divider_thickness = 2;
    int title_divider_y = 19;    // last row of the title line
    int party_divider_y = 72;    // last row of the party header's second line
    int party_header = 78;
    double row_pitch = 18.2;
    int row_band = 19;
    imaging::Rect dot;           // inside a row band
    int name_x = 24;
    int list_top = 24;
    int seam_width = 3;
    int icon_x = 30;
    int icon_y = 2;
    int icon_size = 16;
    int icon_frame = 2;
    int text_x = 67;
    int footer = 8;
    int party_min_height = 260;

    static SceneGeometry for_scale(double ui_scale);

    // Row i's top: the accumulated pitch rounded once per row, never a rounded step added up.
    int row_top(int first_row_top, int index) const;
    int party_row_top(int index) const { return row_top(party_header, index); }
    int list_row_top(int index) const { return row_top(list_top, index); }
    // Height of a window holding `rows` rows below `first_row_top`.
    int window_height(int first_row_top, int rows) const;
};

}  // namespace vessik::stand_in
