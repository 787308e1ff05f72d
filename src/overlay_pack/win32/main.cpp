// Vessik Vazurodo: the pack shell that runs the four overlays.
#include <windows.h>

#include "win32/overlay_runner.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vessik::win32::OverlayDescription pack;
    pack.program.folder_id = "overlay_pack";
    pack.program.mutex_name = L"VessikOverlayPack_single_instance";
    pack.program.already_running_line = "another Vessik Vazurodo instance is already running — exiting";
    // The pack resolves its own and its overlays' folders when it builds its shell.
    pack.program.resolve_layout = false;
    pack.program.work_in_own_folder = true;
    pack.main_window_title = L"Vessik Vazurodo";
    pack.watch_ms = 0;
    return vessik::win32::run_overlay(pack, [](const vessik::win32::OverlayContext&) {
        return vessik::win32::idle_overlay();
    });
}
