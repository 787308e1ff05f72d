#include "overlay_pack/win32/cog_window.hpp"

#include <windowsx.h>

#include <algorithm>

#include "overlay_common/logging.hpp"
#include "overlay_pack/pill_art.hpp"
#include "overlay_pack/shell_constants.hpp"
#include "win32/errors.hpp"
#include "win32/layered_window.hpp"
#include "win32/text.hpp"
#include "win32/work_area.hpp"

namespace vessik::pack {
namespace {

const Logger& cog_log() {
    static const Logger log("overlay_pack.cog");
    return log;
}

constexpr imaging::Rgb KEY_RGB{0x01, 0x02, 0x03};

// The pill on the colour key: its soft edge is laid over the border colour (the outermost
// ring is border anyway), and what is mostly transparent becomes the key, so no dark fringe
// of the key colour shows round it.
imaging::RgbImage on_colour_key(const imaging::RgbaImage& pill) {
    imaging::RgbImage out(pill.width(), pill.height());
    for (int y = 0; y < pill.height(); ++y) {
        for (int x = 0; x < pill.width(); ++x) {
            const imaging::Rgba p = pill.at(x, y);
            if (p.a < 96) {
                out.at(x, y) = KEY_RGB;
                continue;
            }
            imaging::Rgb c = imaging::composite_pixel(PILL_BORDER, p);
            if (c == KEY_RGB) c.b = 4;  // the key never appears inside the pill
            out.at(x, y) = c;
        }
    }
    return out;
}

}  // namespace

std::string CogWindow::create(int x, int y, std::optional<imaging::RgbaImage> icon, imaging::Font font,
                              CogHooks hooks) {
    icon_ = std::move(icon);
    font_ = std::move(font);
    hooks_ = std::move(hooks);
    x_ = x;
    y_ = y;
    win32::WindowOptions options;
    options.title = win32::to_wide(COG_WINDOW_TITLE);
    options.style = WS_POPUP;
    options.ex_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED;
    options.x = x;
    options.y = y;
    options.width = 1;
    options.height = 1;
    options.cursor = LoadCursorW(nullptr, IDC_HAND);
    if (std::string failure = BaseWindow::create(options); !failure.empty()) return failure;
    win32::ensure_layered_look(handle(), {LWA_COLORKEY, COG_COLOUR_KEY, 255}, cog_log());
    redraw();
    return {};
}

void CogWindow::set_character(std::string_view name) {
    if (name == character_) return;
    character_ = std::string(name);
    redraw();
}

void CogWindow::redraw() {
    if (!font_) return;
    const PillPicture pill = draw_pill(pill_text(character_), true, icon_, *font_);
    split_x_ = pill.split_x;
    width_ = pill.image.width();
    height_ = pill.image.height();
    const ScreenPoint kept = win32::keep_on_screen(x_, y_, width_, height_);
    if (kept.x != x_ || kept.y != y_) {
        x_ = kept.x;
        y_ = kept.y;
        if (hooks_.moved) hooks_.moved(x_, y_);
    }
    if (!handle()) return;
    win32::place_window(handle(), x_, y_, width_, height_, cog_log());
    if (picture_.set(std::make_shared<const imaging::RgbImage>(on_colour_key(pill.image)))) {
        InvalidateRect(handle(), nullptr, FALSE);
    }
}

void CogWindow::show() {
    if (!handle()) return;
    redraw();
    win32::ensure_layered_look(handle(), {LWA_COLORKEY, COG_COLOUR_KEY, 255}, cog_log());
    ShowWindow(handle(), SW_SHOWNOACTIVATE);
    UpdateWindow(handle());
    const HWND top = GetAncestor(handle(), GA_ROOT) != nullptr ? GetAncestor(handle(), GA_ROOT) : handle();
    const LONG ex = GetWindowLongW(top, GWL_EXSTYLE);
    SetWindowLongW(top, GWL_EXSTYLE, ex | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
    if (!SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED)) {
        win32::log_failure_once(cog_log(), "SetWindowPos(HWND_TOPMOST) on the pill");
    }
}

void CogWindow::hide() {
    if (handle()) ShowWindow(handle(), SW_HIDE);
}

bool CogWindow::shown() const noexcept { return handle() != nullptr && IsWindowVisible(handle()) != FALSE; }

POINT CogWindow::screen_point(LPARAM lparam) const noexcept {
    // From the message, not GetCursorPos: the pointer has moved on by the time a message is
    // handled, and the window moves under it while dragging.
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ClientToScreen(handle(), &p);
    return p;
}

void CogWindow::on_press(LPARAM lparam) {
    press_ = Press{screen_point(lparam), x_, y_, false};
    SetCapture(handle());
}

void CogWindow::on_motion(LPARAM lparam) {
    if (!press_) return;
    const POINT p = screen_point(lparam);
    const int dx = p.x - press_->pointer.x;
    const int dy = p.y - press_->pointer.y;
    if (!press_->dragging && !is_drag(dx, dy)) return;
    press_->dragging = true;
    const int x = std::max(0, press_->x + dx);
    const int y = std::max(0, press_->y + dy);
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    SetWindowPos(handle(), nullptr, x_, y_, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (hooks_.moved) hooks_.moved(x_, y_);
}

void CogWindow::on_release(LPARAM lparam) {
    if (!press_) return;
    const Press press = *press_;
    press_.reset();
    if (GetCapture() == handle()) ReleaseCapture();
    if (press.dragging) {
        if (hooks_.drag_ended) hooks_.drag_ended();
        return;
    }
    if (GET_X_LPARAM(lparam) < split_x_) {
        if (hooks_.open_settings) hooks_.open_settings();
    } else {
        const POINT p = screen_point(lparam);
        if (hooks_.character_menu) hooks_.character_menu(p.x, p.y);
    }
}

LRESULT CogWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
        win32::run_guarded(cog_log(), "pill press", [&] { on_press(lparam); });
        return 0;
    case WM_MOUSEMOVE:
        win32::run_guarded(cog_log(), "pill drag", [&] { on_motion(lparam); });
        return 0;
    case WM_LBUTTONUP:
        win32::run_guarded(cog_log(), "pill click", [&] { on_release(lparam); });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_CLOSE:
        // Only the shell takes the pill down; Alt+F4 cannot reach it (it never has focus).
        return 0;
    default:
        break;
    }
    if (paint_message(message, wparam, [&](HDC dc) { picture_.paint(dc); })) return 0;
    return default_handling(message, wparam, lparam);
}

}  // namespace vessik::pack
