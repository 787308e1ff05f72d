/*
 * Turns a scenario's JSON text into a Scenario, checking each value as it is read and stopping at
 * the first fault. Each parse_* helper takes a JSON value plus a path such as
 * "inventory.lists[0].rows[2]", extends it with member and item for its children, and so every
 * failure message names the exact spot. Faults are thrown as BadScenario from fail and caught only
 * in parse_scenario, which turns them, like JSON syntax errors, into a failed Result;
 * load_scenario adds reading the file and prefixes its path. Keys absent from the JSON leave the
 * Scenario's own defaults in place.
 */
#include "stand_in_client/scene/scenario.hpp"

#include <cmath>
#include <initializer_list>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "overlay_common/local_time.hpp"
#include "base/utf8.hpp"
#include "base/whole_file.hpp"

namespace vessik::stand_in {
namespace {

using Json = nlohmann::ordered_json;

// Thrown inside the parser only, to leave it at the first fault; parse_scenario turns it
// into a result.
struct BadScenario {
    // The whole message, already prefixed with the path of the value at fault.
    std::string reason;
};

// At the document's root the path is empty and the message stands alone; otherwise where "client"
// and what "expected an object" give "client: expected an object".
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw BadScenario{where.empty() ? what : fmt::format("{}: {}", where, what)};
}

// Builds a child path: member("", "client") is "client", and member("client", "width") is
// "client.width".
std::string member(const std::string& where, std::string_view key) {
    return where.empty() ? std::string(key) : fmt::format("{}.{}", where, key);
}

// Appends a list index, e.g. item("inventory.lists", 2) gives "inventory.lists[2]".
std::string item(const std::string& where, std::size_t index) { return fmt::format("{}[{}]", where, index); }

// The object at `where`, whose keys must all be among `allowed`: a misspelt key in a test's
// scenario would otherwise be ignored in silence.
const Json& object(const Json& j, const std::string& where, std::initializer_list<std::string_view> allowed) {
    // Keys are checked before any value is read and compared exactly, so "Width" fails here even
    // when everything else in the object is right.
    if (!j.is_object()) fail(where, "expected an object");
    for (const auto& [key, value] : j.items()) {
        bool known = false;
        for (std::string_view a : allowed) known = known || key == a;
        if (!known) fail(where, fmt::format("unknown key \"{}\"", key));
    }
    return j;
}

// Returns null instead of failing so callers can tell an absent key, which keeps the default, from
// a present one; obj must already have passed object(), which checks it is an object.
const Json* find(const Json& obj, std::string_view key) {
    const auto it = obj.find(std::string(key));
    return it == obj.end() ? nullptr : &*it;
}

// Returns j itself so loops can write array(*v, at).size() in their condition; the check then runs
// on every pass, which only repeats the same test.
const Json& array(const Json& j, const std::string& where) {
    if (!j.is_array()) fail(where, "expected a list");
    return j;
}

// The value is read as 64 bits before the range check, so an out-of-range integer is reported with
// its real value instead of wrapping into int; a JSON float such as 3.0 is not an integer here and
// fails. Both bounds are inclusive.
int as_int(const Json& j, const std::string& where, int lo, int hi) {
    if (!j.is_number_integer()) fail(where, "expected a whole number");
    const auto v = j.get<std::int64_t>();
    if (v < lo || v > hi) fail(where, fmt::format("{} is outside {}..{}", v, lo, hi));
    return static_cast<int>(v);
}

// Accepts integers and fractions alike; the bounds are inclusive, e.g. lo 0.0 and hi 3600.0 let
// 3600 through but not 3600.5.
double as_number(const Json& j, const std::string& where, double lo, double hi) {
    if (!j.is_number()) fail(where, "expected a number");
    const double v = j.get<double>();
    if (!std::isfinite(v) || v < lo || v > hi) fail(where, fmt::format("{} is outside {}..{}", v, lo, hi));
    return v;
}

bool as_bool(const Json& j, const std::string& where) {
    if (!j.is_boolean()) fail(where, "expected true or false");
    return j.get<bool>();
}

// Unless allow_empty is passed, "" fails, so most texts need at least one character.
std::string as_string(const Json& j, const std::string& where, bool allow_empty = false) {
    if (!j.is_string()) fail(where, "expected a text");
    std::string s = j.get<std::string>();
    if (!allow_empty && s.empty()) fail(where, "must not be empty");
    return s;
}

// A text that goes into a line of one of the game's files.
std::string as_line_text(const Json& j, const std::string& where, bool allow_empty = false) {
    std::string s = as_string(j, where, allow_empty);
    // A carriage return or line feed anywhere would split the text over two lines of the file;
    // other characters, tabs included, pass.
    if (s.find_first_of("\r\n") != std::string::npos) fail(where, "must be one line");
    return s;
}

// The bound for positions, sizes and the cursor's x; it keeps values well inside int.
constexpr int MAX_UNITS = 100000;

UnitPoint as_point(const Json& j, const std::string& where) {
    // Needs exactly two elements, so [1, 2, 3] fails as a whole; an element's fault names its
    // index, e.g. "party.position[1]".
    if (!j.is_array() || j.size() != 2) fail(where, "expected [x, y]");
    return {as_int(j[0], item(where, 0), -MAX_UNITS, MAX_UNITS), as_int(j[1], item(where, 1), -MAX_UNITS, MAX_UNITS)};
}

imaging::Rgb as_colour(const Json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 3) fail(where, "expected [red, green, blue]");
    // Each channel is range-checked to 0..255 before the narrowing cast, so the cast cannot wrap.
    auto channel = [&](std::size_t i) { return static_cast<std::uint8_t>(as_int(j[i], item(where, i), 0, 255)); };
    return {channel(0), channel(1), channel(2)};
}

std::string as_date(const Json& j, const std::string& where) {
    std::string s = as_string(j, where);
    // parse_date decides what counts as a date; the text is kept as written, not re-formatted from
    // the parsed value.
    if (!parse_date(s)) fail(where, fmt::format("\"{}\" is not a date written YYYY-MM-DD", s));
    return s;
}

std::string as_stamp(const Json& j, const std::string& where) {
    std::string s = as_string(j, where);
    // Same as as_date, but with a time of day, checked by parse_date_time.
    if (!parse_date_time(s)) fail(where, fmt::format("\"{}\" is not a time written YYYY-MM-DD HH:MM:SS", s));
    return s;
}

ClientArea parse_client(const Json& j, const std::string& where) {
    object(j, where, {"width", "height", "screen_x", "screen_y"});
    ClientArea c;
    // Width and height must each lie within 64..8192 pixels when given.
    if (auto* v = find(j, "width")) c.width = as_int(*v, member(where, "width"), 64, 8192);
    if (auto* v = find(j, "height")) c.height = as_int(*v, member(where, "height"), 64, 8192);
    if (auto* v = find(j, "screen_x")) c.screen_x = as_int(*v, member(where, "screen_x"), -MAX_UNITS, MAX_UNITS);
    if (auto* v = find(j, "screen_y")) c.screen_y = as_int(*v, member(where, "screen_y"), -MAX_UNITS, MAX_UNITS);
    return c;
}

InventoryRow parse_inventory_row(const Json& j, const std::string& where) {
    object(j, where, {"name", "count", "marks", "plus", "icon"});
    InventoryRow r;
    const Json* name = find(j, "name");
    // The name is the one required member and must be non-empty; count, when given, is 1..999999.
    if (name == nullptr) fail(where, "a row needs a \"name\"");
    r.name = as_line_text(*name, member(where, "name"));
    if (auto* v = find(j, "count")) r.count = as_int(*v, member(where, "count"), 1, 999999);
    if (auto* v = find(j, "marks")) r.marks = as_int(*v, member(where, "marks"), 0, MAX_MARKS);
    // An explicit null for plus counts as absent, leaving it unset.
    if (auto* v = find(j, "plus"); v != nullptr && !v->is_null()) r.plus = as_int(*v, member(where, "plus"), 0, 99);
    // Checked only after both are read, so the key order in the JSON does not matter; marks of 0
    // with a plus is allowed.
    if (r.plus && r.marks > 0) fail(where, "a row carries either a stacking mark or a \"plus\", not both");
    if (auto* v = find(j, "icon"); v != nullptr && !v->is_null()) r.icon = as_colour(*v, member(where, "icon"));
    return r;
}

InventoryWindow parse_inventory(const Json& j, const std::string& where) {
    object(j, where, {"open", "position", "height", "lists"});
    InventoryWindow w;
    if (auto* v = find(j, "open")) w.open = as_bool(*v, member(where, "open"));
    if (auto* v = find(j, "position")) w.position = as_point(*v, member(where, "position"));
    // A null height means the same as no height at all.
    if (auto* v = find(j, "height"); v != nullptr && !v->is_null())
        w.height = as_int(*v, member(where, "height"), 1, MAX_UNITS);
    if (auto* v = find(j, "lists")) {
        const std::string at = member(where, "lists");
        for (std::size_t i = 0; i < array(*v, at).size(); ++i) {
            const std::string li = item(at, i);
            const Json& lj = object((*v)[i], li, {"width", "rows"});
            InventoryList list;
            if (auto* width = find(lj, "width")) list.width = as_int(*width, member(li, "width"), 1, MAX_UNITS);
            if (auto* rows = find(lj, "rows")) {
                const std::string ra = member(li, "rows");
                for (std::size_t r = 0; r < array(*rows, ra).size(); ++r)
                    list.rows.push_back(parse_inventory_row((*rows)[r], item(ra, r)));
            }
            w.lists.push_back(std::move(list));
        }
    }
    // Fails both for a missing "lists" and for an empty one; a list with no rows is still
    // accepted.
    if (w.lists.empty()) fail(where, "an inventory needs at least one list in \"lists\"");
    return w;
}

PartyMember parse_member(const Json& j, const std::string& where) {
    object(j, where, {"name", "online", "tags"});
    PartyMember m;
    const Json* name = find(j, "name");
    // Each member needs a non-empty one-line name; online and tags keep their defaults when
    // absent.
    if (name == nullptr) fail(where, "a member needs a \"name\"");
    m.name = as_line_text(*name, member(where, "name"));
    if (auto* v = find(j, "online")) m.online = as_bool(*v, member(where, "online"));
    if (auto* v = find(j, "tags")) {
        const std::string at = member(where, "tags");
        for (std::size_t i = 0; i < array(*v, at).size(); ++i) {
            std::string tag = as_line_text((*v)[i], item(at, i));
            // The tag is given bare, so "(RA)" fails and "RA" passes.
            if (tag.find_first_of("()") != std::string::npos)
                fail(item(at, i), "give the tag without its parentheses, e.g. \"RA\"");
            m.tags.push_back(std::move(tag));
        }
    }
    return m;
}

PartyWindow parse_party(const Json& j, const std::string& where) {
    object(j, where, {"open", "position", "config_position", "width", "height", "members", "cursor"});
    PartyWindow w;
    if (auto* v = find(j, "open")) w.open = as_bool(*v, member(where, "open"));
    if (auto* v = find(j, "position")) w.position = as_point(*v, member(where, "position"));
    if (auto* v = find(j, "config_position")) {
        // A null config_position clears config_position_saved, while an absent key leaves both
        // fields at their defaults; these are two different cases.
        if (v->is_null()) {
            w.config_position_saved = false;
        } else {
            w.config_position = as_point(*v, member(where, "config_position"));
        }
    }
    if (auto* v = find(j, "width")) w.width = as_int(*v, member(where, "width"), 1, MAX_UNITS);
    if (auto* v = find(j, "height"); v != nullptr && !v->is_null())
        w.height = as_int(*v, member(where, "height"), 1, MAX_UNITS);
    if (auto* v = find(j, "members")) {
        const std::string at = member(where, "members");
        for (std::size_t i = 0; i < array(*v, at).size(); ++i) w.members.push_back(parse_member((*v)[i], item(at, i)));
    }
    // A null cursor means no cursor; when one is given it needs both row (0..199) and x
    // (0..MAX_UNITS).
    if (auto* v = find(j, "cursor"); v != nullptr && !v->is_null()) {
        const std::string at = member(where, "cursor");
        object(*v, at, {"row", "x"});
        PartyCursor c;
        const Json* row = find(*v, "row");
        const Json* x = find(*v, "x");
        if (row == nullptr || x == nullptr) fail(at, "a cursor needs \"row\" and \"x\"");
        c.row = as_int(*row, member(at, "row"), 0, 199);
        c.x = as_int(*x, member(at, "x"), 0, MAX_UNITS);
        w.cursor = c;
    }
    return w;
}

GameConfigSettings parse_config(const Json& j, const std::string& where) {
    object(j, where, {"text_logging", "redirect", "extra", "extra_lines"});
    GameConfigSettings c;
    if (auto* v = find(j, "text_logging")) c.text_logging = as_bool(*v, member(where, "text_logging"));
    if (auto* v = find(j, "redirect"); v != nullptr && !v->is_null()) {
        const std::string at = member(where, "redirect");
        object(*v, at, {"folder", "switch"});
        ConfigRedirect r;
        const Json* folder = find(*v, "folder");
        // A redirect needs a non-empty folder; its switch may be an empty text.
        if (folder == nullptr) fail(at, "a redirect needs a \"folder\"");
        r.folder = as_line_text(*folder, member(at, "folder"));
        if (auto* s = find(*v, "switch")) r.switch_value = as_line_text(*s, member(at, "switch"), true);
        c.redirect = r;
    }
    if (auto* v = find(j, "extra")) {
        const std::string at = member(where, "extra");
        if (!v->is_object()) fail(at, "expected an object of KEY: value");
        // Json is nlohmann::ordered_json, so these pairs come out in the order they were written
        // in the scenario and extra keeps that order.
        for (const auto& [key, value] : v->items()) {
            // A key must be non-empty and hold no "=", carriage return or line feed, since it is
            // written before an "=" on its own line; values may be empty.
            if (key.empty() || key.find_first_of("=\r\n") != std::string::npos)
                fail(at, fmt::format("\"{}\" cannot be a config key", key));
            c.extra.emplace_back(key, as_line_text(value, member(at, key), true));
        }
    }
    if (auto* v = find(j, "extra_lines")) {
        const std::string at = member(where, "extra_lines");
        for (std::size_t i = 0; i < array(*v, at).size(); ++i)
            c.extra_lines.push_back(as_line_text((*v)[i], item(at, i), true));
    }
    return c;
}

LogLine parse_log_line(const Json& j, const std::string& where) {
    object(j, where, {"message", "stamp", "raw", "file_date", "character", "split_at"});
    LogLine l;
    const Json* message = find(j, "message");
    const Json* raw = find(j, "raw");
    // The two null tests compare equal when both keys are absent or both are present, so exactly
    // one of message and raw passes; e.g. both given fails here.
    if ((message == nullptr) == (raw == nullptr)) fail(where, "a log line needs either \"message\" or \"raw\"");
    if (message != nullptr) l.message = as_line_text(*message, member(where, "message"), true);
    if (raw != nullptr) l.raw = as_line_text(*raw, member(where, "raw"), true);
    if (auto* v = find(j, "stamp")) {
        // A stamp is allowed only with a message, so a raw line that also names a stamp fails even
        // though the stamp itself may be valid.
        if (raw != nullptr) fail(where, "a raw line carries its own stamp; drop \"stamp\"");
        l.stamp = as_stamp(*v, member(where, "stamp"));
    }
    if (auto* v = find(j, "file_date")) l.file_date = as_date(*v, member(where, "file_date"));
    if (auto* v = find(j, "character")) l.character = as_line_text(*v, member(where, "character"));
    // split_at lies within 0..1048576 (1 << 20).
    if (auto* v = find(j, "split_at")) l.split_at = as_int(*v, member(where, "split_at"), 0, 1 << 20);
    return l;
}

DayLogSettings parse_log(const Json& j, const std::string& where) {
    object(j, where, {"flush_period_s", "lines"});
    DayLogSettings d;
    // The period may be a fraction of a second, within 0..3600 inclusive.
    if (auto* v = find(j, "flush_period_s")) d.flush_period_s = as_number(*v, member(where, "flush_period_s"), 0.0, 3600.0);
    if (auto* v = find(j, "lines")) {
        const std::string at = member(where, "lines");
        for (std::size_t i = 0; i < array(*v, at).size(); ++i) d.lines.push_back(parse_log_line((*v)[i], item(at, i)));
    }
    return d;
}

HotkeyDumpSettings parse_dump(const Json& j, const std::string& where) {
    object(j, where, {"date", "character", "bindings", "raw_lines", "unterminated_last_line"});
    HotkeyDumpSettings d;
    if (auto* v = find(j, "date")) d.date = as_date(*v, member(where, "date"));
    if (auto* v = find(j, "character")) d.character = as_line_text(*v, member(where, "character"));
    if (auto* v = find(j, "bindings")) {
        const std::string at = member(where, "bindings");
        for (std::size_t i = 0; i < array(*v, at).size(); ++i) {
            const std::string bi = item(at, i);
            const Json& bj = object((*v)[i], bi, {"type", "key", "payload"});
            const Json* type = find(bj, "type");
            const Json* key = find(bj, "key");
            const Json* payload = find(bj, "payload");
            // All three members must be present; each must also be a non-empty one-line text.
            if (type == nullptr || key == nullptr || payload == nullptr)
                fail(bi, "a binding needs \"type\", \"key\" and \"payload\"");
            HotkeyBindingLine b{as_line_text(*type, member(bi, "type")), as_line_text(*key, member(bi, "key")),
                                as_line_text(*payload, member(bi, "payload"))};
            // Checked after the three texts are read, and case matters: "ability" fails.
            if (b.type != "ABILITY" && b.type != "TEXT") fail(member(bi, "type"), "expected \"ABILITY\" or \"TEXT\"");
            d.bindings.push_back(std::move(b));
        }
    }
    if (auto* v = find(j, "raw_lines")) {
        const std::string at = member(where, "raw_lines");
        for (std::size_t i = 0; i < array(*v, at).size(); ++i)
            d.raw_lines.push_back(as_line_text((*v)[i], item(at, i), true));
    }
    if (auto* v = find(j, "unterminated_last_line"))
        d.unterminated_last_line = as_bool(*v, member(where, "unterminated_last_line"));
    return d;
}

Scenario parse_document(const Json& root) {
    // The root path is empty, so messages for top-level keys read e.g. "ui_scale: expected a
    // number" with no prefix.
    object(root, "", {"ui_scale", "client", "character", "inventory", "party", "config", "log", "hotkey_dumps"});
    Scenario s;
    if (auto* v = find(root, "ui_scale"))
        s.ui_scale = as_number(*v, "ui_scale", MIN_SCENARIO_UI_SCALE, MAX_SCENARIO_UI_SCALE);
    if (auto* v = find(root, "client")) s.client = parse_client(*v, "client");
    if (auto* v = find(root, "character")) s.character = as_line_text(*v, "character");
    // A null inventory or party is the same as leaving it out and sets no window.
    if (auto* v = find(root, "inventory"); v != nullptr && !v->is_null()) s.inventory = parse_inventory(*v, "inventory");
    if (auto* v = find(root, "party"); v != nullptr && !v->is_null()) s.party = parse_party(*v, "party");
    if (auto* v = find(root, "config")) s.config = parse_config(*v, "config");
    if (auto* v = find(root, "log")) s.log = parse_log(*v, "log");
    if (auto* v = find(root, "hotkey_dumps")) {
        for (std::size_t i = 0; i < array(*v, "hotkey_dumps").size(); ++i)
            s.hotkey_dumps.push_back(parse_dump((*v)[i], item("hotkey_dumps", i)));
    }
    return s;
}

}  // namespace

Result<Scenario> parse_scenario(std::string_view json_text) {
    Json root;
    // This first try handles only JSON that does not parse; the text is read as a range of chars.
    try {
        root = Json::parse(json_text.begin(), json_text.end());
    } catch (const Json::exception& e) {
        return Result<Scenario>::failure(fmt::format("not valid JSON: {}", e.what()));
    }
    try {
        // Any value fault inside the document leaves parse_document at once through BadScenario,
        // and only its reason survives in the failure.
        return parse_document(root);
    } catch (const BadScenario& e) {
        return Result<Scenario>::failure(e.reason);
    }
}

// Both read and parse failures name the file, e.g. "a.json: client.width: 10 is outside 64..8192".
Result<Scenario> load_scenario(const std::filesystem::path& file) {
    const auto read = read_whole_file(file);
    if (!read.ok())
        return Result<Scenario>::failure(fmt::format("cannot read {}: {}", path_to_utf8(file), read.error()));
    auto parsed = parse_scenario(*read);
    if (!parsed) return Result<Scenario>::failure(fmt::format("{}: {}", path_to_utf8(file), parsed.error()));
    return parsed;
}

}  // namespace vessik::stand_in
