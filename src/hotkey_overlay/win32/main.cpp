// Vessik Hotkey Bar: the hotkey tiles and the cast tracker panel.
#include <windows.h>

#include "win32/overlay_runner.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vessik::win32::OverlayDescription overlay;
    overlay.program.folder_id = "hotkey_overlay";
    overlay.program.mutex_name = L"VessikHotkeyOverlay_single_instance";
    overlay.program.already_running_line = "another overlay instance is already running — exiting";
    overlay.main_window_title = L"VessikHotkeyOverlay";
    return vessik::win32::run_overlay(overlay, [](const vessik::win32::OverlayContext&) {
        return vessik::win32::idle_overlay();
    });
}
