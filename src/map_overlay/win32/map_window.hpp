#pragma once
// The world map's windows over MapApp: the map window (header strip, the map picture, the
// status bar with its resize grip) and the puck, plus the app's dialogs, clipboard and
// status-font measure (MapUiPort).
//
// Unlike the other overlays the map window takes the focus when clicked: the wheel goes to
// the focused window, and a map that cannot be zoomed with the wheel is no map. The puck
// never takes it.
//
//   MapShell shell(main_window, data_dir, font);     // the port exists before the app
//   MapApp app(state_dir, assets, desktop, shell);
//   shell.create(app);                               // then the windows, over the app
//   shell.apply(app.tick());
//
// GUI thread only.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "map_overlay/app.hpp"
#include "map_overlay/win32/header_strip.hpp"
#include "map_overlay/win32/puck_window.hpp"
#include "overlay_common/wheel_accumulator.hpp"
#include "win32/base_window.hpp"
#include "win32/frame_drag_binding.hpp"
#include "win32/handles.hpp"
#include "win32/picture_window.hpp"

namespace vessik::map {

inline constexpr const wchar_t* MAP_WINDOW_CLASS = L"VessikMapWindow";
inline constexpr std::string_view GRIP_GLYPH = "◢";

class MapShell;

// The top-level map window: the header strip as a child, the rest painted here.
class MapWindow : public win32::BaseWindow<MapWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = MAP_WINDOW_CLASS;

    explicit MapWindow(MapShell& shell) : shell_(shell) {}
    ~MapWindow() override { destroy(); }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    std::optional<win32::FrameDragBinding> drag;
    win32::WindowPicture picture;
    std::string status_text;

private:
    void paint(HDC dc) noexcept;
    MapShell& shell_;
    bool tracking_leave_ = false;
    WheelAccumulator wheel_;
};

class MapShell final : public MapUiPort {
public:
    MapShell(HWND main_window, std::filesystem::path data_dir, imaging::Font font);
    ~MapShell() override;
    MapShell(const MapShell&) = delete;
    MapShell& operator=(const MapShell&) = delete;

    // The map window, its header and the puck, hidden. Empty on success, else what failed.
    [[nodiscard]] std::string create(MapApp& app);
    // Shows what a tick, a watch or an event wants; a failed refresh changes nothing.
    void apply(const MapFrame& frame) noexcept;
    // app.refresh() applied: after any event that changed the app.
    void show_now() noexcept;
    // The windows go and the app is let go of: before the app itself goes.
    void detach() noexcept;

    // MapUiPort
    std::optional<std::string> ask_text(std::string_view title, std::string_view start, std::string_view hint,
                                        std::string_view button) override;
    std::optional<std::filesystem::path> ask_log_dir(const LogDirSearch& search, const std::string& current_log_dir,
                                                     const std::optional<std::string>& load_error) override;
    std::optional<std::string> copy_text(const std::string& text) override;
    double status_text_width(std::string_view text) override;
    int grip_width_px() override;

    HWND map_handle() const noexcept { return window_ ? window_->handle() : nullptr; }
    HWND puck_handle() const noexcept { return puck_ ? puck_->handle() : nullptr; }

private:
    friend class MapWindow;
    void open_menu(int client_x, int client_y) noexcept;
    // Runs an app call from a window message; a failure is logged, never thrown on.
    template <class F>
    void guarded(const char* what, F&& f) noexcept;

    HWND main_window_;
    std::filesystem::path data_dir_;
    imaging::Font font_;
    MapApp* app_ = nullptr;
    win32::UniqueFont status_font_;  // "Segoe UI" 8
    win32::UniqueFont grip_font_;    // "Segoe UI" 9
    std::unique_ptr<MapWindow> window_;
    std::unique_ptr<HeaderStrip> header_;
    std::unique_ptr<PuckWindow> puck_;
    win32::UniqueIcon icon_;
    std::optional<WindowRect> applied_;
    bool shown_ = false;
};

}  // namespace vessik::map
