// "vessik-tool hotkeys-newest DIR CHARACTER": which hotkeys dump the hotkey bar would read.
#include "hotkey_overlay/hotkeys_dump.hpp"
#include "overlay_common/day_log.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

// Takes exactly two positional words, DIR and CHARACTER, and accepts no options or flags.
int run_hotkeys_newest(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {}, {}, parsed); !err.empty())
        return usage_error("hotkeys-newest", err);
    if (parsed.positional.size() != 2)
        return usage_error("hotkeys-newest", "expected DIR and CHARACTER");

    const hotkey::NewestDump found =
        hotkey::find_newest_dump(path_from_utf8(parsed.positional[0]), parsed.positional[1]);
    // A non-empty error from find_newest_dump ends the command through unreadable and prints
    // nothing.
    if (!found.error.empty()) return unreadable(found.error);
    // When no dump is found, this prints JSON null rather than failing, and the exit code is still
    // EXIT_OK.
    print_json(found.path ? Json(path_to_utf8(*found.path)) : Json(nullptr));
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("hotkeys-newest", "DIR CHARACTER", run_hotkeys_newest);

}  // namespace
}  // namespace vessik::tool
