#include "overlay_pack/win32/cog_window.hpp"

#include <windowsx.h>

#include <algorithm>

#include "overlay_common/logging.hpp"
#include "overlay_pack/pill_art.hpp"
#include "overlay_pack/pill_placement.hpp"
#include "overlay_pack/shell_constants.hpp"
#include "win32/errors.hpp"
#include "win32/layered_window.hpp"
#include "win32/live_desktop.hpp"
#include "win32/text.hpp"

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

std::string CogWindow::create(int x, int y, PillIconSource icon_at, imaging::Font font, CogHooks hooks,
                              DesktopPort& desktop) {
    icon_at_ = std::move(icon_at);
    icon_.reset();
    icon_px_ = 0;
    font_ = std::move(font);
    hooks_ = std::move(hooks);
    desktop_ = &desktop;
    x_ = x;
    y_ = y;
    // The saved place alone picks the monitor of the first drawing.
    width_ = 1;
    height_ = 1;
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

std::string CogWindow::create(int x, int y, std::optional<imaging::RgbaImage> icon, imaging::Font font,
                              CogHooks hooks) {
    static win32::LiveDesktop live;
    return create(x, y, [icon = std::move(icon)](int) { return icon; }, std::move(font), std::move(hooks), live);
}

void CogWindow::set_character(std::string_view name) {
    if (name == character_) return;
    character_ = std::string(name);
    redraw();
}

void CogWindow::redraw(std::optional<double> scale) {
    if (!font_ || desktop_ == nullptr) return;
    PillPicture pill;
    const PillPlace place = place_pill(
        x_, y_, width_, height_,
        [&](double at_scale) {
            const int icon_px = pill_metrics(at_scale).icon_px;
            if (icon_px != icon_px_) {
                icon_ = icon_at_ ? icon_at_(icon_px) : std::nullopt;
                icon_px_ = icon_px;
            }
            pill = draw_pill(pill_text(character_), true, icon_, *font_, at_scale);
            return PillSize{pill.image.width(), pill.image.height()};
        },
        *desktop_, scale);
    scale_ = place.scale;
    split_x_ = pill.split_x;
    width_ = place.size.width;
    height_ = place.size.height;
    if (place.at.x != x_ || place.at.y != y_) {
        x_ = place.at.x;
        y_ = place.at.y;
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
    // Without the mouse the release may never come here: no press at all, rather than one
    // that drags the pill at the next hover.
    if (GetCapture() != handle()) press_.reset();
}

void CogWindow::on_motion(LPARAM lparam) {
    if (!press_) return;
    const POINT p = screen_point(lparam);
    const int dx = p.x - press_->pointer.x;
    const int dy = p.y - press_->pointer.y;
    if (!press_->dragging && !is_drag(dx, dy)) return;
    press_->dragging = true;
    const ScreenPoint to = drag_pill(ScreenPoint{press_->x, press_->y}, dx, dy, width_, height_, *desktop_);
    if (to.x == x_ && to.y == y_) return;
    x_ = to.x;
    y_ = to.y;
    SetWindowPos(handle(), nullptr, x_, y_, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Onto a monitor of another scale: Windows says so with WM_DPICHANGED, handled by now;
    // this catches a system that does not (Wine sends none).
    if (desktop_->display_scale_near(x_, y_, width_, height_) != scale_) redraw();
    if (hooks_.moved) hooks_.moved(x_, y_);
}

void CogWindow::on_dpi_changed(WPARAM wparam, LPARAM lparam) {
    const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
    const int was_x = x_;
    const int was_y = y_;
    x_ = suggested.left;
    y_ = suggested.top;
    width_ = std::max<int>(1, suggested.right - suggested.left);
    height_ = std::max<int>(1, suggested.bottom - suggested.top);
    redraw(display_scale_from_dpi(LOWORD(wparam)));
    if ((x_ != was_x || y_ != was_y) && hooks_.moved) hooks_.moved(x_, y_);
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

void CogWindow::on_press_taken() {
    if (!press_) return;
    const Press press = *press_;
    press_.reset();
    // The pill stays where the drag got it and that place is saved, as a release would.
    if (press.dragging && hooks_.drag_ended) hooks_.drag_ended();
}

LRESULT CogWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
        win32::run_guarded(cog_log(), "pill press", [&] { on_press(lparam); });
        return 0;
    case WM_MOUSEMOVE:
        // Only with the left button held: a hover never moves the pill, even if a release
        // went missing.
        if ((wparam & MK_LBUTTON) != 0) win32::run_guarded(cog_log(), "pill drag", [&] { on_motion(lparam); });
        return 0;
    case WM_LBUTTONUP:
        win32::run_guarded(cog_log(), "pill click", [&] { on_release(lparam); });
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse mid-press (Alt+Tab, a UAC prompt): no release will
        // come here, so the press ends now.
        if (reinterpret_cast<HWND>(lparam) != handle())
            win32::run_guarded(cog_log(), "pill press lost", [&] { on_press_taken(); });
        return 0;
    case WM_CANCELMODE:
        win32::run_guarded(cog_log(), "pill press cancelled", [&] { on_press_taken(); });
        if (GetCapture() == handle()) ReleaseCapture();
        return default_handling(message, wparam, lparam);
    case WM_DPICHANGED:
        win32::run_guarded(cog_log(), "pill display scale", [&] { on_dpi_changed(wparam, lparam); });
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
