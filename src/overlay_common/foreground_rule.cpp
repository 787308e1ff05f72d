/*
 * Lets overlays show when the game is in front, or when the known foreground process is this one
 * or its parent.
 */
#include "foreground_rule.hpp"

namespace vessik {

bool may_show(bool client_foreground, std::uint32_t foreground_pid, std::uint32_t own_pid,
              std::uint32_t parent_pid) {
    if (client_foreground) return true;
    if (foreground_pid == 0) return false;
    return foreground_pid == own_pid || foreground_pid == parent_pid;
}

}  // namespace vessik
