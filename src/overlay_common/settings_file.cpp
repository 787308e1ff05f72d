#include "overlay_common/settings_file.hpp"

#include <algorithm>
#include <system_error>

#include "overlay_common/whole_file.hpp"

namespace fs = std::filesystem;

namespace vessik {
namespace {

bool is_block_key(const CharacterBlocks& blocks, const std::string& key) {
    return std::find(blocks.keys.begin(), blocks.keys.end(), key) != blocks.keys.end();
}

std::string character_of(const Json& object, const CharacterBlocks& blocks) {
    const auto it = object.find(blocks.character_key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string wrong_type_note(std::string_view where, std::string_view kind) {
    return "settings: " + std::string(where) + " is not " + std::string(kind) + " — using the default";
}

FlatSettings flatten_settings(const Json& document, const CharacterBlocks* blocks) {
    FlatSettings flat{document, Json::object()};
    if (!blocks) return flat;
    flat.values.erase(std::string(CHARACTERS_KEY));
    const auto stored = document.find(std::string(CHARACTERS_KEY));
    if (stored != document.end() && stored->is_object())
        for (const auto& [name, block] : stored->items())
            if (block.is_object()) flat.characters[name] = block;

    const std::string character = character_of(document, *blocks);
    if (character.empty()) return flat;
    const auto block = flat.characters.find(character);
    if (block == flat.characters.end()) return flat;
    for (const std::string& key : blocks->keys) {
        const auto value = block->find(key);
        if (value != block->end()) flat.values[key] = *value;
    }
    return flat;
}

Json compose_settings(const Json& values, Json& characters, const CharacterBlocks* blocks) {
    if (!blocks) return values;
    Json document = Json::object();
    for (const auto& [key, value] : values.items())
        if (blocks->keys_at_top_level || !is_block_key(*blocks, key)) document[key] = value;

    const std::string character = character_of(values, *blocks);
    if (!character.empty()) {
        Json block = Json::object();
        for (const std::string& key : blocks->keys) {
            const auto value = values.find(key);
            if (value != values.end()) block[key] = *value;
        }
        // An existing block keeps its place; a new character goes at the end.
        characters[character] = std::move(block);
    }
    document[std::string(CHARACTERS_KEY)] = characters;
    return document;
}

SettingsDocument read_settings_document(const fs::path& path) {
    SettingsDocument document;
    FileRead read = read_whole_file(path);
    if (!read.ok()) {
        document.error = std::move(read.error);
        return document;
    }
    JsonParse parsed = parse_json_text(read.bytes);
    if (!parsed.ok()) {
        document.error = std::move(parsed.error);
    } else if (!parsed.value.is_object()) {
        document.error = std::string(NOT_A_JSON_OBJECT);
    } else {
        document.object = std::move(parsed.value);
    }
    return document;
}

SettingsFileCore::SettingsFileCore(SettingsFileOptions options)
    : options_(std::move(options)), log_(options_.logger_name) {}

void SettingsFileCore::adopt(const Json& document) {
    FlatSettings flat = flatten_settings(document, blocks());
    for (const std::string& note : take_values(flat.values)) log_.warning(note);
    characters_ = std::move(flat.characters);
}

void SettingsFileCore::load_file(const fs::path& path) {
    watcher_ = WatchedFile(path);
    last_error_.clear();
    characters_ = Json::object();

    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
        take_values(Json::object());
        save();
        return;
    }

    SettingsDocument document = read_settings_document(path);
    if (!document.error.empty()) {
        take_values(Json::object());
        last_error_ = document.error;
        if (document.error == NOT_A_JSON_OBJECT && !options_.not_object_log.empty())
            log_.warning(options_.not_object_log);
        else
            log_.warning("settings.json unreadable (" + document.error + "), using defaults");
        // Remembered so the broken file is not parsed again until it changes.
        watcher_.remember();
        return;
    }

    const bool migrated = options_.on_load && options_.on_load(document.object);
    adopt(document.object);
    watcher_.remember();
    if (migrated) save();
}

std::string SettingsFileCore::reload_if_changed() {
    const FileChange change = watcher_.changed();
    if (change.error) {
        // A file that never existed has nothing to report.
        if (!watcher_.ever_seen()) return {};
        last_error_ = "settings file unreadable (" + *change.error + ")";
        return last_error_;
    }
    if (!change.changed) return last_error_;

    SettingsDocument document = read_settings_document(path());
    if (!document.error.empty()) {
        last_error_ = "settings file unreadable — keeping the last good values (" + document.error + ")";
        // A file caught half-written is not parsed again until its time moves.
        watcher_.mark(*change.time_ns);
        return last_error_;
    }
    adopt(document.object);
    watcher_.mark(*change.time_ns);
    last_error_.clear();
    log_.info("settings: reloaded from disk");
    return {};
}

bool SettingsFileCore::save() {
    Json characters = characters_;
    const std::string text = to_json_text(compose_settings(current_values(), characters, blocks()));
    std::error_code ec;
    if (path().has_parent_path()) fs::create_directories(path().parent_path(), ec);
    const std::string error = write_whole_file(path(), text);
    if (!error.empty()) {
        log_.warning("could not save settings (" + error + ")");
        return false;
    }
    characters_ = std::move(characters);
    watcher_.remember();
    last_error_.clear();
    return true;
}

}  // namespace vessik
