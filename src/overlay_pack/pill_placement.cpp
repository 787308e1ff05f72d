#include "overlay_pack/pill_placement.hpp"

#include <cmath>

namespace vessik::pack {

PillPlace place_pill(int x, int y, int w, int h, const PillDrawing& draw, DesktopPort& desktop,
                     std::optional<double> known_scale) {
    // One rectangle picks the monitor for the scale and for the area alike, so a pill that
    // grows on a larger scale stays on the monitor that gave it that scale.
    double scale = known_scale ? *known_scale : desktop.display_scale_near(x, y, w, h);
    if (!std::isfinite(scale) || scale <= 0.0) scale = 1.0;
    const PillSize size = draw(scale);
    const ScreenPoint at = clamp_to_area(x, y, size.width, size.height, desktop.work_area_near(x, y, w, h));
    return PillPlace{at, scale, size};
}

ScreenPoint drag_pill(ScreenPoint at_press, int dx, int dy, int w, int h, DesktopPort& desktop) {
    const int x = at_press.x + dx;
    const int y = at_press.y + dy;
    return clamp_to_area(x, y, w, h, desktop.work_area_near(x, y, w, h));
}

}  // namespace vessik::pack
