#pragma once
// Where the map window looks and at what zoom, and the conversions between map pixels
// (the full picture's) and screen pixels (the map drawing area's). Every operation takes
// the drawing area's current size, since the legal range depends on it, and clamps the
// view again afterwards, so no route can leave it out of range.
#include "map_overlay/map_registration.hpp"
#include "map_overlay/map_source.hpp"

namespace vessik::map {

inline constexpr double MAX_ZOOM = 3.0;
inline constexpr double ZOOM_STEP = 1.15;  // one wheel notch
// The floor when the drawing area has no size.
inline constexpr double MIN_ZOOM_NO_AREA = 0.05;
// The picture size the view assumes when the picture failed to load.
inline constexpr int UNLOADED_IMAGE_PX = 1000;

// A pixel of the map drawing area.
struct ScreenPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct MapView {
    int image_w = UNLOADED_IMAGE_PX;
    int image_h = UNLOADED_IMAGE_PX;
    double center_x = UNLOADED_IMAGE_PX / 2.0;
    double center_y = UNLOADED_IMAGE_PX / 2.0;
    double zoom = 0.0;  // screen pixels per map pixel; zero or less: not set yet

    // The zoom at which the whole picture fits; also the floor.
    double min_zoom(int view_w, int view_h) const;
    // Zoom into [min_zoom, MAX_ZOOM] (the floor wins if they cross), then the centre into
    // its range for that zoom; an axis the view is at least as large as centres the picture.
    void clamp(int view_w, int view_h);
    MapBox source_box(int view_w, int view_h) const;
    ScreenPoint map_to_screen(double x, double y, int view_w, int view_h) const;
    MapPoint screen_to_map(double sx, double sy, int view_w, int view_h) const;
    // The map follows the pointer: the centre moves the other way.
    void pan_by_screen(double dx, double dy, int view_w, int view_h);
    // Keeps the map point under (sx, sy) there; a zoom that cannot change leaves the view
    // alone, centre included.
    void zoom_at(double factor, double sx, double sy, int view_w, int view_h);
    void center_on(double x, double y, int view_w, int view_h);
    void fit(int view_w, int view_h);
};

}  // namespace vessik::map
