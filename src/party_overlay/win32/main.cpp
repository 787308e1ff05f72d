// Vessik Party Buffs: the party panel re-drawn clean beside the game.
#include <windows.h>

#include "win32/program_startup.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vessik::win32::ProgramDescription program;
    program.folder_id = "party_overlay";
    program.mutex_name = L"VessikPartyOverlay_single_instance";
    program.already_running_line = "another Party overlay instance is already running — exiting";
    return vessik::win32::run_program_skeleton(program, L"VessikPartyOverlay");
}
