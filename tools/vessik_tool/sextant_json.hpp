#pragma once
// JSON forms of the map's readings, shared by the sextant commands.
#include <optional>

#include "map_overlay/sextant_reading.hpp"
#include "base/utf8.hpp"
#include "tool_command.hpp"

namespace vessik::tool {

inline Json path_json(const std::optional<std::filesystem::path>& p) {
    return p ? Json(path_to_utf8(*p)) : Json(nullptr);
}

inline Json reading_json(const std::optional<map::Reading>& r) {
    if (!r) return nullptr;
    return Json{{"north", r->north},
                {"east", r->east},
                {"ns", std::string(1, r->ns)},
                {"ew", std::string(1, r->ew)},
                {"stamp", format_date_time(r->stamp)},
                {"character", r->character},
                {"log_day", format_date(r->log_day)},
                {"text", r->text()}};
}

}  // namespace vessik::tool
