#pragma once
// The pack's drawn pictures: the cog pill (the pack icon and a name on parchment), the
// gear that stands in for a missing tray image or pack icon, and the pack icon at a size.
// The settings window's header pill is the same drawing.
#include <filesystem>
#include <optional>
#include <string_view>

#include "imaging/image.hpp"
#include "imaging/text.hpp"

namespace vessik::pack {

inline constexpr int PILL_ICON_PX = 32;
inline constexpr int PILL_H = 38;
inline constexpr int PILL_FONT_PX = 12;
inline constexpr imaging::Rgb PILL_PARCHMENT{225, 199, 158};
inline constexpr imaging::Rgb PILL_BORDER{96, 71, 43};
inline constexpr imaging::Rgb PILL_INK{69, 48, 27};

struct PillPicture {
    imaging::RgbaImage image;
    int split_x = PILL_H;  // a click left of it is on the icon, right of it on the name
};

// The pill's measures at a display scale (1.5 at 150 %): every length of the 100 % drawing
// times the scale, rounded, so the pill looks the same size to the eye on every monitor.
struct PillMetrics {
    int height = PILL_H;
    int icon_px = PILL_ICON_PX;
    int margin = 6;
    int caret_w = 13;
    int split_x = 41;
    double font_px = PILL_FONT_PX;
};
PillMetrics pill_metrics(double scale);

// The pill for a text (empty: the icon alone), with or without the caret, at a display
// scale. `icon` is the pack icon at any size (scaled to the metrics' icon_px); without it an
// ink gear is drawn in its place. `font` is the pill font at 100 %.
PillPicture draw_pill(std::string_view text, bool caret, const std::optional<imaging::RgbaImage>& icon,
                      const imaging::Font& font, double scale = 1.0);

// Segoe UI, else Arial, from `fonts_dir`, else the built-in face, at PILL_FONT_PX.
imaging::Font pill_font(const std::filesystem::path& fonts_dir);

// The fallback tray image: the gear on a dark rounded plate, n x n.
imaging::RgbaImage draw_gear(int n);

// The first frame of pack.ico at least `size` px (16, 24, 32, 48, 64, 128, 256; 256 when none
// is), as RGBA; none when the file is missing or unreadable.
std::optional<imaging::RgbaImage> pack_icon_at(const std::filesystem::path& pack_ico, int size);

}  // namespace vessik::pack
