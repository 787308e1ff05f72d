/*
 * Converts one Set-up box, stored as four ints relative to the game window, into a screen window
 * and back, and drives its drag. A press goes through hit_test to pick move or resize, and
 * read_origin snapshots the rectangle. Each apply step then rewrites the rectangle from that
 * snapshot, and commit hands off to on_change. place puts the window on screen, and render draws
 * it at the size drawn_width and drawn_height give.
 */
#include "buff_tracker/placement_frame.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "imaging/draw.hpp"
#include "screen_reading/ui_scale.hpp"

namespace vessik::buff_tracker {

namespace {

// Stored values may be written by hand; a drag must not overflow them.
int add_saturating(int a, int b) {
    // The sum is taken in 64 bits first, so the clamp sees the true value; for example, INT_MAX +
    // 1 comes back as INT_MAX.
    const auto sum = static_cast<std::int64_t>(a) + b;
    return static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

}  // namespace

int min_height_px(double ui_scale) {
    const int row_pitch = screen::scaled(screen::REF_ROW_PITCH_PX, ui_scale);
    return std::max(MIN_HEIGHT_FLOOR_PX, add_saturating(row_pitch, GRAB_ROOM_PX));
}

PlacementFrame::PlacementFrame(BoxRef rect, imaging::Rgb tint, std::string caption, std::function<void()> on_change,
                               std::function<double()> scale_source)
    : rect_(rect),
      tint_(tint),
      caption_(std::move(caption)),
      on_change_(std::move(on_change)),
      scale_source_(std::move(scale_source)) {
    // drawn_height and apply call scale_source_ without a check, so an empty one is refused here.
    // on_change may be empty.
    if (!scale_source_) throw std::invalid_argument("PlacementFrame needs a scale source");
}

void PlacementFrame::default_if_unset(int x, int y, int w, int h) {
    // Any width of zero or below counts as never placed, including a negative one written by hand.
    if (rect_.get().w <= 0) rect_.set({x, y, w, h});
}

int PlacementFrame::drawn_width() const { return std::max(MIN_WIDTH_PX, rect_.get().w); }

int PlacementFrame::drawn_height() const { return std::max(min_height_px(scale_source_()), rect_.get().h); }

std::string PlacementFrame::hit_test(int x, int y) const {
    // The grip is judged on the window as drawn, where the user sees it: a box stored
    // narrower than the minimum would otherwise turn most of its bottom into a grip.
    const int w = drawn_width();
    const int h = drawn_height();
    // Window coordinates include the caption strip, hence h + CAPTION_H. A box drawn 40 x 12 makes
    // a 40 x 30 window whose grip starts at x >= 24, y >= 14.
    if (x >= w - GRIP_PX && y >= h + CAPTION_H - GRIP_PX) return std::string(MODE_RESIZE);
    return std::string(MODE_MOVE);
}

DragOrigin PlacementFrame::read_origin(const std::string& /*mode*/) const { return rect_.get(); }

void PlacementFrame::apply(const std::string& mode, const DragOrigin& origin, int dx, int dy) {
    const auto* o = std::any_cast<BoxRect>(&origin);
    // The origin must be what read_origin returned; anything else throws instead of moving the
    // box.
    if (o == nullptr) throw std::invalid_argument("PlacementFrame drag origin is not a BoxRect");
    // Each step starts from the press-time origin plus the total offset, so steps never
    // accumulate. Resize leaves x and y alone, and move leaves w and h alone.
    BoxRect r = rect_.get();
    if (mode == MODE_RESIZE) {
        // The least height comes from the scale stored now; a new one is measured only
        // when Set up ends.
        r.w = std::max(MIN_WIDTH_PX, add_saturating(o->w, dx));
        r.h = std::max(min_height_px(scale_source_()), add_saturating(o->h, dy));
    } else {
        r.x = add_saturating(o->x, dx);
        r.y = add_saturating(o->y, dy);
    }
    rect_.set(r);
}

void PlacementFrame::commit() const {
    if (on_change_) on_change_();
}

MoveDragCallbacks PlacementFrame::drag_callbacks(std::function<void(const std::string& mode)> moved) {
    MoveDragCallbacks cb;
    // These lambdas hold this, so the frame must outlive the FrameDrag they are given to.
    cb.read_origin = [this](const std::string& mode) { return read_origin(mode); };
    cb.apply = [this](const std::string& mode, const DragOrigin& origin, int dx, int dy) {
        apply(mode, origin, dx, dy);
    };
    cb.moved = [moved = std::move(moved)](const std::string& mode) {
        if (moved) moved(mode);
    };
    cb.commit = [this] { commit(); };
    cb.is_unlocked = [] { return true; };  // the boxes exist only during Set up
    cb.hit_test = [this](int x, int y) { return hit_test(x, y); };
    return cb;
}

FrameWindow PlacementFrame::wanted_window(int game_left, int game_top) const {
    const BoxRect r = rect_.get();
    // Example: game top-left (100, 200) and box (10, 30) give a window at (110, 212), with the
    // caption above the box's top at 230.
    return {add_saturating(game_left, r.x), add_saturating(add_saturating(game_top, r.y), -CAPTION_H), drawn_width(),
            add_saturating(drawn_height(), CAPTION_H)};
}

FrameWindow PlacementFrame::place(int game_left, int game_top, const WorkArea& area) {
    FrameWindow win = wanted_window(game_left, game_top);
    const ScreenPoint kept = clamp_to_area(win.x, win.y, win.width, win.height, area);
    if (kept.x != win.x || kept.y != win.y) {
        // This inverts wanted_window (x = kept.x - game_left, y = kept.y + CAPTION_H - game_top),
        // so the next wanted_window lands exactly on kept. The size stays as stored.
        rect_.set_position(add_saturating(kept.x, -game_left),
                           add_saturating(add_saturating(kept.y, CAPTION_H), -game_top));
        win.x = kept.x;
        win.y = kept.y;
    }
    return win;
}

imaging::RgbImage PlacementFrame::render(const imaging::Font& caption_font) const {
    using imaging::Box;
    using imaging::PointF;
    const int w = drawn_width();
    const int h = drawn_height();
    const int b = CAPTION_H + h;
    imaging::RgbImage img(w, b, tint_);

    imaging::draw_rectangle(img, Box{0, 0, w - 1, CAPTION_H - 1}, imaging::Ink(CAPTION_FILL));
    // Left-middle anchor: the line's box (ascent and descent) centred on the strip's middle.
    const double line_h = caption_font.ascent() + caption_font.descent();
    // Example: an 18 px strip and a 12 px line put the text's top at y = 3.
    imaging::draw_text(img, PointF{6.0, CAPTION_H / 2.0 - line_h / 2.0}, caption_, caption_font,
                       imaging::Ink(tint_));

    // The outline is inset 1 px from the box's edges.
    imaging::draw_rectangle(img, Box{1, CAPTION_H + 1, w - 2, b - 2}, std::nullopt, imaging::Ink(OUTLINE_INK), 2);

    const auto grip_line = [&](int from_x, int from_y, int to_x, int to_y) {
        imaging::draw_line(img, PointF{double(from_x), double(from_y)}, PointF{double(to_x), double(to_y)},
                           imaging::Ink(OUTLINE_INK), 2);
    };
    // Two parallel diagonals, 3 px in from the corner's edges, lie inside the GRIP_PX square that
    // hit_test resizes from.
    grip_line(w - 16, b - 3, w - 3, b - 16);
    grip_line(w - 10, b - 3, w - 3, b - 10);
    return img;
}

}  // namespace vessik::buff_tracker
