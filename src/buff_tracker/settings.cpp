#include "buff_tracker/settings.hpp"

namespace vessik::buff_tracker {

const SettingsSchema<Region>& region_schema() {
    static const SettingsSchema<Region> schema{field("x", &Region::x), field("y", &Region::y),
                                               field("w", &Region::w), field("h", &Region::h)};
    return schema;
}

const SettingsSchema<Settings>& settings_schema() {
    static const SettingsSchema<Settings> schema{
        field("settings_version", &Settings::settings_version),
        field("character", &Settings::character),
        field("cluster_x", &Settings::cluster_x),
        field("cluster_y", &Settings::cluster_y),
        field("potion_region", &Settings::potion_region, region_schema()),
        field("party_region", &Settings::party_region, region_schema()),
        field("heal_region", &Settings::heal_region, region_schema()),
        field("ui_scale", &Settings::ui_scale),
        field("show_potions", &Settings::show_potions),
        field("show_heals", &Settings::show_heals),
        field("show_buffs", &Settings::show_buffs),
        field("track_reflective_armor", &Settings::track_reflective_armor),
        field("track_magic_reflection", &Settings::track_magic_reflection),
        field("track_stat_buff", &Settings::track_stat_buff),
        field("show_countdown", &Settings::show_countdown),
        field("tile_px", &Settings::tile_px),
        field("poll_interval_s", &Settings::poll_interval_s),
        field("setup_mode", &Settings::setup_mode),
        field("save_report", &Settings::save_report),
    };
    return schema;
}

SettingsFileOptions settings_file_options() {
    SettingsFileOptions options;
    options.logger_name = "buff_tracker.settings";
    options.character_blocks = CharacterBlocks{.keys = PER_CHARACTER_FIELDS, .keys_at_top_level = true};
    return options;
}

SettingsStore make_settings_store() { return SettingsStore(settings_schema(), settings_file_options()); }

Json example_settings_document() {
    const SettingsFileOptions options = settings_file_options();
    const Json values = settings_schema().write(Settings{});
    Json block = Json::object();
    for (const std::string& key : PER_CHARACTER_FIELDS) block[key] = values.at(key);
    Json characters = Json::object();
    characters[std::string(EXAMPLE_CHARACTER)] = std::move(block);
    // No character is named, so the block goes out exactly as given.
    return compose_settings(values, characters, &*options.character_blocks);
}

std::string example_settings_text() { return to_json_text(example_settings_document()); }

}  // namespace vessik::buff_tracker
