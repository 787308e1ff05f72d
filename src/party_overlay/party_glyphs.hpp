#pragma once
// Re-inks a captured name or tag crop as clean glyphs: white for an online member, grey
// for an offline one, with a 1 px black outline, on a transparent background, so no
// parchment box is dragged into the panel. The client's own anti-aliasing is kept: the
// darkest quarter of the ink is fully opaque, parchment fully transparent.
#include <optional>

#include "imaging/image.hpp"

namespace vessik::party {

// On the R+G+B sum: above the darkest offline ink (up to about 372), below the parchment
// (from about 527).
inline constexpr int INK_LUM_MAX = 480;
inline constexpr double INK_FULL_PERCENTILE = 25.0;
inline constexpr double CORE_ALPHA = 0.5;
inline constexpr imaging::Rgb GLYPH_ONLINE{255, 255, 255};
inline constexpr imaging::Rgb GLYPH_OFFLINE{150, 150, 150};
inline constexpr imaging::Rgb GLYPH_OUTLINE{0, 0, 0};

// 255 where R+G+B < INK_LUM_MAX, else 0.
imaging::Gray8Image ink_mask(const imaging::RgbImage& crop);
// The crop cut to the rows and columns holding ink; none when there is none.
std::optional<imaging::RgbImage> trim_to_ink(const imaging::RgbImage& crop);
// An RGBA picture 2 px wider and taller than the crop, the glyphs at (1, 1).
imaging::RgbaImage render_glyphs(const imaging::RgbImage& crop, bool online, bool outline = true);

}  // namespace vessik::party
