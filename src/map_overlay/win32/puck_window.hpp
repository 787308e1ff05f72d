#pragma once
// The puck: what the map window collapses into. A small layered, topmost tool window that
// never activates (a click on it must not take the focus from the game), showing the app's
// icon and, with a marker, "≈ <reading>", dim and struck through when stale.
//
// A press and release is a click, which restores the map window; a move of 3 pixels along
// either axis is a drag, which moves the puck (puck_x, puck_y) and saves once at release.
// The saved position is brought inside the work area of the monitor it is on (the nearest
// one when on none) for showing, but is not written back; a drag starts from where the
// puck is shown, and what it saves is where the puck then shows.
//
//   PuckWindow puck(load_puck_icon(data_dir), font, {
//       .position = [&] { return PuckPosition{settings.puck_x, settings.puck_y}; },
//       .set_position = [&](PuckPosition p) { settings.puck_x = p.x; settings.puck_y = p.y; },
//       .save = [&] { save_settings(); },
//       .on_restore = [&] { restore(); }});
//   puck.create(map_window);
//   puck.refresh(marker); puck.show();
//
// GUI thread only.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "imaging/image.hpp"
#include "imaging/text.hpp"
#include "map_overlay/header_layout.hpp"
#include "map_overlay/marker_words.hpp"
#include "overlay_common/display.hpp"
#include "win32/picture_window.hpp"

namespace vessik::map {

inline constexpr const wchar_t* PUCK_CLASS = L"VessikMapPuck";
inline constexpr std::string_view PUCK_ICON_PATH = "icons/app/map.png";

// The app's icon from the data folder; none (logged) when it cannot be read.
std::optional<imaging::RgbaImage> load_puck_icon(const std::filesystem::path& data_dir);

struct PuckCallbacks {
    std::function<PuckPosition()> position;            // the settings' puck_x, puck_y
    std::function<void(PuckPosition)> set_position;    // during a drag, unsaved
    std::function<void()> save;                       // once, after a drag
    std::function<void()> on_restore;                 // a click
    // Where the puck goes for its picture's size; when empty, the saved position kept inside
    // the work area of the monitor it is on (the nearest one when on none).
    std::function<PuckPosition(int width, int height)> place = {};
};

struct PuckClass {
    static constexpr const wchar_t* CLASS_NAME = PUCK_CLASS;
};

class PuckWindow {
public:
    PuckWindow(std::optional<imaging::RgbaImage> icon, imaging::Font font, PuckCallbacks callbacks);
    ~PuckWindow();
    PuckWindow(const PuckWindow&) = delete;
    PuckWindow& operator=(const PuckWindow&) = delete;

    // Created hidden, titled "VessikMapOverlayPuck". WM_CLOSE to it closes main_window.
    // Empty on success, else why not.
    [[nodiscard]] std::string create(HWND main_window);

    // Draws the picture anew when the marker's key changed (or there is none yet).
    void refresh(const std::optional<MarkerState>& marker);
    // Shows it at the saved position kept inside its monitor's work area, topmost, never
    // activated.
    void show() noexcept;
    void hide() noexcept;

    bool shown() const noexcept;
    HWND handle() const noexcept;
    // The last drawn picture; null before the first.
    const std::shared_ptr<const imaging::RgbImage>& picture() const noexcept { return picture_; }

private:
    std::optional<imaging::RgbaImage> icon_;
    imaging::Font font_;
    PuckCallbacks callbacks_;
    std::unique_ptr<win32::PictureWindow<PuckClass>> window_;
    std::shared_ptr<const imaging::RgbImage> picture_;
    std::optional<std::optional<PuckKey>> key_;  // outer: whether any picture was drawn
};

}  // namespace vessik::map
