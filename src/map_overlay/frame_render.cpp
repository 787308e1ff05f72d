/*
 * Builds each map frame. The map crop is converted to RGBA, and pins, their name labels, the
 * marker, its caption and a toast are alpha-composited onto it in that order. The result goes back
 * to RGB together with the rectangles drawn for the pins and the marker. Pin and marker shapes are
 * drawn at four times their size, reduced with Lanczos and kept in function-local statics after
 * first use, so each frame only copies and composites them. Text boxes are translucent tiles in
 * the chrome colour, composited the same way. The status bar is built separately: status_segments
 * lists prioritised pieces, and join_status drops and then shortens them to fit a width that a
 * Measure reports.
 */
#include "map_overlay/frame_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "base/utf8.hpp"
#include "imaging/draw.hpp"
#include "imaging/resample.hpp"

namespace vessik::map {
namespace {

using imaging::Box;
using imaging::Ink;
using imaging::PointF;
using imaging::Rect;
using imaging::Rgba;
using imaging::RgbaImage;

// std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int round_px(double v) { return static_cast<int>(std::lround(v)); }

// Drops the last code point of UTF-8 text (a "…" or an em dash is one character).
void pop_code_point(std::string& text) {
    if (text.empty()) return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte. For "ab…", whose last
    // three bytes are E2 80 A6, i stops at E2 and "ab" is left. If only continuation bytes lie
    // before it, i stops at 0 and the string empties.
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.erase(i);
}

Measure measure_with(const imaging::Font& font) {
    // The lambda captures its own copy of the font, so the returned Measure stays usable after the
    // argument is gone.
    return [font](std::string_view text) { return imaging::text_length(font, text); };
}

int text_width_px(const imaging::Font& font, std::string_view text) {
    return static_cast<int>(std::ceil(imaging::text_length(font, text)));
}

int line_height_px(const imaging::Font& font) {
    return static_cast<int>(std::ceil(font.ascent() + font.descent()));
}

// A box of the given size filled with a colour at an alpha, on a transparent tile.
RgbaImage box_tile(int width, int height, imaging::Rgb fill, std::uint8_t alpha) {
    // Zero or negative sizes are raised to 1 so an image can still be made. The whole tile starts
    // as the colour at that alpha, and text is drawn over it.
    return RgbaImage(std::max(width, 1), std::max(height, 1), imaging::with_alpha(fill, alpha));
}

RgbaImage render_pin_tile(bool selected) {
    constexpr int S = SUPERSAMPLE;
    RgbaImage big(PIN_TILE_W * S, PIN_TILE_H * S);
    const double c = PIN_HEAD_CENTRE_PX * S;
    const int r = PIN_HEAD_R_PX * S;
    const int ci = PIN_HEAD_CENTRE_PX * S;
    // The stem first, so the head covers its upper end.
    imaging::draw_line(big, PointF{c, c}, PointF{c, static_cast<double>(big.height() - 1)}, Ink(PIN_INK), S);
    // The head's outline is S / 2 = 2 big pixels wide, which is half a pixel after reduction.
    imaging::draw_ellipse(big, Box{ci - r, ci - r, ci + r, ci + r}, Ink(PIN_FILL), Ink(PIN_INK), S / 2);
    if (selected) {
        const int d = PIN_SELECTED_DOT_R_PX * S;
        imaging::draw_ellipse(big, Box{ci - d, ci - d, ci + d, ci + d}, Ink(PIN_INK));
    }
    return imaging::resize(big, PIN_TILE_W, PIN_TILE_H, imaging::Filter::lanczos);
}

RgbaImage render_marker_tile(bool stale, bool typed) {
    const int w = 2 * (MARKER_HEAD_R_4X + MARKER_PAD_4X);                           // 104
    const int h = MARKER_PAD_4X + MARKER_HEAD_R_4X + MARKER_TIP_4X + MARKER_PAD_4X;  // 148
    RgbaImage big(w, h);
    const double cx = w / 2.0;
    // The tip lies MARKER_TIP_4X below the head's centre, at y = 52 + 80 = 132. After the fourfold
    // reduction, the centre x of 52 and the tip y of 132 become 13 and 33, the MARKER_TIP_X and
    // MARKER_TIP_Y that marker_tile_rect aligns to the screen point.
    const double cy = MARKER_PAD_4X + MARKER_HEAD_R_4X;  // 52
    const double r = MARKER_HEAD_R_4X;
    // The body: the tip, then the head circle from one tangent point over the top to the other.
    const double tangent = std::acos(r / MARKER_TIP_4X) * 180.0 / std::numbers::pi;
    // With y pointing down, 90° points at the tip. A tangent from the tip touches the circle
    // acos(36 / 80) ≈ 63.3° from that direction. The arc therefore runs from about 153.3° through
    // 180°, 270° (the top) and 360° to about 386.7°, which is 233.5° in all.
    const double start = 90.0 + tangent;
    const double end = 450.0 - tangent;
    // The polygon starts at the tip and closes from the last arc point back to it, which gives the
    // teardrop's two straight sides.
    std::vector<PointF> body{{cx, cy + MARKER_TIP_4X}};
    // The 65 points (i from 0 to 64 inclusive) put both tangent points on the outline.
    for (int i = 0; i <= 64; ++i) {
        const double a = (start + (end - start) * i / 64.0) * std::numbers::pi / 180.0;
        body.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    imaging::draw_polygon(big, std::span<const PointF>(body), Ink(marker_colour(stale, typed)), Ink(MARKER_OUTLINE),
                          MARKER_OUTLINE_W_4X);
    const int rr = MARKER_RING_R_4X;
    const Box ring{static_cast<int>(cx) - rr, static_cast<int>(cy) - rr, static_cast<int>(cx) + rr,
                   static_cast<int>(cy) + rr};
    if (!stale) {
        imaging::draw_arc(big, ring, 0.0, 360.0, Ink(MARKER_RING), MARKER_RING_W_4X);
    } else {
        for (int k = 0; k < 8; ++k) {
            // Arc k covers 45k + 9.5° to 45k + 35.5°, centred on 45k + 22.5°, which leaves gaps of
            // 19°.
            const double a0 = 45.0 * k + STALE_ARC_FIRST_DEG;
            imaging::draw_arc(big, ring, a0, a0 + STALE_ARC_DEG, Ink(MARKER_RING), MARKER_RING_W_4X);
        }
    }
    // 104 × 148 divides by four exactly into 26 × 37.
    return imaging::resize(big, MARKER_TILE_W, MARKER_TILE_H, imaging::Filter::lanczos);
}

// The name under a pin, on its own tile; returns the label box.
Rect draw_pin_label(RgbaImage& frame, std::string_view name, PointF point, const imaging::Font& font) {
    const imaging::Font f = font.with_size(PIN_LABEL_FONT_PX);
    const imaging::TextBox ink = imaging::text_bbox(f, name);
    // The ink is centred on the point horizontally and starts PIN_LABEL_GAP_PX below it, and the
    // box adds the padding. Example: ink 40 wide at point (100, 50) gives ink_x 80, ink_y 53, and
    // a box from (76, 50) to (124, 53 + height + 3).
    const int ink_x = round_px(point.x - ink.width() / 2.0);
    const int ink_y = round_px(point.y) + PIN_LABEL_GAP_PX;
    const Rect box{ink_x - PIN_LABEL_PAD_X_PX, ink_y - PIN_LABEL_PAD_Y_PX, ink_x + ink.width() + PIN_LABEL_PAD_X_PX,
                   ink_y + ink.height() + PIN_LABEL_PAD_Y_PX};
    RgbaImage tile = box_tile(box.width(), box.height(), CHROME_BG, PIN_LABEL_ALPHA);
    imaging::draw_text_ink_at(tile, PIN_LABEL_PAD_X_PX, PIN_LABEL_PAD_Y_PX, name, f, Ink(CHROME_TEXT));
    imaging::alpha_composite(frame, tile, box.left, box.top);
    // The box is returned so compose_frame can add it to the pin's hit rectangles.
    return box;
}

// Joins the kept segments, by index and in order, with the separator. The one whose index equals
// shortened is written as replacement plus the ellipsis. The default shortened, the largest
// size_t, matches no index, so nothing is replaced.
std::string join_kept(const std::vector<StatusSegment>& segments, const std::vector<std::size_t>& kept,
                      std::size_t shortened = std::numeric_limits<std::size_t>::max(),
                      std::string_view replacement = {}) {
    std::string line;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) line += STATUS_SEPARATOR;
        if (kept[i] == shortened) {
            line += replacement;
            line += ELLIPSIS;
        } else {
            line += segments[kept[i]].text;
        }
    }
    return line;
}

}  // namespace

std::string hex_colour(imaging::Rgb colour) {
    // The seven characters "#rrggbb" plus the terminating NUL fill the eight bytes; {26, 30, 38}
    // gives "#1a1e26".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

// ---------------------------------------------------------------- shapes

Rect pin_tile_rect(double screen_x, double screen_y) {
    // The tile's left is the point minus the head-centre offset, and its top is PIN_TILE_H - 1
    // rows above the point, so the bottom row lands on the point. For (100.4, 50.6), the tile
    // starts at (91, 28) and its row 23 is screen row 51.
    return Rect::from_size(round_px(screen_x - PIN_HEAD_CENTRE_PX), round_px(screen_y - (PIN_TILE_H - 1)), PIN_TILE_W,
                           PIN_TILE_H);
}

Rect pin_hit_rect(double screen_x, double screen_y) {
    const Rect tile = pin_tile_rect(screen_x, screen_y);
    return {tile.left + PIN_PAD_PX, tile.top + PIN_PAD_PX, tile.right - PIN_PAD_PX, tile.bottom};
}

Rect marker_tile_rect(double screen_x, double screen_y) {
    // Subtracting (13, 33) and rounding puts the tile's tip pixel on the rounded screen point.
    return Rect::from_size(round_px(screen_x - MARKER_TIP_X), round_px(screen_y - MARKER_TIP_Y), MARKER_TILE_W,
                           MARKER_TILE_H);
}

imaging::Rgb marker_colour(bool stale, bool typed) {
    // Stale is checked first, so a stale hand-set marker is grey, not blue.
    if (stale) return MARKER_STALE;
    if (typed) return MARKER_TYPED;
    return MARKER_LIVE;
}

RgbaImage draw_pin_tile(bool selected) {
    // Every pin of every frame uses one of these two tiles: draw each once.
    static const std::array<RgbaImage, 2> tiles{render_pin_tile(false), render_pin_tile(true)};
    return tiles[selected ? 1 : 0];
}

RgbaImage draw_marker_tile(bool stale, bool typed) {
    static const std::array<RgbaImage, 4> tiles{render_marker_tile(false, false), render_marker_tile(false, true),
                                                render_marker_tile(true, false), render_marker_tile(true, true)};
    // The index is stale × 2 + typed, which matches the listed order: false/false, false/true,
    // true/false, true/true.
    return tiles[(stale ? 2 : 0) + (typed ? 1 : 0)];
}

// ---------------------------------------------------------------- caption and toast

std::string shorten_to_width(std::string_view text, double max_width, const Measure& measure) {
    // Text that fits is returned unchanged, without the ellipsis.
    if (measure(text) <= max_width) return std::string(text);
    std::string kept(text);
    while (!kept.empty() && measure(kept + std::string(ELLIPSIS)) > max_width) pop_code_point(kept);
    return kept + std::string(ELLIPSIS);
}

Rect place_caption(double tip_x, double tip_y, int box_w, int box_h, int frame_w, int frame_h) {
    const int tx = round_px(tip_x);
    const int ty = round_px(tip_y);
    int left = tx + CAPTION_OFFSET_X_PX;
    int top = ty - CAPTION_OFFSET_UP_PX - box_h;
    // Example: a frame of 400 × 300, a tip at (390, 20) and a box of 120 × 60. A left of 406
    // overflows, so left becomes 390 − 16 − 120 = 254. A top of 20 − 12 − 60 = −52 is above the
    // frame, so top becomes 20 + 16 = 36. Neither clamp changes them.
    if (left + box_w > frame_w) left = tx - CAPTION_OFFSET_X_PX - box_w;
    if (top < 0) top = ty + CAPTION_OFFSET_DOWN_PX;
    // min is applied before max, so a box wider or taller than the frame is pinned to 0 and
    // overflows on the right or bottom.
    left = std::max(std::min(left, frame_w - box_w), 0);
    top = std::max(std::min(top, frame_h - box_h), 0);
    return Rect::from_size(left, top, box_w, box_h);
}

std::vector<std::string> wrap_words(std::string_view text, double max_width, const Measure& measure) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n", pos);
        if (start == std::string_view::npos) break;
        std::size_t stop = text.find_first_of(" \t\r\n", start);
        if (stop == std::string_view::npos) stop = text.size();
        const std::string_view word = text.substr(start, stop - start);
        // The gap as written: the toasts set their parts apart with double and triple blanks.
        const std::size_t gap = start - pos;
        pos = stop;
        // The first word of a line drops the gap before it, so leading blanks, and the blanks at a
        // break, vanish.
        if (current.empty()) {
            current = word;
            continue;
        }
        // Each blank character in the gap, including tabs and line breaks, becomes one space. A
        // line break in the text does not force a new line.
        std::string candidate = current + std::string(gap, ' ') + std::string(word);
        // A word that does not fit starts the next line even when it alone is wider than
        // max_width, so no line is empty.
        if (measure(candidate) <= max_width) {
            current = std::move(candidate);
        } else {
            lines.push_back(std::move(current));
            current = word;
        }
    }
    // Empty or all-blank text yields no lines, which draw_toast treats as nothing to draw.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

CaptionLayout layout_caption(const MarkerCaption& caption, double tip_x, double tip_y, int frame_w, int frame_h,
                             const imaging::Font& font) {
    const imaging::Font head = font.with_size(CAPTION_HEAD_FONT_PX);
    const imaging::Font body = font.with_size(CAPTION_FONT_PX);
    // Example: a frame 300 wide allows 262 px. The floor of 40 keeps a tiny frame usable.
    const double max_w = std::max(frame_w - CAPTION_SIDE_MARGIN_PX, CAPTION_MIN_WIDTH_PX);
    CaptionLayout layout;
    // The caveat lines are never shortened: a clipped caveat is no caveat.
    layout.lines = {shorten_to_width(caption[0], max_w, measure_with(head)),
                    shorten_to_width(caption[1], max_w, measure_with(body)), caption[2], caption[3]};
    // The width is that of the widest line, each measured in its own font: 13 px for the head, 11
    // px for the other three.
    int text_w = text_width_px(head, layout.lines[0]);
    for (int i = 1; i < 4; ++i) text_w = std::max(text_w, text_width_px(body, layout.lines[i]));
    // One head line, three body lines, and three gaps between the four lines. The padding is added
    // on each side in the call below.
    const int text_h = line_height_px(head) + 3 * line_height_px(body) + 3 * CAPTION_LINE_GAP_PX;
    layout.box = place_caption(tip_x, tip_y, text_w + 2 * CAPTION_PAD_PX, text_h + 2 * CAPTION_PAD_PX, frame_w, frame_h);
    return layout;
}

Rect draw_caption(RgbaImage& image, const MarkerCaption& caption, double tip_x, double tip_y,
                  const imaging::Font& font) {
    // The layout is recomputed from the image's own size, so the drawn box matches what
    // layout_caption reports for this frame.
    const CaptionLayout layout = layout_caption(caption, tip_x, tip_y, image.width(), image.height(), font);
    const Rect box = layout.box;
    // The leader runs from the tip to the nearest pixel of the box's edge.
    const double near_x = std::clamp(tip_x, static_cast<double>(box.left), static_cast<double>(box.right - 1));
    const double near_y = std::clamp(tip_y, static_cast<double>(box.top), static_cast<double>(box.bottom - 1));
    // The leader is drawn before the tile, so the translucent box is composited over its end.
    imaging::draw_line(image, PointF{tip_x, tip_y}, PointF{near_x, near_y}, Ink(DIM_TEXT));

    RgbaImage tile = box_tile(box.width(), box.height(), CHROME_BG, CAPTION_ALPHA);
    const imaging::Font head = font.with_size(CAPTION_HEAD_FONT_PX);
    const imaging::Font body = font.with_size(CAPTION_FONT_PX);
    double y = CAPTION_PAD_PX;
    imaging::draw_text(tile, PointF{double(CAPTION_PAD_PX), y}, layout.lines[0], head, Ink(CHROME_TEXT));
    // Lines advance by the same heights and gaps that layout_caption summed, so the last line ends
    // CAPTION_PAD_PX above the box's bottom.
    y += line_height_px(head) + CAPTION_LINE_GAP_PX;
    for (int i = 1; i < 4; ++i) {
        imaging::draw_text(tile, PointF{double(CAPTION_PAD_PX), y}, layout.lines[i], body, Ink(DIM_TEXT));
        y += line_height_px(body) + CAPTION_LINE_GAP_PX;
    }
    imaging::alpha_composite(image, tile, box.left, box.top);
    return box;
}

std::optional<Rect> draw_toast(RgbaImage& image, std::string_view text, const imaging::Font& font) {
    const imaging::Font f = font.with_size(TOAST_FONT_PX);
    const double max_w = std::max(image.width() - TOAST_SIDE_MARGIN_PX, TOAST_MIN_WIDTH_PX);
    const std::vector<std::string> lines = wrap_words(text, max_w, measure_with(f));
    // Nothing is drawn, and no box is returned, when the text has no words.
    if (lines.empty()) return std::nullopt;
    int text_w = 0;
    for (const auto& line : lines) text_w = std::max(text_w, text_width_px(f, line));
    const int lh = line_height_px(f);
    const int n = static_cast<int>(lines.size());
    const int box_w = text_w + 2 * TOAST_PAD_PX;
    // Example: two lines of 15 px give 2 × 15 + 3 + 2 × 9 = 51 px.
    const int box_h = n * lh + (n - 1) * TOAST_LINE_GAP_PX + 2 * TOAST_PAD_PX;
    // The box is centred horizontally, but its left is never less than TOAST_EDGE_PX, and its top
    // is always TOAST_EDGE_PX. A box wider than the image overflows on the right.
    const Rect box = Rect::from_size(std::max((image.width() - box_w) / 2, TOAST_EDGE_PX), TOAST_EDGE_PX, box_w, box_h);

    RgbaImage tile = box_tile(box_w, box_h, CHROME_BG, TOAST_ALPHA);
    // The outline runs along the tile's outermost pixels, from 0 to size − 1.
    imaging::draw_rectangle(tile, Box{0, 0, box_w - 1, box_h - 1}, std::nullopt, Ink(TOAST_OUTLINE));
    for (int i = 0; i < n; ++i)
        imaging::draw_text(tile, PointF{double(TOAST_PAD_PX), double(TOAST_PAD_PX + i * (lh + TOAST_LINE_GAP_PX))},
                           lines[static_cast<std::size_t>(i)], f, Ink(CHROME_TEXT));
    imaging::alpha_composite(image, tile, box.left, box.top);
    return box;
}

// ---------------------------------------------------------------- a frame

Composed compose_frame(const imaging::RgbImage& base, const ScreenMapping& mapping, const PinStore& pins,
                       const std::optional<MarkerState>& marker, const std::optional<std::string>& selected_pin_id,
                       bool show_pin_labels, bool show_caption, const std::optional<std::string>& toast,
                       const imaging::Font& font) {
    // RGBA lets tiles with alpha composite over the crop; the frame returns to RGB at the end.
    RgbaImage frame = imaging::to_rgba(base);
    const double w = frame.width();
    const double h = frame.height();
    Composed out;
    for (const Pin& pin : pins) {
        const PointF p = mapping.to_screen(pin.map_x, pin.map_y);
        // Pins whose point lies beyond the margins are skipped and get no hit rectangles. The top
        // margin is larger because the head stands up to 24 px above the point.
        if (p.x < -PIN_MARGIN_X_PX || p.x > w + PIN_MARGIN_X_PX || p.y < -PIN_MARGIN_TOP_PX ||
            p.y > h + PIN_MARGIN_BOTTOM_PX)
            continue;
        const bool selected = selected_pin_id && *selected_pin_id == pin.pin_id;
        const Rect tile = pin_tile_rect(p.x, p.y);
        // Pins are drawn in store order, each label right after its pin, so a later pin or label
        // covers an earlier one.
        imaging::alpha_composite(frame, draw_pin_tile(selected), tile.left, tile.top);
        std::vector<Rect> rects{pin_hit_rect(p.x, p.y)};
        if (show_pin_labels && !pin.name.empty()) rects.push_back(draw_pin_label(frame, pin.name, p, font));
        // Keyed by pin_id: a repeated id keeps only the rectangles of the last pin drawn with it.
        out.pin_rects[pin.pin_id] = std::move(rects);
    }
    // The marker follows all pins, so it is drawn over them, and its caption is drawn over the
    // marker.
    if (marker) {
        const PointF tip = mapping.to_screen(marker->map_x, marker->map_y);
        if (tip.x >= -MARKER_MARGIN_PX && tip.x <= w + MARKER_MARGIN_PX && tip.y >= -MARKER_MARGIN_PX &&
            tip.y <= h + MARKER_MARGIN_PX) {
            const Rect tile = marker_tile_rect(tip.x, tip.y);
            imaging::alpha_composite(frame, draw_marker_tile(marker->stale, marker->typed), tile.left, tile.top);
            // The caption's box is not recorded. A marker outside the margin leaves marker_rect
            // empty.
            out.marker_rect = tile;
            if (show_caption) draw_caption(frame, marker_caption(*marker), tip.x, tip.y, font);
        }
    }
    // The toast comes last, above everything else. Its box is not needed here.
    if (toast) (void)draw_toast(frame, *toast, font);
    out.image = imaging::to_rgb(frame);
    return out;
}

ScreenMapping screen_mapping(const MapView& view, int view_w, int view_h) {
    const MapBox box = view.source_box(view_w, view_h);
    // Only the source box's top-left and the zoom are kept; to_screen subtracts that origin and
    // multiplies by the zoom.
    return {box.left, box.top, view.zoom};
}

Composed compose_frame(const imaging::RgbImage& base, const MapView& view, int view_w, int view_h,
                       const PinStore& pins, const std::optional<MarkerState>& marker,
                       const std::optional<std::string>& selected_pin_id, bool show_pin_labels, bool show_caption,
                       const std::optional<std::string>& toast, const imaging::Font& font) {
    return compose_frame(base, screen_mapping(view, view_w, view_h), pins, marker, selected_pin_id, show_pin_labels,
                         show_caption, toast, font);
}

imaging::RgbImage render_message(int width, int height, std::string_view title, std::string_view body,
                                 const imaging::Font& font) {
    // The image is at least 1 × 1, even for zero or negative sizes.
    imaging::RgbImage image(std::max(width, 1), std::max(height, 1), BACKGROUND_COLOUR);
    imaging::draw_text(image, PointF{double(MESSAGE_LEFT_PX), double(MESSAGE_TITLE_TOP_PX)}, title,
                       font.with_size(MESSAGE_TITLE_FONT_PX), Ink(CHROME_TEXT));
    const imaging::Font f = font.with_size(MESSAGE_BODY_FONT_PX);
    int y = MESSAGE_BODY_TOP_PX;
    std::size_t pos = 0;
    // Using <= makes an empty body draw one empty line, and a trailing line break adds a final
    // empty line. After the last piece, pos becomes size + 1 and the loop ends. Example: "a\nb"
    // draws a at y 62 and b at y 80.
    while (pos <= body.size()) {
        std::size_t stop = body.find('\n', pos);
        if (stop == std::string_view::npos) stop = body.size();
        std::string_view line = body.substr(pos, stop - pos);
        // A carriage return before the break is removed, so CRLF text draws like LF text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        imaging::draw_text(image, PointF{double(MESSAGE_LEFT_PX), double(y)}, line, f, Ink(DIM_TEXT));
        // Lines are neither wrapped nor clipped, so a long body can run past the right or bottom
        // edge.
        y += MESSAGE_LINE_PITCH_PX;
        pos = stop + 1;
    }
    return image;
}

// ---------------------------------------------------------------- status bar

std::vector<StatusSegment> status_segments(const std::optional<MarkerState>& marker,
                                           const std::optional<std::string>& reason, double zoom,
                                           std::span<const std::string_view> credits,
                                           const std::optional<std::string>& forecast) {
    std::vector<StatusSegment> segments;
    const std::string bullet(STATUS_BULLET);
    // With a reason, its text leads and is marked truncatable. Otherwise the marker's head or
    // NO_MARKER_HEAD leads.
    if (reason)
        segments.push_back({bullet + humanise_reason(*reason), PRIORITY_ALWAYS, true});
    else if (marker)
        segments.push_back({bullet + std::string(marker_head(*marker)), PRIORITY_ALWAYS});
    else
        segments.push_back({bullet + std::string(NO_MARKER_HEAD), PRIORITY_ALWAYS});
    // The caveat follows the marker being shown, not the reason being absent.
    if (marker) {
        // When a reason took the first place, the marker's head still appears as its own
        // priority-0 segment.
        if (reason) segments.push_back({std::string(marker_head(*marker)), PRIORITY_ALWAYS});
        segments.push_back({std::string(ACCURACY_NOTE), PRIORITY_ALWAYS});
        segments.push_back({std::string(HOVER_HINT), PRIORITY_HINT});
    }
    if (forecast) segments.push_back({*forecast, PRIORITY_FLUSH});
    // Halves to the even neighbour, the default rounding mode.
    const double percent = std::nearbyint(zoom * 100.0);
    char zoom_text[32];
    // -0.0 compares equal to 0.0, so a zoom that rounds to negative zero prints "0%" rather than
    // "-0%".
    std::snprintf(zoom_text, sizeof zoom_text, "%.0f%%", percent == 0.0 ? 0.0 : percent);
    segments.push_back({zoom_text, PRIORITY_ZOOM});
    for (std::size_t i = 0; i < credits.size(); ++i) {
        if (credits[i].empty()) continue;
        // Priority follows a credit's position in the span, not its place among the non-empty
        // ones. An empty first credit leaves the second as author, not attribution.
        const int priority = i == 0 ? PRIORITY_ATTRIBUTION : i == 1 ? PRIORITY_AUTHOR : PRIORITY_EDITION;
        segments.push_back({std::string(credits[i]), priority});
    }
    return segments;
}

int status_budget_px(int window_w, int grip_width_px) {
    const int grip_allowance = grip_width_px + 2 * STATUS_GRIP_PAD_PX;
    // Example: a window 800 wide with a 16 px grip gives 800 − 16 − 24 = 760. The result never
    // falls below 60.
    return std::max(window_w - 2 * STATUS_LABEL_PAD_PX - grip_allowance, STATUS_MIN_BUDGET_PX);
}

std::string join_status(const std::vector<StatusSegment>& segments, double budget_px, const Measure& measure) {
    // kept holds segment indices in display order. Dropping erases from it, so the remaining order
    // is kept.
    std::vector<std::size_t> kept(segments.size());
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = i;
    for (;;) {
        std::string line = join_kept(segments, kept);
        if (measure(line) <= budget_px) return line;
        // The highest priority goes first, the last of equal ones first; 0 never goes.
        std::optional<std::size_t> drop;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const int p = segments[kept[i]].priority;
            // >= makes the last kept segment of the highest priority win. With priorities 0, 3, 5,
            // 3, the 5 goes first, then the second 3, then the first 3.
            if (p > PRIORITY_ALWAYS && (!drop || p >= segments[kept[*drop]].priority)) drop = i;
        }
        // Only priority-0 segments remain, and the line is still too wide.
        if (!drop) break;
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*drop));
    }
    std::optional<std::size_t> cut;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (segments[kept[i]].truncatable && !segments[kept[i]].text.empty()) cut = kept[i];
    if (!cut) return join_kept(segments, kept);  // over budget: a clipped caveat beats a missing one
    std::string text = segments[*cut].text;
    std::string line;
    // Each pass removes one code point and rejoins with the ellipsis. If the text empties, that
    // segment shows "…" alone, and the line is returned even if still too wide.
    do {
        pop_code_point(text);
        line = join_kept(segments, kept, *cut, text);
    } while (!text.empty() && measure(line) > budget_px);
    return line;
}

double count_characters(std::string_view text) {
    double n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string status_line(const std::vector<StatusSegment>& segments) {
    // An infinite budget fits any finite width, so the first join, with nothing dropped, is
    // returned.
    return join_status(segments, std::numeric_limits<double>::infinity(), count_characters);
}

}  // namespace vessik::map
