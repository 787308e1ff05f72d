// "vessik-tool sextant-poll DIR [--today DATE]": one poll of the map's sextant reader over a
// log folder, today being the given date (the local date by default).
#include "sextant_json.hpp"

namespace vessik::tool {
namespace {

int run_sextant_poll(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--today"}, {}, parsed); !err.empty())
        return usage_error("sextant-poll", err);
    if (parsed.positional.size() != 1) return usage_error("sextant-poll", "expected one DIR");
    map::SextantHooks hooks;
    if (const std::string* t = parsed.option("--today")) {
        const auto today = parse_date(*t);
        if (!today) return usage_error("sextant-poll", "--today wants a real date YYYY-MM-DD");
        hooks.today = [d = *today] { return d; };
    }
    map::SextantLogReader reader(path_from_utf8(parsed.positional[0]), hooks);
    const map::Status s = reader.poll();
    print_json(Json{{"reading", reading_json(s.reading)},
                    {"reason", s.reason},
                    {"log_dir", path_json(s.log_dir)},
                    {"last_write", s.last_write ? Json(format_date_time(*s.last_write)) : Json(nullptr)}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("sextant-poll", "DIR [--today DATE]", run_sextant_poll);

}  // namespace
}  // namespace vessik::tool
