#pragma once
// Press-and-drag with the left button on one of an overlay's own widgets, moving,
// resizing or panning whatever the owner's callbacks say. Two rules hold for every owner:
// a drag starts only once the pointer has travelled a threshold, so a click that wobbles a
// pixel is not a drag; and the mode is decided once at the press, never while moving.
// Offsets are measured from the press, never step by step, so the values track the
// pointer exactly and return to the origin when the pointer does.
//
// This is the bare state machine. The window layer feeds it the left-button press, the
// motion with the button held, and the release, or an interruption when the press is taken
// away before its release.
#include <any>
#include <functional>
#include <string>
#include <string_view>

namespace vessik {

inline constexpr std::string_view MODE_MOVE = "move";
inline constexpr std::string_view MODE_RESIZE = "resize";
inline constexpr std::string_view MODE_PAN = "pan";

inline constexpr int DRAG_THRESHOLD_PX = 4;      // move form
inline constexpr int MAP_DRAG_THRESHOLD_PX = 3;  // map form: panning wants a lighter touch

// Whatever values the owner needs to restore from: a panel's margins, a window's
// position and size, a view centre. An empty value means "nothing to drag" and the
// press is then ignored by motion.
using DragOrigin = std::any;

// The form for the overlays' panels and readouts: may be locked, hit test optional.
struct MoveDragCallbacks {
    std::function<DragOrigin(const std::string& mode)> read_origin;
    std::function<void(const std::string& mode, const DragOrigin& origin, int dx, int dy)> apply;
    std::function<void(const std::string& mode)> moved;  // redraw now, so the drag is live
    std::function<void()> commit;                         // persist, once per drag
    std::function<bool()> is_unlocked;                    // a locked widget ignores the mouse
    std::function<std::string(int x, int y)> hit_test = {};  // none: every press is "move"
};

// The world map's form: a required hit test, no lock, and clicks reported.
struct MapDragCallbacks {
    std::function<std::string(int x, int y)> hit_test;
    std::function<DragOrigin(const std::string& mode)> read_origin;
    std::function<void(const std::string& mode, const DragOrigin& origin, int dx, int dy)> apply;
    std::function<void(const std::string& mode)> moved;
    std::function<void(const std::string& mode)> commit;
    // A press and release without a drag, with the press's widget coordinates.
    std::function<void(int x, int y, const std::string& mode)> on_click = {};
};

class FrameDrag {
public:
    explicit FrameDrag(MoveDragCallbacks callbacks);
    explicit FrameDrag(MapDragCallbacks callbacks);

    // Left button down: screen position and the position inside the widget.
    void press(int screen_x, int screen_y, int widget_x, int widget_y);
    // Pointer moved with the left button held.
    void motion(int screen_x, int screen_y);
    void release();
    // The press was taken away before its release (another window took the mouse, the
    // system cancelled the mode): a drag under way stays where it got to and is committed,
    // as a release would; a press that had not become a drag is no click.
    void interrupt();

    int threshold() const { return threshold_; }
    bool pressed() const { return pressed_; }
    bool dragging() const { return dragging_; }
    const std::string& mode() const { return mode_; }

private:
    bool locked() const;
    void end(bool may_click);

    bool map_form_ = false;
    int threshold_ = DRAG_THRESHOLD_PX;
    std::function<std::string(int, int)> hit_test_;
    std::function<DragOrigin(const std::string&)> read_origin_;
    std::function<void(const std::string&, const DragOrigin&, int, int)> apply_;
    std::function<void(const std::string&)> moved_;
    std::function<void(const std::string&)> commit_;
    std::function<bool()> is_unlocked_;
    std::function<void(int, int, const std::string&)> on_click_;

    bool pressed_ = false;
    bool dragging_ = false;
    int press_x_ = 0, press_y_ = 0;                // screen
    int press_widget_x_ = 0, press_widget_y_ = 0;  // widget
    DragOrigin origin_;
    std::string mode_;
};

}  // namespace vessik
