/*
 * Lays out and loads the hotkey bar's settings: a schema binding each JSON key to a Settings
 * field, the per-character keys kept in blocks, and the floors applied where values are used.
 * load_settings builds a SettingsFile whose on_load hook runs migrate_document on the parsed JSON.
 * When the stored version is older, the hook logs each change, copies the old file to a
 * ".v<version>.bak" beside it and returns true. The example document is composed from the schema's
 * defaults, with one block under EXAMPLE_CHARACTER.
 */
#include "hotkey_overlay/settings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::hotkey {

namespace fs = std::filesystem;

namespace {

// A superseded default: files written before version 4 carry it without anyone choosing it.
constexpr int OLD_CAST_FONT_PX = 11;

// The per-character key names as strings, in block order, for the CharacterBlocks option.
std::vector<std::string> per_character_keys() {
    return {std::begin(PER_CHARACTER_FIELDS), std::end(PER_CHARACTER_FIELDS)};
}

// The version a file states; a file without one (or with something else there) predates
// the key, which came with the first generation.
int stored_version(const Json& document) {
    const auto it = document.find("settings_version");
    if (it == document.end() || !it->is_number()) return 1;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return 1;
    // A number such as 3.7 counts as version 3; a NaN or infinite value counts as 1, and values
    // beyond int's range are clamped before the cast so it cannot overflow.
    return static_cast<int>(std::clamp(std::floor(v), static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

void keep_backup(const fs::path& settings_path, int from_version, const Logger& log) {
    const fs::path backup = backup_path(settings_path, from_version);
    const std::string name = path_to_utf8(backup.filename());
    std::error_code ec;
    if (fs::exists(backup, ec)) return;  // the first copy is the one worth keeping
    // The backup copies the file's bytes as they stand on disk, not the parsed document; a read
    // failure is logged under the backup's name like a write failure, and the migration still goes
    // ahead.
    Result<std::string> old_text = read_whole_file(settings_path);
    if (!old_text.ok()) {
        log.warning("settings: could not write " + name + " (" + old_text.error() + ")");
        return;
    }
    Result<FileStamp> written = write_whole_file(backup, old_text.value());
    if (!written.ok()) {
        log.warning("settings: could not write " + name + " (" + written.error() + ")");
        return;
    }
    log.info("settings: kept a copy of the old file at " + name);
}

}  // namespace

int tick_interval_ms(double poll_interval_s) {
    // NaN or infinity gives the smallest tick instead of reaching the cast.
    if (!std::isfinite(poll_interval_s)) return MIN_TICK_MS;
    // Beyond a day a tick interval is a typo; bounded so the conversion cannot overflow.
    const double ms = std::floor(std::min(poll_interval_s, 86400.0) * 1000.0);
    // E.g. 0.25 s gives 250 ms, and 0.01 s gives 10, raised to 50; a negative interval also ends
    // at 50.
    return std::max(MIN_TICK_MS, static_cast<int>(ms));
}

// Floors apply only at use; a stored 0 stays 0 in the record.
int usable_columns(int columns) { return std::max(1, columns); }

int usable_cast_font_px(int cast_font_px) { return std::max(7, cast_font_px); }

const SettingsSchema<Settings>& settings_schema() {
    // Built once on first call; for all twelve per-character keys, the number given to
    // per_character equals the key's position in PER_CHARACTER_FIELDS.
    static const SettingsSchema<Settings> schema{
        field("settings_version", &Settings::settings_version),
        field("log_dir", &Settings::log_dir),
        field("character", &Settings::character),
        field("tile_size_px", &Settings::tile_size_px).per_character(0),
        field("tile_gap_px", &Settings::tile_gap_px).per_character(1),
        field("columns", &Settings::columns).per_character(2),
        field("margin_right_px", &Settings::margin_right_px).per_character(3),
        field("margin_bottom_px", &Settings::margin_bottom_px).per_character(4),
        field("poll_interval_s", &Settings::poll_interval_s),
        field("hover_fade_alpha", &Settings::hover_fade_alpha),
        field("cast_tracker_enabled", &Settings::cast_tracker_enabled).per_character(5),
        field("cast_margin_left_px", &Settings::cast_margin_left_px).per_character(6),
        field("cast_margin_top_px", &Settings::cast_margin_top_px).per_character(7),
        field("cast_font_px", &Settings::cast_font_px).per_character(8),
        field("cast_text_outline", &Settings::cast_text_outline).per_character(9),
        field("cast_max_rows", &Settings::cast_max_rows).per_character(10),
        field("arrow_tracker_enabled", &Settings::arrow_tracker_enabled).per_character(11),
        field("overlay_unlocked", &Settings::overlay_unlocked),
        field("anchor_to_game_monitor", &Settings::anchor_to_game_monitor),
        field("reset_session", &Settings::reset_session),
    };
    return schema;
}

Migration migrate_document(Json& document) {
    Migration migration;
    migration.from_version = stored_version(document);
    // A document already at SETTINGS_VERSION, or newer, comes back with no changes and untouched.
    if (!migration.needed()) return migration;
    const auto font = document.find("cast_font_px");
    // Only an exact 11 is taken for the old default, so a version-3 file holding 12 keeps 12; any
    // older file still gets its version raised even when nothing else changes.
    if (font != document.end() && font->is_number() && font->get<double>() == OLD_CAST_FONT_PX) {
        *font = 14;
        migration.changes.push_back("settings: cast_font_px was " + std::to_string(OLD_CAST_FONT_PX) +
                                    " (a superseded default) — now 14");
    }
    document["settings_version"] = SETTINGS_VERSION;
    return migration;
}

// Appends to the whole file name, so settings.json from version 1 gives settings.json.v1.bak.
fs::path backup_path(const fs::path& settings_path, int from_version) {
    fs::path backup = settings_path;
    backup += ".v" + std::to_string(from_version) + ".bak";
    return backup;
}

SettingsFileOptions settings_file_options(const fs::path& settings_path) {
    SettingsFileOptions options;
    options.logger_name = std::string(SETTINGS_LOGGER);
    // keys_at_top_level is false: the per-character keys are written only inside the character
    // blocks.
    options.character_blocks = CharacterBlocks{.keys = per_character_keys(), .keys_at_top_level = false};
    // Without a path, as for the example document, no migration hook is installed, since the
    // backup needs a file to sit beside.
    if (!settings_path.empty()) {
        options.on_load = [settings_path](Json& document) {
            const Migration migration = migrate_document(document);
            // The hook's result reports whether it changed the document: false when no migration
            // ran.
            if (!migration.needed()) return false;
            const Logger log{std::string(SETTINGS_LOGGER)};
            for (const std::string& line : migration.changes) log.info(line);
            // Before the save that follows replaces the old text.
            keep_backup(settings_path, migration.from_version, log);
            return true;
        };
    }
    return options;
}

SettingsStore load_settings(const fs::path& settings_path) {
    SettingsStore store(settings_schema(), settings_file_options(settings_path));
    store.load(settings_path);
    return store;
}

Json example_settings_document() {
    const SettingsFileOptions options = settings_file_options();
    const Json values = settings_schema().write(Settings{});
    Json block = Json::object();
    // Copies each per-character default out of the flat defaults into the single example block.
    for (const std::string_view key : PER_CHARACTER_FIELDS) block[std::string(key)] = values.at(std::string(key));
    Json characters = Json::object();
    characters[std::string(EXAMPLE_CHARACTER)] = std::move(block);
    // No character is chosen, so the block goes out exactly as given.
    return compose_settings(values, characters, &*options.character_blocks);
}

// The example document as text, in the form of the shipped settings.example.json.
std::string example_settings_text() { return to_json_text(example_settings_document()); }

}  // namespace vessik::hotkey
