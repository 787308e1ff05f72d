#pragma once
// The machinery every program's settings.json plugs into.
//
// A program declares its record once, as a field table in file order; each field carries
// its own rules (per character, a usable range):
//
//   struct Region { int x = 0, y = 0, w = 0, h = 0; };
//   struct Settings { int settings_version = 2; std::string character; Region box; double ui_scale = 0.0; };
//
//   const SettingsSchema<Region> REGION{field("x", &Region::x), field("y", &Region::y),
//                                       field("w", &Region::w).usable(0, 32768), field("h", &Region::h)};
//   const SettingsSchema<Settings> SCHEMA{
//       field("settings_version", &Settings::settings_version),
//       field("character", &Settings::character),
//       field("box", &Settings::box, REGION),
//       field("ui_scale", &Settings::ui_scale).per_character(0).usable(0.5, 2.0).otherwise(0.0)};
//
//   SettingsFile<Settings> settings(SCHEMA, {.logger_name = "buff_tracker.settings",
//                                            .character_blocks = CharacterBlocks{}});
//   settings.load(state_dir / "settings.json");
//   ... settings->ui_scale ...; settings.reload_if_changed();
//   settings.edit([x](Settings& s) { s.box.x = x; });
//
// The file is the one owner of every value: another process (the pack) rewrites it, the
// program watches its stamp and copies a changed file's values into the live record in
// place, so whoever holds a reference to the record, or to a nested record in it, sees
// the new values. Unknown keys are dropped, missing keys take their defaults. A value of
// the wrong JSON type also takes its field's default, with a warning in the log; it does
// not make the file unreadable, because every other value in it is good. A number outside
// its field's usable range is bounded the same way, with a warning.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.hpp"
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

// The values a number field can be used with. A value outside [lo, hi] is clamped into it
// or, when `otherwise` is set, replaced by that value, which is itself always accepted (a
// scale of 0 meaning "never measured").
struct UsableRange {
    double lo = 0.0;
    double hi = 0.0;
    std::optional<double> otherwise;
};

// A number field seen as a double, so one rule serves int, std::int64_t and double.
template <class Record>
struct NumberAccess {
    std::function<double(const Record&)> get;
    std::function<void(Record&, double)> set;
    bool whole = false;  // an integer: shown without a point
};

// How a number is shown in a note: as the file writes it.
std::string number_text(double value, bool whole);

// One key of a settings file. Built by field(), list_field() or custom_field() and refined
// in place:
//   field("ui_scale", &Settings::ui_scale).per_character(0).usable(0.5, 2.0).otherwise(0.0)
template <class Record>
struct SettingsField {
    std::string key;
    // Reads the value over the field; `where` is the key's dotted path, for notes.
    std::function<void(const Json& value, Record& record, const std::string& where, SettingsNotes& notes)> read;
    std::function<Json(const Record& record)> write;
    // Copies the field in place: nested records field by field, so references to them hold.
    std::function<void(const Record& from, Record& to)> copy;
    // Number fields only.
    std::optional<NumberAccess<Record>> number;
    std::optional<UsableRange> range;
    // Nested records and lists: keeps their own fields within their rules.
    std::function<void(Record& record, const Record& defaults, const std::string& where, SettingsNotes& notes)>
        keep_nested;
    // Per-character fields: the key's place in a character block (blocks are written in
    // their own order, not the file's).
    std::optional<std::size_t> block_place;

    SettingsField& per_character(std::size_t place) {
        block_place = place;
        return *this;
    }
    // A programming error (a range on a field that is not a number, lo above hi) throws
    // std::logic_error.
    SettingsField& usable(double lo, double hi) {
        if (!number) throw std::logic_error("settings field " + key + ": only a number can have a usable range");
        if (!(lo <= hi)) throw std::logic_error("settings field " + key + ": usable range is empty");
        if (number->whole && (lo != std::trunc(lo) || hi != std::trunc(hi)))
            throw std::logic_error("settings field " + key + ": a whole number needs whole bounds");
        range = UsableRange{lo, hi, std::nullopt};
        return *this;
    }
    SettingsField& otherwise(double value) {
        if (!range) throw std::logic_error("settings field " + key + ": otherwise() needs usable() first");
        if (number->whole && value != std::trunc(value))
            throw std::logic_error("settings field " + key + ": a whole number needs a whole replacement");
        range->otherwise = value;
        return *this;
    }
};

template <class Record>
class SettingsSchema {
public:
    SettingsSchema(std::initializer_list<SettingsField<Record>> fields) : fields_(fields) { check(); }
    explicit SettingsSchema(std::vector<SettingsField<Record>> fields) : fields_(std::move(fields)) { check(); }

    const std::vector<SettingsField<Record>>& fields() const { return fields_; }

    // The per-character keys in block order.
    const std::vector<std::string>& per_character_keys() const { return per_character_keys_; }

    // Reads the known keys of an object over the record; unknown keys are ignored and a
    // missing key leaves its field as it is (its default, in a fresh record).
    void read(const Json& object, Record& record, SettingsNotes& notes, const std::string& prefix = {}) const {
        for (const auto& f : fields_) {
            const auto it = object.find(f.key);
            if (it != object.end()) f.read(*it, record, prefix + f.key, notes);
        }
    }

    // Puts every number within its field's rules, with a note for each value changed. A
    // number that is not finite (only the program itself can make one: JSON has none)
    // takes its value in `defaults`.
    void keep_usable(Record& record, const Record& defaults, SettingsNotes& notes,
                     const std::string& prefix = {}) const {
        for (const auto& f : fields_) {
            const std::string where = prefix + f.key;
            if (f.keep_nested) f.keep_nested(record, defaults, where, notes);
            if (!f.number) continue;
            const NumberAccess<Record>& n = *f.number;
            const double value = n.get(record);
            if (!std::isfinite(value)) {
                const double fallback = n.get(defaults);
                n.set(record, fallback);
                notes.push_back("settings: " + where + " " + number_text(value, n.whole) +
                                " is not a finite number — using " + number_text(fallback, n.whole));
                continue;
            }
            if (!f.range || (f.range->otherwise && value == *f.range->otherwise)) continue;
            const UsableRange& r = *f.range;
            if (value >= r.lo && value <= r.hi) continue;
            const double used = r.otherwise ? *r.otherwise : std::clamp(value, r.lo, r.hi);
            n.set(record, used);
            notes.push_back("settings: " + where + " " + number_text(value, n.whole) + " is outside " +
                            number_text(r.lo, n.whole) + "–" + number_text(r.hi, n.whole) + " — using " +
                            number_text(used, n.whole));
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
    // A schema is checked when it is built: a mistake in it is a programming error.
    void check() {
        std::vector<const SettingsField<Record>*> placed;
        for (const auto& f : fields_) {
            for (const auto& g : fields_)
                if (&g != &f && g.key == f.key) throw std::logic_error("settings key " + f.key + " is declared twice");
            if (!f.block_place) continue;
            if (*f.block_place >= placed.size()) placed.resize(*f.block_place + 1, nullptr);
            if (placed[*f.block_place])
                throw std::logic_error("settings keys " + placed[*f.block_place]->key + " and " + f.key +
                                       " share character block place " + std::to_string(*f.block_place));
            placed[*f.block_place] = &f;
        }
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (!placed[i]) throw std::logic_error("no per-character settings key at block place " + std::to_string(i));
            per_character_keys_.push_back(placed[i]->key);
        }
    }

    std::vector<SettingsField<Record>> fields_;
    std::vector<std::string> per_character_keys_;
};

// A plain value: bool, int, std::int64_t, double, std::string or Json.
template <class Record, class T>
SettingsField<Record> field(std::string key, T Record::*member) {
    SettingsField<Record> f{std::move(key),
                            [member](const Json& j, Record& r, const std::string& where, SettingsNotes& notes) {
                                T value{};
                                if (SettingsValue<T>::read(j, value))
                                    r.*member = std::move(value);
                                else
                                    notes.push_back(wrong_type_note(where, SettingsValue<T>::kind));
                            },
                            [member](const Record& r) { return SettingsValue<T>::write(r.*member); },
                            [member](const Record& from, Record& to) { to.*member = from.*member; }};
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        // Bounds of whole-number fields are whole numbers within the type, so the cast back is exact.
        f.number = NumberAccess<Record>{[member](const Record& r) { return static_cast<double>(r.*member); },
                                        [member](Record& r, double v) { r.*member = static_cast<T>(v); },
                                        std::is_integral_v<T>};
    }
    return f;
}

// A nested record, written as an object with its own fields in order, each with its own rules.
template <class Record, class Nested>
SettingsField<Record> field(std::string key, Nested Record::*member, SettingsSchema<Nested> nested) {
    if (!nested.per_character_keys().empty())
        throw std::logic_error("settings key " + key + ": a nested record's fields cannot be per character");
    auto schema = std::make_shared<const SettingsSchema<Nested>>(std::move(nested));
    SettingsField<Record> f{std::move(key),
                            [member, schema](const Json& j, Record& r, const std::string& where, SettingsNotes& notes) {
                                if (j.is_object())
                                    schema->read(j, r.*member, notes, where + ".");
                                else
                                    notes.push_back(wrong_type_note(where, "an object"));
                            },
                            [member, schema](const Record& r) { return schema->write(r.*member); },
                            [member, schema](const Record& from, Record& to) { schema->copy(from.*member, to.*member); }};
    f.keep_nested = [member, schema](Record& r, const Record& defaults, const std::string& where, SettingsNotes& notes) {
        schema->keep_usable(r.*member, defaults.*member, notes, where + ".");
    };
    return f;
}

// A list of records (pins, say). Elements that are not objects are left out, with a note.
template <class Record, class Item>
SettingsField<Record> list_field(std::string key, std::vector<Item> Record::*member, SettingsSchema<Item> item) {
    if (!item.per_character_keys().empty())
        throw std::logic_error("settings key " + key + ": a listed record's fields cannot be per character");
    auto schema = std::make_shared<const SettingsSchema<Item>>(std::move(item));
    SettingsField<Record> f{std::move(key),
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
    f.keep_nested = [member, schema](Record& r, const Record&, const std::string& where, SettingsNotes& notes) {
        const Item defaults{};
        auto& items = r.*member;
        for (std::size_t i = 0; i < items.size(); ++i)
            schema->keep_usable(items[i], defaults, notes, where + "[" + std::to_string(i) + "].");
    };
    return f;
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
    // The per-character fields in block order. Left empty, it is taken from the schema's
    // per_character() marks; given, it must match them (checked when the file is built).
    std::vector<std::string> keys;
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

// A settings file is a few kilobytes; a bigger one is refused before it is read, because
// building a JSON object of it takes time that grows with the square of its keys.
inline constexpr std::uintmax_t MAX_SETTINGS_BYTES = std::uintmax_t{1} << 20;

struct SettingsDocument {
    Json object;
    // The read or parse error's text ("the file is larger than 1 MiB" over
    // MAX_SETTINGS_BYTES), or NOT_A_JSON_OBJECT.
    std::string error;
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

// Fills blocks->keys from `per_character` (the schema's keys in block order) when empty;
// throws std::logic_error when given keys differ from them, when per-character keys come
// without blocks or blocks without them, or when the character key is not in the schema.
void check_character_blocks(const std::vector<std::string>& schema_keys,
                            const std::vector<std::string>& per_character, std::optional<CharacterBlocks>& blocks);

// The record-independent half: the file, its watcher, last_error, the block map and the
// program's own changes that are not on disk yet.
//
// Two processes write the file with no lock between them, so a program's own change goes
// through edit(): take in what changed on disk first, then change the record, then save.
// A pack write a moment before an overlay's drag release keeps both changes. When a save
// fails, the keys the program changed since its last save that landed are kept; every
// watch retries, re-applying them over whatever another writer put in the file meanwhile,
// so neither the program's change nor the other writer's is lost.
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
    // A save failed and none has landed since: the record holds changes the file lacks.
    bool unsaved() const { return failed_saves_ > 0; }

    // Called every SETTINGS_WATCH_MS: re-reads the file when its stamp moved. Returns
    // last_error (empty when healthy). A file that cannot be read keeps the last good
    // values. While unsaved it first merges a change on disk with the program's pending
    // edits and retries the save, so a reload never brings an old value back.
    std::string reload_if_changed();
    // Writes the whole record as it stands. On failure logs "could not save settings
    // (<error>)" once until a save lands, keeps the values and last_error, and becomes
    // unsaved().
    Status save();

protected:
    explicit SettingsFileCore(SettingsFileOptions options);
    // A missing file is created from the defaults; a broken one gives the defaults and
    // last_error and is left untouched.
    void load_file(const std::filesystem::path& path);
    // Takes in a change on disk, runs `apply` over the live record, keeps the keys it
    // changed as pending until a save lands, and saves.
    Status edit_values(const std::function<void()>& apply);

    // Defaults overlaid with `values`, copied into the live record in place.
    virtual SettingsNotes take_values(const Json& values) = 0;
    virtual Json current_values() const = 0;
    // Puts the live record's numbers within their rules; the notes say what changed.
    virtual SettingsNotes keep_usable() = 0;

private:
    void adopt(const Json& document);
    // Reads the file when its stamp moved and takes its values, then the pending edits.
    // Returns what the one inspection of the file found.
    FileChange take_in();
    void reapply_pending();
    void note(const SettingsNotes& notes) const;
    const CharacterBlocks* blocks() const { return options_.character_blocks ? &*options_.character_blocks : nullptr; }

    SettingsFileOptions options_;
    Logger log_;
    WatchedFile watcher_;
    std::string last_error_;
    Json characters_ = Json::object();
    // The program's own changes since its last save that landed: key -> value, and the
    // per-character ones under the character they were made for (a pack switching
    // character meanwhile must not move them onto the other character).
    Json pending_ = Json::object();
    Json pending_blocks_ = Json::object();
    int failed_saves_ = 0;
};

template <class Record>
class SettingsFile : public SettingsFileCore {
public:
    // Throws std::logic_error when the schema, the character blocks and the defaults do not
    // agree: a programming error, caught at start-up.
    SettingsFile(SettingsSchema<Record> schema, SettingsFileOptions options, Record defaults = Record{})
        : SettingsFileCore(checked_options(schema, std::move(options))),
          schema_(std::move(schema)),
          defaults_(std::move(defaults)),
          record_(std::make_unique<Record>(defaults_)) {
        SettingsNotes notes;
        Record bounded = defaults_;
        schema_.keep_usable(bounded, defaults_, notes);
        if (!notes.empty()) throw std::logic_error("a settings default breaks its own rule: " + notes.front());
    }

    // Once, at start-up.
    void load(const std::filesystem::path& path) { load_file(path); }

    // Every change the program makes itself: takes in a change on disk, runs
    // `change(Record&)` over the live record, keeps each number within its rule, saves.
    // A failed save leaves the record as edited and unsaved(); the watch retries it.
    template <class Change>
    Status edit(Change&& change) {
        return edit_values([&] { change(*record_); });
    }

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
        schema_.keep_usable(fresh, defaults_, notes);
        schema_.copy(fresh, *record_);
        return notes;
    }
    SettingsNotes keep_usable() override {
        SettingsNotes notes;
        schema_.keep_usable(*record_, defaults_, notes);
        return notes;
    }
    Json current_values() const override { return schema_.write(*record_); }

private:
    static SettingsFileOptions checked_options(const SettingsSchema<Record>& schema, SettingsFileOptions options) {
        check_character_blocks(schema_keys(schema), schema.per_character_keys(), options.character_blocks);
        return options;
    }
    static std::vector<std::string> schema_keys(const SettingsSchema<Record>& schema) {
        std::vector<std::string> keys;
        for (const auto& f : schema.fields()) keys.push_back(f.key);
        return keys;
    }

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
