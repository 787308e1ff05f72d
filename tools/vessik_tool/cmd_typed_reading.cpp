// "vessik-tool typed-reading TEXT": what the map's coordinate boxes make of a typed text.
#include "sextant_json.hpp"

namespace vessik::tool {
namespace {

int run_typed_reading(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {}, {}, parsed); !err.empty()) return usage_error("typed-reading", err);
    if (parsed.positional.size() != 1) return usage_error("typed-reading", "expected one TEXT");
    const auto r = map::parse_typed_reading(parsed.positional[0]);
    if (!r) {
        print_json(nullptr);
        return EXIT_OK;
    }
    print_json(Json{{"north", r->north},
                    {"east", r->east},
                    {"ns", std::string(1, r->ns)},
                    {"ew", std::string(1, r->ew)},
                    {"text", r->text()}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("typed-reading", "TEXT", run_typed_reading);

}  // namespace
}  // namespace vessik::tool
