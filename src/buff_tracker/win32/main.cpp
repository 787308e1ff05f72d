// Vessik Buff Tracker: the readout of the player's own buffs and potion penalty.
#include <windows.h>

#include "win32/program_startup.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vessik::win32::ProgramDescription program;
    program.folder_id = "buff_tracker";
    program.mutex_name = L"VessikBuffTracker_single_instance";
    program.already_running_line = "another Buff Tracker instance is already running — exiting";
    program.version_line = "Buff Tracker v" VESSIK_PROGRAM_VERSION;
    return vessik::win32::run_program_skeleton(program, L"VessikBuffTracker");
}
