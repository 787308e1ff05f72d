#pragma once
// Where the cog pill goes and at which scale it is drawn. The pill belongs to the monitor its
// rectangle is on (the one it overlaps most, else the nearest, as when its monitor was
// unplugged): it is drawn at that monitor's display scale and kept inside that monitor's
// work area. Monitors left of or above the primary one have negative coordinates, and the
// pill goes there like anywhere else.
#include <functional>
#include <optional>

#include "overlay_app/desktop_port.hpp"
#include "overlay_common/display.hpp"

namespace vessik::pack {

struct PillSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PillSize&, const PillSize&) = default;
};

struct PillPlace {
    ScreenPoint at;      // the pill's top-left
    double scale = 1.0;  // the display scale it is drawn at
    PillSize size;       // its picture's size at that scale
    friend bool operator==(const PillPlace&, const PillPlace&) = default;
};

// Draws the pill at a display scale and answers its picture's size.
using PillDrawing = std::function<PillSize(double scale)>;

// The pill wanted at (x, y), its picture now w x h: the monitor of that rectangle gives the
// scale (or `known_scale`, the one Windows has just given the window), the pill is drawn at
// it, and the drawn size is kept inside that monitor's work area.
PillPlace place_pill(int x, int y, int w, int h, const PillDrawing& draw, DesktopPort& desktop,
                     std::optional<double> known_scale = std::nullopt);

// A drag step: the pill's top-left at the press moved by the pointer's travel, kept inside the
// work area of the monitor it is dragged onto, so it crosses onto any monitor, whatever the
// sign of its coordinates.
ScreenPoint drag_pill(ScreenPoint at_press, int dx, int dy, int w, int h, DesktopPort& desktop);

}  // namespace vessik::pack
