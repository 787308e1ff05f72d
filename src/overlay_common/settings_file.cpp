/*
 * Implements the record-independent half of a settings file. It maps between the on-disk document
 * with its "characters" blocks and the flat values a record reads, reads a size-capped file into a
 * JSON object, and runs SettingsFileCore's load, watch, edit and save cycle. The typed subclass
 * supplies take_values, current_values and keep_usable, and the core calls them to move values
 * between JSON and the live record. Every read of the file ends by marking the watcher with a
 * stamp, and every save composes characters_ with the current values. pending_ and pending_blocks_
 * hold the program's own changes until a save lands, so reloads in between re-apply them.
 */
#include "overlay_common/settings_file.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "base/whole_file.hpp"

namespace fs = std::filesystem;

namespace vessik {
namespace {

bool is_block_key(const CharacterBlocks& blocks, const std::string& key) {
    return std::find(blocks.keys.begin(), blocks.keys.end(), key) != blocks.keys.end();
}

// A missing character key or a non-string value yields an empty name, which every caller treats as
// "no current character".
std::string character_of(const Json& object, const CharacterBlocks& blocks) {
    const auto it = object.find(blocks.character_key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string wrong_type_note(std::string_view where, std::string_view kind) {
    return "settings: " + std::string(where) + " is not " + std::string(kind) + " — using the default";
}

std::string number_text(double value, bool whole) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (whole) return std::to_string(std::llround(value));
    return format_real(value);
}

void check_character_blocks(const std::vector<std::string>& schema_keys,
                            const std::vector<std::string>& per_character, std::optional<CharacterBlocks>& blocks) {
    // Formats keys for the error messages as "{a, b}".
    const auto list = [](const std::vector<std::string>& keys) {
        std::string out;
        for (const std::string& key : keys) out += (out.empty() ? "" : ", ") + key;
        return "{" + out + "}";
    };
    if (!blocks) {
        if (!per_character.empty())
            throw std::logic_error("settings keys " + list(per_character) + " are per character, but the file has no character blocks");
        return;
    }
    if (per_character.empty()) throw std::logic_error("character blocks without any per-character settings key");
    if (std::find(schema_keys.begin(), schema_keys.end(), blocks->character_key) == schema_keys.end())
        throw std::logic_error("the character key " + blocks->character_key + " is not a settings key");
    // Vector comparison depends on order, so given keys listing the right names in a different
    // block order also throw.
    if (blocks->keys.empty())
        blocks->keys = per_character;
    else if (blocks->keys != per_character)
        throw std::logic_error("character block keys " + list(blocks->keys) +
                               " differ from the per-character settings keys " + list(per_character));
}

FlatSettings flatten_settings(const Json& document, const CharacterBlocks* blocks) {
    // Without blocks, the whole document is the values; a "characters" key, if present, is then
    // just an unknown key that the schema ignores.
    FlatSettings flat{document, Json::object()};
    if (!blocks) return flat;
    // Taken out so that the blocks never reach the schema as an ordinary value.
    flat.values.erase(std::string(CHARACTERS_KEY));
    const auto stored = document.find(std::string(CHARACTERS_KEY));
    // Entries whose value is not an object are dropped here; since saves write characters_ back,
    // they disappear from the file at the next save.
    if (stored != document.end() && stored->is_object())
        for (const auto& [name, block] : stored->items())
            if (block.is_object()) flat.characters[name] = block;

    const std::string character = character_of(document, *blocks);
    if (character.empty()) return flat;
    const auto block = flat.characters.find(character);
    if (block == flat.characters.end()) return flat;
    // Only the block's own keys override: with top-level ui_scale 1.0 and the current character's
    // block ui_scale 1.5, the flat value is 1.5, and a key the block lacks keeps its top-level
    // value.
    for (const std::string& key : blocks->keys) {
        const auto value = block->find(key);
        if (value != block->end()) flat.values[key] = *value;
    }
    return flat;
}

Json compose_settings(const Json& values, Json& characters, const CharacterBlocks* blocks) {
    if (!blocks) return values;
    Json document = Json::object();
    // With keys_at_top_level false, the per-character keys appear only inside the blocks.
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
    // Written even when no block exists, so a file with character blocks always carries the key.
    document[std::string(CHARACTERS_KEY)] = characters;
    return document;
}

SettingsDocument read_settings_document(const fs::path& path) {
    SettingsDocument document;
    // The size cap is applied by the read itself, so an oversized file is never loaded into memory
    // or parsed.
    Result<std::string> read = read_whole_file(path, MAX_SETTINGS_BYTES);
    if (!read.ok()) {
        document.error = read.error();
        return document;
    }
    JsonParse parsed = parse_json_text(read.value());
    if (!parsed.ok()) {
        document.error = std::move(parsed.error);
    } else if (!parsed.value.is_object()) {
        // A file that parses to a value other than an object, such as [] or 5, is refused like a
        // parse error.
        document.error = std::string(NOT_A_JSON_OBJECT);
    } else {
        document.object = std::move(parsed.value);
    }
    return document;
}

SettingsFileCore::SettingsFileCore(SettingsFileOptions options)
    : options_(std::move(options)), log_(options_.logger_name) {}

void SettingsFileCore::note(const SettingsNotes& notes) const {
    for (const std::string& line : notes) log_.warning(line);
}

void SettingsFileCore::adopt(const Json& document) {
    FlatSettings flat = flatten_settings(document, blocks());
    note(take_values(flat.values));
    characters_ = std::move(flat.characters);
}

void SettingsFileCore::load_file(const fs::path& path) {
    // Every piece of state is reset, so each load starts over, with no pending edits and no
    // failure count.
    watcher_ = WatchedFile(path);
    last_error_.clear();
    characters_ = Json::object();
    pending_ = Json::object();
    pending_blocks_ = Json::object();
    failed_saves_ = 0;

    std::error_code ec;
    // Only a path that does not exist takes the create-from-defaults branch; any other status
    // error falls through to the read, which reports it.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
        // The save's result is ignored: a failure is logged by save() and leaves unsaved() set, so
        // the next watch retries it.
        take_values(Json::object());
        (void)save();
        return;
    }

    // The stamp before the read: a write in between is read again at the next watch
    // rather than missed.
    const FileChange before = watcher_.changed();
    // When no stamp was taken, nothing is marked, and the next watch sees the file as changed and
    // reads it again.
    const auto remember = [&] {
        if (before.stamp) watcher_.mark(*before.stamp);
    };
    SettingsDocument document = read_settings_document(path);
    if (!document.error.empty()) {
        take_values(Json::object());
        last_error_ = document.error;
        if (document.error == NOT_A_JSON_OBJECT && !options_.not_object_log.empty())
            log_.warning(options_.not_object_log);
        else
            log_.warning("settings.json unreadable (" + document.error + "), using defaults");
        // Remembered so the broken file is not parsed again until it changes.
        remember();
        return;
    }

    // The migration runs on the raw object before adopt, so the schema reads the migrated keys;
    // the save after adopt writes the migrated form back.
    const bool migrated = options_.on_load && options_.on_load(document.object);
    adopt(document.object);
    remember();
    if (migrated) (void)save();
}

FileChange SettingsFileCore::take_in() {
    FileChange change = watcher_.changed();
    if (change.error) {
        // A file that never existed has nothing to report.
        if (watcher_.ever_seen()) last_error_ = "settings file unreadable (" + *change.error + ")";
        return change;
    }
    if (!change.changed) return change;

    SettingsDocument document = read_settings_document(path());
    // Marked either way: a file caught half-written is not parsed again until it changes.
    watcher_.mark(*change.stamp);
    if (!document.error.empty()) {
        last_error_ = "settings file unreadable — keeping the last good values (" + document.error + ")";
        return change;
    }
    adopt(document.object);
    last_error_.clear();
    log_.info("settings: reloaded from disk");
    // After another writer's values are adopted, this program's unsaved edits go back on top, so a
    // reload cannot undo a change that never reached the disk.
    reapply_pending();
    return change;
}

void SettingsFileCore::reapply_pending() {
    if (pending_.empty() && pending_blocks_.empty()) return;
    Json values = current_values();
    for (const auto& [key, value] : pending_.items()) values[key] = value;
    // The character is read after the pending top-level edits are applied, so a pending character
    // switch itself decides which block counts as current.
    const std::string character = blocks() ? character_of(values, *blocks()) : std::string();
    for (const auto& [name, block] : pending_blocks_.items()) {
        if (name == character) {
            for (const auto& [key, value] : block.items()) values[key] = value;
            continue;
        }
        // Made for a character that is no longer current: it goes to that one's block.
        Json& stored = characters_[name];
        if (!stored.is_object()) stored = Json::object();
        for (const auto& [key, value] : block.items()) stored[key] = value;
    }
    note(take_values(values));
}

std::string SettingsFileCore::reload_if_changed() {
    const FileChange change = take_in();
    // Unsaved: the pending edits are back over whatever was taken in; now they go out.
    if (unsaved()) (void)save();
    // A file that has never existed reports nothing, matching take_in, which leaves last_error_
    // untouched in that case.
    if (change.error && !watcher_.ever_seen()) return {};
    return last_error_;
}

Status SettingsFileCore::edit_values(const std::function<void()>& apply) {
    // Taking in first means the edit lands on the newest values on disk; the comparison below then
    // marks only the keys this edit changed.
    take_in();
    const Json before = current_values();
    apply();
    // Bounding happens before the comparison, so the pending value is the clamped one: a scale set
    // to 3.0 with a usable range of 0.5–2.0 is recorded as 2.0.
    note(keep_usable());
    const Json after = current_values();
    const std::string character = blocks() ? character_of(after, *blocks()) : std::string();
    // An unchanged key stays out of the pending sets, so another writer's value for it wins at the
    // next reload; a changed per-character key with character "A" goes to pending_blocks_["A"],
    // and all other changed keys go to pending_.
    for (const auto& [key, value] : after.items()) {
        const auto was = before.find(key);
        if (was != before.end() && *was == value) continue;
        if (blocks() && !character.empty() && is_block_key(*blocks(), key))
            pending_blocks_[character][key] = value;
        else
            pending_[key] = value;
    }
    return save();
}

Status SettingsFileCore::save() {
    note(keep_usable());
    // The composition works on a copy, so a failed write leaves characters_ as it was; only a save
    // that lands adopts the filed block.
    Json characters = characters_;
    const std::string text = to_json_text(compose_settings(current_values(), characters, blocks()));
    std::error_code ec;
    // An error creating the folder is not reported here; the write that follows then fails and
    // returns its own reason.
    if (path().has_parent_path()) fs::create_directories(path().parent_path(), ec);
    Result<FileStamp> written = write_whole_file(path(), text);
    if (!written.ok()) {
        // The post-increment warns only on the first failure of a run: three failures log one
        // warning, and the fourth try that lands logs "saved after 3 failed tries".
        if (failed_saves_++ == 0) log_.warning("could not save settings (" + written.error() + ")");
        return Status::failure(written.error());
    }
    characters_ = std::move(characters);
    // The stamp of the very file written: a write by another process a moment later is
    // still a change.
    watcher_.mark(written.value());
    last_error_.clear();
    pending_ = Json::object();
    pending_blocks_ = Json::object();
    if (failed_saves_ > 0) log_.info("settings: saved after " + std::to_string(failed_saves_) + " failed tries");
    failed_saves_ = 0;
    return {};
}

}  // namespace vessik
