// "vessik-tool version": which tool build this is.
#include "overlay_pack/pack_version.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {
int run_version(const Args&) {
    print_json(Json{{"tool", "vessik-tool"}, {"pack_version", std::string(pack::VERSION)}});
    return EXIT_OK;
}
VESSIK_TOOL_COMMAND("version", "", run_version);
}  // namespace
}  // namespace vessik::tool
