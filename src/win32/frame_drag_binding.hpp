#pragma once
// Feeds a window's left-button messages to a FrameDrag.
//
// The owning window calls on_message first from its handler:
//
//   LRESULT Panel::handle_message(UINT m, WPARAM w, LPARAM l) noexcept {
//       if (drag_.on_message(handle(), m, w, l)) return 0;
//       ...
//
// The window holds the mouse capture from the press to the release, so a drag that leaves
// the window (or moves it) keeps its events. Positions are converted to screen coordinates
// through the window's current place, so moving the window during the drag does not disturb
// the offsets.
//
// A press that loses the capture (Alt+Tab, a UAC prompt: WM_CAPTURECHANGED, WM_CANCELMODE)
// or never gets it ends there: a drag under way keeps where it got to and is committed, as
// a release would, and is never taken for a click. Motion without the left button held never
// moves anything.
#include <windows.h>

#include "overlay_common/frame_drag.hpp"

namespace vessik::win32 {

class FrameDragBinding {
public:
    explicit FrameDragBinding(FrameDrag drag) : drag_(std::move(drag)) {}

    // True when the message was one of the drag's (press, motion with the left button
    // held, release, or the capture taken away). WM_CANCELMODE ends a press but is left to
    // the owner's default handling too.
    bool on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    FrameDrag& drag() noexcept { return drag_; }
    const FrameDrag& drag() const noexcept { return drag_; }

private:
    FrameDrag drag_;
};

}  // namespace vessik::win32
