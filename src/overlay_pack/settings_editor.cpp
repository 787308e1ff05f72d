/*
 * Edits other overlays' JSON settings files on the pack's behalf. read_raw loads a file, or the
 * app's example defaults when the file is missing. coerce turns a widget's value into the JSON
 * type a Field expects, and place puts it either at the top level or in the active character's
 * block. Every edit goes through edit_file, which rereads the file, applies a change function and
 * writes only when something changed, starting over when the file's stamp moved meanwhile.
 * save_edits, write_character, end_modes, switch_on and write_value are built on that loop;
 * write_raw writes a whole object directly.
 */
#include "overlay_pack/settings_editor.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <system_error>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "overlay_common/settings_file.hpp"

namespace vessik::pack {

namespace fs = std::filesystem;

namespace {

// Another program writing between our read and our write makes us redo the edit over
// its version; after this many tries the last one is written regardless, so a program
// rewriting its file without pause cannot keep the user's edit out.
constexpr int MAX_EDIT_TRIES = 4;

// The top-level key holding the active character's name; per-character fields live in the block
// under CHARACTERS_KEY with that name.
constexpr std::string_view CHARACTER_KEY = "character";

// Only the file name, as UTF-8, for error messages.
std::string file_name(const fs::path& path) { return path_to_utf8(path.filename()); }

// Plain ASCII whitespace, so trimming does not depend on the locale the way isspace does.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Only A–Z are lowered; every other byte, including UTF-8 sequences, passes through unchanged.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What a widget holds, as text: a string as it stands, anything else in its JSON form.
std::string text_of(const Json& raw) {
    if (raw.is_string()) return raw.get<std::string>();
    if (raw.is_null()) return {};
    // Numbers, booleans, arrays and objects become their JSON text, so true gives "true" and 12
    // gives "12".
    return to_json_text(raw);
}

// The trimmed text with a leading "+" taken off (from_chars reads only "-"); empty when a
// "+" is followed by anything but a digit or a point.
std::string_view unsigned_text(std::string_view text) {
    // " +42 " trims to "+42" and yields "42"; "+-3" and a lone "+" yield empty, which callers
    // refuse.
    text = trim(text);
    if (text.empty() || text.front() != '+') return text;
    text.remove_prefix(1);
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return {};
    return text;
}

// Accepts signed JSON integers, unsigned ones that fit in int64, floats with no fractional part,
// and strings that hold a whole decimal number with an optional sign.
std::optional<std::int64_t> whole_number(const Json& raw) {
    if (raw.is_number_integer() && !raw.is_number_unsigned()) return raw.get<std::int64_t>();
    if (raw.is_number_unsigned()) {
        const auto v = raw.get<std::uint64_t>();
        // Unsigned values above the int64 maximum are refused rather than wrapped.
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (raw.is_number_float()) {
        // A file may hold 900.0 for a whole number; the overlays read it as 900 too.
        const double v = raw.get<double>();
        // The bound 9.2e18 lies below the int64 maximum of about 9.22e18, so the cast cannot
        // overflow; 3.5, 1e19 and NaN are refused.
        if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (!raw.is_string()) return std::nullopt;
    std::string_view text = unsigned_text(raw.get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    // from_chars must consume the whole text: "12abc", "1 2" and "12.0" stop early and are
    // refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> real_number(const Json& raw) {
    // Any JSON number, integer or float, is read as a double.
    if (raw.is_number()) return raw.get<double>();
    if (!raw.is_string()) return std::nullopt;
    std::string_view text = unsigned_text(raw.get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    // An out-of-range text such as "1e500" sets ec and is refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // JSON has no infinities or NaN: such a value could not be written back.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    // Joins with the separator between items, so {"a", "b"} with ", " gives "a, b".
    for (const std::string& item : items) out += (out.empty() ? "" : std::string(separator)) + item;
    return out;
}

std::string character_of(const Json& object) {
    const auto it = object.find(std::string(CHARACTER_KEY));
    // Empty when the key is missing or not a string; callers read empty as "no character chosen".
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<FileStamp> stamp_now(const fs::path& path) {
    Result<FileStamp> stamp = file_stamp(path);
    // A stamp that cannot be taken becomes nullopt; two such results compare equal, so edit_file
    // then sees no change of stamp.
    if (!stamp) return std::nullopt;
    return stamp.value();
}

bool missing(const fs::path& path) {
    std::error_code ec;
    // The error_code keeps a failed status call from throwing; only a path reported not_found
    // counts as missing.
    return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

Status write_object(const AppFiles& files, const Json& object) {
    const fs::path& path = files.settings_file;
    std::error_code ec;
    // A folder-creation error is ignored; if the folder is still missing, the write fails and
    // reports it.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    Result<FileStamp> written = write_whole_file(path, to_json_text(object));
    if (!written)
        return Status::failure(files.app->name + ": could not write " + file_name(path) + " (" + written.error() + ")");
    return {};
}

// Reads the file, runs `change` over its object and writes it back when `change` says it
// changed something. The stamp taken before the read is checked again just before the
// write: when another program wrote in between, the edit is redone over its version.
Result<bool> edit_file(const AppFiles& files, const std::function<Result<bool>(Json&)>& change) {
    // Each pass takes a stamp, rereads the file and runs change on that fresh object, so a retry
    // reapplies the edit over the newer content.
    for (int attempt = 1;; ++attempt) {
        const std::optional<FileStamp> before = stamp_now(files.settings_file);
        Result<Json> object = read_raw(files);
        if (!object) return Result<bool>::failure(object.error());
        Result<bool> changed = change(object.value());
        // A failed change, or one that changed nothing, returns at once, so a value already in
        // place never causes a write.
        if (!changed || !changed.value()) return changed;
        // On tries 1 to 3 a moved stamp starts the loop again; on try MAX_EDIT_TRIES the check is
        // skipped and the write goes ahead.
        if (attempt < MAX_EDIT_TRIES && stamp_now(files.settings_file) != before) continue;
        Status written = write_object(files, object.value());
        if (!written) return Result<bool>::failure(written.error());
        return true;
    }
}

// Puts a coerced value where the app keeps it; true when that changed the object.
Result<bool> place(const App& app, const Field& field, const Json& value, Json& object) {
    Json* holder = &object;
    // active_block may fail, for instance when the app needs a chosen character; its error is
    // passed on unchanged.
    if (field.per_character) {
        Result<Json*> block = active_block(app, object);
        if (!block) return Result<bool>::failure(block.error());
        holder = block.value();
    }
    const auto it = holder->find(field.key);
    // 12 and 12.0 compare equal but are written differently.
    if (it != holder->end() && *it == value && it->is_number_float() == value.is_number_float()) return false;
    (*holder)[field.key] = value;
    return true;
}

}  // namespace

AppFiles app_files(const App& app, const PackFolders& folders) {
    // Holds a pointer to app, so the App must outlive the returned AppFiles.
    return AppFiles{&app, settings_path(app, folders), example_path(app, folders)};
}

Result<Json> read_raw(const AppFiles& files) {
    const App& app = *files.app;
    const fs::path& path = files.settings_file;
    // An overlay that never ran: the same defaults it would write on its first start.
    if (missing(path)) return load_example(app, files.example_file);
    // Reads at most MAX_SETTINGS_BYTES; any read failure becomes an "is unreadable" error naming
    // the app and file.
    Result<std::string> text = read_whole_file(path, MAX_SETTINGS_BYTES);
    if (!text) return Result<Json>::failure(app.name + ": " + file_name(path) + " is unreadable (" + text.error() + ")");
    JsonParse parsed = parse_json_text(text.value());
    if (!parsed.ok())
        return Result<Json>::failure(app.name + ": " + file_name(path) + " is unreadable (" + parsed.error + ")");
    // Valid JSON that is not an object, such as an array, is refused.
    if (!parsed.value.is_object()) return Result<Json>::failure(app.name + ": " + file_name(path) + " is not a JSON object");
    return std::move(parsed.value);
}

Result<Json> get_value(const AppFiles& files, const Field& field, const Json& data) {
    const Json* holder = &data;
    // Per-character fields are looked up under characters[name]. When the characters object or
    // that name's block is missing, holder becomes null and the example default is used; with no
    // character chosen, the top level is read.
    if (field.per_character) {
        const std::string name = character_of(data);
        if (!name.empty()) {
            holder = nullptr;
            const auto characters = data.find(std::string(CHARACTERS_KEY));
            if (characters != data.end() && characters->is_object()) {
                const auto block = characters->find(name);
                if (block != characters->end()) holder = &*block;
            }
        }
    }
    // A holder that is not an object also falls through to the default.
    if (holder && holder->is_object()) {
        const auto value = holder->find(field.key);
        if (value != holder->end()) return *value;
    }
    // Fields absent from the file take their default from the example file through default_for; an
    // unreadable example gives its error.
    Result<Json> example = load_example(*files.app, files.example_file);
    if (!example) return example;
    return default_for(*files.app, example.value(), field);
}

Result<Json> get_value(const AppFiles& files, const Field& field) {
    // Reads the file first; a missing file gives the example defaults, and a read error is
    // returned as it is.
    Result<Json> data = read_raw(files);
    if (!data) return data;
    return get_value(files, field, data.value());
}

Result<Json> coerce(const Field& field, const Json& raw) {
    // Produces messages such as "Scale: needs a number, got 'abc'", quoting the raw value as text.
    const auto refuse = [&](const std::string& what) {
        return Result<Json>::failure(field.label + ": needs " + what + ", got '" + text_of(raw) + "'");
    };
    switch (field.kind) {
        case FieldKind::boolean: {
            // Booleans pass through. Anything else is true only for 1, true, yes or on after
            // trimming and lowering, so "Yes " is true and "2" or "off" are false; this kind never
            // refuses.
            if (raw.is_boolean()) return raw;
            const std::string text = lower_ascii(trim(text_of(raw)));
            return Json(text == "1" || text == "true" || text == "yes" || text == "on");
        }
        case FieldKind::whole: {
            // true and false are refused rather than read as 1 and 0.
            if (raw.is_boolean()) return refuse("a whole number");
            const std::optional<std::int64_t> value = whole_number(raw);
            if (!value) return refuse("a whole number");
            // For example, 900.0 gives 900, "+7" gives 7 and " 12 " gives 12.
            return Json(*value);
        }
        case FieldKind::real: {
            if (raw.is_boolean()) return refuse("a number");
            const std::optional<double> value = real_number(raw);
            if (!value) return refuse("a number");
            // Always stored as a JSON float, even when the input was an integer.
            return Json(*value);
        }
        case FieldKind::choice: {
            const std::string text = text_of(raw);
            // Exact, case-sensitive match; the error lists the options, for example "needs one of
            // low, high".
            for (const std::string& choice : field.choices)
                if (choice == text) return Json(text);
            return refuse("one of " + joined(field.choices, ", "));
        }
        // Text and paths accept any value as text, with null becoming "".
        case FieldKind::text:
        case FieldKind::path:
            return Json(text_of(raw));
    }
    throw std::logic_error("a field kind coerce does not know");
}

Result<Json*> active_block(const App& app, Json& document) {
    const std::string name = character_of(document);
    // With no character chosen, apps with a per-character layout refuse and all others use the top
    // level.
    if (name.empty()) {
        if (app.per_character_layout)
            return Result<Json*>::failure(app.name +
                                          ": pick a character first — in the game, type /display hotkeys once, then "
                                          "choose the name on the Pack tab.");
        return &document;
    }
    const std::string characters_key(CHARACTERS_KEY);
    const auto characters = document.find(characters_key);
    // A missing characters object is created; one of another type is an error and is left
    // untouched.
    if (characters == document.end())
        document[characters_key] = Json::object();
    else if (!characters->is_object())
        return Result<Json*>::failure(app.name + ": 'characters' is not an object");
    // operator[] creates the name's block when absent, and a block that is not an object is
    // replaced by an empty object.
    Json& block = document[characters_key][name];
    if (!block.is_object()) block = Json::object();
    return &block;
}

Status write_value(const AppFiles& files, const Field& field, const Json& value) {
    // Coerced once before edit_file, so every retry places the same value.
    Result<Json> coerced = coerce(field, value);
    if (!coerced) return Status::failure(coerced.error());
    Result<bool> edited = edit_file(files, [&](Json& object) { return place(*files.app, field, coerced.value(), object); });
    if (!edited) return Status::failure(edited.error());
    return {};
}

// Lists keys of current that loaded lacks or holds with another value; keys only loaded has are
// not listed, so removals are never saved. When loaded is not an object, every key counts as
// edited.
std::vector<std::string> edited_keys(const Json& loaded, const Json& current) {
    std::vector<std::string> keys;
    if (!current.is_object()) return keys;
    for (const auto& [key, value] : current.items()) {
        const auto was = loaded.is_object() ? loaded.find(key) : loaded.end();
        if (!loaded.is_object() || was == loaded.end() || *was != value) keys.push_back(key);
    }
    return keys;
}

Result<std::vector<std::string>> save_edits(const AppFiles& files, const Json& loaded, const Json& current) {
    using Keys = Result<std::vector<std::string>>;
    const std::vector<std::string> keys = edited_keys(loaded, current);
    // Nothing edited: no read and no write.
    if (keys.empty()) return keys;
    // Every value is checked before the file is read: a page with one bad value writes none.
    std::vector<std::pair<const Field*, Json>> edits;
    for (const std::string& key : keys) {
        // Each key must name a Field of the app; one unknown key fails the whole save.
        Result<const Field*> field = field_by_key(*files.app, key);
        if (!field) return Keys::failure(field.error());
        Result<Json> value = coerce(*field.value(), current.at(key));
        if (!value) return Keys::failure(value.error());
        edits.emplace_back(field.value(), std::move(value).value());
    }
    // All edits go into a single edit_file pass, so the file is written at most once and a retry
    // reapplies every edit together.
    Result<bool> edited = edit_file(files, [&](Json& object) -> Result<bool> {
        bool changed = false;
        for (const auto& [field, value] : edits) {
            Result<bool> placed = place(*files.app, *field, value, object);
            // One failed place, such as no character being chosen, aborts the pass and nothing is
            // written.
            if (!placed) return placed;
            changed = changed || placed.value();
        }
        return changed;
    });
    if (!edited) return Keys::failure(edited.error());
    // Returns every edited key, including those whose value the file already held.
    return keys;
}

Result<std::vector<std::string>> end_modes(const AppFiles& files) {
    using Keys = Result<std::vector<std::string>>;
    std::vector<std::string> cleared;
    if (files.app->modes.empty()) return cleared;
    Result<bool> edited = edit_file(files, [&](Json& object) -> Result<bool> {
        // Emptied at each pass, so after a retry it names only what the final pass switched off.
        cleared.clear();
        for (const KeyButton& mode : files.app->modes) {
            const auto value = object.find(mode.key);
            // Only modes stored as boolean true are turned off; missing, non-boolean and false
            // values are left as they are.
            if (value == object.end() || !value->is_boolean() || !value->get<bool>()) continue;
            *value = false;
            cleared.push_back(mode.key);
        }
        return !cleared.empty();
    });
    if (!edited) return Keys::failure(edited.error());
    return cleared;
}

Status write_character(const AppFiles& files, std::string_view name) {
    // Surrounding whitespace is dropped, so "  Main  " is saved as "Main", and an all-blank name
    // is refused.
    const std::string chosen(trim(name));
    if (chosen.empty()) return Status::failure("Character: cannot be empty");
    const App& app = *files.app;
    Result<bool> edited = edit_file(files, [&](Json& object) -> Result<bool> {
        const std::string key(CHARACTER_KEY);
        // Apps with a per-character layout need a characters object, which is created when missing
        // and refused when of another type.
        if (app.per_character_layout) {
            const std::string current = character_of(object);
            const std::string characters_key(CHARACTERS_KEY);
            const auto found = object.find(characters_key);
            if (found == object.end())
                object[characters_key] = Json::object();
            else if (!found->is_object())
                return Result<bool>::failure(app.name + ": 'characters' is not an object");
            Json& characters = object[characters_key];
            const auto existing = characters.find(chosen);
            const bool has_block = existing != characters.end() && existing->is_object();
            // Copies only when switching to a different name that has no block yet; an existing
            // block for the chosen name is kept as it is.
            if (chosen != current && !has_block && app.inherit_on_new_character) {
                // The new name starts where the screen is; the old name keeps its block.
                const auto source = characters.find(current);
                if (!current.empty() && source != characters.end() && source->is_object())
                    characters[chosen] = Json(*source);
            }
        }
        // The name is written and true returned even when it is unchanged, so this edit always
        // writes the file.
        object[key] = chosen;
        return true;
    });
    if (!edited) return Status::failure(edited.error());
    return {};
}

Result<std::vector<std::string>> write_shared(std::string_view shared_key, const Json& value,
                                              const std::vector<AppFiles>& apps) {
    using Names = Result<std::vector<std::string>>;
    std::vector<std::string> written;
    for (const AppFiles& files : apps) {
        const App& app = *files.app;
        // Each app must map the shared key to its own; the first app without one, or the first
        // failed write, stops the loop, and apps earlier in the list stay written.
        const std::string* own_key = app.own_key_for(shared_key);
        if (!own_key) return Names::failure(app.id + ": no field '" + std::string(shared_key) + "'");
        Status status;
        // The shared character goes through write_character so per-character blocks are handled;
        // other keys are coerced against each app's own field.
        if (shared_key == SHARED_CHARACTER) {
            status = write_character(files, text_of(value));
        } else {
            Result<const Field*> field = field_by_key(app, *own_key);
            if (!field) return Names::failure(field.error());
            status = write_value(files, *field.value(), value);
        }
        if (!status) return Names::failure(status.error());
        // Names of the apps written, in list order.
        written.push_back(app.name);
    }
    return written;
}

Json shared_value(std::string_view shared_key, const std::vector<AppFiles>& apps, bool keep_empty) {
    // The first app in list order that holds the key decides. Apps without an own key, with an
    // unreadable file or lacking the key in their file are skipped.
    for (const AppFiles& files : apps) {
        const std::string* own_key = files.app->own_key_for(shared_key);
        if (!own_key) continue;
        Result<Json> object = read_raw(files);
        if (!object) continue;  // an unreadable file has no say
        const auto value = object->find(*own_key);
        if (value == object->end()) continue;
        if (keep_empty) return *value;
        // Without keep_empty, null and "" are also skipped so a later app's real value wins; when
        // no app has one, the result is "".
        if (!value->is_null() && !(value->is_string() && value->get_ref<const std::string&>().empty())) return *value;
    }
    return Json("");
}

Status switch_on(const AppFiles& files, std::string_view key) {
    Result<bool> edited = edit_file(files, [&](Json& object) -> Result<bool> {
        const std::string k(key);
        const auto value = object.find(k);
        // Already boolean true: nothing changes and no write happens.
        if (value != object.end() && value->is_boolean() && value->get<bool>()) return false;
        // A missing, false or non-boolean value is replaced by true.
        object[k] = true;
        return true;
    });
    if (!edited) return Status::failure(edited.error());
    return {};
}

Status write_raw(const AppFiles& files, const Json& object) {
    // Refused before writing when it is not an object; otherwise written directly without
    // edit_file, so the object replaces the file as it stands.
    if (!object.is_object())
        return Status::failure(files.app->name + ": " + file_name(files.settings_file) + " is not a JSON object");
    return write_object(files, object);
}

}  // namespace vessik::pack
