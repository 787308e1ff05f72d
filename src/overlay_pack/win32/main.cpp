// Vessik Vazurodo: the pack shell that runs the four overlays.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <exception>
#include <string>

#include "overlay_common/layout.hpp"
#include "overlay_pack/shell_constants.hpp"
#include "overlay_pack/win32/second_start.hpp"
#include "overlay_pack/win32/shell.hpp"
#include "win32/crash_dumps.hpp"
#include "win32/program_logger.hpp"
#include "win32/program_startup.hpp"

namespace {

struct Arguments {
    bool no_start = false;
    bool show_settings = false;
};

// --no-start and --show-settings; anything else is ignored.
Arguments read_arguments() {
    Arguments arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int i = 1; i < count; ++i) {
        const std::wstring word = words[i];
        if (word == L"--no-start") arguments.no_start = true;
        if (word == L"--show-settings") arguments.show_settings = true;
    }
    LocalFree(words);
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace vessik;
    win32::ProgramDescription program;
    program.folder_id = OVERLAY_PACK_ID;
    program.mutex_name = L"VessikOverlayPack_single_instance";
    program.already_running_line = pack::ALREADY_RUNNING_LINE;
    program.resolve_layout = false;  // the pack finds its own and its overlays' folders
    program.work_in_own_folder = true;
    std::optional<win32::StartedProgram> started = win32::start_program(program);
    const Logger log = win32::program_logger("app");
    if (!started) {
        // Another copy runs: it shows its settings window, and this one ends as before.
        if (const Status asked = pack::ask_running_pack_to_show_settings(std::chrono::milliseconds(1000)); !asked) {
            log.warning("could not ask the running pack to show its settings window (" + asked.error() + ")");
        }
        return 0;
    }

    const Arguments arguments = read_arguments();
    pack::ShellOptions options;
    options.folders = pack::folders_of(resolve(OVERLAY_PACK_ID, started->program_dir));
    win32::install_crash_dumps(pack::pack_state_dir(options.folders), OVERLAY_PACK_ID);
    options.start_overlays = !arguments.no_start;
    options.show_settings = arguments.show_settings;

    pack::Shell shell(std::move(options));
    try {
        if (std::string failure = shell.start(); !failure.empty()) {
            log.error("the pack cannot run (" + failure + ")");
            shell.launcher().stop_all();
            return 0;
        }
        // The settings window's keyboard navigation (Tab, Enter, Escape) sees each message first.
        win32::run_message_loop([&shell](MSG& message) {
            return shell.window() != nullptr && shell.window()->pre_translate(message);
        });
    } catch (const std::exception& e) {
        log.error(std::string("the pack stopped on an error (") + e.what() + ")");
    }
    // Whatever ended the loop, no overlay outlives the pack's own end.
    shell.launcher().stop_all();
    return 0;
}
