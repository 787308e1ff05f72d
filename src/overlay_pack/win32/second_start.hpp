#pragma once
// A second start of the pack, from the Start menu while the first sits in the tray, opens
// the first one's settings window rather than doing nothing: the tray icon is often hidden
// under the overflow arrow, and the player just asked for the pack.
//
// The channel is a registered window message sent to the first copy's hidden root window,
// found by its class and title; the second copy then exits 0 as before.
#include <windows.h>

#include <chrono>

#include "base/result.hpp"

namespace vessik::pack {

// The registered message the root window answers by showing the settings window.
UINT show_settings_message();

// Finds the running pack's root window (waiting up to `wait` for a pack still starting to
// make it), lets it come to the front, and asks it to show its settings window.
Status ask_running_pack_to_show_settings(std::chrono::milliseconds wait);

}  // namespace vessik::pack
