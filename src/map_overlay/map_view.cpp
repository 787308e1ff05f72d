/*
 * Clamps the view and converts between map and screen pixels. clamp keeps zoom between min_zoom
 * and MAX_ZOOM, then keeps each centre axis in range through clamp_axis. pan_by_screen, zoom_at,
 * center_on and fit change the fields and then call clamp with the size they were given. Both
 * conversions go through source_box, the map rectangle the view shows, so for one zoom and size
 * they undo each other.
 */
#include "map_overlay/map_view.hpp"

#include <algorithm>
#include <cmath>

namespace vessik::map {
namespace {

// The centre of one axis for a view of `view` screen pixels at `zoom` over a picture of
// `size` map pixels.
double clamp_axis(double centre, int view, double zoom, int size) {
    // Half the view in map pixels. For example, an 800 px view at zoom 2 over a 1000 px picture
    // gives half 200, so the centre is held to [200, 800].
    const double half = view / (2.0 * zoom);
    // This also keeps half <= size - half, which std::clamp needs. At zoom 0.5 the same view gives
    // 2 × 800 >= 1000, so the centre becomes 500.
    if (2.0 * half >= size || !std::isfinite(centre)) return size / 2.0;
    return std::clamp(centre, half, size - half);
}

}  // namespace

double MapView::min_zoom(int view_w, int view_h) const {
    if (view_w <= 0 || view_h <= 0 || image_w <= 0 || image_h <= 0) return MIN_ZOOM_NO_AREA;
    // The smaller ratio lets both axes fit: an 800×600 view over 1000×1000 gives min(0.8, 0.6) =
    // 0.6.
    return std::min(static_cast<double>(view_w) / image_w, static_cast<double>(view_h) / image_h);
}

void MapView::clamp(int view_w, int view_h) {
    const double floor = min_zoom(view_w, view_h);
    // A NaN zoom (or one not set yet) falls to the floor; the floor wins over the ceiling.
    if (!(zoom >= floor)) zoom = floor;
    else if (zoom > MAX_ZOOM) zoom = std::max(MAX_ZOOM, floor);
    // Done after the zoom, because the centre's range depends on it.
    center_x = clamp_axis(center_x, view_w, zoom, image_w);
    center_y = clamp_axis(center_y, view_h, zoom, image_h);
}

MapBox MapView::source_box(int view_w, int view_h) const {
    const double half_w = view_w / (2.0 * zoom);
    const double half_h = view_h / (2.0 * zoom);
    // With centre (500, 500), an 800×600 view and zoom 2, the box is (300, 350)–(700, 650).
    return {center_x - half_w, center_y - half_h, center_x + half_w, center_y + half_h};
}

ScreenPoint MapView::map_to_screen(double x, double y, int view_w, int view_h) const {
    const MapBox box = source_box(view_w, view_h);
    // In that example, map (500, 500) maps to screen (400, 300), the middle of the view.
    return {(x - box.left) * zoom, (y - box.top) * zoom};
}

MapPoint MapView::screen_to_map(double sx, double sy, int view_w, int view_h) const {
    const MapBox box = source_box(view_w, view_h);
    return {box.left + sx / zoom, box.top + sy / zoom};
}

void MapView::pan_by_screen(double dx, double dy, int view_w, int view_h) {
    // A drag of 30 screen px at zoom 1.5 moves the centre 20 map px.
    center_x -= dx / zoom;
    center_y -= dy / zoom;
    clamp(view_w, view_h);
}

void MapView::zoom_at(double factor, double sx, double sy, int view_w, int view_h) {
    // Taken at the old zoom, before anything changes.
    const MapPoint anchor = screen_to_map(sx, sy, view_w, view_h);
    const double floor = min_zoom(view_w, view_h);
    double next = zoom * factor;
    if (!(next >= floor)) next = floor;
    else if (next > MAX_ZOOM) next = std::max(MAX_ZOOM, floor);
    if (next == zoom) return;
    zoom = next;
    // This solves screen_to_map(sx) == anchor at the new zoom. With view width 800, sx 600,
    // anchor.x 400 and zoom 2, the centre becomes 400 + (400 − 600) / 2 = 300.
    center_x = anchor.x + (view_w / 2.0 - sx) / zoom;
    center_y = anchor.y + (view_h / 2.0 - sy) / zoom;
    // If clamping moves the centre, the anchor no longer sits exactly under the pointer.
    clamp(view_w, view_h);
}

void MapView::center_on(double x, double y, int view_w, int view_h) {
    center_x = x;
    center_y = y;
    clamp(view_w, view_h);
}

void MapView::fit(int view_w, int view_h) {
    zoom = min_zoom(view_w, view_h);
    center_x = image_w / 2.0;
    center_y = image_h / 2.0;
    clamp(view_w, view_h);
}

}  // namespace vessik::map
