#pragma once
// Whether an overlay's windows may be on screen this tick.
#include <cstdint>

namespace vessik {

// True while the game window is in front, or the window in front belongs to this process
// (its own menus and dialogs) or to its parent (normally the pack, whose tray menu and
// settings window must not hide the overlays). A process id of 0 means "unknown" and
// never matches: no foreground window, or a parent that could not be found.
bool may_show(bool client_foreground, std::uint32_t foreground_pid, std::uint32_t own_pid,
              std::uint32_t parent_pid);

}  // namespace vessik
