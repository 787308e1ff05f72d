#include "win32/frame_drag_binding.hpp"

#include <windowsx.h>

#include "win32/program_logger.hpp"

namespace vessik::win32 {
namespace {

POINT client_point(LPARAM lparam) { return {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}; }

POINT to_screen(HWND window, POINT client) {
    POINT screen = client;
    ClientToScreen(window, &screen);
    return screen;
}

}  // namespace

bool FrameDragBinding::on_message(HWND window, UINT message, WPARAM wparam,
                                  LPARAM lparam) noexcept {
    // The owner's callbacks may throw; an exception must not cross the window procedure.
    try {
        switch (message) {
        case WM_LBUTTONDOWN: {
            const POINT widget = client_point(lparam);
            const POINT screen = to_screen(window, widget);
            drag_.press(screen.x, screen.y, widget.x, widget.y);
            if (drag_.pressed()) {
                SetCapture(window);
                // Without the mouse the release may never come here: no drag at all, rather
                // than one that follows the next hover.
                if (GetCapture() != window) drag_.interrupt();
            }
            return true;
        }
        case WM_MOUSEMOVE: {
            // Only with the left button held: a motion without it never moves anything, even
            // if a release went missing.
            if ((wparam & MK_LBUTTON) == 0 || !drag_.pressed()) return false;
            const POINT screen = to_screen(window, client_point(lparam));
            drag_.motion(screen.x, screen.y);
            return true;
        }
        case WM_LBUTTONUP: {
            const bool was_pressed = drag_.pressed();
            drag_.release();  // before ReleaseCapture, whose WM_CAPTURECHANGED then finds no press
            if (GetCapture() == window) ReleaseCapture();
            return was_pressed;
        }
        case WM_CAPTURECHANGED: {
            // Capture taken away mid-press (Alt+Tab, a UAC prompt, another window's
            // SetCapture or ReleaseCapture): no release will come, so the press ends here.
            if (reinterpret_cast<HWND>(lparam) == window || !drag_.pressed()) return false;
            drag_.interrupt();
            return true;
        }
        case WM_CANCELMODE: {
            // The system cancels modes (a dialog, a menu): the press ends and the mouse is let
            // go. Not reported as handled, so the owner's default handling cancels the rest.
            if (!drag_.pressed()) return false;
            drag_.interrupt();  // before ReleaseCapture, as for a release
            if (GetCapture() == window) ReleaseCapture();
            return false;
        }
        default:
            return false;
        }
    } catch (const std::exception& e) {
        program_logger("app").error(std::string("drag callback failed: ") + e.what());
    } catch (...) {
        program_logger("app").error("drag callback failed");
    }
    return true;
}

}  // namespace vessik::win32
