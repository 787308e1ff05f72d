// "vessik-tool json-form FILE": the file's JSON value in the settings text form, exactly
// as the programs write it (no newline at the end), to check a file or compare writers.
#include <cstdio>

#include <fmt/format.h>

#include "overlay_common/json_text.hpp"
#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

int run_json_form(const Args& args) {
    ParsedArgs parsed;
    if (const std::string error = parse_args(args, {}, {}, parsed); !error.empty())
        return usage_error("json-form", error);
    if (parsed.positional.size() != 1) return usage_error("json-form", "expected one FILE");
    const std::string& name = parsed.positional[0];

    const auto read = read_whole_file(path_from_utf8(name));
    if (!read.ok()) return unreadable(fmt::format("json-form: cannot read {}: {}", name, read.error()));
    const JsonParse json = parse_json_text(*read);
    if (!json.ok()) return unreadable(fmt::format("json-form: {} is not valid JSON: {}", name, json.error));

    const std::string text = to_json_text(json.value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("json-form", "FILE", run_json_form);

}  // namespace
}  // namespace vessik::tool
