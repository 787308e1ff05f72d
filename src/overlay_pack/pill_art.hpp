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

// The pill for a text (empty: the icon alone), with or without the caret. `icon` is the
// pack icon at 32 px; without it an ink gear is drawn in its place.
PillPicture draw_pill(std::string_view text, bool caret, const std::optional<imaging::RgbaImage>& icon,
                      const imaging::Font& font);

// Segoe UI, else Arial, from `fonts_dir`, else the built-in face, at PILL_FONT_PX.
imaging::Font pill_font(const std::filesystem::path& fonts_dir);

// The fallback tray image: the gear on a dark rounded plate, n x n.
imaging::RgbaImage draw_gear(int n);

// The first frame of pack.ico at least `size` px (16, 24, 32, 48, 64, 128, 256; 256 when none
// is), as RGBA; none when the file is missing or unreadable.
std::optional<imaging::RgbaImage> pack_icon_at(const std::filesystem::path& pack_ico, int size);

}  // namespace vessik::pack
