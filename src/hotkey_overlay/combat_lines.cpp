/*
 * Turns day-log lines into combat and skill events and counts them into panel rows.
 * parse_combat_line and parse_skill_line share message_line, which parses and trims a line; the
 * text variants split a whole read into lines and keep the events in file order. Each tally walks
 * the stored dates in calendar order. An event counts toward today when its file's date is
 * today's, and toward the session when its stamp is at or after session_start. The combat tally
 * finds crits per date with ability_crits, so a crit and an ability never pair across files.
 */
#include "hotkey_overlay/combat_lines.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "hotkey_overlay/catalog.hpp"
#include "hotkey_overlay/plain_text.hpp"

namespace vessik::hotkey {

namespace {

// Lower-cased ability and druid-spell name -> the name as the catalog writes it.
const std::map<std::string, std::string_view, std::less<>>& ability_names() {
    // Built once on first call. emplace keeps the first spelling if two tables share a lower-cased
    // name.
    static const auto names = [] {
        std::map<std::string, std::string_view, std::less<>> m;
        auto add = [&](const auto& list) {
            for (std::string_view name : list) m.emplace(to_lower(name), name);
        };
        add(FIGHTER_ABILITIES);
        add(RANGER_ABILITIES);
        add(ROGUE_ABILITIES);
        add(DRUID_SPELLS);
        return m;
    }();
    return names;
}

// The message of a line both readers take: non-empty, trailing white space gone.
std::optional<DayLogLine> message_line(std::string_view line) {
    std::optional<DayLogLine> parsed = parse_day_log_line(line);
    if (!parsed) return std::nullopt;
    // The message is trimmed before the empty test, so a line whose message is only blanks yields
    // nothing.
    parsed->message = trim_right(parsed->message);
    if (parsed->message.empty()) return std::nullopt;
    return parsed;
}

// Dates in ascending order (the text form sorts like the calendar).
template <class Event>
std::vector<const typename DatedEvents<Event>::Entry*> ascending(const DatedEvents<Event>& by_date) {
    std::vector<const typename DatedEvents<Event>::Entry*> out;
    for (const auto& e : by_date.entries()) out.push_back(&e);
    // Pointers avoid copying each date's events; stable_sort keeps the container's order for equal
    // dates.
    std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return out;
}

template <class Row>
Row& row_for(std::vector<Row>& rows, std::string_view label) {
    // A linear search keeps rows in first-seen order. The returned reference stays valid only
    // until a later call appends a row, so callers finish with one row before asking for the next.
    for (Row& r : rows)
        if (r.label == label) return r;
    rows.push_back(Row{std::string(label)});
    return rows.back();
}

}  // namespace

std::optional<CombatEvent> parse_combat_line(std::string_view line) {
    const std::optional<DayLogLine> parsed = message_line(line);
    if (!parsed) return std::nullopt;
    const std::string_view message = parsed->message;
    // Every message this reader knows ends in '!', so anything else is dropped before any
    // comparison.
    if (!message.ends_with('!')) return std::nullopt;
    if (message == "Critical Hit!") return CombatEvent{parsed->stamp, std::string(CRIT_LABEL), false};
    if (message == "Missed!") return CombatEvent{parsed->stamp, std::string(MISS_LABEL), false};
    if (message == "Your target focuses on you!")
        return CombatEvent{parsed->stamp, "Challenging Strike", true};
    if (message == "You are ready to fight again!")
        return CombatEvent{parsed->stamp, "Battle Ready", true};
    // Any other message is treated as an ability name with its '!' removed and matched without
    // case: "Double Strike!" gives the key "double strike" and the label "Double Strike".
    const std::string key = to_lower(trim(message.substr(0, message.size() - 1)));
    const auto& names = ability_names();
    if (auto it = names.find(key); it != names.end())
        return CombatEvent{parsed->stamp, std::string(it->second), true};
    return std::nullopt;
}

std::vector<CombatEvent> parse_combat_text(std::string_view text) {
    std::vector<CombatEvent> events;
    for (std::string_view line : split_lines(text))
        if (std::optional<CombatEvent> e = parse_combat_line(line)) events.push_back(std::move(*e));
    return events;
}

std::vector<std::pair<std::string, LocalTime>> ability_crits(const std::vector<CombatEvent>& events) {
    std::vector<std::pair<std::string, LocalTime>> crits;
    // Starts at the second event, since a match needs the one before it. With a crit at 12:00:05
    // followed by Double Strike at 12:00:05, Double Strike gets one crit. An ability before the
    // crit, or a miss between them, gets none.
    for (size_t i = 1; i < events.size(); ++i) {
        const CombatEvent& before = events[i - 1];
        const CombatEvent& e = events[i];
        if (e.is_ability && !before.is_ability && before.label == CRIT_LABEL && before.when == e.when)
            crits.emplace_back(e.label, e.when);
    }
    return crits;
}

std::vector<CombatRow> tally(const DatedEvents<CombatEvent>& events_by_date,
                             LocalTime session_start, LocalTime now) {
    const std::string today = format_date(date_of(now));
    std::vector<CombatRow> rows;  // every label, outcomes included, by first appearance
    for (const auto* entry : ascending(events_by_date)) {
        // The file's date key is compared with today's formatted date, so an event counts toward
        // today by the file it came from, not by its stamp.
        const bool is_today = entry->first == today;
        for (const CombatEvent& e : entry->second) {
            CombatRow& row = row_for(rows, e.label);
            if (is_today) ++row.today;
            // The session test uses the stamp alone, so a session that began before midnight also
            // counts the earlier file's events.
            if (e.when >= session_start) ++row.session;
        }
        for (const auto& [label, when] : ability_crits(entry->second)) {
            CombatRow& row = row_for(rows, label);
            if (is_today) ++row.today_crits;
            if (when >= session_start) ++row.session_crits;
        }
    }
    // Outcome rows exist only because row_for created them in passing. Removing them last keeps
    // the abilities' first-appearance order.
    std::erase_if(rows, [](const CombatRow& r) { return r.label == CRIT_LABEL || r.label == MISS_LABEL; });
    return rows;
}

std::optional<SkillEvent> parse_skill_line(std::string_view line) {
    const std::optional<DayLogLine> parsed = message_line(line);
    if (!parsed) return std::nullopt;
    for (const SkillMessage& m : SKILL_MESSAGES)
        if (parsed->message == m.message) return SkillEvent{parsed->stamp, std::string(m.label)};
    return std::nullopt;
}

std::vector<SkillEvent> parse_skill_text(std::string_view text) {
    std::vector<SkillEvent> events;
    for (std::string_view line : split_lines(text))
        if (std::optional<SkillEvent> e = parse_skill_line(line)) events.push_back(std::move(*e));
    return events;
}

std::vector<SkillRow> tally(const DatedEvents<SkillEvent>& events_by_date,
                            LocalTime session_start, LocalTime now, bool rogue_rows,
                            bool fighter_rows) {
    const std::string today = format_date(date_of(now));
    std::vector<SkillRow> counts;
    for (const auto* entry : ascending(events_by_date)) {
        const bool is_today = entry->first == today;
        for (const SkillEvent& e : entry->second) {
            // Counting by label here and emitting in table order below keeps the panel order
            // independent of which skill was used first.
            SkillRow& row = row_for(counts, e.label);
            if (is_today) ++row.today;
            if (e.when >= session_start) ++row.session;
        }
    }
    std::vector<SkillRow> rows;
    for (const SkillMessage& m : SKILL_MESSAGES) {
        // A class's rows are skipped unless the caller asked for them; their events are still
        // counted above, only not shown.
        if (m.shown_for == SkillClass::rogue && !rogue_rows) continue;
        if (m.shown_for == SkillClass::fighter && !fighter_rows) continue;
        const auto it = std::find_if(counts.begin(), counts.end(),
                                     [&](const SkillRow& r) { return r.label == m.label; });
        // A skill never used gets no row: a zero would read as tried without success.
        if (it != counts.end() && (it->session != 0 || it->today != 0)) rows.push_back(*it);
    }
    return rows;
}

std::optional<SkillClass> skill_row_class(std::string_view label) {
    // The first table entry with that label decides the class.
    for (const SkillMessage& m : SKILL_MESSAGES)
        if (m.label == label) return m.shown_for;
    return std::nullopt;
}

std::vector<PanelRow> ability_rows(const std::vector<CombatRow>& rows) {
    std::vector<PanelRow> out;
    for (const CombatRow& r : rows)
        out.push_back({r.label, format_pair(r.session, r.session_crits),
                       format_pair(r.today, r.today_crits)});
    return out;
}

std::vector<PanelRow> skill_rows(const std::vector<SkillRow>& rows) {
    std::vector<PanelRow> out;
    for (const SkillRow& r : rows)
        out.push_back({r.label, fmt::format("{}", r.session), fmt::format("{}", r.today)});
    return out;
}

}  // namespace vessik::hotkey
