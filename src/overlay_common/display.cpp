#include "overlay_common/display.hpp"

#include <algorithm>
#include <cmath>

namespace vessik {

ScreenPoint clamp_to_area(int x, int y, int w, int h, const WorkArea& area) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    // The outer max wins over the inner min, so an oversized rectangle ends at left/top.
    return {std::max(area.left, std::min(x, area.right - w)), std::max(area.top, std::min(y, area.bottom - h))};
}

std::optional<double> display_scale_from_dpi(unsigned dpi) {
    if (dpi == 0) return std::nullopt;
    return std::round(dpi / 96.0 * 100.0) / 100.0;
}

std::string_view awareness_name(std::optional<int> level) {
    if (!level || *level < 0 || *level >= static_cast<int>(AWARENESS_NAMES.size())) return "?";
    return AWARENESS_NAMES[static_cast<std::size_t>(*level)];
}

}  // namespace vessik
