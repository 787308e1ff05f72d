// "vessik-tool log-search [--override DIR]": where the map looks for the game's day logs,
// with this process's environment (LOCALAPPDATA, home folder).
#include "sextant_json.hpp"

namespace vessik::tool {
namespace {

int run_log_search(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--override"}, {}, parsed); !err.empty())
        return usage_error("log-search", err);
    if (!parsed.positional.empty()) return usage_error("log-search", "takes no positional arguments");
    const std::string* override_dir = parsed.option("--override");
    const map::LogDirSearch s = map::search_log_dir(override_dir ? path_from_utf8(*override_dir) : std::filesystem::path());

    Json candidates = Json::array();
    for (const auto& c : s.candidates)
        candidates.push_back(Json{{"label", c.label}, {"path", path_json(c.path)}, {"verdict", c.verdict}});
    print_json(Json{{"candidates", candidates},
                    {"log_text_on", s.log_text_on ? Json(*s.log_text_on) : Json(nullptr)},
                    {"options_config", path_json(s.options_config)},
                    {"found", path_json(s.found())}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("log-search", "[--override DIR]", run_log_search);

}  // namespace
}  // namespace vessik::tool
