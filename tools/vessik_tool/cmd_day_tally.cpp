// "vessik-tool day-tally --character C --session-start TIME --now TIME [--rogue] [--fighter]
// FILE...": what the hotkey bar's cast tracker counts from day logs: spells with their
// fizzles, the arrow ledger, class abilities with crits and skill successes. Each FILE is a
// day log read whole under the date of its name, as the follower reads a file in one go (an
// unfinished last line is left out). --rogue and --fighter stand for the class tests the bar
// runs over the character's hotkeys dump: they decide which skill rows are shown.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/whole_file.hpp"
#include "hotkey_overlay/cast_tally.hpp"
#include "overlay_common/day_log.hpp"
#include "overlay_common/local_time.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

constexpr std::string_view NAME = "day-tally";
constexpr std::string_view USAGE =
    "--character NAME --session-start \"YYYY-MM-DD HH:MM:SS\" --now \"YYYY-MM-DD HH:MM:SS\" "
    "[--rogue] [--fighter] DAYLOG_FILE...";

struct DayLog {
    std::filesystem::path file;
    std::string date;
};

Json window_json(const hotkey::ArrowWindow& w) {
    return Json{{"gained", w.gained},
                {"lost", w.lost},
                {"unknown", w.unknown},
                {"shot", w.shot ? Json(*w.shot) : Json(nullptr)}};
}

Json spells_json(const std::vector<hotkey::SpellTally>& rows) {
    Json out = Json::array();
    for (const auto& r : rows)
        out.push_back(Json{{"label", r.label},
                           {"session_casts", r.session_casts},
                           {"session_fizzles", r.session_fizzles},
                           {"today_casts", r.today_casts},
                           {"today_fizzles", r.today_fizzles}});
    return out;
}

Json arrows_json(const hotkey::ArrowTally& t) {
    return Json{{"session", window_json(t.session)},
                {"today", window_json(t.today)},
                {"last_anchor", t.last_anchor ? Json{{"when", format_date_time(t.last_anchor->when)},
                                                     {"count", t.last_anchor->count}}
                                              : Json(nullptr)},
                {"anchors_seen", t.anchors_seen},
                {"pending_gained", t.pending_gained},
                {"pending_lost", t.pending_lost},
                {"footer", hotkey::arrow_footer(t)}};
}

Json combat_json(const std::vector<hotkey::CombatRow>& rows) {
    Json out = Json::array();
    for (const auto& r : rows)
        out.push_back(Json{{"label", r.label},
                           {"session", r.session},
                           {"today", r.today},
                           {"session_crits", r.session_crits},
                           {"today_crits", r.today_crits}});
    return out;
}

Json skills_json(const std::vector<hotkey::SkillRow>& rows) {
    Json out = Json::array();
    for (const auto& r : rows) out.push_back(Json{{"label", r.label}, {"session", r.session}, {"today", r.today}});
    return out;
}

std::optional<LocalTime> time_option(const ParsedArgs& parsed, std::string_view name) {
    const std::string* text = parsed.option(name);
    return text ? parse_date_time(*text) : std::nullopt;
}

int run_day_tally(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--character", "--session-start", "--now"},
                                     {"--rogue", "--fighter"}, parsed);
        !err.empty())
        return usage_error(NAME, err);
    const std::string* character = parsed.option("--character");
    if (!character || trim(*character).empty()) return usage_error(NAME, "--character NAME is required");
    const std::optional<LocalTime> session_start = time_option(parsed, "--session-start");
    if (!session_start) return usage_error(NAME, "--session-start \"YYYY-MM-DD HH:MM:SS\" is required");
    const std::optional<LocalTime> now = time_option(parsed, "--now");
    if (!now) return usage_error(NAME, "--now \"YYYY-MM-DD HH:MM:SS\" is required");
    if (parsed.positional.empty()) return usage_error(NAME, "expected at least one DAYLOG_FILE");

    std::vector<DayLog> logs;
    for (const std::string& arg : parsed.positional) {
        const std::filesystem::path file = path_from_utf8(arg);
        const std::optional<DayLogName> name = parse_day_log_name(path_to_utf8(file.filename()));
        if (!name || !parse_date(name->date))
            return usage_error(NAME, arg + " is not named \"Log YYYY-MM-DD - <character>.txt\" with a real date");
        logs.push_back({file, name->date});
    }
    // Dates stored oldest first, as a follower that ran across midnight stores them, so the
    // answer does not depend on the order the files were given in.
    std::stable_sort(logs.begin(), logs.end(), [](const DayLog& a, const DayLog& b) { return a.date < b.date; });

    hotkey::CastLogTail tail({}, *character, *session_start);
    for (const DayLog& log : logs) {
        std::error_code ec;
        if (std::filesystem::is_directory(log.file, ec))
            return unreadable("cannot read " + path_to_utf8(log.file) + ": is a folder");
        auto read = read_whole_file(log.file);
        if (!read) return unreadable("cannot read " + path_to_utf8(log.file) + ": " + read.error());
        std::string& bytes = *read;
        const size_t last_end = bytes.find_last_of("\r\n");
        bytes.resize(last_end == std::string::npos ? 0 : last_end + 1);
        tail.take_text(log.date, decode_ascii(bytes));
    }

    print_json(Json{
        {"spells", spells_json(tail.tally(*now).rows)},
        {"arrows", arrows_json(hotkey::tally(tail.arrow_moves(), *session_start, *now))},
        {"combat", combat_json(hotkey::tally(tail.combat_events(), *session_start, *now))},
        {"skills", skills_json(hotkey::tally(tail.skill_events(), *session_start, *now,
                                             parsed.flag("--rogue"), parsed.flag("--fighter")))},
    });
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("day-tally", USAGE, run_day_tally);

}  // namespace
}  // namespace vessik::tool
