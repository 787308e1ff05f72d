#pragma once
// The map window's chrome that is not the map: the header strip (title, the move handle,
// and the quit / collapse / go-to controls with their hover hints) and the puck the window
// collapses into. Pure layout and pictures; the Win32 shell paints and wires them.
//
// The header is laid out from the right edge inwards, controls first, so a narrow window
// clips the title and never a control; every control's hit box is at least MIN_HIT_W_PX
// wide by the whole strip's height, whatever the size of its glyph.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.hpp"
#include "imaging/text.hpp"
#include "map_overlay/marker_words.hpp"
#include "overlay_common/display.hpp"

namespace vessik::map {

// ---------------------------------------------------------------- header

inline constexpr int HEADER_H = 26;
inline constexpr int QUIT_GAP_PX = 14;
inline constexpr int MIN_HIT_W_PX = 28;
inline constexpr int GRIP_PADX = 4;
inline constexpr int HEADER_PAD_PX = 8;  // the title's padding, and the hint's gap to "Go to…"
inline constexpr std::string_view TITLE_TEXT = "Vessik world map";

inline constexpr std::string_view CONTROL_QUIT = "quit";
inline constexpr std::string_view CONTROL_COLLAPSE = "collapse";
inline constexpr std::string_view CONTROL_GOTO = "goto";

// One declared header control.
struct HeaderControl {
    std::string_view key;
    std::string_view label;  // the glyph
    std::string_view hint;
    int width_chars = 0;
    bool gap_before = false;
    // Labels longer than two characters use the smaller font.
    bool small_font() const;
};

// In declaration order, which is also the order from the right edge inwards.
inline constexpr std::array<HeaderControl, 3> HEADER_CONTROLS{{
    {CONTROL_QUIT, "✕", "Quit the overlay", 4, false},
    {CONTROL_COLLAPSE, "▼", "Collapse to a puck", 4, true},
    {CONTROL_GOTO, "Go to…", "Type a coordinate to go to", 8, false},
}};

const HeaderControl* find_header_control(std::string_view key);

// The header's actions by control key. All three must be given.
using HeaderCommands = std::map<std::string, std::function<void()>, std::less<>>;

// The declared keys without a command (an empty function counts as none), in declaration order.
std::vector<std::string> missing_header_commands(const HeaderCommands& commands);
// Throws std::invalid_argument "header controls declared with no command: <keys>" (keys
// joined by ", ") when any is missing: a programming error, never outside input.
void require_header_commands(const HeaderCommands& commands);

// The widths of one character ("0") in the control fonts, as the shell measures them.
struct HeaderMetrics {
    double small_char_px = 7.0;  // "Segoe UI" 9
    double large_char_px = 7.0;  // "Segoe UI" 10
};

// A control's width: its width in characters in its font, never under MIN_HIT_W_PX.
int control_width_px(const HeaderControl& control, const HeaderMetrics& metrics);

struct PlacedControl {
    std::string_view key;
    imaging::Rect box;  // full strip height
};

struct HeaderLayout {
    int width = 0;
    std::vector<PlacedControl> controls;  // declaration order: quit, collapse, goto
    imaging::Rect hint;   // the hint label, its text right-aligned; may be 0 wide
    imaging::Rect title;  // the move handle: what is left on the left; may be 0 wide
};

// hint_text_px is the width of the hint shown now (0 for none): the hint label takes it
// before the title does.
HeaderLayout layout_header(int width, const HeaderMetrics& metrics, int hint_text_px = 0);

// What the header has under a point of the strip.
enum class HeaderPart { none, title, control };
struct HeaderHit {
    HeaderPart part = HeaderPart::none;
    std::string_view key;  // the control's key when part is control
    friend bool operator==(const HeaderHit&, const HeaderHit&) = default;
};
HeaderHit hit_header(const HeaderLayout& layout, int x, int y);

// The hint label's text while the pointer is over a control; empty otherwise.
std::string_view header_hint(std::optional<std::string_view> hovered_key);

// How much of the status bar's width the resize grip takes: grip width + 2 × GRIP_PADX.
int grip_allowance_px(int grip_width);

// ---------------------------------------------------------------- puck

inline constexpr std::string_view PUCK_TITLE = "VessikMapOverlayPuck";
inline constexpr int ICON_PX = 40;
inline constexpr int PAD = 6;
inline constexpr int CAPTION_PX = 11;
inline constexpr int MAX_CAPTION_W = 130;
inline constexpr imaging::Rgb PUCK_BG{18, 21, 27};
inline constexpr imaging::Rgb PUCK_BORDER{58, 64, 78};
inline constexpr int PUCK_DRAG_THRESHOLD_PX = 3;
inline constexpr int PUCK_SIDE = ICON_PX + 2 * PAD;  // 52: the square without a caption

// The puck's caption: "≈ <reading>" (empty without a marker), dim and struck through when stale.
struct PuckLine {
    std::string text;
    bool stale = false;
    friend bool operator==(const PuckLine&, const PuckLine&) = default;
};
PuckLine puck_line(const std::optional<MarkerState>& marker);

// The picture's width for a caption of caption_px (0: none): 52, or 40 + 3 × 6 plus the
// caption capped at MAX_CAPTION_W.
int puck_width(int caption_px);

// What the puck's picture depends on: none without a marker, else the marker's position
// rounded to whole pixels, its text and its stale flag.
struct PuckKey {
    long long x = 0;
    long long y = 0;
    std::string text;
    bool stale = false;
    friend bool operator==(const PuckKey&, const PuckKey&) = default;
};
std::optional<PuckKey> puck_key(const std::optional<MarkerState>& marker);

// The puck's picture. icon is the app's icon (any size, scaled to ICON_PX with Lanczos and
// pasted through its transparency), none when it could not be read; font is the map's face
// (any size; drawn at CAPTION_PX).
imaging::RgbImage render_puck(const std::optional<imaging::RgbaImage>& icon, const std::optional<MarkerState>& marker,
                              const imaging::Font& font);

// A puck's top-left on the screen, whole pixels (not the map area's ScreenPoint).
using PuckPosition = vessik::ScreenPoint;

// The saved puck position brought inside the work area: x into [left, right − w],
// y into [top, bottom − h].
PuckPosition place_puck(int x, int y, int w, int h, const WorkArea& area);

}  // namespace vessik::map
