#include "buff_tracker/win32/shell_windows.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "win32/base_window.hpp"
#include "win32/frame_drag_binding.hpp"
#include "win32/handles.hpp"
#include "win32/program_logger.hpp"
#include "win32/text.hpp"
#include "win32/window_styles.hpp"
#include "win32/work_area.hpp"

namespace vessik::buff_tracker {
namespace {

const Logger& shell_log() {
    static const Logger log = win32::program_logger("shell");
    return log;
}

// Runs a callback from a window procedure, which no exception may cross.
template <typename F>
void guarded(const char* what, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        try {
            shell_log().error(std::string(what) + " failed: " + e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            shell_log().error(std::string(what) + " failed");
        } catch (...) {
        }
    }
}

// Moves and sizes a window only when it is not already there, so an unchanged tick
// causes no window traffic.
bool place_window(HWND window, int x, int y, int width, int height) noexcept {
    RECT now{};
    GetWindowRect(window, &now);
    if (now.left == x && now.top == y && now.right - now.left == width && now.bottom - now.top == height)
        return false;
    SetWindowPos(window, nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    return true;
}

void show_without_activating(HWND window) noexcept {
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWNOACTIVATE);
}

void hide(HWND window) noexcept {
    if (window != nullptr && IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
}

// A layered window without attributes is not drawn at all: these are set again whenever
// they are not what the window must have.
void ensure_layered_attributes(HWND window, COLORREF key, BYTE alpha, DWORD flags) noexcept {
    COLORREF got_key = 0;
    BYTE got_alpha = 0;
    DWORD got_flags = 0;
    if (GetLayeredWindowAttributes(window, &got_key, &got_alpha, &got_flags) && got_flags == flags &&
        ((flags & LWA_COLORKEY) == 0 || got_key == key) && ((flags & LWA_ALPHA) == 0 || got_alpha == alpha))
        return;
    SetLayeredWindowAttributes(window, key, alpha, flags);
}

UINT dpi_of(HWND window) noexcept {
    // GetDpiForWindow came with Windows 10 1607; before it, the screen's DPI is the one.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get_dpi = [] {
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        return user32 == nullptr ? nullptr
                                 : reinterpret_cast<GetDpiForWindowFn>(
                                       reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    }();
    if (get_dpi != nullptr && window != nullptr) {
        if (const UINT dpi = get_dpi(window); dpi != 0) return dpi;
    }
    win32::WindowDc screen = win32::WindowDc::screen();
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : 96U;
}

}  // namespace

// ---------------------------------------------------------------- WindowPicture

bool WindowPicture::set(const imaging::RgbImage& picture) {
    if (picture == source_) return false;
    source_ = picture;
    bgrx_.resize(static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()));
    std::size_t i = 0;
    for (const imaging::Rgb& p : picture.pixels()) {
        bgrx_[i++] = (static_cast<std::uint32_t>(p.r) << 16) | (static_cast<std::uint32_t>(p.g) << 8) | p.b;
    }
    return true;
}

void WindowPicture::paint(HDC dc) const noexcept {
    if (dc == nullptr || source_.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = source_.width();
    info.bmiHeader.biHeight = -source_.height();  // top-down, as the picture's rows run
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(source_.width()), static_cast<DWORD>(source_.height()), 0, 0, 0,
                      static_cast<UINT>(source_.height()), bgrx_.data(), &info, DIB_RGB_COLORS);
}

// ---------------------------------------------------------------- windows

// Shared by the readout and the boxes: a picture painted 1:1, optionally dragged.
template <typename T>
class PictureWindow : public win32::BaseWindow<T> {
public:
    WindowPicture picture;
    std::optional<win32::FrameDragBinding> drag;

protected:
    // Messages every picture window answers the same way; none when the caller decides.
    std::optional<LRESULT> common_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        const HWND window = this->handle();
        if (drag && drag->on_message(window, message, wparam, lparam)) return 0;
        switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;  // a press must never take focus from the game
        case WM_ERASEBKGND:
            return 1;  // the picture covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            if (HDC dc = BeginPaint(window, &ps)) {
                picture.paint(dc);
                EndPaint(window, &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            picture.paint(reinterpret_cast<HDC>(wparam));
            return 0;
        default:
            return std::nullopt;
        }
    }
};

class ReadoutWindow : public PictureWindow<ReadoutWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikBuffTrackerReadout";
    ShellEvents events;

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        if (auto handled = common_message(message, wparam, lparam)) return *handled;
        switch (message) {
        case WM_TIMER:
            if (events.timer) guarded("timer", [&] { events.timer(static_cast<UINT_PTR>(wparam)); });
            return 0;
        case WM_CLOSE:
            close();
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The process ends once this returns: stop the poll while the windows exist.
            if (wparam != FALSE) close();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return default_handling(message, wparam, lparam);
        }
    }

private:
    void close() noexcept {
        if (events.closing && !closing_) {
            closing_ = true;
            guarded("closing", [&] { events.closing(); });
        }
        destroy();
    }
    bool closing_ = false;
};

class SetupBoxWindow : public PictureWindow<SetupBoxWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikBuffTrackerSetupBox";

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        if (auto handled = common_message(message, wparam, lparam)) return *handled;
        return default_handling(message, wparam, lparam);
    }
};

class DoneButtonWindow : public win32::BaseWindow<DoneButtonWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikBuffTrackerDoneButton";
    std::function<void()> on_click;

    // The button's size for its text at the window's current DPI.
    SIZE size() noexcept {
        ensure_font();
        SIZE text{0, 0};
        win32::WindowDc dc = win32::WindowDc::client(handle());
        if (dc && font_) {
            win32::SelectedObject selected(dc.get(), font_.get());
            GetTextExtentPoint32W(dc.get(), text_.c_str(), static_cast<int>(text_.size()), &text);
        }
        return {text.cx + 2 * DONE_PAD_X_PX, text.cy + 2 * DONE_PAD_Y_PX};
    }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_LBUTTONDOWN:
            pressed_ = true;
            return 0;
        case WM_LBUTTONUP: {
            // A click is a press and a release on the button, as with any button.
            const bool was_pressed = std::exchange(pressed_, false);
            RECT r{};
            GetClientRect(handle(), &r);
            const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
            if (was_pressed && PtInRect(&r, at) && on_click) guarded("Done", [&] { on_click(); });
            return 0;
        }
        case WM_DPICHANGED:
            font_dpi_ = 0;  // measured and drawn afresh at the next show
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            if (HDC dc = BeginPaint(handle(), &ps)) {
                paint(dc);
                EndPaint(handle(), &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            paint(reinterpret_cast<HDC>(wparam));
            return 0;
        default:
            return default_handling(message, wparam, lparam);
        }
    }

private:
    void ensure_font() noexcept {
        const UINT dpi = dpi_of(handle());
        if (font_ && dpi == font_dpi_) return;
        font_.reset(CreateFontW(-MulDiv(DONE_BUTTON_POINTS, static_cast<int>(dpi), 72), 0, 0, 0, FW_BOLD, FALSE, FALSE,
                                FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
        font_dpi_ = dpi;
    }

    void paint(HDC dc) noexcept {
        RECT r{};
        GetClientRect(handle(), &r);
        win32::UniqueBrush background(CreateSolidBrush(DONE_BUTTON_BACKGROUND));
        if (background) FillRect(dc, &r, background.get());
        ensure_font();
        if (!font_) return;
        win32::SelectedObject selected(dc, font_.get());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, DONE_BUTTON_TEXT_COLOUR);
        DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    std::wstring text_ = win32::to_wide(DONE_BUTTON_TEXT);
    win32::UniqueFont font_;
    UINT font_dpi_ = 0;
    bool pressed_ = false;
};

// ---------------------------------------------------------------- ShellWindows

namespace {

constexpr const wchar_t* BOX_TITLES[] = {L"VessikBuffTracker mana box", L"VessikBuffTracker healing box",
                                         L"VessikBuffTracker party box"};

// Hidden, topmost, never activated, no taskbar button; each kind's remaining styles are
// set when it is shown.
win32::WindowOptions popup(std::wstring title, DWORD ex_style, LPCWSTR cursor) {
    win32::WindowOptions options;
    options.title = std::move(title);
    options.style = WS_POPUP;
    options.ex_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED | ex_style;
    options.x = 0;
    options.y = 0;
    options.width = 1;
    options.height = 1;
    options.cursor = LoadCursorW(nullptr, cursor);
    return options;
}

}  // namespace

ShellWindows::ShellWindows() = default;

ShellWindows::~ShellWindows() { destroy_all(); }

std::string ShellWindows::create(ShellEvents events) {
    readout_ = std::make_unique<ReadoutWindow>();
    readout_->events = std::move(events);
    if (std::string failure =
            readout_->create(popup(win32::to_wide(READOUT_TITLE), WS_EX_TRANSPARENT, IDC_ARROW));
        !failure.empty())
        return "the readout: " + failure;
    ensure_layered_attributes(readout_->handle(), READOUT_COLOUR_KEY, 0, LWA_COLORKEY);

    done_ = std::make_unique<DoneButtonWindow>();
    if (std::string failure = done_->create(popup(win32::to_wide(DONE_BUTTON_TITLE), 0, IDC_HAND)); !failure.empty())
        return "the Done button: " + failure;
    ensure_layered_attributes(done_->handle(), 0, 255, LWA_ALPHA);

    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        boxes_[i] = std::make_unique<SetupBoxWindow>();
        if (std::string failure = boxes_[i]->create(popup(BOX_TITLES[i], 0, IDC_SIZEALL)); !failure.empty())
            return "a Set up box: " + failure;
        ensure_layered_attributes(boxes_[i]->handle(), 0, BOX_ALPHA, LWA_ALPHA);
    }
    return {};
}

void ShellWindows::connect(BuffTrackerApp& app) {
    if (readout_) readout_->drag.emplace(FrameDrag(app.readout_drag_callbacks()));
    for (const BoxKind kind : BOX_KINDS) {
        if (auto& box = boxes_[static_cast<std::size_t>(kind)]) box->drag.emplace(FrameDrag(app.box_drag_callbacks(kind)));
    }
    if (done_) done_->on_click = [&app] { app.done(); };
}

HWND ShellWindows::main_window() const noexcept { return readout_ ? readout_->handle() : nullptr; }

void ShellWindows::destroy_all() noexcept {
    for (auto& box : boxes_) box.reset();
    done_.reset();
    if (readout_) readout_->destroy();
    readout_.reset();
}

void ShellWindows::show_readout(const imaging::RgbImage& picture, int x, int y, bool grabbable) {
    const HWND window = main_window();
    if (window == nullptr || picture.empty()) return;
    const bool repaint = readout_->picture.set(picture);
    place_window(window, x, y, picture.width(), picture.height());
    show_without_activating(window);
    if (grabbable) {
        win32::set_grabbable_styles(window);
    } else {
        win32::set_readout_styles(window);
    }
    ensure_layered_attributes(window, READOUT_COLOUR_KEY, 0, LWA_COLORKEY);
    // Other programs take the top place too; it is asserted again on every showing.
    win32::set_topmost(window);
    if (repaint) InvalidateRect(window, nullptr, FALSE);
}

void ShellWindows::hide_readout() { hide(main_window()); }

void ShellWindows::show_box(BoxKind kind, const FrameWindow& where, const imaging::RgbImage& picture) {
    SetupBoxWindow* box = boxes_[static_cast<std::size_t>(kind)].get();
    if (box == nullptr || !*box || where.width <= 0 || where.height <= 0) return;
    const HWND window = box->handle();
    const bool repaint = box->picture.set(picture);
    place_window(window, where.x, where.y, where.width, where.height);
    show_without_activating(window);
    win32::set_grabbable_styles(window);
    ensure_layered_attributes(window, 0, BOX_ALPHA, LWA_ALPHA);
    win32::set_topmost(window);
    if (repaint) InvalidateRect(window, nullptr, FALSE);
}

void ShellWindows::hide_box(BoxKind kind) {
    if (SetupBoxWindow* box = boxes_[static_cast<std::size_t>(kind)].get()) hide(box->handle());
}

void ShellWindows::show_done_button(int x, int y) {
    if (!done_ || !*done_) return;
    const HWND window = done_->handle();
    const SIZE size = done_->size();
    const ScreenPoint kept = win32::keep_on_screen(x, y, size.cx, size.cy);
    if (place_window(window, kept.x, kept.y, size.cx, size.cy)) InvalidateRect(window, nullptr, FALSE);
    show_without_activating(window);
    win32::set_grabbable_styles(window);
    ensure_layered_attributes(window, 0, 255, LWA_ALPHA);
    win32::set_topmost(window);
}

void ShellWindows::hide_done_button() {
    if (done_) hide(done_->handle());
}

}  // namespace vessik::buff_tracker
