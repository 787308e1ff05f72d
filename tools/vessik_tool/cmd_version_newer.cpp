// "vessik-tool version-newer REMOTE [LOCAL]": the two versions as the update check reads them
// and whether REMOTE is the newer; LOCAL is this pack's own version when not given.
#include "overlay_pack/pack_version.hpp"
#include "overlay_pack/update_check.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

Json version_json(std::string_view text) {
    const auto parts = pack::parse_version(text);
    if (!parts) return nullptr;
    Json numbers = Json::array();
    for (const std::uint64_t n : *parts) numbers.push_back(n);
    return numbers;
}

int run_version_newer(const Args& args) {
    if (args.empty() || args.size() > 2)
        return usage_error("version-newer", "expected REMOTE and, optionally, LOCAL (this pack's version when left out)");
    const std::string& remote = args[0];
    const std::string local = args.size() == 2 ? args[1] : std::string(pack::VERSION);
    print_json(Json{{"remote", version_json(remote)},
                    {"local", version_json(local)},
                    {"newer", pack::is_newer(remote, local)}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("version-newer", "REMOTE [LOCAL]", run_version_newer);

}  // namespace
}  // namespace vessik::tool
