#pragma once
// The cog pill: a small parchment pill over the game with the pack icon and the current
// character's name. A click on the icon opens the settings window, a click on the name the
// character menu; a press that travels DRAG_THRESHOLD_PX moves it instead. It never takes
// focus from the game (no-activate) but is not click-through.
//
// Colour-keyed rather than per-pixel alpha, as every overlay window of the pack is: it
// paints on WM_PAINT and WM_PRINTCLIENT alike, so a capture sees what the player sees.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/image.hpp"
#include "imaging/text.hpp"
#include "overlay_app/desktop_port.hpp"
#include "win32/base_window.hpp"
#include "win32/picture_window.hpp"

namespace vessik::pack {

// The pill's transparent colour: never drawn by the pill itself.
inline constexpr COLORREF COG_COLOUR_KEY = RGB(0x01, 0x02, 0x03);

// The pack icon at a size in pixels; none when it cannot be read.
using PillIconSource = std::function<std::optional<imaging::RgbaImage>(int px)>;

struct CogHooks {
    std::function<void()> open_settings;
    std::function<void(int x_screen, int y_screen)> character_menu;
    // The pill's top-left changed (a drag step, or brought back on screen): into the pack
    // settings in memory.
    std::function<void(int x, int y)> moved;
    // A drag ended: save the pack settings.
    std::function<void()> drag_ended;
};

class CogWindow : public win32::BaseWindow<CogWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikVazurodoCog";

    // Created hidden at (x, y) and drawn once. `icon_at` gives the pack icon at a size in
    // pixels (none: the ink gear); `font` is the pill font at 100 %. The pill follows the
    // monitors `desktop` describes, which must outlive the window. Empty on success, else what
    // failed.
    [[nodiscard]] std::string create(int x, int y, PillIconSource icon_at, imaging::Font font, CogHooks hooks,
                                     DesktopPort& desktop);
    // The same on the live monitors, with one icon picture (none: the gear) scaled to each
    // display scale.
    [[nodiscard]] std::string create(int x, int y, std::optional<imaging::RgbaImage> icon, imaging::Font font,
                                     CogHooks hooks);

    // Redraws when the name differs from the one shown.
    void set_character(std::string_view name);
    const std::string& character() const noexcept { return character_; }

    // Redraws, shows without activating, then sets topmost, tool-window and no-activate on the
    // real top-level window.
    void show();
    void hide();
    // Draws the pill for the character at the display scale of its monitor (or at `scale`,
    // the one Windows has just given it), keeps it inside that monitor's work area and places
    // the window there.
    void redraw(std::optional<double> scale = std::nullopt);

    bool shown() const noexcept;
    POINT position() const noexcept { return {x_, y_}; }
    int split_x() const noexcept { return split_x_; }
    SIZE size() const noexcept { return {width_, height_}; }
    double scale() const noexcept { return scale_; }
    bool dragging() const noexcept { return press_ && press_->dragging; }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept;

private:
    struct Press {
        POINT pointer{};  // screen position at the press
        int x = 0;        // the pill's position at the press
        int y = 0;
        bool dragging = false;
    };
    POINT screen_point(LPARAM lparam) const noexcept;
    void on_press(LPARAM lparam);
    void on_motion(LPARAM lparam);
    void on_release(LPARAM lparam);
    // WM_DPICHANGED: drawn anew at the new DPI in the rectangle Windows suggests.
    void on_dpi_changed(WPARAM wparam, LPARAM lparam);
    // The press ended without a release (the capture taken away): never a click.
    void on_press_taken();

    PillIconSource icon_at_;
    std::optional<imaging::RgbaImage> icon_;  // at icon_px_
    int icon_px_ = 0;
    std::optional<imaging::Font> font_;
    DesktopPort* desktop_ = nullptr;
    double scale_ = 1.0;
    CogHooks hooks_;
    std::string character_;
    int x_ = 0;
    int y_ = 0;
    int width_ = 1;
    int height_ = 1;
    int split_x_ = 38;
    std::optional<Press> press_;
    win32::WindowPicture picture_;
};

}  // namespace vessik::pack
