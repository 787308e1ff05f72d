// "vessik-tool sextant-line TEXT [--log-day DATE] [--character NAME]": one day-log line as
// the map reads it, or null.
#include "sextant_json.hpp"

namespace vessik::tool {
namespace {

int run_sextant_line(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--log-day", "--character"}, {}, parsed); !err.empty())
        return usage_error("sextant-line", err);
    if (parsed.positional.size() != 1) return usage_error("sextant-line", "expected one TEXT");
    std::optional<LocalDate> log_day;
    if (const std::string* d = parsed.option("--log-day")) {
        log_day = parse_date(*d);
        if (!log_day) return usage_error("sextant-line", "--log-day wants a real date YYYY-MM-DD");
    }
    const std::string* character = parsed.option("--character");
    print_json(reading_json(map::parse_line(parsed.positional[0], character ? *character : "", log_day)));
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("sextant-line", "TEXT [--log-day DATE] [--character NAME]", run_sextant_line);

}  // namespace
}  // namespace vessik::tool
