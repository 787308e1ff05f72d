#pragma once
// Everything drawn over the map picture (pins and their names, the "you are here" marker,
// its hover caption, transient replies), the whole-window message shown when the map could
// not be loaded, and the one-line status bar under the map. Takes images and data, returns
// images and text: no window, no file but the font, no clock (staleness arrives decided on
// the MarkerState).
//
// What is drawn is what is hit: composing a frame reports the screen rectangles it drew for
// every pin and for the marker, and picking and hovering test those and nothing else.
//
// The caveat is never dropped: the status bar drops its lowest-priority segments until the
// line fits, and priority 0 (the state word, the head, the accuracy note) always stays.
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.hpp"
#include "imaging/text.hpp"
#include "map_overlay/map_view.hpp"
#include "map_overlay/marker_words.hpp"
#include "map_overlay/pins.hpp"

namespace vessik::map {

// ---------------------------------------------------------------- palette

inline constexpr imaging::Rgb BACKGROUND_COLOUR = MAP_BACKGROUND;  // outside the picture, message screen
inline constexpr imaging::Rgb CHROME_BG{18, 21, 27};          // chrome, pin label, caption and toast boxes
inline constexpr imaging::Rgb CHROME_TEXT{226, 230, 238};     // chrome and toast text
inline constexpr imaging::Rgb DIM_TEXT{150, 158, 172};
inline constexpr std::string_view HOVER_BG_HEX = "#242b38";   // hovered header control
inline constexpr imaging::Rgb MARKER_LIVE{232, 64, 72};
inline constexpr imaging::Rgb MARKER_STALE{150, 158, 172};
inline constexpr imaging::Rgb MARKER_TYPED{108, 158, 246};
inline constexpr imaging::Rgb MARKER_RING{255, 255, 255};
inline constexpr imaging::Rgb MARKER_OUTLINE{36, 14, 16};
inline constexpr imaging::Rgb PIN_FILL{250, 196, 62};
inline constexpr imaging::Rgb PIN_INK{58, 42, 8};  // pin outline, stem and selection dot
inline constexpr imaging::Rgb TOAST_OUTLINE{72, 82, 100};

// "#1a1e26": the window toolkit's spelling of a palette colour.
std::string hex_colour(imaging::Rgb colour);

// ---------------------------------------------------------------- geometry

// Shapes are drawn this many times larger and reduced with Lanczos for smooth edges.
inline constexpr int SUPERSAMPLE = 4;

// The pin's tile: the head's centre 9 px from its left and top, the stem down to its
// bottom row, which sits on the point.
inline constexpr int PIN_TILE_W = 2 * (PIN_HEAD_R_PX + PIN_PAD_PX);  // 18
inline constexpr int PIN_TILE_H = 24;
inline constexpr int PIN_HEAD_CENTRE_PX = PIN_HEAD_R_PX + PIN_PAD_PX;  // 9
inline constexpr int PIN_SELECTED_DOT_R_PX = 4;
inline constexpr int PIN_LABEL_FONT_PX = 12;
inline constexpr int PIN_LABEL_GAP_PX = 3;  // from the point down to the text
inline constexpr int PIN_LABEL_PAD_X_PX = 4;
inline constexpr int PIN_LABEL_PAD_Y_PX = 3;
inline constexpr std::uint8_t PIN_LABEL_ALPHA = 205;
// How far outside the drawing area a pin's point may lie and still be drawn: a pin's head
// stands above its point, so more room above.
inline constexpr int PIN_MARGIN_X_PX = 40;
inline constexpr int PIN_MARGIN_TOP_PX = 60;
inline constexpr int PIN_MARGIN_BOTTOM_PX = 40;

// The marker at four times its size: head radius, tip below the head's centre, padding.
inline constexpr int MARKER_HEAD_R_4X = 36;
inline constexpr int MARKER_TIP_4X = 80;
inline constexpr int MARKER_PAD_4X = 16;
inline constexpr int MARKER_TILE_W = 26;
inline constexpr int MARKER_TILE_H = 37;
inline constexpr int MARKER_TIP_X = 13;  // the tip's pixel inside the final tile
inline constexpr int MARKER_TIP_Y = 33;
inline constexpr int MARKER_RING_R_4X = 30;
inline constexpr int MARKER_RING_W_4X = 6;
inline constexpr int MARKER_OUTLINE_W_4X = 4;
inline constexpr int MARKER_MARGIN_PX = 40;
// A stale ring: eight arcs of 26 degrees, one centred in each 45-degree sector.
inline constexpr double STALE_ARC_DEG = 26.0;
inline constexpr double STALE_ARC_FIRST_DEG = 9.5;

inline constexpr int CAPTION_HEAD_FONT_PX = 13;
inline constexpr int CAPTION_FONT_PX = 11;
inline constexpr int CAPTION_LINE_GAP_PX = 4;
inline constexpr int CAPTION_PAD_PX = 7;
inline constexpr std::uint8_t CAPTION_ALPHA = 222;
inline constexpr int CAPTION_SIDE_MARGIN_PX = 38;  // lines 1 and 2 fit the frame width minus this
inline constexpr int CAPTION_MIN_WIDTH_PX = 40;
inline constexpr int CAPTION_OFFSET_X_PX = 16;
inline constexpr int CAPTION_OFFSET_UP_PX = 12;
inline constexpr int CAPTION_OFFSET_DOWN_PX = 16;

inline constexpr int TOAST_FONT_PX = 12;
inline constexpr int TOAST_SIDE_MARGIN_PX = 42;
inline constexpr int TOAST_MIN_WIDTH_PX = 40;
inline constexpr int TOAST_LINE_GAP_PX = 3;
inline constexpr int TOAST_PAD_PX = 9;
inline constexpr int TOAST_EDGE_PX = 12;
inline constexpr std::uint8_t TOAST_ALPHA = 238;

inline constexpr int MESSAGE_TITLE_FONT_PX = 16;
inline constexpr int MESSAGE_BODY_FONT_PX = 12;
inline constexpr int MESSAGE_LEFT_PX = 24;
inline constexpr int MESSAGE_TITLE_TOP_PX = 28;
inline constexpr int MESSAGE_BODY_TOP_PX = 62;
inline constexpr int MESSAGE_LINE_PITCH_PX = 18;
inline constexpr std::string_view MAP_NOT_LOADED_TITLE = "The world map could not be loaded";

inline constexpr std::string_view ELLIPSIS = "…";

// ---------------------------------------------------------------- shapes

// Where a pin's tile goes for a point on screen, and the part of it that picking tests:
// the tile inset by the padding on the left, top and right, not at the bottom (the stem
// ends on the point).
imaging::Rect pin_tile_rect(double screen_x, double screen_y);
imaging::Rect pin_hit_rect(double screen_x, double screen_y);
// The marker's tile for a tip on screen; the whole tile is its hover rectangle.
imaging::Rect marker_tile_rect(double screen_x, double screen_y);

// The pin's tile (18 × 24, transparent ground), the point at the middle of the bottom row.
imaging::RgbaImage draw_pin_tile(bool selected);
// The marker's tile (26 × 37): a teardrop in the marker's colour (stale grey over hand-set
// blue over live red) with a white ring, whole when fresh, broken into eight arcs when
// stale, so staleness shows without colour.
imaging::RgbaImage draw_marker_tile(bool stale, bool typed);
imaging::Rgb marker_colour(bool stale, bool typed);

// ---------------------------------------------------------------- caption and toast

// Text width in whole pixels, as the layout here measures it.
using Measure = std::function<double(std::string_view)>;

// The text itself when it fits max_width; otherwise characters dropped from its end until
// the rest plus "…" fits (or nothing is left), then "…" added.
std::string shorten_to_width(std::string_view text, double max_width, const Measure& measure);

// The caption box for a tip: right of it and above; to its left when that passes the
// frame's right edge; below it when the top would leave the frame; then pushed inside.
imaging::Rect place_caption(double tip_x, double tip_y, int box_w, int box_h, int frame_w, int frame_h);

// Greedy word wrap to max_width; a single word wider than that stays whole on its line. The
// blanks between two words on one line are kept as many as written; a break drops them.
std::vector<std::string> wrap_words(std::string_view text, double max_width, const Measure& measure);

// The caption, as drawn into a frame: the four lines after shortening, and its box.
struct CaptionLayout {
    std::array<std::string, 4> lines;
    imaging::Rect box;
};
CaptionLayout layout_caption(const MarkerCaption& caption, double tip_x, double tip_y, int frame_w, int frame_h,
                             const imaging::Font& font);
// Draws the caption and its leader line from the tip; returns its box.
imaging::Rect draw_caption(imaging::RgbaImage& image, const MarkerCaption& caption, double tip_x, double tip_y,
                           const imaging::Font& font);

// A transient reply across the top of the map. The image carries alpha; a caller with an
// opaque picture converts it first and back afterwards. None for empty text.
std::optional<imaging::Rect> draw_toast(imaging::RgbaImage& image, std::string_view text, const imaging::Font& font);

// ---------------------------------------------------------------- a frame

// How map pixels land on the drawing area: screen = (map - origin) × zoom. It is the view's
// source box's top-left and zoom, so the frame needs nothing else of the view.
struct ScreenMapping {
    double left = 0.0;
    double top = 0.0;
    double zoom = 1.0;
    imaging::PointF to_screen(double map_x, double map_y) const {
        return {(map_x - left) * zoom, (map_y - top) * zoom};
    }
};

// The view's mapping for a drawing area of view_w × view_h, as MapView::map_to_screen.
ScreenMapping screen_mapping(const MapView& view, int view_w, int view_h);

struct Composed {
    imaging::RgbImage image;
    HitRects pin_rects;  // for every drawn pin: its head's pick rect, and its label box
    std::optional<imaging::Rect> marker_rect;
};

// base is the map crop for this view, already rendered at the drawing area's size (its
// size is the frame's). font is the map's face at any size (the built-in one when the font
// file did not load). show_caption has no default: it decides whether the reading, the
// character and the time are on screen at all.
Composed compose_frame(const imaging::RgbImage& base, const ScreenMapping& mapping, const PinStore& pins,
                       const std::optional<MarkerState>& marker, const std::optional<std::string>& selected_pin_id,
                       bool show_pin_labels, bool show_caption, const std::optional<std::string>& toast,
                       const imaging::Font& font);

// The same for a view: base is MapSource::render of view.source_box at view_w × view_h.
Composed compose_frame(const imaging::RgbImage& base, const MapView& view, int view_w, int view_h,
                       const PinStore& pins, const std::optional<MarkerState>& marker,
                       const std::optional<std::string>& selected_pin_id, bool show_pin_labels, bool show_caption,
                       const std::optional<std::string>& toast, const imaging::Font& font);

// The screen shown instead of the map when it could not be loaded: never a blank window.
// The body is split into lines at its line breaks.
imaging::RgbImage render_message(int width, int height, std::string_view title, std::string_view body,
                                 const imaging::Font& font);

// ---------------------------------------------------------------- status bar

inline constexpr int PRIORITY_ALWAYS = 0;  // state word or reason, the head, the accuracy note
inline constexpr int PRIORITY_ATTRIBUTION = 1;
inline constexpr int PRIORITY_FLUSH = 2;
inline constexpr int PRIORITY_HINT = 3;
inline constexpr int PRIORITY_AUTHOR = 4;
inline constexpr int PRIORITY_ZOOM = 5;
inline constexpr int PRIORITY_EDITION = 6;

inline constexpr std::string_view STATUS_BULLET = "● ";
inline constexpr std::string_view STATUS_SEPARATOR = "  ·  ";
inline constexpr std::string_view HOVER_HINT = "hover the pin for the reading";
inline constexpr int STATUS_LABEL_PAD_PX = 8;
inline constexpr int STATUS_GRIP_PAD_PX = 4;
inline constexpr int STATUS_MIN_BUDGET_PX = 60;

struct StatusSegment {
    std::string text;
    int priority = PRIORITY_ALWAYS;
    bool truncatable = false;
    friend bool operator==(const StatusSegment&, const StatusSegment&) = default;
};

// The segments in display order. credits are taken in order (attribution, byline, edition,
// then any more), empty ones skipped. forecast has no default: pass none when there is none.
std::vector<StatusSegment> status_segments(const std::optional<MarkerState>& marker,
                                           const std::optional<std::string>& reason, double zoom,
                                           std::span<const std::string_view> credits,
                                           const std::optional<std::string>& forecast);

// The width the status text may use, from the window's width and the resize grip's
// requested width (not the label's laid-out width, which is 1 px on the first frame).
int status_budget_px(int window_w, int grip_width_px);

// The line to show within budget_px as measured by the real status font: lowest-priority
// segments dropped first (the last of equal ones first), then the last truncatable segment
// shortened with "…"; priority 0 is never dropped, and a line still too wide is returned
// over budget rather than without its caveat.
std::string join_status(const std::vector<StatusSegment>& segments, double budget_px, const Measure& measure);

// Every segment, nothing dropped.
std::string status_line(const std::vector<StatusSegment>& segments);

// Width in code points: the measure of status_line.
double count_characters(std::string_view text);

}  // namespace vessik::map
