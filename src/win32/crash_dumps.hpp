#pragma once
// A minidump when the program dies of an unhandled exception or std::terminate, so a crash
// report can say why. The dump goes to <state folder>/crashes/<program>-<UTC time>.dmp
// (MiniDumpNormal: threads, stacks and the module list, none of the game's or the player's
// data), one log line names it, and the process ends with a non-zero code. Only the newest
// few dumps are kept.
//
// dbghelp.dll ships with Windows; it is loaded from the system folder when the writer is
// installed, so nothing is loaded while the process is falling over.
#include <windows.h>

#include <filesystem>
#include <string_view>

namespace vessik::win32 {

// Installs the unhandled-exception filter and the terminate handler for this process.
// Returns false (after logging why) when dumps cannot be written; the program runs on.
bool install_crash_dumps(const std::filesystem::path& state_dir, std::string_view program);

// Exit codes of a process ended by the writer: the exception's code for an exception,
// this one for std::terminate (as abort() would give).
inline constexpr UINT TERMINATE_EXIT_CODE = 3;

}  // namespace vessik::win32
