// "vessik-tool coerce KIND TEXT": what the pack's settings editor stores for a widget holding
// TEXT. KIND is a field kind (bool, int, float, str, path, choice) or a field of the pack's
// table as APP.KEY, whose kind, label and choices are used. Prints {"value": V, "refusal":
// null}, or {"value": null, "refusal": "<label>: needs ..."}: a refusal is an answer, exit 0.
#include "overlay_pack/settings_editor.hpp"
#include "pack_fields.hpp"

namespace vessik::tool {
namespace {

constexpr std::string_view NAME = "coerce";
constexpr std::string_view DEFAULT_LABEL = "Value";

std::vector<std::string> split_choices(const std::string& text) {
    std::vector<std::string> choices;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        choices.push_back(text.substr(start, comma - start));
    choices.push_back(text.substr(start));
    return choices;
}

// The field KIND names, or nullopt with the reason in `error`.
std::optional<pack::Field> field_for(const std::string& kind, const ParsedArgs& parsed, std::string& error) {
    const std::string* label = parsed.option("--label");
    const std::string* choices = parsed.option("--choices");
    if (const std::size_t dot = kind.find('.'); dot != std::string::npos) {
        if (label || choices) {
            error = "--label and --choices go with a KIND, not with a field APP.KEY";
            return std::nullopt;
        }
        const pack::App* app = named_app(kind.substr(0, dot), error);
        const pack::Field* field = app ? named_field(*app, kind.substr(dot + 1), error) : nullptr;
        if (!field) return std::nullopt;
        return *field;
    }
    const std::optional<pack::FieldKind> known = pack::kind_from_name(kind);
    if (!known) {
        error = "unknown KIND '" + kind + "': one of bool, int, float, str, path, choice, or a field APP.KEY";
        return std::nullopt;
    }
    if ((*known == pack::FieldKind::choice) != (choices && !choices->empty())) {
        error = *known == pack::FieldKind::choice ? "choice needs --choices A,B,..." : "--choices goes with choice only";
        return std::nullopt;
    }
    Result<pack::Field> field = pack::make_field({.key = kind,
                                                  .label = label ? *label : std::string(DEFAULT_LABEL),
                                                  .kind = kind,
                                                  .choices = choices ? split_choices(*choices) : std::vector<std::string>{}});
    if (!field) {
        error = field.error();
        return std::nullopt;
    }
    return std::move(field).value();
}

int run_coerce(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--label", "--choices"}, {"--json"}, parsed); !err.empty())
        return usage_error(NAME, err);
    if (parsed.positional.size() != 2) return usage_error(NAME, "expected KIND and TEXT");
    std::string error;
    const std::optional<pack::Field> field = field_for(parsed.positional[0], parsed, error);
    if (!field) return usage_error(NAME, error);
    Json raw;
    if (!widget_content(parsed.positional[1], parsed.flag("--json"), raw, error)) return usage_error(NAME, error);

    const Result<Json> value = pack::coerce(*field, raw);
    print_json(value ? Json{{"value", value.value()}, {"refusal", nullptr}}
                     : Json{{"value", nullptr}, {"refusal", value.error()}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND(NAME, "KIND|APP.KEY TEXT [--json] [--label LABEL] [--choices A,B,...]", run_coerce);

}  // namespace
}  // namespace vessik::tool
