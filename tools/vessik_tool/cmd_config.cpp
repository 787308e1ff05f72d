// "vessik-tool config FILE": a game config.cfg as the party overlay parses it, plus the
// map's reading of the text-logging switch.
#include "overlay_common/game_config.hpp"
#include "base/utf8.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

int run_config(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {}, {}, parsed); !err.empty()) return usage_error("config", err);
    if (parsed.positional.size() != 1) return usage_error("config", "expected one FILE");
    const auto cfg = read_config(path_from_utf8(parsed.positional[0]));
    // The message names the file as typed and adds read_config's own reason.
    if (!cfg) return unreadable("cannot read " + parsed.positional[0] + ": " + cfg.error());

    Json keys = Json::object();
    // The parsed file's key/value pairs are copied as they are into the "keys" object.
    for (const auto& [k, v] : *cfg) keys[k] = v;
    const auto position = party_window_position(*cfg);
    const auto log_text = cfg->find("OPTION_LOG_TEXT");
    print_json(Json{{"keys", keys},
                    {"ui_scale", ui_scale(*cfg)},
                    {"party_window_open", party_window_open(*cfg)},
                    {"party_window_position",
                     position ? Json::array({position->first, position->second}) : Json(nullptr)},
                    {"log_text_on", log_text == cfg->end() ? Json(nullptr) : Json(is_truthy(log_text->second))}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("config", "FILE", run_config);

}  // namespace
}  // namespace vessik::tool
