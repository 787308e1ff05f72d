#include "party_overlay/settings.hpp"

#include <algorithm>
#include <cmath>

namespace vessik::party {

bool Settings::shows_member(const std::string& member_id) const {
    if (ticked_members.empty()) return true;
    const auto found = ticked_members.find(member_id);
    return found != ticked_members.end() && found->second;
}

namespace {

// An object of id -> true/false. An entry whose value is not a flag is left out (that
// member then counts as not chosen); anything but an object is not a member map at all.
bool read_ticked(const Json& j, TickedMembers& out) {
    if (!j.is_object()) return false;
    out.clear();
    for (const auto& [id, shown] : j.items())
        if (shown.is_boolean()) out[id] = shown.get<bool>();
    return true;
}

Json write_ticked(const TickedMembers& members) {
    Json j = Json::object();
    for (const auto& [id, shown] : members) j[id] = shown;
    return j;
}

}  // namespace

const SettingsSchema<Settings>& settings_schema() {
    static const SettingsSchema<Settings> schema{
        field("settings_version", &Settings::settings_version),
        field("hide_offline", &Settings::hide_offline),
        field("margin_right_px", &Settings::margin_right_px).usable(0, MAX_MARGIN_PX),
        field("margin_top_px", &Settings::margin_top_px).usable(0, MAX_MARGIN_PX),
        field("anchor_to_game_monitor", &Settings::anchor_to_game_monitor),
        field("font_px", &Settings::font_px).usable(MIN_FONT_PX, MAX_FONT_PX),
        field("poll_interval_s", &Settings::poll_interval_s).usable(MIN_POLL_S, MAX_POLL_S),
        custom_field<Settings, TickedMembers>("ticked_members", &Settings::ticked_members,
                                              "an object of member ids and true or false", read_ticked,
                                              write_ticked),
        field("picker_name_scale", &Settings::picker_name_scale),
    };
    return schema;
}

SettingsFileOptions settings_file_options() {
    SettingsFileOptions options;
    options.logger_name = "party_overlay.settings";
    return options;
}

SettingsStore make_settings_store() { return SettingsStore(settings_schema(), settings_file_options()); }

double poll_wait_s(double poll_interval_s) {
    if (!std::isfinite(poll_interval_s)) return MIN_POLL_S;
    return std::clamp(poll_interval_s, MIN_POLL_S, MAX_POLL_S);
}

int tick_interval_ms(double poll_interval_s) {
    // Twice as often as the poll, never more often than every 200 ms.
    return std::max(200, static_cast<int>(poll_wait_s(poll_interval_s) * 500.0));
}

std::string example_settings_text() { return to_json_text(settings_schema().write(Settings{})); }

}  // namespace vessik::party
