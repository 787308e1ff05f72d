#pragma once
// The ways a press loses the mouse before its release (Alt+Tab, a UAC prompt, a modal
// dialog), for the capture-loss tables of every dragging window.
#include <windows.h>

#include "support/child_process.hpp"

namespace vessik::test {

enum class Loss { taken, cancel_mode, disabled, released_elsewhere };

struct LossCase {
    const char* name;
    Loss loss;
};

inline constexpr LossCase LOSSES[] = {
    {"another window takes the capture (WM_CAPTURECHANGED)", Loss::taken},
    {"the system cancels the mode (WM_CANCELMODE)", Loss::cancel_mode},
    {"the window is disabled under a modal prompt", Loss::disabled},
    {"ReleaseCapture from elsewhere", Loss::released_elsewhere},
};

// Takes the mouse from `window` as the case says; `thief` is the window that takes it.
inline void lose_capture(HWND window, Loss loss, HWND thief) {
    switch (loss) {
    case Loss::taken: SetCapture(thief); break;
    case Loss::cancel_mode: SendMessageW(window, WM_CANCELMODE, 0, 0); break;
    case Loss::disabled: EnableWindow(window, FALSE); break;  // sends WM_CANCELMODE
    case Loss::released_elsewhere: ReleaseCapture(); break;
    }
    pump_messages();
}

// Undoes what lose_capture left behind.
inline void give_back(HWND window, Loss loss) {
    if (loss == Loss::disabled) EnableWindow(window, TRUE);
    if (GetCapture() != nullptr) ReleaseCapture();
}

}  // namespace vessik::test
