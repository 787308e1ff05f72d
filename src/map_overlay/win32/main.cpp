// Vessik Map: the world map with pins and a "you are here" marker.
#include <windows.h>

#include "win32/overlay_runner.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vessik::win32::OverlayDescription overlay;
    overlay.program.folder_id = "map_overlay";
    overlay.program.mutex_name = L"VessikMapOverlay_single_instance";
    overlay.program.already_running_line = "another Map overlay instance is already running — exiting";
    overlay.main_window_title = L"VessikMapOverlay";
    return vessik::win32::run_overlay(overlay, [](const vessik::win32::OverlayContext&) {
        return vessik::win32::idle_overlay();
    });
}
