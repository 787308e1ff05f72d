// "vessik-tool decide-marker STATUS.json [--now TIME] [--marker-off] [--stale-after-minutes M]
//  [--registration FILE] [--manual TEXT [--manual-at TIME]]": the map's marker decision for one
// poll result (the document sextant-poll prints, or null for "no poll finished yet"), with
// every word the window would put beside it.
#include <charconv>
#include <cmath>

#include "base/whole_file.hpp"
#include "map_overlay/marker_words.hpp"
#include "map_overlay/settings.hpp"
#include "overlay_common/json_text.hpp"
#include "sextant_json.hpp"

namespace vessik::tool {
namespace {

constexpr std::string_view NAME = "decide-marker";
constexpr std::string_view USAGE =
    "STATUS.json [--now TIME] [--marker-off] [--stale-after-minutes M] [--registration FILE] "
    "[--manual TEXT [--manual-at TIME]]";

// A missing time prints as null instead of a formatted date-time.
Json time_json(const std::optional<LocalTime>& t) { return t ? Json(format_date_time(*t)) : Json(nullptr); }

// The reading member of a poll document; the reason text of what is wrong with it otherwise.
std::string read_reading(const Json& j, map::Reading& out) {
    // Returns an empty string on success, otherwise the reason for the first failed check; `out`
    // may already be partly filled when a reason is returned.
    if (!j.is_object()) return "reading is neither null nor an object";
    // Only integer JSON numbers are accepted, so a value such as 150.5 or the string "150" is
    // refused.
    const auto number = [&](const char* key, int& v) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return false;
        v = it->get<int>();
        return true;
    };
    if (!number("north", out.north) || !number("east", out.east)) return "reading needs whole numbers north and east";
    // A missing letter takes its fallback (N or E); a present one must be a one-character string,
    // and which letter it is goes unchecked here.
    const auto letter = [&](const char* key, char fallback, char& v) {
        const auto it = j.find(key);
        if (it == j.end()) {
            v = fallback;
            return true;
        }
        if (!it->is_string() || it->get<std::string>().size() != 1) return false;
        v = it->get<std::string>()[0];
        return true;
    };
    if (!letter("ns", 'N', out.ns) || !letter("ew", 'E', out.ew)) return "reading.ns and reading.ew are one letter";
    const auto stamp = j.find("stamp");
    if (stamp == j.end() || !stamp->is_string()) return "reading.stamp is missing";
    const auto t = parse_date_time(stamp->get<std::string>());
    if (!t) return "reading.stamp is not YYYY-MM-DD HH:MM:SS";
    out.stamp = *t;
    // log_day starts as the date of the stamp and is replaced only by an explicit non-null log_day
    // member.
    out.log_day = date_of(*t);
    if (const auto c = j.find("character"); c != j.end()) {
        if (!c->is_string()) return "reading.character is not text";
        out.character = c->get<std::string>();
    }
    // A null log_day is treated the same as an absent one.
    if (const auto d = j.find("log_day"); d != j.end() && !d->is_null()) {
        const auto day = d->is_string() ? parse_date(d->get<std::string>()) : std::nullopt;
        if (!day) return "reading.log_day is not YYYY-MM-DD";
        out.log_day = *day;
    }
    return {};
}

std::string read_status(const Json& doc, std::optional<map::Status>& out) {
    // A null document leaves `out` empty, which decide_marker receives as "no poll finished yet".
    if (doc.is_null()) return {};  // no poll finished yet
    if (!doc.is_object()) return "the document is neither null nor a poll object";
    map::Status s;
    // An absent or null reading leaves s.reading unset, so only the reason can describe that poll.
    if (const auto r = doc.find("reading"); r != doc.end() && !r->is_null()) {
        map::Reading reading;
        if (std::string err = read_reading(*r, reading); !err.empty()) return err;
        s.reading = reading;
    }
    if (const auto r = doc.find("reason"); r != doc.end() && !r->is_null()) {
        if (!r->is_string()) return "reason is not text";
        s.reason = r->get<std::string>();
    }
    // A poll needs a reading, a non-empty reason, or both.
    if (!s.reading && s.reason.empty()) return "a poll without a reading needs its reason";
    // `out` is set only after every check has passed, so a refused document never leaves a
    // half-built status behind.
    out = std::move(s);
    return {};
}

Json marker_json(const map::MarkerState& m) {
    Json caption = Json::array();
    // Each line from marker_caption becomes one string in the "caption" array.
    for (const std::string& line : map::marker_caption(m)) caption.push_back(line);
    return Json{{"map_x", m.map_x},
                {"map_y", m.map_y},
                {"text", m.text},
                {"character", m.character},
                {"stamp", format_date_time(m.stamp)},
                {"stale", m.stale},
                {"typed", m.typed},
                {"now", format_date_time(m.now)},
                {"age_s", m.age_s()},
                {"age_bucket", m.age_bucket()},
                {"head", std::string(map::marker_head(m))},
                {"caption", caption},
                {"puck", map::puck_caption(m)}};
}

int run_decide_marker(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args,
                                      {"--now", "--stale-after-minutes", "--registration", "--manual", "--manual-at"},
                                      {"--marker-off"}, parsed);
        !err.empty())
        return usage_error(NAME, err);
    if (parsed.positional.size() != 1) return usage_error(NAME, "expected one STATUS.json");

    // Without --now the current local time is used, so the age and staleness results depend on
    // when the command runs.
    LocalTime now = local_now();
    if (const std::string* t = parsed.option("--now")) {
        const auto parsed_now = parse_date_time(*t);
        if (!parsed_now) return usage_error(NAME, "--now wants YYYY-MM-DD HH:MM:SS");
        now = *parsed_now;
    }
    double stale_minutes = map::Settings{}.stale_after_minutes;
    if (const std::string* m = parsed.option("--stale-after-minutes")) {
        const char* end = m->data() + m->size();
        // "2.5" parses to 2.5 minutes, which reaches decide_marker as 150 seconds; empty text,
        // trailing characters and an infinite or NaN value such as "inf" are all refused.
        const auto [ptr, ec] = std::from_chars(m->data(), end, stale_minutes);
        if (m->empty() || ec != std::errc{} || ptr != end || !std::isfinite(stale_minutes))
            return usage_error(NAME, "--stale-after-minutes wants a real number");
    }
    // Without --registration the registration shipped in the map_overlay data folder is loaded.
    const std::filesystem::path registration_file =
        parsed.option("--registration") ? path_from_utf8(*parsed.option("--registration"))
                                        : map::shipped_paths(shipped_data_dir() / "map_overlay").registration;
    // Its availability is checked here only when --manual is given; otherwise it is passed to
    // decide_marker as loaded.
    const map::MapRegistration registration = map::MapRegistration::load(registration_file);

    std::optional<map::ManualPosition> manual;
    if (const std::string* text = parsed.option("--manual")) {
        const auto typed = map::parse_typed_reading(*text);
        if (!typed) return usage_error(NAME, "--manual '" + *text + "' is not a reading such as '150 N by 1069 E'");
        if (!registration.available())
            return usage_error(NAME, "--manual needs a registration: " +
                                         map::humanise_reason(registration.reason.value_or("no_transform")));
        const map::Placement placed = registration.reading_to_map(typed->north, typed->east, typed->ns, typed->ew);
        // A typed reading that the registration cannot place is refused with the refusal sentence,
        // which quotes the reading's text.
        if (!placed.ok()) return usage_error(NAME, "--manual: " + map::refusal_sentence(placed.reason, typed->text()));
        // The manual position counts as set at `now` unless --manual-at names another time.
        LocalTime set_at = now;
        if (const std::string* t = parsed.option("--manual-at")) {
            const auto parsed_at = parse_date_time(*t);
            if (!parsed_at) return usage_error(NAME, "--manual-at wants YYYY-MM-DD HH:MM:SS");
            set_at = *parsed_at;
        }
        manual = map::ManualPosition{placed.point->x, placed.point->y, typed->text(), set_at};
    } else if (parsed.option("--manual-at")) {
        // --manual-at on its own is refused instead of being ignored.
        return usage_error(NAME, "--manual-at goes with --manual");
    }

    const std::string& status_file = parsed.positional[0];
    // The status file is read only after every option has been checked, so option mistakes are
    // reported as usage errors first.
    const auto bytes = read_whole_file(path_from_utf8(status_file));
    if (!bytes) return unreadable(status_file + ": " + bytes.error());
    const JsonParse doc = parse_json_text(*bytes);
    if (!doc.ok()) return unreadable(status_file + ": " + doc.error);
    std::optional<map::Status> status;
    // Each way the document can be wrong is reported as unreadable and prefixed with the file name
    // as typed.
    if (std::string err = read_status(doc.value, status); !err.empty()) return unreadable(status_file + ": " + err);

    const map::MarkerDecision d =
        map::decide_marker(status, !parsed.flag("--marker-off"), registration, stale_minutes * 60.0, now, manual);
    print_json(Json{{"marker", d.marker ? marker_json(*d.marker) : Json(nullptr)},
                    {"reason", d.reason ? Json(*d.reason) : Json(nullptr)},
                    {"shown_reason", d.reason ? Json(map::humanise_reason(*d.reason)) : Json(nullptr)},
                    {"reading_stamp", time_json(d.reading_stamp)},
                    {"manual_superseded", d.manual_superseded}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND(NAME, USAGE, run_decide_marker);

}  // namespace
}  // namespace vessik::tool
