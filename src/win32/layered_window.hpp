#pragma once
// Showing, moving and restyling an overlay's top-level windows without window traffic when
// nothing changed, and with every refusal logged once (a call that fails on every tick
// says so once).
#include <windows.h>

#include "overlay_common/logging.hpp"

namespace vessik::win32 {

// How a layered window is see-through: every pixel of one colour, or the whole window.
struct LayeredLook {
    DWORD flags = LWA_ALPHA;  // LWA_COLORKEY or LWA_ALPHA
    COLORREF colour_key = 0;
    BYTE alpha = 255;
};

// Moves and sizes a window only when it is not already there. True when it moved.
bool place_window(HWND window, int x, int y, int width, int height, const Logger& log) noexcept;
void show_without_activating(HWND window) noexcept;
void hide_window(HWND window) noexcept;
// A layered window without attributes is not drawn at all: they are set again whenever
// they are not what the window must have.
void ensure_layered_look(HWND window, const LayeredLook& look, const Logger& log) noexcept;

// The logger of the shared window layer.
const Logger& window_log();

}  // namespace vessik::win32
