#include "hotkey_overlay/win32/overlay_windows.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "hotkey_overlay/cast_panel.hpp"
#include "win32/layered_window.hpp"
#include "win32/text.hpp"

namespace vessik::hotkey {
namespace {

// Colour-keyed and at one opacity at once: the key cuts the picture out, the opacity is
// the hover fade.
constexpr DWORD LOOK_FLAGS = LWA_COLORKEY | LWA_ALPHA;

win32::LayeredLook look(imaging::Rgb key, double alpha) {
    const double a = std::clamp(alpha, 0.0, 1.0);
    return win32::LayeredLook{LOOK_FLAGS, RGB(key.r, key.g, key.b), static_cast<BYTE>(std::lround(a * 255.0))};
}

template <class Window>
void show(Window& window, const std::optional<ShownPicture>& wanted, imaging::Rgb key, double alpha) noexcept {
    window.show(wanted);
    // show() settles the look at full opacity when it restyles; the fade goes on top.
    if (wanted && window.shown()) win32::ensure_layered_look(window.handle(), look(key, alpha), win32::window_log());
}

}  // namespace

HotkeyShell::HotkeyShell(HotkeyApp& app, HWND main_window) : app_(app), main_window_(main_window) {}

std::string HotkeyShell::create() {
    if (std::string failure = grid_.create(win32::to_wide(GRID_TITLE), main_window_, look(GRID_KEY, 1.0), IDC_SIZEALL);
        !failure.empty())
        return "the grid: " + failure;
    if (std::string failure =
            panel_.create(win32::to_wide(PANEL_TITLE), main_window_, look(CAST_PANEL_KEY, 1.0), IDC_SIZEALL);
        !failure.empty())
        return "the cast panel: " + failure;
    // A drag step shows at once, not at the next tick.
    MoveDragCallbacks grid_callbacks = app_.grid_drag_callbacks();
    grid_callbacks.moved = [this](const std::string&) { apply(app_.refresh()); };
    grid_.drag.emplace(FrameDrag(std::move(grid_callbacks)));
    MoveDragCallbacks panel_callbacks = app_.panel_drag_callbacks();
    panel_callbacks.moved = [this](const std::string&) { apply(app_.refresh()); };
    panel_.drag.emplace(FrameDrag(std::move(panel_callbacks)));
    return {};
}

void HotkeyShell::apply(const std::optional<Frame>& frame) noexcept {
    if (frame) last_ = *frame;
    show(grid_, last_.grid, GRID_KEY, last_.grid_alpha);
    show(panel_, last_.panel, CAST_PANEL_KEY, last_.panel_alpha);
}

}  // namespace vessik::hotkey
