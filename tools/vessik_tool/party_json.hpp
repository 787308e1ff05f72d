#pragma once
// JSON forms of the party panel reader's results, shared by the party commands.
#include <optional>

#include "party_overlay/party_panel_reader.hpp"
#include "party_overlay/party_scale_meter.hpp"
#include "tool_command.hpp"

namespace vessik::tool {

inline Json party_rect_json(const party::Rect& r) { return Json::array({r.left, r.top, r.right, r.bottom}); }

inline Json scale_reading_json(const party::ScaleReading& s) {
    Json meters = Json::array();
    for (const auto& [name, value] : s.meters) meters.push_back(Json::array({name, value}));
    return Json{{"scale", s.scale},
                {"measured", s.measured},
                {"meters", meters},
                {"supported", s.supported},
                {"reason", s.reason}};
}

inline Json panel_reading_json(const party::PartyPanelReading& r) {
    Json rows = Json::array();
    for (const party::PartyRow& row : r.rows) {
        Json tags = Json::array();
        for (const party::TagMatch& t : row.tags) tags.push_back(Json{{"label", t.label}, {"score", t.score}});
        rows.push_back(Json{{"index", row.index},
                            {"online", row.online},
                            {"online_signals", Json::array({row.online_signals.first, row.online_signals.second})},
                            {"name_rect", party_rect_json(row.name_rect)},
                            {"tags", tags}});
    }
    return Json{{"visible", r.visible},
                {"reason", r.reason},
                {"panel_rect", r.panel_rect ? party_rect_json(*r.panel_rect) : Json(nullptr)},
                {"ui_scale", r.ui_scale},
                {"rows", rows}};
}

}  // namespace vessik::tool
