/*
 * Draws a checkbox at CHECK_SUPERSAMPLE times the target size, in the units of a CHECK_PX design,
 * then Lanczos-resizes it to px. CheckboxArt caches each picture in a std::map keyed by state,
 * background COLORREF and size. Its references stay valid while the object lives, because map
 * insertions never move existing elements.
 */
#include "overlay_pack/checkbox_art.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "imaging/draw.hpp"
#include "imaging/resample.hpp"
#include "overlay_pack/settings_theme.hpp"

namespace vessik::pack {

imaging::RgbImage draw_checkbox(bool on, bool enabled, imaging::Rgb background, int px) {
    // Sizes below 4 are raised to 4, so every picture is at least 4×4.
    px = std::max(px, 4);
    const int ss = theme::CHECK_SUPERSAMPLE;
    const int big = px * ss;
    // Everything below is in units of the 14 px design, mapped onto the big picture.
    const double unit = static_cast<double>(big) / theme::CHECK_PX;
    imaging::RgbImage art(big, big, background);
    const imaging::Rgb ink = enabled ? theme::WINE : theme::RULE;
    // Border and tick widths are rounded and floored at one pixel so they never vanish on small
    // boxes.
    const int border = std::max(1, static_cast<int>(std::lround(theme::CHECK_BORDER_PX * unit)));
    const imaging::Box box{0, 0, big - 1, big - 1};
    const double radius = theme::CHECK_RADIUS_PX * unit;
    if (on) {
        imaging::draw_rounded_rectangle(art, box, radius, imaging::Ink(ink));
        // Tick corners in design units, scaled by unit; at unit 6 the middle point (6, 10) lands
        // at (36, 60).
        const std::array<imaging::PointF, 3> tick{imaging::PointF{3.2 * unit, 7.2 * unit},
                                                  imaging::PointF{6.0 * unit, 10.0 * unit},
                                                  imaging::PointF{10.8 * unit, 4.2 * unit}};
        const int width = std::max(1, static_cast<int>(std::lround(theme::CHECK_TICK_PX * unit)));
        imaging::draw_line(art, tick[0], tick[1], imaging::Ink(theme::PARCH), width);
        imaging::draw_line(art, tick[1], tick[2], imaging::Ink(theme::PARCH), width);
        // Round joints and ends: a disc of the line's width at each point.
        const double r = width / 2.0;
        for (const auto& p : tick) {
            const imaging::Box disc{static_cast<int>(std::lround(p.x - r)), static_cast<int>(std::lround(p.y - r)),
                                    static_cast<int>(std::lround(p.x + r)) - 1,
                                    static_cast<int>(std::lround(p.y + r)) - 1};
            imaging::draw_ellipse(art, disc, imaging::Ink(theme::PARCH));
        }
    } else {
        // Off state: outline only, in ink, with no fill.
        imaging::draw_rounded_rectangle(art, box, radius, std::nullopt, imaging::Ink(ink), border);
    }
    return imaging::resize(art, px, px, imaging::Filter::lanczos);
}

const imaging::RgbImage& CheckboxArt::get(bool on, bool enabled, imaging::Rgb background, int px) {
    // The colour becomes an integer so the tuple key has an ordering for the map.
    const unsigned bg = theme::colorref(background);
    const Key key{on, enabled, bg, px};
    auto it = cache_.find(key);
    // Drawn only on a miss; later calls with the same key return the stored picture.
    if (it == cache_.end()) it = cache_.emplace(key, draw_checkbox(on, enabled, background, px)).first;
    return it->second;
}

}  // namespace vessik::pack
