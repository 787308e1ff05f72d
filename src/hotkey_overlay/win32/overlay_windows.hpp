#pragma once
// The hotkey bar's two windows: the tile grid and the cast tracker panel. Both are
// borderless, always-on-top pictures on their own colour key, click-through while the
// overlays are locked and grabbable (dragged by pressing on them) while unlocked, and faded
// while the pointer is over them.
#include <windows.h>

#include <optional>
#include <string>

#include "hotkey_overlay/app.hpp"
#include "win32/picture_window.hpp"

namespace vessik::hotkey {

struct GridWindowClass {
    static constexpr const wchar_t* CLASS_NAME = L"VessikHotkeyGrid";
};
struct CastPanelClass {
    static constexpr const wchar_t* CLASS_NAME = L"VessikHotkeyCasts";
};

class HotkeyShell {
public:
    HotkeyShell(HotkeyApp& app, HWND main_window);
    HotkeyShell(const HotkeyShell&) = delete;
    HotkeyShell& operator=(const HotkeyShell&) = delete;

    // Empty on success, else what failed.
    [[nodiscard]] std::string create();

    // Shows a new frame; none shows the last one again, so a window that lost its styles or
    // its top place gets them back.
    void apply(const std::optional<Frame>& frame) noexcept;

    HWND grid_handle() const noexcept { return grid_.handle(); }
    HWND panel_handle() const noexcept { return panel_.handle(); }

private:
    HotkeyApp& app_;
    HWND main_window_;
    win32::PictureWindow<GridWindowClass> grid_;
    win32::PictureWindow<CastPanelClass> panel_;
    Frame last_;
};

}  // namespace vessik::hotkey
