// "vessik-tool status-hints LINE": the potion segments of a Buff Tracker status line and the
// phrase the pack shows beside each tick that names a segment ("" when the segment is absent).
#include "overlay_pack/app_table.hpp"
#include "overlay_pack/status_hints.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

int run_status_hints(const Args& args) {
    // No option parsing: a status line is taken as it stands, whatever it starts with.
    if (args.size() != 1) return usage_error("status-hints", "expected one LINE (the Buff Tracker's status line, may be \"\")");
    const std::string& line = args[0];
    const auto found = pack::segments(line);
    Json segments = Json::object();
    Json hints = Json::object();
    // The segments come from the table's fields, as the settings window finds them.
    for (const pack::App& app : pack::APPS)
        for (const pack::Field& field : app.fields) {
            if (field.status_segment.empty()) continue;
            if (const auto text = found.find(field.status_segment); text != found.end())
                segments[field.status_segment] = text->second;
            hints[field.status_segment] = pack::row_hint(line, field.status_segment);
        }
    print_json(Json{{"segments", segments}, {"hints", hints}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("status-hints", "LINE", run_status_hints);

}  // namespace
}  // namespace vessik::tool
