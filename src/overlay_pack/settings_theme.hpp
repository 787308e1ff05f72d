#pragma once
// The settings window's parchment look: its colours, fonts and sizes, in 96-DPI pixels
// (the window scales every size by its own DPI).
#include <cstdint>

#include "imaging/image.hpp"

namespace vessik::pack::theme {

using imaging::Rgb;

inline constexpr Rgb PARCH{0xe8, 0xd9, 0xbb};       // page, active rail row, text on wine
inline constexpr Rgb PARCH_DARK{0xd9, 0xc5, 0x9e};  // rail, buttons, troughs
inline constexpr Rgb INK_HEX{0x2b, 0x21, 0x18};     // text
inline constexpr Rgb INK_SOFT{0x5a, 0x4a, 0x3a};    // notes, footer
inline constexpr Rgb INK_DIM{0xa8, 0x9b, 0x84};     // dimmed and disabled labels
inline constexpr Rgb WINE{0x4a, 0x1c, 0x24};        // header, active mark, checkbox, Quit
inline constexpr Rgb RULE{0xc9, 0xb4, 0x8f};        // lines, borders, disabled checkbox
inline constexpr Rgb FIELD{0xff, 0xf8, 0xea};       // entries and combo boxes
inline constexpr Rgb GREEN{0x3f, 0x9b, 0x5a};       // good news
inline constexpr Rgb RED{0x8b, 0x2a, 0x2a};         // errors
inline constexpr Rgb HEADER_SUB{0xc9, 0xb4, 0x8f};  // header subtitle
inline constexpr Rgb LINK{0x2b, 0x5f, 0xb3};        // the update links, underlined

inline constexpr Rgb BUTTON_HOVER{0xcd, 0xb5, 0x8c};
inline constexpr Rgb BUTTON_PRESSED{0xc0, 0xa7, 0x7e};
inline constexpr Rgb WINE_HOVER{0x5c, 0x23, 0x30};
inline constexpr Rgb WINE_PRESSED{0x3a, 0x11, 0x19};

inline constexpr const char* FONT_FACE = "Segoe UI";
inline constexpr int FONT_TEXT_PT = 10;
inline constexpr int FONT_NOTE_PT = 9;
inline constexpr int FONT_HEADING_PT = 13;
inline constexpr int FONT_TITLE_PT = 15;

inline constexpr double DIM_ALPHA = 0.35;  // dimmed rail icons

inline constexpr int RAIL_W = 190;
inline constexpr int WINDOW_MIN_W = 760;
inline constexpr int WINDOW_MIN_H = 560;
inline constexpr int WINDOW_DEFAULT_W = 760;
inline constexpr int WINDOW_DEFAULT_H = 640;
inline constexpr int HEADER_H = 56;
inline constexpr int RAIL_ROW_H = 34;
inline constexpr int RAIL_TOP_GAP = 14;
inline constexpr int RAIL_MARK_W = 4;
inline constexpr int RAIL_NAME_GAP = 14;     // from the mark to the name
inline constexpr int RAIL_ICON_RIGHT = 24;   // from the row's right edge to the icon
inline constexpr int RAIL_ICON_PX = 16;
inline constexpr int HEADER_ICON_PX = 32;
inline constexpr int CONTENT_INDENT = RAIL_W + 30;  // the bottom note lines up with the content
inline constexpr double CHECK_PX = 14.0;
inline constexpr double CHECK_BORDER_PX = 1.5;
inline constexpr double CHECK_RADIUS_PX = 2.0;
inline constexpr double CHECK_TICK_PX = 1.6;
inline constexpr int CHECK_TEXT_GAP = 8;
inline constexpr int CHECK_SUPERSAMPLE = 4;

// A size in 96-DPI pixels at a DPI, rounded to the nearest pixel.
constexpr int scaled(double px, unsigned dpi) {
    const double v = px * static_cast<double>(dpi) / 96.0;
    return static_cast<int>(v + (v >= 0 ? 0.5 : -0.5));
}

// Windows' COLORREF layout (0x00BBGGRR), without <windows.h>.
constexpr std::uint32_t colorref(Rgb c) {
    return static_cast<std::uint32_t>(c.r) | (static_cast<std::uint32_t>(c.g) << 8) |
           (static_cast<std::uint32_t>(c.b) << 16);
}

// `over` blended onto `under` at `alpha` (0..1).
constexpr Rgb blend(Rgb under, Rgb over, double alpha) {
    auto mix = [alpha](std::uint8_t u, std::uint8_t o) {
        return static_cast<std::uint8_t>(u + (o - u) * alpha + 0.5);
    };
    return {mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b)};
}

}  // namespace vessik::pack::theme
