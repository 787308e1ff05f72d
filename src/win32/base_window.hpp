#pragma once
// One top-level or child window owned by a C++ object.
//
//   class Readout : public BaseWindow<Readout> {
//   public:
//       static constexpr const wchar_t* CLASS_NAME = L"VessikReadout";
//       LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept;
//   };
//
// The object is stored in the window at WM_NCCREATE, so every later message (WM_CREATE
// included) reaches handle_message; anything it does not handle goes to default_handling.
// The object owns the handle: destroying the object destroys the window, and a window
// destroyed from outside (DestroyWindow, WM_CLOSE) lets go of the object at WM_NCDESTROY.
#include <windows.h>

#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "win32/errors.hpp"
#include "win32/handles.hpp"

namespace vessik::win32 {

struct WindowOptions {
    std::wstring title;
    DWORD style = WS_POPUP;
    DWORD ex_style = 0;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
    HWND parent = nullptr;
    // Class settings, taken from the first window created of a class (T::CLASS_NAME).
    HBRUSH background = nullptr;  // null = the window paints everything
    HCURSOR cursor = nullptr;     // null = the arrow
    UINT class_style = 0;         // CS_DBLCLKS for windows that take double-clicks
};

template <typename T>
class BaseWindow {
public:
    BaseWindow() = default;
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;

    // The object must outlive its window's messages, so it is detached before the window
    // goes: a derived part already destroyed never sees WM_DESTROY. A derived class that
    // needs WM_DESTROY calls destroy() in its own destructor.
    virtual ~BaseWindow() { detach_and_destroy(); }

    HWND handle() const noexcept { return window_.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(window_); }

    static T* from_handle(HWND window) noexcept {
        return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }

    // Creates the window; empty on success, else what failed and why.
    [[nodiscard]] std::string create(const WindowOptions& options) {
        if (window_) return "the window already exists";
        if (std::string failure = register_class(options); !failure.empty()) return failure;
        const HWND created = CreateWindowExW(
            options.ex_style, T::CLASS_NAME, options.title.c_str(), options.style, options.x,
            options.y, options.width, options.height, options.parent, nullptr,
            GetModuleHandleW(nullptr), static_cast<T*>(this));
        if (created == nullptr) return describe_failure("CreateWindowExW");
        return {};
    }

    // Destroys the window while the object still receives its last messages.
    void destroy() noexcept {
        if (window_) DestroyWindow(window_.get());  // WM_NCDESTROY lets go of the handle
    }

protected:
    LRESULT default_handling(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        return DefWindowProcW(window_.get(), message, wparam, lparam);
    }

    // WM_PAINT (between BeginPaint and EndPaint) and WM_PRINTCLIENT (into the DC it brings)
    // both drawn by paint(HDC), so a window's picture and its printed copy never differ.
    // True when the message was one of the two.
    template <class Paint>
    bool paint_message(UINT message, WPARAM wparam, Paint&& paint) noexcept {
        if (message == WM_PRINTCLIENT) {
            paint(reinterpret_cast<HDC>(wparam));
            return true;
        }
        if (message != WM_PAINT) return false;
        PAINTSTRUCT ps{};
        if (HDC dc = BeginPaint(window_.get(), &ps)) {
            paint(dc);
            EndPaint(window_.get(), &ps);
        }
        return true;
    }

private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            T* self = static_cast<T*>(create->lpCreateParams);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            static_cast<BaseWindow*>(self)->window_.reset(window);
        }
        T* self = from_handle(window);
        if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
        static_assert(noexcept(self->handle_message(message, wparam, lparam)),
                      "message handlers must be noexcept: an exception cannot cross the "
                      "window procedure");
        if (message == WM_NCDESTROY) {
            const LRESULT result = self->handle_message(message, wparam, lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            static_cast<BaseWindow*>(self)->window_.release();
            return result;
        }
        return self->handle_message(message, wparam, lparam);
    }

    static std::string register_class(const WindowOptions& options) {
        static std::once_flag once;
        static std::string failure;
        std::call_once(once, [&] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.style = options.class_style;
            wc.lpfnWndProc = &BaseWindow::window_proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = options.cursor != nullptr ? options.cursor : LoadCursorW(nullptr, IDC_ARROW);
            wc.hbrBackground = options.background;
            wc.lpszClassName = T::CLASS_NAME;
            if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
                failure = describe_failure("RegisterClassExW");
            }
        });
        return failure;
    }

    void detach_and_destroy() noexcept {
        if (!window_) return;
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
        window_.reset();
    }

    UniqueWindow window_;
};

}  // namespace vessik::win32
