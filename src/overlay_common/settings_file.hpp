#pragma once
// The machinery every program's settings.json plugs into.
//
// A program declares its record once, as a field table in file order:
//
//   struct Region { int x = 0, y = 0, w = 0, h = 0; };
//   struct Settings { int settings_version = 2; std::string character; Region box; double ui_scale = 0.0; };
//
//   const SettingsSchema<Region> REGION{field("x", &Region::x), field("y", &Region::y),
//                                       field("w", &Region::w), field("h", &Region::h)};
//   const SettingsSchema<Settings> SCHEMA{field("settings_version", &Settings::settings_version),
//                                         field("character", &Settings::character),
//                                         field("box", &Settings::box, REGION),
//                                         field("ui_scale", &Settings::ui_scale)};
//
//   SettingsFile<Settings> settings(SCHEMA, {.logger_name = "buff_tracker.settings",
//                                            .character_blocks = CharacterBlocks{.keys = {"ui_scale"}}});
//   settings.load(state_dir / "settings.json");
//   ... settings->ui_scale ...; settings.reload_if_changed(); settings.save();
//
// The file is the one owner of every value: another process (the pack) rewrites it, the
// program watches its modification time and copies a changed file's values into the live
// record in place, so whoever holds a reference to the record, or to a nested record in
// it, sees the new values. Unknown keys are dropped, missing keys take their defaults.
// A value of the wrong JSON type also takes its field's default, with a warning in the
// log; it does not make the file unreadable, because every other value in it is good.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlay_common/json_text.hpp"
#include "overlay_common/logging.hpp"
#include "overlay_common/watched_file.hpp"

namespace vessik {

inline constexpr int SETTINGS_WATCH_MS = 500;
inline constexpr std::string_view NOT_A_JSON_OBJECT = "the file is not a JSON object";

// ---------------------------------------------------------------- field table

// How a field's C++ type maps to JSON. A read that returns false leaves the field alone.
template <class T>
struct SettingsValue;

namespace detail {
template <class Int>
bool read_whole_number(const Json& j, Int& out) {
    constexpr auto lo = std::numeric_limits<Int>::min();
    constexpr auto hi = std::numeric_limits<Int>::max();
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(hi)) return false;
        out = static_cast<Int>(v);
        return true;
    }
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v < static_cast<std::int64_t>(lo) || v > static_cast<std::int64_t>(hi)) return false;
        out = static_cast<Int>(v);
        return true;
    }
    if (j.is_number_float()) {  // 900.0 is a whole number; 12.5 is not
        const double v = j.get<double>();
        if (!std::isfinite(v) || v != std::trunc(v) || v < static_cast<double>(lo) || v >= -static_cast<double>(lo))
            return false;
        out = static_cast<Int>(v);
        return true;
    }
    return false;
}
}  // namespace detail

template <>
struct SettingsValue<bool> {
    static constexpr std::string_view kind = "true or false";
    static bool read(const Json& j, bool& out) {
        if (!j.is_boolean()) return false;
        out = j.get<bool>();
        return true;
    }
    static Json write(bool v) { return v; }
};

template <>
struct SettingsValue<int> {
    static constexpr std::string_view kind = "a whole number";
    static bool read(const Json& j, int& out) { return detail::read_whole_number(j, out); }
    static Json write(int v) { return v; }
};

template <>
struct SettingsValue<std::int64_t> {
    static constexpr std::string_view kind = "a whole number";
    static bool read(const Json& j, std::int64_t& out) { return detail::read_whole_number(j, out); }
    static Json write(std::int64_t v) { return v; }
};

template <>
struct SettingsValue<double> {
    static constexpr std::string_view kind = "a number";
    static bool read(const Json& j, double& out) {
        if (!j.is_number()) return false;
        out = j.get<double>();
        return true;
    }
    static Json write(double v) { return v; }
};

template <>
struct SettingsValue<std::string> {
    static constexpr std::string_view kind = "text";
    static bool read(const Json& j, std::string& out) {
        if (!j.is_string()) return false;
        out = j.get<std::string>();
        return true;
    }
    static Json write(const std::string& v) { return v; }
};

// Any JSON value, kept as it stands (maps of ids, lists the program interprets itself).
template <>
struct SettingsValue<Json> {
    static constexpr std::string_view kind = "JSON";
    static bool read(const Json& j, Json& out) {
        out = j;
        return true;
    }
    static Json write(const Json& v) { return v; }
};

// Warnings about values that were not used, one line each, for the log.
using SettingsNotes = std::vector<std::string>;

std::string wrong_type_note(std::string_view where, std::string_view kind);

template <class Record>
struct SettingsField {
    std::string key;
    // Reads the value over the field; `where` is the key's dotted path, for notes.
    std::function<void(const Json& value, Record& record, const std::string& where, SettingsNotes& notes)> read;
    std::function<Json(const Record& record)> write;
    // Copies the field in place: nested records field by field, so references to them hold.
    std::function<void(const Record& from, Record& to)> copy;
};

template <class Record>
class SettingsSchema {
public:
    SettingsSchema(std::initializer_list<SettingsField<Record>> fields) : fields_(fields) {}
    explicit SettingsSchema(std::vector<SettingsField<Record>> fields) : fields_(std::move(fields)) {}

    const std::vector<SettingsField<Record>>& fields() const { return fields_; }

    // Reads the known keys of an object over the record; unknown keys are ignored and a
    // missing key leaves its field as it is (its default, in a fresh record).
    void read(const Json& object, Record& record, SettingsNotes& notes, const std::string& prefix = {}) const {
        for (const auto& f : fields_) {
            const auto it = object.find(f.key);
            if (it != object.end()) f.read(*it, record, prefix + f.key, notes);
        }
    }

    Json write(const Record& record) const {
        Json out = Json::object();
        for (const auto& f : fields_) out[f.key] = f.write(record);
        return out;
    }

    void copy(const Record& from, Record& to) const {
        for (const auto& f : fields_) f.copy(from, to);
    }

private:
    std::vector<SettingsField<Record>> fields_;
};

// A plain value: bool, int, std::int64_t, double, std::string or Json.
template <class Record, class T>
SettingsField<Record> field(std::string key, T Record::*member) {
    return {std::move(key),
            [member](const Json& j, Record& r, const std::string& where, SettingsNotes& notes) {
                T value{};
                if (SettingsValue<T>::read(j, value))
                    r.*member = std::move(value);
                else
                    notes.push_back(wrong_type_note(where, SettingsValue<T>::kind));
            },
            [member](const Record& r) { return SettingsValue<T>::write(r.*member); },
            [member](const Record& from, Record& to) { to.*member = from.*member; }};
}

// A nested record, written as an object with its own fields in order.
template <class Record, class Nested>
SettingsField<Record> field(std::string key, Nested Record::*member, SettingsSchema<Nested> nested) {
    auto schema = std::make_shared<const SettingsSchema<Nested>>(std::move(nested));
    return {std::move(key),
            [member, schema](const Json& j, Record& r, const std::string& where, SettingsNotes& notes) {
                if (j.is_object())
                    schema->read(j, r.*member, notes, where + ".");
                else
                    notes.push_back(wrong_type_note(where, "an object"));
            },
            [member, schema](const Record& r) { return schema->write(r.*member); },
            [member, schema](const Record& from, Record& to) { schema->copy(from.*member, to.*member); }};
}

// A list of records (pins, say). Elements that are not objects are left out, with a note.
template <class Record, class Item>
SettingsField<Record> list_field(std::string key, std::vector<Item> Record::*member, SettingsSchema<Item> item) {
    auto schema = std::make_shared<const SettingsSchema<Item>>(std::move(item));
    return {std::move(key),
            [member, schema](const Json& j, Record& r, const std::string& where, SettingsNotes& notes) {
                if (!j.is_array()) {
                    notes.push_back(wrong_type_note(where, "a list"));
                    return;
                }
                std::vector<Item> items;
                for (std::size_t i = 0; i < j.size(); ++i) {
                    const std::string at = where + "[" + std::to_string(i) + "]";
                    if (!j[i].is_object()) {
                        notes.push_back("settings: " + at + " is not an object — left out");
                        continue;
                    }
                    Item value{};
                    schema->read(j[i], value, notes, at + ".");
                    items.push_back(std::move(value));
                }
                r.*member = std::move(items);
            },
            [member, schema](const Record& r) {
                Json out = Json::array();
                for (const Item& value : r.*member) out.push_back(schema->write(value));
                return out;
            },
            [member](const Record& from, Record& to) { to.*member = from.*member; }};
}

// Anything else: the program's own conversion. `read` returns false for a value it
// cannot use, which then keeps the field's default.
template <class Record, class T>
SettingsField<Record> custom_field(std::string key, T Record::*member, std::string kind,
                                   std::function<bool(const Json&, T&)> read, std::function<Json(const T&)> write) {
    return {std::move(key),
            [member, kind = std::move(kind), read](const Json& j, Record& r, const std::string& where,
                                                   SettingsNotes& notes) {
                T value{};
                if (read(j, value))
                    r.*member = std::move(value);
                else
                    notes.push_back(wrong_type_note(where, kind));
            },
            [member, write](const Record& r) { return write(r.*member); },
            [member](const Record& from, Record& to) { to.*member = from.*member; }};
}

// ---------------------------------------------------------------- per-character blocks

// Values kept per character: the file holds a "characters" object, name -> block, written
// last. The record's flat values are always the current character's. Reading applies the
// current character's block over the top-level values (key by key, only these keys);
// writing files the current values as that character's block, passing every other
// character's block through untouched. With no character named nothing is filed.
struct CharacterBlocks {
    std::string character_key = "character";
    std::vector<std::string> keys;  // the per-character fields, in block order
    // The Buff Tracker also writes them at the top level; the hotkey bar keeps them in
    // the blocks only.
    bool keys_at_top_level = true;
};

inline constexpr std::string_view CHARACTERS_KEY = "characters";

struct FlatSettings {
    Json values;      // the top level with the current character's block applied
    Json characters;  // every entry of "characters" whose value is an object
};
FlatSettings flatten_settings(const Json& document, const CharacterBlocks* blocks);

// The document to write for the record's values; `characters` gets the filed block.
Json compose_settings(const Json& values, Json& characters, const CharacterBlocks* blocks);

// ---------------------------------------------------------------- the file

struct SettingsDocument {
    Json object;
    std::string error;  // the read or parse error's text, or NOT_A_JSON_OBJECT
};
SettingsDocument read_settings_document(const std::filesystem::path& path);

struct SettingsFileOptions {
    std::string logger_name = "overlay_common.settings";  // "<folder id>.settings"
    std::optional<CharacterBlocks> character_blocks = std::nullopt;
    // Load-time migration of an older file, run on the parsed object before the record
    // takes its values (never on reloads). Returns true when the file is to be saved.
    std::function<bool(Json& document)> on_load = {};
    // The line logged when the file at load is not an object; empty: the usual
    // "settings.json unreadable (<error>), using defaults".
    std::string not_object_log = {};
};

// The record-independent half: the file, its watcher, last_error and the block map.
class SettingsFileCore {
public:
    SettingsFileCore(SettingsFileCore&&) = default;
    SettingsFileCore& operator=(SettingsFileCore&&) = default;
    virtual ~SettingsFileCore() = default;

    const std::filesystem::path& path() const { return watcher_.path(); }
    // Empty while the file is healthy; otherwise why it could not be read.
    const std::string& last_error() const { return last_error_; }
    const Json& characters() const { return characters_; }
    Json& characters() { return characters_; }
    const WatchedFile& watcher() const { return watcher_; }

    // Called every SETTINGS_WATCH_MS: re-reads the file when its time moved. Returns
    // last_error (empty when healthy). A file that cannot be read keeps the last good values.
    std::string reload_if_changed();
    // Writes the whole record; on failure logs "could not save settings (<error>)",
    // keeps the values and last_error, and returns false.
    bool save();

protected:
    explicit SettingsFileCore(SettingsFileOptions options);
    // A missing file is created from the defaults; a broken one gives the defaults and
    // last_error and is left untouched.
    void load_file(const std::filesystem::path& path);

    // Defaults overlaid with `values`, copied into the live record in place.
    virtual SettingsNotes take_values(const Json& values) = 0;
    virtual Json current_values() const = 0;

private:
    void adopt(const Json& document);
    const CharacterBlocks* blocks() const { return options_.character_blocks ? &*options_.character_blocks : nullptr; }

    SettingsFileOptions options_;
    Logger log_;
    WatchedFile watcher_;
    std::string last_error_;
    Json characters_ = Json::object();
};

template <class Record>
class SettingsFile : public SettingsFileCore {
public:
    SettingsFile(SettingsSchema<Record> schema, SettingsFileOptions options, Record defaults = Record{})
        : SettingsFileCore(std::move(options)),
          schema_(std::move(schema)),
          defaults_(std::move(defaults)),
          record_(std::make_unique<Record>(defaults_)) {}

    // Once, at start-up.
    void load(const std::filesystem::path& path) { load_file(path); }

    // The live record; its address never changes, so references into it stay valid.
    Record& values() { return *record_; }
    const Record& values() const { return *record_; }
    Record* operator->() { return record_.get(); }
    const Record* operator->() const { return record_.get(); }
    const SettingsSchema<Record>& schema() const { return schema_; }

protected:
    SettingsNotes take_values(const Json& values) override {
        SettingsNotes notes;
        Record fresh = defaults_;
        schema_.read(values, fresh, notes);
        schema_.copy(fresh, *record_);
        return notes;
    }
    Json current_values() const override { return schema_.write(*record_); }

private:
    SettingsSchema<Record> schema_;
    Record defaults_;
    std::unique_ptr<Record> record_;
};

template <class Record>
SettingsFile<Record> load_settings(const std::filesystem::path& path, SettingsSchema<Record> schema,
                                   SettingsFileOptions options, Record defaults = Record{}) {
    SettingsFile<Record> file(std::move(schema), std::move(options), std::move(defaults));
    file.load(path);
    return file;
}

}  // namespace vessik
