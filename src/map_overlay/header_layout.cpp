/*
 * Computes the header strip's geometry and the collapsed puck's picture, with no window involved.
 * layout_header walks HEADER_CONTROLS from the right edge, sizing each box with control_width_px.
 * It then places the hint label and leaves the remainder to the title. hit_header maps a pointer
 * position back onto that layout, and header_hint turns a hovered key into its hint text. For the
 * puck, puck_line and puck_width decide the caption and size, render_puck draws them, puck_key
 * captures what the picture depends on, and place_puck clamps a saved position into the work area.
 */
#include "map_overlay/header_layout.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "imaging/draw.hpp"
#include "imaging/resample.hpp"
#include "map_overlay/frame_render.hpp"

namespace vessik::map {

bool HeaderControl::small_font() const { return count_characters(label) > 2; }

// Linear search over the declared controls; the pointer refers into the static array, or is
// nullptr for an unknown key.
const HeaderControl* find_header_control(std::string_view key) {
    for (const HeaderControl& c : HEADER_CONTROLS)
        if (c.key == key) return &c;
    return nullptr;
}

std::vector<std::string> missing_header_commands(const HeaderCommands& commands) {
    std::vector<std::string> missing;
    for (const HeaderControl& c : HEADER_CONTROLS) {
        const auto found = commands.find(c.key);
        // A key mapped to an empty std::function counts as missing just like an absent key, since
        // calling it would throw std::bad_function_call.
        if (found == commands.end() || !found->second) missing.emplace_back(c.key);
    }
    return missing;
}

void require_header_commands(const HeaderCommands& commands) {
    const std::vector<std::string> missing = missing_header_commands(commands);
    if (missing.empty()) return;
    std::string text = "header controls declared with no command: ";
    // Keys keep declaration order, e.g. with quit and goto missing the message ends "quit, goto".
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) text += ", ";
        text += missing[i];
    }
    throw std::invalid_argument(text);
}

int control_width_px(const HeaderControl& control, const HeaderMetrics& metrics) {
    const double char_px = control.small_font() ? metrics.small_char_px : metrics.large_char_px;
    // A negative measured width is clamped to 0 before scaling, and the product is rounded up. At
    // the default 7.0 px, "Go to…" (8 chars) gives 56, while quit (4 chars) gives 28, exactly
    // MIN_HIT_W_PX.
    const int declared = static_cast<int>(std::ceil(control.width_chars * std::max(0.0, char_px)));
    return std::max(MIN_HIT_W_PX, declared);
}

HeaderLayout layout_header(int width, const HeaderMetrics& metrics, int hint_text_px) {
    HeaderLayout layout;
    layout.width = std::max(0, width);
    // From the right edge inwards; the controls keep their size even past the left edge.
    int right = layout.width;
    for (const HeaderControl& c : HEADER_CONTROLS) {
        // Only collapse carries gap_before, so QUIT_GAP_PX separates it from quit. With width 300
        // and default metrics: quit [272,300), collapse [230,258), goto [174,230), leaving right
        // at 174.
        if (c.gap_before) right -= QUIT_GAP_PX;
        const int w = control_width_px(c, metrics);
        layout.controls.push_back({c.key, imaging::Rect{right - w, 0, right, HEADER_H}});
        right -= w;
    }
    // Clamping at 0 keeps hint and title non-negative and ordered even when the controls overrun
    // the left edge; both then shrink to zero width at x=0. Continuing the example with
    // hint_text_px 100: hint [66,166), title [0,66).
    const int hint_right = std::max(0, right - HEADER_PAD_PX);
    const int hint_left = std::max(0, hint_right - std::max(0, hint_text_px));
    layout.hint = imaging::Rect{hint_left, 0, hint_right, HEADER_H};
    layout.title = imaging::Rect{0, 0, hint_left, HEADER_H};
    return layout;
}

HeaderHit hit_header(const HeaderLayout& layout, int x, int y) {
    // Points outside the strip or the window return none before any box is tested, which matters
    // because control boxes may extend to negative x.
    if (y < 0 || y >= HEADER_H || x < 0 || x >= layout.width) return {};
    // Controls are tested before the title; a point matching neither, such as one in the hint
    // label or its padding, yields none.
    for (const PlacedControl& c : layout.controls)
        if (c.box.contains(x, y)) return {HeaderPart::control, c.key};
    if (layout.title.contains(x, y)) return {HeaderPart::title, {}};
    return {};
}

std::string_view header_hint(std::optional<std::string_view> hovered_key) {
    if (!hovered_key) return {};
    const HeaderControl* c = find_header_control(*hovered_key);
    return c != nullptr ? c->hint : std::string_view{};
}

// E.g. a 16 px grip takes 16 + 8 = 24 px.
int grip_allowance_px(int grip_width) { return grip_width + 2 * GRIP_PADX; }

// ---------------------------------------------------------------- puck

PuckLine puck_line(const std::optional<MarkerState>& marker) {
    // Without a marker the line is never stale.
    return {puck_caption(marker), marker.has_value() && marker->stale};
}

int puck_width(int caption_px) {
    // A caption of 100 px gives 40 + 18 + 100 = 158; a 200 px caption is capped at 130, giving
    // 188.
    if (caption_px <= 0) return PUCK_SIDE;
    return ICON_PX + 3 * PAD + std::min(caption_px, MAX_CAPTION_W);
}

std::optional<PuckKey> puck_key(const std::optional<MarkerState>& marker) {
    if (!marker) return std::nullopt;
    // Rounding with llround makes markers that land on the same whole pixel, with the same text
    // and stale flag, compare equal.
    return PuckKey{std::llround(marker->map_x), std::llround(marker->map_y), marker->text, marker->stale};
}

imaging::RgbImage render_puck(const std::optional<imaging::RgbaImage>& icon, const std::optional<MarkerState>& marker,
                              const imaging::Font& font) {
    const PuckLine line = puck_line(marker);
    const imaging::Font caption_font = font.with_size(CAPTION_PX);
    // An empty caption skips measuring and yields 0, which puck_width turns into the bare 52 px
    // square.
    const int caption_px =
        line.text.empty() ? 0 : static_cast<int>(std::ceil(imaging::text_length(caption_font, line.text)));
    const int width = puck_width(caption_px);
    const int height = PUCK_SIDE;

    imaging::RgbImage picture(width, height, PUCK_BG);
    // Outline only, with no fill, along the picture's outermost pixels.
    imaging::draw_rectangle(picture, imaging::Box{0, 0, width - 1, height - 1}, std::nullopt,
                            imaging::Ink(PUCK_BORDER));
    // A missing or empty icon leaves the square plain; otherwise the icon sits PAD in from the top
    // and left.
    if (icon && !icon->empty()) {
        const imaging::RgbaImage scaled = imaging::resize(*icon, ICON_PX, ICON_PX, imaging::Filter::lanczos);
        imaging::alpha_composite(picture, scaled, PAD, PAD);
    }
    if (caption_px > 0) {
        const imaging::Rgb ink = line.stale ? DIM_TEXT : CHROME_TEXT;
        const double line_h = caption_font.ascent() + caption_font.descent();
        // Centred vertically on ascent plus descent and rounded to a whole pixel. The text starts
        // at PUCK_SIDE, just past the icon and two pads, which leaves one PAD to the right of a
        // capped caption.
        const double y = std::round((height - line_h) / 2.0);
        imaging::draw_text(picture, imaging::PointF{double(PUCK_SIDE), y}, line.text, caption_font, imaging::Ink(ink));
        if (line.stale) {
            // The strike-through spans only the capped caption width at mid-height and never
            // passes the last column.
            const int right = std::min(width - 1, PUCK_SIDE + std::min(caption_px, MAX_CAPTION_W) - 1);
            imaging::draw_line(picture, imaging::PointF{double(PUCK_SIDE), double(height / 2)},
                               imaging::PointF{double(right), double(height / 2)}, imaging::Ink(DIM_TEXT));
        }
    }
    return picture;
}

PuckPosition place_puck(int x, int y, int w, int h, const WorkArea& area) {
    // The right/bottom bound first, then the left/top one: a puck wider than the area
    // keeps its top-left (what the user grabs) on screen.
    const int px = std::max(area.left, std::min(x, area.right - w));
    const int py = std::max(area.top, std::min(y, area.bottom - h));
    return {px, py};
}

}  // namespace vessik::map
