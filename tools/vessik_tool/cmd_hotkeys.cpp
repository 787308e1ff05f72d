// "vessik-tool hotkeys FILE": a hotkeys dump as the hotkey bar reads it, each binding with
// its tile's icon key, caption and category, and the class tests over the whole list.
#include "hotkey_overlay/catalog.hpp"
#include "hotkey_overlay/hotkeys_dump.hpp"
#include "overlay_common/day_log.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

int run_hotkeys(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {}, {}, parsed); !err.empty())
        return usage_error("hotkeys", err);
    if (parsed.positional.size() != 1) return usage_error("hotkeys", "expected one FILE");

    const auto read = hotkey::parse_hotkey_file(path_from_utf8(parsed.positional[0]));
    if (!read.ok()) return unreadable(read.error());

    Json bindings = Json::array();
    for (const hotkey::HotkeyBinding& b : *read) {
        const hotkey::Resolution r = hotkey::resolve_binding_logged(b);
        bindings.push_back(Json{
            {"key_label", b.key_label},
            {"binding_type", b.binding_type},
            {"payload", b.payload},
            {"display_key", hotkey::normalize_key_label(b.key_label)},
            {"item_id", r.item_id},
            {"caption", hotkey::category_caption(r.entry, b.binding_type, b.payload)},
            {"category", r.entry ? Json(r.entry->category) : Json(nullptr)},
        });
    }
    print_json(Json{{"bindings", bindings},
                    {"is_caster", hotkey::is_caster(*read)},
                    {"is_rogue", hotkey::is_rogue(*read)},
                    {"is_fighter", hotkey::is_fighter(*read)}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("hotkeys", "FILE", run_hotkeys);

}  // namespace
}  // namespace vessik::tool
