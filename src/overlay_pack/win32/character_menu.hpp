#pragma once
// The character pop-up menu, in the settings window's colours. Shown from the pill, which
// never activates, so the system's own dismiss-on-outside-click cannot be relied on: every
// MENU_FOCUS_CHECK_MS the foreground window's process is checked, and the menu is taken down
// (EndMenu) once it is not this process.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "overlay_pack/character_menu_items.hpp"

namespace vessik::pack {

// Pops the menu up at a screen position and waits for it; the chosen name, or none when it
// was dismissed or only held the disabled line.
std::optional<std::string> run_character_menu(const std::vector<CharacterMenuItem>& items, int x_screen,
                                              int y_screen);

}  // namespace vessik::pack
