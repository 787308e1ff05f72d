// Vessik Party Buffs: the party panel re-drawn clean beside the game.
#include <windows.h>

#include "win32/overlay_runner.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vessik::win32::OverlayDescription overlay;
    overlay.program.folder_id = "party_overlay";
    overlay.program.mutex_name = L"VessikPartyOverlay_single_instance";
    overlay.program.already_running_line = "another Party overlay instance is already running — exiting";
    overlay.main_window_title = L"VessikPartyOverlay";
    return vessik::win32::run_overlay(overlay, [](const vessik::win32::OverlayContext&) {
        return vessik::win32::idle_overlay();
    });
}
