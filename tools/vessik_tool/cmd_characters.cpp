// "vessik-tool characters DIR": the characters the pack offers, from the hotkeys dumps in a
// log folder.
#include "base/utf8.hpp"
#include "overlay_pack/character_discovery.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

int run_characters(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {}, {}, parsed); !err.empty()) return usage_error("characters", err);
    if (parsed.positional.size() != 1) return usage_error("characters", "expected one DIR");
    print_json(Json(pack::discover_characters(path_from_utf8(parsed.positional[0]))));
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("characters", "DIR", run_characters);

}  // namespace
}  // namespace vessik::tool
