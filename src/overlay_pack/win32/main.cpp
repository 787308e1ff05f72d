// Vessik Vazurodo: the pack shell that runs the four overlays.
#include <windows.h>

#include "win32/program_startup.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vessik::win32::ProgramDescription program;
    program.folder_id = "overlay_pack";
    program.mutex_name = L"VessikOverlayPack_single_instance";
    program.already_running_line = "another Vessik Vazurodo instance is already running — exiting";
    // The pack resolves its own and its overlays' folders when it builds its shell.
    program.resolve_layout = false;
    program.work_in_own_folder = true;
    return vessik::win32::run_program_skeleton(program, L"Vessik Vazurodo");
}
