// The stand-in game client: a window titled "Vessik Client" that draws a scenario's scene
// and keeps the game's files in the local application-data folder, for tests and demos.
//
//   "Vessik Client Stand-in.exe" SCENARIO.json [--font DejaVuSans.ttf]
//
// Exit codes: 0 after the window is closed, 2 for a bad command line, scenario or font,
// 1 when the window cannot be made.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "overlay_common/game_config.hpp"
#include "overlay_common/logging.hpp"
#include "stand_in_client/scene/render_scene.hpp"
#include "stand_in_client/win32/stand_in_window.hpp"
#include "win32/display_scaling.hpp"
#include "win32/program_logger.hpp"
#include "win32/program_startup.hpp"
#include "win32/text.hpp"

namespace {

// Bad arguments, scenario or font exit with 2; a window that cannot be made exits with 1.
constexpr int EXIT_BAD_INPUT = 2;
constexpr int EXIT_NO_WINDOW = 1;

// Skips argv[0], the program's own path. If the command line cannot be split, the list is empty
// and run stops at "no scenario file".
std::vector<std::wstring> command_line_arguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> out;
    if (argv == nullptr) return out;
    for (int i = 1; i < count; ++i) out.emplace_back(argv[i]);
    LocalFree(argv);
    return out;
}

int run() {
    using namespace vessik;
    win32::set_program_folder_id("stand_in_client");
    const Logger log = win32::program_logger("app");

    std::optional<std::filesystem::path> scenario_file;
    std::vector<std::filesystem::path> fonts;
    const std::vector<std::wstring> args = command_line_arguments();
    // "--font" takes the next argument, and the first argument not starting with "--" is the
    // scenario. A second scenario, an unknown option or a "--font" with nothing after it ends the
    // program with code 2.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == L"--font" && i + 1 < args.size()) {
            fonts.emplace_back(args[++i]);
        } else if (!args[i].starts_with(L"--") && !scenario_file) {
            scenario_file = std::filesystem::path(std::wstring_view(args[i]));
        } else {
            log.error(fmt::format("unexpected argument \"{}\" — usage: SCENARIO.json [--font FILE.ttf]",
                                  win32::to_utf8(args[i])));
            return EXIT_BAD_INPUT;
        }
    }
    if (!scenario_file) {
        log.error("no scenario file given — usage: SCENARIO.json [--font FILE.ttf]");
        return EXIT_BAD_INPUT;
    }

    log.info(win32::declare_dpi_awareness_log_line());

    // Fonts from the command line come first, then the copy beside the program, then the one in
    // the source tree. The whole list goes to load_ui_font.
    fonts.push_back(win32::own_program_dir() / "fonts" / "DejaVuSans.ttf");
    fonts.push_back(stand_in::source_tree_ui_font());
    auto font = stand_in::load_ui_font(fonts);
    if (!font) {
        log.error(font.error());
        return EXIT_BAD_INPUT;
    }
    // The font is loaded before the scenario, and either failure ends the run before any window
    // exists.
    auto scenario = stand_in::load_scenario(*scenario_file);
    if (!scenario) {
        log.error(scenario.error());
        return EXIT_BAD_INPUT;
    }

    // The window writes the game's files under this folder, and the same path is logged below.
    const std::filesystem::path local_app_data = local_app_data_dir(process_environment());
    stand_in::StandInWindow window(*scenario_file, std::move(scenario).value(), std::move(font).value(),
                                   local_app_data);
    // open reports failure as text; an empty string means the window is up and its timer is
    // running.
    if (std::string failure = window.open(); !failure.empty()) {
        log.error(fmt::format("cannot open the client window: {}", failure));
        return EXIT_NO_WINDOW;
    }
    win32::close_window_on_console_break(window.handle());
    log.info(fmt::format("showing {}; game files under {}", win32::to_utf8(scenario_file->wstring()),
                         win32::to_utf8(local_app_data.wstring())));
    return win32::run_message_loop();
}

}  // namespace

// The WinMain parameters are unused, because run reads the command line itself.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return run(); }
