// Vessik Map: the world map with pins and a "you are here" marker.
#include <windows.h>

#include "win32/program_startup.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vessik::win32::ProgramDescription program;
    program.folder_id = "map_overlay";
    program.mutex_name = L"VessikMapOverlay_single_instance";
    program.already_running_line = "another Map overlay instance is already running — exiting";
    return vessik::win32::run_program_skeleton(program, L"VessikMapOverlay");
}
