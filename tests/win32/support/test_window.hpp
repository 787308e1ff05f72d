#pragma once
// A plain window for the tests, built on the same BaseWindow the programs use.
#include <windows.h>

#include <functional>
#include <string>

#include "win32/base_window.hpp"

namespace vessik::test {

class TestWindow : public win32::BaseWindow<TestWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikTestWindow";

    // Messages go to on_message first; returning true means handled (result 0).
    std::function<bool(UINT, WPARAM, LPARAM)> on_message;

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        if (on_message) {
            try {
                if (on_message(message, wparam, lparam)) return 0;
            } catch (...) {
            }
        }
        return default_handling(message, wparam, lparam);
    }
};

// A visible popup, or an overlapped window with a frame.
inline win32::WindowOptions popup_options(const std::wstring& title, int x = 100, int y = 100,
                                          int w = 300, int h = 200) {
    win32::WindowOptions o;
    o.title = title;
    o.style = WS_POPUP | WS_VISIBLE;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    return o;
}

}  // namespace vessik::test
