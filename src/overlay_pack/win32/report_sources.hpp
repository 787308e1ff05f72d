#pragma once
// What the pack report asks of the system: the game window's picture and a description of
// the machine (Windows version, runtime, monitors with their DPI, the game window's place).
#include <windows.h>

#include <optional>
#include <string>

#include "base/result.hpp"
#include "imaging/image.hpp"
#include "overlay_pack/pack_report.hpp"

namespace vessik::pack {

// The game window ("Vessik Client") as PNG bytes, or none without a game window.
// PrintWindow's render comes first, as the overlays read it; when that render is unusable
// (nothing, or all black: Wine across processes, some games on Windows) a copy out of the
// window's DC, then the screen under the window's rectangle, stand in.
Result<std::optional<std::string>> grab_client_png();

// The same for a given window; exposed for tests.
std::optional<imaging::RgbImage> grab_window_picture(HWND window);

// "Windows <major>.<minor>.<build>", with " (Wine <version>)" under Wine.
std::string windows_description();

MachineInfo describe_machine();

}  // namespace vessik::pack
