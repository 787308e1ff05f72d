/*
 * Turns a captured crop into re-inked glyphs using one rule: a pixel is ink when its R+G+B sum is
 * below INK_LUM_MAX. render_glyphs sets each ink pixel's opacity from how dark it is between the
 * crop's INK_FULL_PERCENTILE ink sum and that threshold. Pixels at CORE_ALPHA or above count as
 * core, and an outline ring can then be grown around the core.
 */
#include "party_overlay/party_glyphs.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vessik::party {

using imaging::Gray8Image;
using imaging::Rgb;
using imaging::RgbaImage;
using imaging::RgbImage;

namespace {

int lum(Rgb p) { return int{p.r} + int{p.g} + int{p.b}; }

// The percentile by linear interpolation between the two nearest ranks (numpy's default),
// so the opaque level does not jump when one ink pixel more or less is captured.
double percentile(std::vector<int> values, double pct) {
    std::sort(values.begin(), values.end());
    // The rank position in the sorted list: four values {300, 400, 420, 460} at 25 give pos 0.75,
    // so lo 0, hi 1 and 300 + 100 × 0.75 = 375. There must be at least one value, which
    // render_glyphs ensures by returning early.
    const double pos = pct / 100.0 * static_cast<double>(values.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const std::size_t hi = std::min(lo + 1, values.size() - 1);
    const double frac = pos - static_cast<double>(lo);
    return static_cast<double>(values[lo]) + (static_cast<double>(values[hi]) - static_cast<double>(values[lo])) * frac;
}

}  // namespace

Gray8Image ink_mask(const RgbImage& crop) {
    Gray8Image mask(crop.width(), crop.height(), 0);
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x)
            if (lum(crop.at(x, y)) < INK_LUM_MAX) mask.at(x, y) = 255;
    return mask;
}

std::optional<RgbImage> trim_to_ink(const RgbImage& crop) {
    int left = crop.width(), top = crop.height(), right = -1, bottom = -1;
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x)
            if (lum(crop.at(x, y)) < INK_LUM_MAX) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return std::nullopt;
    // Rect ends are exclusive, hence the +1: ink in columns 3 to 7 gives a crop 5 px wide.
    return imaging::crop(crop, imaging::Rect{left, top, right + 1, bottom + 1});
}

RgbaImage render_glyphs(const RgbImage& crop, bool online, bool outline) {
    const int w = crop.width();
    const int h = crop.height();
    const Rgb colour = online ? GLYPH_ONLINE : GLYPH_OFFLINE;
    // Starts fully transparent in the glyph colour, with a 1 px margin on every side so an outline
    // around ink on the crop's edge still fits.
    RgbaImage out(w + 2, h + 2, imaging::with_alpha(colour, 0));

    std::vector<int> ink;
    for (const Rgb& p : crop.pixels())
        if (lum(p) < INK_LUM_MAX) ink.push_back(lum(p));
    if (ink.empty()) return out;  // the name shows as missing, never as a parchment box

    const double full = percentile(std::move(ink), INK_FULL_PERCENTILE);
    // Sums at or below full are fully opaque and the rest fade toward the threshold: with full
    // 375, span is 105, so a pixel at 420 gets (480 − 420) / 105 ≈ 0.57, stored as 145 and counted
    // as core.
    const double span = INK_LUM_MAX - full;
    // Core pixels in output coordinates, for the outline's growth.
    std::vector<std::uint8_t> core(static_cast<std::size_t>(w + 2) * static_cast<std::size_t>(h + 2), 0);
    const auto at = [&](int x, int y) -> std::uint8_t& {
        return core[static_cast<std::size_t>(y) * static_cast<std::size_t>(w + 2) + static_cast<std::size_t>(x)];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int l = lum(crop.at(x, y));
            double alpha = 0.0;
            // When the darkest quarter sits within 1 of the threshold, the ramp would divide by
            // almost nothing, so ink falls back to plain on or off.
            if (span <= 1.0)
                alpha = l < INK_LUM_MAX ? 1.0 : 0.0;
            else
                alpha = std::clamp((INK_LUM_MAX - l) / span, 0.0, 1.0);
            out.at(x + 1, y + 1).a = static_cast<std::uint8_t>(static_cast<int>(alpha * 255.0));
            if (alpha >= CORE_ALPHA) at(x + 1, y + 1) = 1;
        }

    if (outline) {
        for (int y = 0; y < h + 2; ++y)
            for (int x = 0; x < w + 2; ++x) {
                // A non-core pixel with a core pixel among its eight neighbours becomes opaque
                // outline colour, replacing any partial alpha it had.
                if (at(x, y)) continue;
                bool next_to_core = false;
                for (int dy = -1; dy <= 1 && !next_to_core; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < w + 2 && ny < h + 2 && at(nx, ny)) {
                            next_to_core = true;
                            break;
                        }
                    }
                if (next_to_core) out.at(x, y) = imaging::with_alpha(GLYPH_OUTLINE, 255);
            }
    }
    return out;
}

}  // namespace vessik::party
