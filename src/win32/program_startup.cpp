/*
 * Runs the start-up steps every program shares, and its message loop. start_program sets the
 * logger id first. It then finds the executable's folder, resolves the layout when asked and takes
 * the single-instance mutex. After that it logs the version, installs crash dumps only when a
 * layout exists, may change the working folder and declares DPI awareness.
 * close_window_on_console_break shares one atomic window handle with the console handler, which
 * Windows runs on a thread of its own.
 */
#include "win32/program_startup.hpp"

#include <atomic>

#include "win32/crash_dumps.hpp"
#include "win32/display_scaling.hpp"
#include "win32/program_logger.hpp"
#include "win32/text.hpp"

namespace vessik::win32 {
namespace {

// Null means the handler declines every event, so it passes to the next handler in the chain.
std::atomic<HWND> g_close_on_break{nullptr};

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        // Posting WM_CLOSE lets the window's own thread close it through its normal path; TRUE
        // marks the event as handled.
        if (const HWND window = g_close_on_break.load(); window != nullptr) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

std::filesystem::path own_program_dir() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD len =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // GetModuleFileNameW returns 0 on failure, and the current folder is used instead.
        if (len == 0) return std::filesystem::current_path();
        // A length below the buffer size means the path fit. An equal length means it was cut
        // short, so the buffer doubles (260, 520, 1040, ...) and the call is retried.
        if (len < buffer.size()) {
            buffer.resize(len);
            return std::filesystem::path(std::wstring_view(buffer)).parent_path();
        }
        buffer.resize(buffer.size() * 2);  // truncated: a long path
    }
}

std::optional<StartedProgram> start_program(const ProgramDescription& program) {
    // Set before the first logger is made, so even "app" carries this program's id.
    set_program_folder_id(program.folder_id);
    const Logger log = program_logger("app");
    StartedProgram started;
    started.program_dir = own_program_dir();

    if (program.resolve_layout) {
        started.layout = start_layout(program.folder_id, started.program_dir);
        write_startup_lines(*started.layout);
    }

    // The mutex handle lives inside the returned StartedProgram, so the guard lasts only as long
    // as the caller keeps that value.
    started.instance = SingleInstance::acquire(program.mutex_name);
    switch (started.instance.outcome()) {
    case SingleInstance::Outcome::already_running:
        log.info(program.already_running_line);
        return std::nullopt;
    case SingleInstance::Outcome::unguarded:
        // Better a second copy than none at all.
        log.warning(started.instance.failure() + " — running without the single-instance guard");
        break;
    case SingleInstance::Outcome::first:
        break;
    }

    if (!program.version_line.empty()) log.info(program.version_line);
    // The pack installs its own once it has resolved its folders.
    if (started.layout) install_crash_dumps(started.layout->state_dir, program.folder_id);

    if (program.work_in_own_folder) {
        std::error_code error;
        // The error_code overload reports failure instead of throwing, so a folder that cannot be
        // entered only costs a warning.
        std::filesystem::current_path(started.program_dir, error);
        if (error) {
            log.warning("could not make " + to_utf8(started.program_dir.native()) +
                        " the working folder (" + error.message() + ")");
        }
    }

    // Runs before start_program returns, so every window the caller creates comes after the
    // declaration.
    started.dpi_line = declare_dpi_awareness_log_line();
    log.info(started.dpi_line);
    return started;
}

int run_message_loop(const std::function<bool(MSG&)>& pre_translate) {
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW returns 0 for WM_QUIT, whose wParam carries the exit code given to
        // PostQuitMessage.
        if (got == 0) return static_cast<int>(msg.wParam);
        // -1 is a failed call; ending with 1 keeps the loop from spinning on the same error.
        if (got == -1) return 1;
        // A message the hook handled skips both translation and dispatch.
        if (pre_translate && pre_translate(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void close_window_on_console_break(HWND window) {
    g_close_on_break.store(window);
    // The window is stored before the handler is registered, so an event that arrives at once
    // already finds it.
    SetConsoleCtrlHandler(&on_console_event, TRUE);
}

}  // namespace vessik::win32
