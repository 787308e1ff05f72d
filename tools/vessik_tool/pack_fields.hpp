#pragma once
// What the pack's editor commands share: a row and a field of the pack's app table named on
// the command line, and a widget's content given as text or, with --json, as a JSON value
// (a checkbox gives true or false, not text).
#include <string>
#include <string_view>

#include "overlay_common/json_text.hpp"
#include "overlay_pack/app_table.hpp"
#include "tool_command.hpp"

namespace vessik::tool {

inline std::string app_ids() {
    std::string ids;
    for (const pack::App& app : pack::APPS) ids += (ids.empty() ? "" : ", ") + app.id;
    return ids;
}

inline std::string field_keys(const pack::App& app) {
    std::string keys;
    for (const pack::Field& field : app.fields) keys += (keys.empty() ? "" : ", ") + field.key;
    return keys;
}

// The row with this id, or nullptr with the reason in `error`.
inline const pack::App* named_app(std::string_view id, std::string& error) {
    const pack::App* app = pack::find_app(id);
    if (!app) error = "no app '" + std::string(id) + "' in the pack's table (one of " + app_ids() + ")";
    return app;
}

// The row's field with this key, or nullptr with the reason in `error`.
inline const pack::Field* named_field(const pack::App& app, std::string_view key, std::string& error) {
    Result<const pack::Field*> field = pack::field_by_key(app, key);
    if (!field) {
        error = field.error() + " (one of " + field_keys(app) + ")";
        return nullptr;
    }
    return field.value();
}

// The text as it stands, or parsed as JSON when `as_json`; false with the reason when it
// is not JSON.
inline bool widget_content(const std::string& text, bool as_json, vessik::Json& out, std::string& error) {
    if (!as_json) {
        out = vessik::Json(text);
        return true;
    }
    JsonParse parsed = parse_json_text(text);
    if (!parsed.ok()) {
        error = "--json: '" + text + "' is not a JSON value (" + parsed.error + ")";
        return false;
    }
    out = std::move(parsed.value);
    return true;
}

}  // namespace vessik::tool
