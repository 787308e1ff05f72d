#pragma once
// The three Set-up boxes the user drags over the game: one per thing the tracker reads.
// A box is a search area stored relative to the game window's top-left, so moving the game
// window carries the boxes along. This is the only place that converts between that stored
// rectangle and the screen. The window itself (frameless, topmost, translucent at
// FRAME_ALPHA, grabbable styles) belongs to the Win32 shell; this core decides where the
// window goes, what a press means, how a drag changes the box, and what the window shows.
#include <functional>
#include <string>
#include <string_view>

#include "imaging/image.hpp"
#include "imaging/text.hpp"
#include "overlay_common/display.hpp"
#include "overlay_common/frame_drag.hpp"

namespace vessik::buff_tracker {

inline constexpr imaging::Rgb POTION_TINT{0x3e, 0x8e, 0xf8};  // "#3e8ef8", the blue box
inline constexpr imaging::Rgb HEAL_TINT{0xf8, 0x92, 0x3e};    // "#f8923e", the orange box
inline constexpr imaging::Rgb PARTY_TINT{0xf8, 0xd2, 0x3e};   // "#f8d23e", the yellow box
inline constexpr imaging::Rgb CAPTION_FILL{0x10, 0x10, 0x10};
inline constexpr imaging::Rgb OUTLINE_INK{0x00, 0x00, 0x00};

inline constexpr double FRAME_ALPHA = 0.38;  // whole-window opacity: every pixel still takes the mouse
inline constexpr int CAPTION_H = 18;         // caption strip above the box's rectangle
inline constexpr int GRIP_PX = 16;           // bottom-right square that resizes
inline constexpr int MIN_WIDTH_PX = 40;
inline constexpr int GRAB_ROOM_PX = 4;  // added to one row's pitch for the least height
inline constexpr int MIN_HEIGHT_FLOOR_PX = 12;
// Segoe UI 9 pt bold at 96 dpi; the shell passes the font it loaded at this size.
inline constexpr double CAPTION_FONT_PX = 12.0;

inline constexpr std::string_view POTION_CAPTION =
    "BLUE = mana potions: drag onto your MANA POTION row in the inventory";
inline constexpr std::string_view HEAL_CAPTION =
    "ORANGE = healing potions: drag onto your HEALING POTION row in the inventory";
inline constexpr std::string_view PARTY_CAPTION = "YELLOW = your buffs: drag onto YOUR OWN row in the party window";

// Least height of a box at a UI scale: one row's pitch plus room to grab, never below 12.
int min_height_px(double ui_scale);

// A box as (x, y, w, h), x and y from the game window's top-left; w = 0 means never placed.
struct BoxRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const BoxRect&, const BoxRect&) = default;
};

// Four ints living elsewhere (the settings record's region): a reload of the settings file
// rewrites them in place and the box follows; a drag writes them and the record follows.
// The referenced ints must outlive the frame.
class BoxRef {
public:
    BoxRef(int& x, int& y, int& w, int& h) : x_(&x), y_(&y), w_(&w), h_(&h) {}
    explicit BoxRef(BoxRect& r) : BoxRef(r.x, r.y, r.w, r.h) {}

    BoxRect get() const { return {*x_, *y_, *w_, *h_}; }
    void set(const BoxRect& r) const {
        *x_ = r.x;
        *y_ = r.y;
        *w_ = r.w;
        *h_ = r.h;
    }
    void set_position(int x, int y) const {
        *x_ = x;
        *y_ = y;
    }

private:
    int* x_;
    int* y_;
    int* w_;
    int* h_;
};

// Where the box's window goes on the screen and how big it is (caption included).
struct FrameWindow {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameWindow&, const FrameWindow&) = default;
};

class PlacementFrame {
public:
    // on_change persists the settings (called once per finished drag); scale_source gives
    // the stored UI scale, read afresh at every drag step.
    PlacementFrame(BoxRef rect, imaging::Rgb tint, std::string caption, std::function<void()> on_change,
                   std::function<double()> scale_source);

    BoxRect rect() const { return rect_.get(); }
    imaging::Rgb tint() const { return tint_; }
    const std::string& caption() const { return caption_; }

    // Gives a never-placed box this rectangle, so Set up never opens with nothing to grab.
    void default_if_unset(int x, int y, int w, int h);

    // The box's size as drawn: at least MIN_WIDTH_PX wide and the least height tall. The
    // stored size is left as it is (a box narrowed by hand stays so until the next resize).
    int drawn_width() const;
    int drawn_height() const;

    // A press at (x, y) in the window's own coordinates: "resize" inside the grip square at
    // the bottom-right of the window as drawn, "move" elsewhere.
    std::string hit_test(int x, int y) const;
    // The drag's origin: the rectangle as it was at the press (a BoxRect).
    DragOrigin read_origin(const std::string& mode) const;
    // One drag step from the press-time origin by the pointer's total offset.
    void apply(const std::string& mode, const DragOrigin& origin, int dx, int dy);
    void commit() const;

    // The callbacks that plug this box into a FrameDrag (move form, never locked); `moved`
    // is the shell's "place again now" so the drag is live.
    MoveDragCallbacks drag_callbacks(std::function<void(const std::string& mode)> moved);

    // The window before any keep-on-screen: caption above the box, at the game window's
    // top-left (game_left, game_top); pass (0, 0) when there is no game window. The shell
    // uses it to pick the monitor whose work area to keep the window in.
    FrameWindow wanted_window(int game_left, int game_top) const;
    // Places the window inside `area` with the shortest move; when that moved it, the
    // stored x and y follow, so the caption stays where the user can grab it.
    FrameWindow place(int game_left, int game_top, const WorkArea& area);

    // The window's picture at its drawn size: tint ground, caption strip with the caption in
    // the tint, a 2 px black outline round the box and the two-line resize grip. The shell
    // shows it at FRAME_ALPHA.
    imaging::RgbImage render(const imaging::Font& caption_font) const;

private:
    BoxRef rect_;
    imaging::Rgb tint_;
    std::string caption_;
    std::function<void()> on_change_;
    std::function<double()> scale_source_;
};

}  // namespace vessik::buff_tracker
