#pragma once
// The start-up every program of the pack shares (overlay_runner runs it) and the message
// loop.
//
// Overlays: resolve the data and state folders (with the one-time move when installed),
// take the single-instance mutex, log the version line where the program has one, declare
// DPI awareness before any window. The pack: take its mutex, make its own folder the
// working folder, declare DPI awareness; it computes its folders itself.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "overlay_common/layout.hpp"
#include "overlay_common/logging.hpp"
#include "win32/single_instance.hpp"

namespace vessik::win32 {

struct ProgramDescription {
    std::string_view folder_id;  // also the first part of every logger name
    std::wstring_view mutex_name;
    std::string_view already_running_line;
    std::string version_line;        // logged right after the mutex; empty: none
    bool resolve_layout = true;      // false for the pack, which resolves its own folders
    bool work_in_own_folder = false;  // the pack runs with its own folder as working folder
};

struct StartedProgram {
    SingleInstance instance;  // holds the mutex: keep it for the life of the process
    std::filesystem::path program_dir;
    std::optional<Layout> layout;  // none when the program resolves its folders itself
    std::string dpi_line;          // the line logged about DPI awareness
};

// The folder holding this process's executable.
std::filesystem::path own_program_dir();

// Runs the shared start-up steps in order. None means: another instance runs, its line is
// logged, and the program must return 0 at once.
std::optional<StartedProgram> start_program(const ProgramDescription& program);

// Runs the thread's message loop until WM_QUIT; returns its exit code. `pre_translate`, when
// given, sees each message first and returns true for one it handled (a dialog's keyboard
// navigation).
int run_message_loop(const std::function<bool(MSG&)>& pre_translate = {});

// Ctrl+C, Ctrl+Break and a closing console (when the program was started from one) post
// WM_CLOSE to `window`, so the program ends through its normal path.
void close_window_on_console_break(HWND window);

}  // namespace vessik::win32
