/*
 * Reads day-log lines for arrow stacks moving in or out, each as a quantity with a direction (+1
 * gained, -1 lost, 0 unknown). A drop followed, within ANCHOR_MAX_GAP_S, by a take of the same
 * quantity is an anchor: a known count of the stack. The arrows shot between two anchors is
 * estimated from the two counts and the other gains and losses in between. tally merges every
 * date's moves into one time-sorted list, leaves out the moves used by anchors, and sums them for
 * the session and for today, plus what changed since the last anchor. arrow_rows and arrow_footer
 * turn the tally into panel text.
 */
#include "hotkey_overlay/arrow_ledger.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "hotkey_overlay/plain_text.hpp"

namespace vessik::hotkey {

namespace {

struct VerbRule {
    std::string_view verb;
    // The direction is +1 for a gain, -1 for a loss and 0 when the verb does not say which.
    int direction;
};
// A verb matches only if it is spelt exactly as normalise_verb returns it: lower case, trimmed,
// and with any name cut off after a known prefix.
constexpr std::array<VerbRule, 10> VERBS = {{
    {"taken", 1},
    {"taken from", 1},
    {"withdrawn", 1},
    {"bought", 1},
    {"reward", 1},
    {"dropped", -1},
    {"given to", -1},
    {"deposited", -1},
    {"sold", -1},
    {"given", 0},
}};

// Quantities beyond this are no stack the game writes; such a line is not read rather than
// overflowing the sums.
constexpr std::int64_t MAX_QTY = 1'000'000'000;

// "Taken", "Given to Tamsin", "Taken from Tamsin": the verb before the colon, or none.
std::optional<std::string_view> verb_part(std::string_view message, size_t& colon) {
    // The verb must start upper case and runs over letters and apostrophes. For example, in "Given
    // to Tamsin: 20 arrows" the scan stops at 5, " to " matches, the name starts at 9, and the
    // colon at 15 yields "Given to Tamsin". colon is written only when a verb is returned.
    if (message.empty() || !is_upper(message[0])) return std::nullopt;
    size_t i = 1;
    while (i < message.size() && (is_alpha(message[i]) || message[i] == '\'')) ++i;
    if (i < message.size() && message[i] == ':') {
        colon = i;
        return message.substr(0, i);
    }
    for (std::string_view link : {std::string_view(" to "), std::string_view(" from ")}) {
        if (message.substr(i, link.size()) != link) continue;
        const size_t name_start = i + link.size();
        const size_t c = message.find(':', name_start);
        if (c == std::string_view::npos || c == name_start) return std::nullopt;
        colon = c;
        return message.substr(0, c);
    }
    return std::nullopt;
}

std::string normalise_verb(std::string_view verb) {
    // For example, "Taken from Tamsin" becomes "taken from", because the named person is dropped
    // after a known prefix.
    std::string v = to_lower(trim(verb));
    for (std::string_view prefix : {"taken from", "given to", "sold to", "bought from"})
        if (v.starts_with(prefix)) return std::string(prefix);
    return v;
}

bool is_arrow_item(std::string_view item) {
    std::string name = to_lower(trim(item));
    while (!name.empty() && name.back() == 's') name.pop_back();
    return name == "arrow";
}

std::int64_t seconds_between(LocalTime a, LocalTime b) { return (b - a).count(); }

}  // namespace

std::optional<ArrowMove> parse_arrow_line(std::string_view line) {
    const std::optional<DayLogLine> parsed = parse_day_log_line(line);
    if (!parsed) return std::nullopt;
    const std::string_view message = parsed->message;

    size_t colon = 0;
    const std::optional<std::string_view> verb = verb_part(message, colon);
    if (!verb) return std::nullopt;
    size_t i = colon + 1;
    // At least one space must follow the colon; otherwise the line is not a move.
    if (i >= message.size() || !is_space(message[i])) return std::nullopt;
    while (i < message.size() && is_space(message[i])) ++i;

    std::string_view rest = message.substr(i);
    std::optional<std::int64_t> qty;
    size_t digits = 0;
    while (digits < rest.size() && is_digit(rest[digits])) ++digits;
    // A leading number counts only when a space and a non-blank name follow it. "Taken: 50 Arrows"
    // gives 50 arrows, while "Taken: 50" keeps "50" as the item and is rejected.
    if (digits > 0 && digits < rest.size() && is_space(rest[digits])) {
        const std::string_view after = trim(rest.substr(digits));
        if (!after.empty()) {
            std::int64_t n = 0;
            for (char c : rest.substr(0, digits)) {
                n = n * 10 + (c - '0');
                // The check runs after each digit, so n never gets past ten times MAX_QTY plus 9
                // and cannot overflow int64.
                if (n > MAX_QTY) return std::nullopt;
            }
            qty = n;
            rest = after;
        }
    }
    const std::string_view item = trim_right(rest);
    if (item.empty() || !is_arrow_item(item)) return std::nullopt;

    const std::string normalised = normalise_verb(*verb);
    for (const VerbRule& rule : VERBS)
        if (rule.verb == normalised)
            return ArrowMove{parsed->stamp, qty.value_or(1), normalised, rule.direction};
    return std::nullopt;
}

std::vector<ArrowMove> parse_arrow_text(std::string_view text) {
    std::vector<ArrowMove> moves;
    for (std::string_view line : split_lines(text))
        if (std::optional<ArrowMove> m = parse_arrow_line(line)) moves.push_back(std::move(*m));
    return moves;
}

// Each unused drop scans forward until the gap passes the limit and pairs with the first unused
// take of the same quantity, marking both used. The early break relies on moves being sorted by
// time.
AnchorSearch find_anchors(const std::vector<ArrowMove>& moves) {
    AnchorSearch result;
    result.used.assign(moves.size(), false);
    for (size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].verb != "dropped" || result.used[i]) continue;
        for (size_t j = i + 1; j < moves.size(); ++j) {
            if (result.used[j]) continue;
            if (seconds_between(moves[i].when, moves[j].when) > ANCHOR_MAX_GAP_S) break;
            if (moves[j].verb == "taken" && moves[j].qty == moves[i].qty) {
                result.anchors.push_back(Anchor{moves[j].when, moves[j].qty});
                result.used[i] = result.used[j] = true;
                break;
            }
        }
    }
    // Round trips found by drop order can close out of time order when two overlap.
    std::stable_sort(result.anchors.begin(), result.anchors.end(),
                     [](const Anchor& a, const Anchor& b) { return a.when < b.when; });
    return result;
}

std::int64_t shots_between(std::int64_t count_before, std::int64_t count_after,
                           std::int64_t gained, std::int64_t lost) {
    // For example, 100 before, plus 20 gained, minus 10 lost, with 85 after, is 25 shot; a
    // negative result counts as 0.
    return std::max<std::int64_t>(0, count_before + gained - lost - count_after);
}

// The moves must be sorted by time for upper_bound. Each segment covers moves after the first
// anchor's time up to and including the second's, and anchor moves are left out of its sums.
SegmentSearch segments_from(const std::vector<ArrowMove>& moves) {
    AnchorSearch found = find_anchors(moves);
    SegmentSearch result;
    // Running sums of the non-anchor gains and losses, so each segment costs two searches
    // rather than a walk over the whole day.
    std::vector<std::int64_t> gained_before(moves.size() + 1, 0);
    std::vector<std::int64_t> lost_before(moves.size() + 1, 0);
    for (size_t i = 0; i < moves.size(); ++i) {
        const bool counts = !found.used[i];
        gained_before[i + 1] = gained_before[i] + (counts && moves[i].direction > 0 ? moves[i].qty : 0);
        lost_before[i + 1] = lost_before[i] + (counts && moves[i].direction < 0 ? moves[i].qty : 0);
    }
    // Index of the first move stamped after t.
    auto after = [&](LocalTime t) {
        return static_cast<size_t>(std::upper_bound(moves.begin(), moves.end(), t,
                                                    [](LocalTime v, const ArrowMove& m) { return v < m.when; }) -
                                   moves.begin());
    };
    // Each neighbouring pair of anchors gives one segment, so fewer than two anchors give none.
    for (size_t k = 1; k < found.anchors.size(); ++k) {
        const Anchor& first = found.anchors[k - 1];
        const Anchor& second = found.anchors[k];
        const size_t from = after(first.when);
        const size_t to = after(second.when);
        const std::int64_t gained = gained_before[to] - gained_before[from];
        const std::int64_t lost = lost_before[to] - lost_before[from];
        result.segments.push_back(Segment{first.when, second.when,
                                          shots_between(first.count, second.count, gained, lost)});
    }
    result.anchors = std::move(found.anchors);
    result.used = std::move(found.used);
    return result;
}

ArrowTally tally(const DatedEvents<ArrowMove>& moves_by_date, LocalTime session_start,
                 LocalTime now) {
    const LocalDate today = date_of(now);
    std::vector<ArrowMove> moves;
    for (const auto& [date, list] : moves_by_date.entries())
        moves.insert(moves.end(), list.begin(), list.end());
    // The sort is stable, so moves with the same stamp keep their order in the log.
    std::stable_sort(moves.begin(), moves.end(),
                     [](const ArrowMove& a, const ArrowMove& b) { return a.when < b.when; });

    const SegmentSearch found = segments_from(moves);
    ArrowTally result;
    result.anchors_seen = static_cast<std::int64_t>(found.anchors.size());
    if (!found.anchors.empty()) result.last_anchor = found.anchors.back();

    auto add = [](ArrowWindow& w, const ArrowMove& m) {
        if (m.direction > 0) w.gained += m.qty;
        else if (m.direction < 0) w.lost += m.qty;
        else w.unknown += m.qty;
    };
    for (size_t i = 0; i < moves.size(); ++i) {
        if (found.used[i]) continue;
        const ArrowMove& m = moves[i];
        if (m.when >= session_start) add(result.session, m);
        if (date_of(m.when) == today) add(result.today, m);
        // Only moves strictly after the last anchor count as pending; they feed the footer's
        // "since" figure.
        if (result.last_anchor && m.when > result.last_anchor->when) {
            if (m.direction > 0) result.pending_gained += m.qty;
            if (m.direction < 0) result.pending_lost += m.qty;
        }
    }
    // With no segment the shot counts stay empty and are shown as a placeholder; otherwise each
    // segment counts toward the window its end time falls in.
    if (!found.segments.empty()) {
        result.session.shot = 0;
        result.today.shot = 0;
        for (const Segment& s : found.segments) {
            if (s.ended_at >= session_start) *result.session.shot += s.shot;
            if (date_of(s.ended_at) == today) *result.today.shot += s.shot;
        }
    }
    return result;
}

std::vector<PanelRow> arrow_rows(const ArrowTally& t) {
    auto shots = [](const std::optional<std::int64_t>& s) {
        return s ? fmt::format("{}", *s) : std::string("\u2014");
    };
    std::vector<PanelRow> rows = {
        {"arrows shot", shots(t.session.shot), shots(t.today.shot)},
        {"\u00b7 picked up", fmt::format("{}", t.session.gained), fmt::format("{}", t.today.gained)},
        {"\u00b7 dropped / banked", fmt::format("{}", t.session.lost),
         fmt::format("{}", t.today.lost)},
    };
    // The row for moves of unknown direction appears only when such a move was counted.
    if (t.session.unknown != 0 || t.today.unknown != 0)
        rows.push_back({"\u00b7 given (direction?)", fmt::format("{}", t.session.unknown),
                        fmt::format("{}", t.today.unknown)});
    return rows;
}

std::string arrow_footer(const ArrowTally& t) {
    if (!t.last_anchor) return "drop your arrows and pick them up to start counting";
    std::string text = fmt::format("counted {} at {}", t.last_anchor->count,
                                   format_hour_minute(t.last_anchor->when));
    // The net change since the last anchor is shown with its sign, for example +15, and is left
    // out when it is zero.
    const std::int64_t since = t.pending_gained - t.pending_lost;
    if (since != 0) text += fmt::format(" \u00b7 {:+} since", since);
    return text + " \u00b7 re-drop to re-count";
}

}  // namespace vessik::hotkey
