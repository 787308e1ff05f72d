/*
 * Runs the capture self-test's probe on Windows. ProbeWindow is a borderless square that paints
 * its whole client area in PROBE_RGB. Win32ProbeHost puts one up at a screen position, keeps this
 * thread's messages flowing while it is shown and while pausing, and destroys it. Each show
 * destroys the previous probe first, so at most one exists. verify_backend pairs such a host with
 * the system capture port for the portable self-test.
 */
#include "screen_reading/win32/probe_window.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "screen_reading/win32/capture.hpp"
#include "win32/base_window.hpp"
#include "win32/errors.hpp"
#include "win32/handles.hpp"
#include "win32/window_styles.hpp"

namespace vessik::screen {

class ProbeWindow : public win32::BaseWindow<ProbeWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikCaptureProbe";

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        switch (message) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT fills every pixel
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            if (HDC dc = BeginPaint(handle(), &ps)) {
                fill(dc);
                EndPaint(handle(), &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            fill(reinterpret_cast<HDC>(wparam));
            return 0;
        // A click on the probe does not activate it, so focus stays where it was.
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        default:
            return default_handling(message, wparam, lparam);
        }
    }

private:
    // Fills the whole client rectangle with the probe colour; when the brush cannot be created,
    // nothing is drawn.
    void fill(HDC dc) noexcept {
        RECT r{};
        GetClientRect(handle(), &r);
        win32::UniqueBrush brush(CreateSolidBrush(RGB(PROBE_RGB.r, PROBE_RGB.g, PROBE_RGB.b)));
        if (brush) FillRect(dc, &r, brush.get());
    }
};

namespace {

// Dispatches this thread's pending messages. A WM_QUIT taken here is posted again, so the
// program's own loop still sees it.
void pump_messages() noexcept {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Repaints frame, children and client at once (RDW_UPDATENOW), then flushes GDI's batched calls so
// the fill has reached the window before any capture, then dispatches what the redraw queued.
void draw_now(HWND window) noexcept {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    pump_messages();
}

}  // namespace

Win32ProbeHost::Win32ProbeHost(HWND root) : root_(root) {}

Win32ProbeHost::~Win32ProbeHost() { destroy_probe(); }

void Win32ProbeHost::show_probe(int screen_x, int screen_y, int size) {
    // Any earlier probe goes first; probe_ takes the new one only after create succeeds, so a
    // throw leaves no probe behind.
    destroy_probe();
    auto probe = std::make_unique<ProbeWindow>();
    win32::WindowOptions options;
    options.title = L"Vessik capture probe";
    options.style = WS_POPUP;
    options.ex_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    options.x = screen_x;
    options.y = screen_y;
    options.width = size;
    options.height = size;
    options.parent = root_;  // a popup's parent is its owner
    if (std::string failure = probe->create(options); !failure.empty())
        throw std::runtime_error("couldn't create the capture probe: " + failure);
    probe_ = std::move(probe);
    const HWND window = probe_->handle();

    // Drawn once before styling and again after it, once the window is layered and topmost.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    draw_now(window);
    // Layered with its attributes in one step (a layered window without them is not drawn,
    // and an unseen probe would pass by seeing nothing); click-through and never activated,
    // so it cannot take a click or the keyboard from the game.
    const HWND top = win32::resolve_toplevel_hwnd(window);
    if (!win32::set_probe_styles(top))
        throw std::runtime_error(win32::describe_failure("styling the capture probe"));
    win32::set_topmost(top);
    draw_now(window);
}

void Win32ProbeHost::destroy_probe() noexcept {
    // Releasing the object destroys its window; the pump then dispatches the messages that
    // destruction queued.
    probe_.reset();
    pump_messages();
}

double Win32ProbeHost::now_s() {
    // Seconds from the steady clock's unspecified epoch: only differences between readings mean
    // anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Win32ProbeHost::pause_s(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        pump_messages();
        // Truncated to whole milliseconds. With 0.9 ms left the count is 0 and the pause ends.
        // With 250 ms left, the wait below sleeps up to 250 ms but wakes early on input, which the
        // next pass pumps before measuring again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

HWND Win32ProbeHost::probe_handle() const noexcept { return probe_ ? probe_->handle() : nullptr; }

CheckResult verify_backend(HWND root) {
    Win32ProbeHost probe(root);
    return verify_backend(system_capture_port(), probe);
}

}  // namespace vessik::screen
