// Vessik Hotkey Bar: the hotkey tiles and the cast tracker panel.
#include <windows.h>

#include "win32/program_startup.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vessik::win32::ProgramDescription program;
    program.folder_id = "hotkey_overlay";
    program.mutex_name = L"VessikHotkeyOverlay_single_instance";
    program.already_running_line = "another overlay instance is already running — exiting";
    return vessik::win32::run_program_skeleton(program, L"VessikHotkeyOverlay");
}
