/*
 * Turns press, motion and release into a drag of a frame, in two forms. The move form can be
 * locked through is_unlocked and its commit ignores the mode. The map form is never locked, uses
 * its own threshold and reports a click when a press ends without a drag. press records the grab
 * point and the origin; motion applies offsets from the press point; release or interrupt ends the
 * gesture.
 */
#include "overlay_common/frame_drag.hpp"

#include <cstdlib>

namespace vessik {

FrameDrag::FrameDrag(MoveDragCallbacks c)
    : map_form_(false),
      threshold_(DRAG_THRESHOLD_PX),
      hit_test_(std::move(c.hit_test)),
      read_origin_(std::move(c.read_origin)),
      apply_(std::move(c.apply)),
      moved_(std::move(c.moved)),
      is_unlocked_(std::move(c.is_unlocked)) {
    // The move form's commit takes no arguments; wrapping it lets end call both forms the same
    // way.
    if (c.commit) commit_ = [commit = std::move(c.commit)](const std::string&) { commit(); };
}

FrameDrag::FrameDrag(MapDragCallbacks c)
    : map_form_(true),
      threshold_(MAP_DRAG_THRESHOLD_PX),
      hit_test_(std::move(c.hit_test)),
      read_origin_(std::move(c.read_origin)),
      apply_(std::move(c.apply)),
      moved_(std::move(c.moved)),
      commit_(std::move(c.commit)),
      on_click_(std::move(c.on_click)) {}

// Only the move form locks, and only when is_unlocked is given and answers false.
bool FrameDrag::locked() const { return !map_form_ && is_unlocked_ && !is_unlocked_(); }

void FrameDrag::press(int screen_x, int screen_y, int widget_x, int widget_y) {
    // A press always starts afresh, even if a release went missing.
    pressed_ = false;
    dragging_ = false;
    origin_.reset();
    if (locked()) return;
    // Without hit_test the whole frame moves.
    mode_ = hit_test_ ? hit_test_(widget_x, widget_y) : std::string(MODE_MOVE);
    press_x_ = screen_x;
    press_y_ = screen_y;
    press_widget_x_ = widget_x;
    press_widget_y_ = widget_y;
    origin_ = read_origin_ ? read_origin_(mode_) : DragOrigin{};
    pressed_ = true;
}

void FrameDrag::motion(int screen_x, int screen_y) {
    if (!pressed_ || !origin_.has_value() || locked()) return;
    const int dx = screen_x - press_x_;
    const int dy = screen_y - press_y_;
    // Moves below threshold_ on both axes stay a press; once either axis reaches it, dragging_
    // stays set, so later moves back near the start still apply.
    if (!dragging_ && std::abs(dx) < threshold_ && std::abs(dy) < threshold_) return;
    dragging_ = true;
    if (apply_) apply_(mode_, origin_, dx, dy);
    if (moved_) moved_(mode_);
}

void FrameDrag::release() { end(true); }

void FrameDrag::interrupt() { end(false); }

// The state is cleared before the callbacks run, so they see a finished gesture; interrupt never
// clicks.
void FrameDrag::end(bool may_click) {
    const bool was_pressed = pressed_;
    const bool was_dragging = dragging_;
    pressed_ = false;
    dragging_ = false;
    origin_.reset();
    if (was_dragging) {
        if (commit_) commit_(mode_);
    } else if (may_click && was_pressed && map_form_ && on_click_) {
        on_click_(press_widget_x_, press_widget_y_, mode_);
    }
}

}  // namespace vessik
