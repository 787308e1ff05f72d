#pragma once
// An overlay window that shows one picture 1:1: a layered popup, topmost, never activated,
// without a taskbar button, colour-keyed or at one opacity. show() takes what the program's
// tick wants (a ShownPicture, or none to hide) and changes only what differs: the window
// moves when its place changed and repaints when its picture did. WM_PRINTCLIENT paints
// too, so PrintWindow sees what the player sees.
//
//   struct ReadoutClass { static constexpr const wchar_t* CLASS_NAME = L"VessikReadout"; };
//   PictureWindow<ReadoutClass> readout;
//   readout.create(L"title", main_window, {LWA_COLORKEY, RGB(255, 0, 255)}, IDC_ARROW);
//   readout.show(frame.readout);
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image.hpp"
#include "overlay_app/shown_picture.hpp"
#include "win32/base_window.hpp"
#include "win32/errors.hpp"
#include "win32/frame_drag_binding.hpp"
#include "win32/layered_window.hpp"
#include "win32/window_styles.hpp"

namespace vessik::win32 {

// A picture kept as a top-down 32-bit DIB, painted 1:1 at the window's top-left.
class WindowPicture {
public:
    // True when the picture differs from the one held (the window must repaint). The same
    // shared picture as last time is known unchanged without looking at its pixels.
    bool set(const std::shared_ptr<const imaging::RgbImage>& picture);
    void paint(HDC dc) const noexcept;
    int width() const { return source_.width(); }
    int height() const { return source_.height(); }

private:
    std::shared_ptr<const imaging::RgbImage> shared_;
    imaging::RgbImage source_;
    std::vector<std::uint32_t> bgrx_;
};

// The extended styles every picture window is created with; show() sets the click-through
// or grabbable ones of each showing.
inline constexpr DWORD PICTURE_WINDOW_EX_STYLE = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED;

template <class Class>
class PictureWindow : public BaseWindow<PictureWindow<Class>> {
public:
    static constexpr const wchar_t* CLASS_NAME = Class::CLASS_NAME;

    // A press-and-drag on the window, when it has one.
    std::optional<FrameDragBinding> drag;
    // A right-button click, at its screen position, when the window takes one.
    std::function<void(int screen_x, int screen_y)> on_right_click;

    // Created hidden. WM_CLOSE sent to it closes `main_window`, which ends the program in
    // order. Empty on success, else what failed.
    [[nodiscard]] std::string create(std::wstring title, HWND main_window, LayeredLook look, LPCWSTR cursor) {
        main_window_ = main_window;
        look_ = look;
        WindowOptions options;
        options.title = std::move(title);
        options.style = WS_POPUP;
        options.ex_style = PICTURE_WINDOW_EX_STYLE | WS_EX_TRANSPARENT;
        options.x = 0;
        options.y = 0;
        options.width = 1;
        options.height = 1;
        options.cursor = LoadCursorW(nullptr, cursor);
        if (std::string failure = this->BaseWindow<PictureWindow>::create(options); !failure.empty()) return failure;
        ensure_layered_look(this->handle(), look_, window_log());
        return {};
    }

    void show(const std::optional<ShownPicture>& wanted) noexcept {
        const HWND window = this->handle();
        if (window == nullptr) return;
        if (!wanted || !wanted->picture || wanted->picture->empty()) {
            hide_window(window);
            return;
        }
        bool repaint = false;
        try {
            repaint = picture_.set(wanted->picture);
        } catch (...) {
            return;  // out of memory for the copy: keep the last picture
        }
        const bool moved = place_window(window, wanted->x, wanted->y, wanted->width(), wanted->height(), window_log());
        const bool was_hidden = !IsWindowVisible(window);
        show_without_activating(window);
        // Styles are settled once per move, showing or change of kind: a steady window
        // costs no call here but the topmost assertion.
        if (moved || was_hidden || !styled_ || *styled_ != wanted->grabbable) {
            if (wanted->grabbable) {
                set_grabbable_styles(window);
            } else {
                set_readout_styles(window);
            }
            ensure_layered_look(window, look_, window_log());
            styled_ = wanted->grabbable;
        }
        // Other programs take the top place too; it is asserted again at every showing.
        set_topmost(window);
        if (repaint) InvalidateRect(window, nullptr, FALSE);
    }

    bool shown() const noexcept { return this->handle() != nullptr && IsWindowVisible(this->handle()); }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        const HWND window = this->handle();
        if (drag && drag->on_message(window, message, wparam, lparam)) return 0;
        switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;  // a press must never take focus from the game
        case WM_RBUTTONUP:
            if (on_right_click) {
                POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
                ClientToScreen(window, &at);
                run_guarded(window_log(), "right click", [&] { on_right_click(at.x, at.y); });
                return 0;
            }
            return this->default_handling(message, wparam, lparam);
        case WM_ERASEBKGND:
            return 1;  // the picture covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            if (HDC dc = BeginPaint(window, &ps)) {
                picture_.paint(dc);
                EndPaint(window, &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            picture_.paint(reinterpret_cast<HDC>(wparam));
            return 0;
        case WM_CLOSE:
            if (main_window_ != nullptr) PostMessageW(main_window_, WM_CLOSE, 0, 0);
            return 0;
        default:
            return this->default_handling(message, wparam, lparam);
        }
    }

private:
    WindowPicture picture_;
    std::optional<bool> styled_;  // the grabbable flag the styles were last set for
    LayeredLook look_;
    HWND main_window_ = nullptr;
};

}  // namespace vessik::win32
