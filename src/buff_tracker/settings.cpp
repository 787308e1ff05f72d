#include "buff_tracker/settings.hpp"

#include "buff_tracker/readout_cluster.hpp"
#include "screen_reading/ui_scale.hpp"

namespace vessik::buff_tracker {

namespace {
// Screen coordinates far beyond any monitor, yet small enough that no sum of them
// overflows and no box allocates more than a picture of the screen would.
constexpr double MAX_SCREEN_PX = 32768;
}  // namespace

const SettingsSchema<Region>& region_schema() {
    static const SettingsSchema<Region> schema{
        field("x", &Region::x).usable(-MAX_SCREEN_PX, MAX_SCREEN_PX),
        field("y", &Region::y).usable(-MAX_SCREEN_PX, MAX_SCREEN_PX),
        field("w", &Region::w).usable(0, MAX_SCREEN_PX),
        field("h", &Region::h).usable(0, MAX_SCREEN_PX),
    };
    return schema;
}

// per_character(n): the key's place in a character block, whose order is not the file's.
const SettingsSchema<Settings>& settings_schema() {
    static const SettingsSchema<Settings> schema{
        field("settings_version", &Settings::settings_version),
        field("character", &Settings::character),
        field("cluster_x", &Settings::cluster_x).per_character(1).usable(-MAX_SCREEN_PX, MAX_SCREEN_PX),
        field("cluster_y", &Settings::cluster_y).per_character(2).usable(-MAX_SCREEN_PX, MAX_SCREEN_PX),
        field("potion_region", &Settings::potion_region, region_schema()),
        field("party_region", &Settings::party_region, region_schema()),
        field("heal_region", &Settings::heal_region, region_schema()),
        // A scale the meter cannot have given counts as never measured.
        field("ui_scale", &Settings::ui_scale).per_character(0).usable(screen::MIN_UI_SCALE, screen::MAX_UI_SCALE).otherwise(0.0),
        field("show_potions", &Settings::show_potions).per_character(3),
        field("show_heals", &Settings::show_heals).per_character(4),
        field("show_buffs", &Settings::show_buffs),
        field("track_reflective_armor", &Settings::track_reflective_armor),
        field("track_magic_reflection", &Settings::track_magic_reflection),
        field("track_stat_buff", &Settings::track_stat_buff),
        field("show_countdown", &Settings::show_countdown),
        field("tile_px", &Settings::tile_px).usable(MIN_BUFF_PX, MAX_TILE_PX),
        field("poll_interval_s", &Settings::poll_interval_s).usable(MIN_POLL_S, MAX_POLL_S),
        field("setup_mode", &Settings::setup_mode),
        field("save_report", &Settings::save_report),
    };
    return schema;
}

const std::vector<std::string>& per_character_fields() { return settings_schema().per_character_keys(); }

SettingsFileOptions settings_file_options() {
    SettingsFileOptions options;
    options.logger_name = "buff_tracker.settings";
    options.character_blocks = CharacterBlocks{.keys = per_character_fields(), .keys_at_top_level = true};
    return options;
}

SettingsStore make_settings_store() { return SettingsStore(settings_schema(), settings_file_options()); }

Json example_settings_document() {
    const SettingsFileOptions options = settings_file_options();
    const Json values = settings_schema().write(Settings{});
    Json block = Json::object();
    for (const std::string& key : per_character_fields()) block[key] = values.at(key);
    Json characters = Json::object();
    characters[std::string(EXAMPLE_CHARACTER)] = std::move(block);
    // No character is named, so the block goes out exactly as given.
    return compose_settings(values, characters, &*options.character_blocks);
}

std::string example_settings_text() { return to_json_text(example_settings_document()); }

}  // namespace vessik::buff_tracker
