// "vessik-tool edit-setting APP FILE KEY VALUE": the pack's settings editor writing one key of
// an overlay's settings file, as the settings window does: VALUE coerced to the field's kind,
// put where the overlay keeps it (the active character's block for a per-character field),
// every other byte of FILE kept. The character itself is switched as the Pack tab does it.
// A FILE that does not exist yet starts from the overlay's shipped example.
// Prints what FILE now holds for KEY, or {"error": ...} and exit 1 when the editor refused.
#include "base/utf8.hpp"
#include "overlay_pack/settings_editor.hpp"
#include "pack_fields.hpp"

namespace vessik::tool {
namespace {

constexpr std::string_view NAME = "edit-setting";

int editor_error(const std::string& error) {
    print_json(Json{{"error", error}});
    return unreadable("vessik-tool " + std::string(NAME) + ": " + error);
}

int run_edit_setting(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--example"}, {"--json"}, parsed); !err.empty())
        return usage_error(NAME, err);
    if (parsed.positional.size() != 4) return usage_error(NAME, "expected APP, FILE, KEY and VALUE");
    const std::string& file = parsed.positional[1];
    const std::string& key = parsed.positional[2];
    std::string error;
    const pack::App* app = named_app(parsed.positional[0], error);
    const pack::Field* field = app ? named_field(*app, key, error) : nullptr;
    if (!field) return usage_error(NAME, error);
    Json value;
    if (!widget_content(parsed.positional[3], parsed.flag("--json"), value, error)) return usage_error(NAME, error);

    const std::string* example = parsed.option("--example");
    const pack::AppFiles files{
        app, path_from_utf8(file),
        example ? path_from_utf8(*example) : pack::example_path(*app, pack::portable_folders(shipped_data_dir()))};

    Status written;
    const std::string* character_key = app->own_key_for(pack::SHARED_CHARACTER);
    if (character_key && *character_key == key) {
        // A new character may start from a copy of the current one's layout: never a bare key write.
        if (!value.is_string()) return usage_error(NAME, "the character is a name, not " + value.dump());
        written = pack::write_character(files, value.get_ref<const std::string&>());
    } else {
        written = pack::write_value(files, *field, value);
    }
    if (!written) return editor_error(written.error());

    Result<Json> object = pack::read_raw(files);
    if (!object) return editor_error(object.error());
    Result<Json> stored = pack::get_value(files, *field, object.value());
    if (!stored) return editor_error(stored.error());
    Json block = nullptr;
    if (field->per_character)
        if (const auto name = object->find("character"); name != object->end() && name->is_string() &&
                                                          !name->get_ref<const std::string&>().empty())
            block = *name;
    print_json(Json{{"app", app->id}, {"file", file}, {"key", key}, {"character", block}, {"value", stored.value()}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND(NAME, "APP FILE KEY VALUE [--json] [--example FILE]", run_edit_setting);

}  // namespace
}  // namespace vessik::tool
