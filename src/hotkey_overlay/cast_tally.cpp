/*
 * Reads the day log for the followed character's spoken incantations and for the game's fizzle
 * message, pairs each fizzle with a neighbouring cast, and counts casts and fizzles per spell for
 * the session and for today. parse_text turns log text into CastEvents, attribute gives each event
 * a label and its counts, tally sums those over every stored date, and spell_rows formats the sums
 * for the panel. CastLogTail hands each stretch of new log text to four streams (casts, arrows,
 * combat, skills) and builds the cast tally from the stored cast events.
 */
#include "hotkey_overlay/cast_tally.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "hotkey_overlay/plain_text.hpp"

namespace vessik::hotkey {

namespace {

// Built once on first use from spell_by_incantation, so words shared by several spells map to the
// joined label; std::less<> lets spell_label look up a string_view without building a string.
const std::map<std::string, std::string, std::less<>>& label_map() {
    static const auto map = [] {
        std::map<std::string, std::string, std::less<>> m;
        for (const auto& [words, label] : spell_by_incantation()) m.emplace(words, label);
        return m;
    }();
    return map;
}

// "(Speaker): what was said" -> the speaker and what was said, or none.
bool split_speech(std::string_view message, std::string_view& speaker, std::string_view& said) {
    // Rejects anything not opening with '(', an empty speaker as in "():", and a ')' not followed
    // at once by ':'; for "(Name): * a b *" the speaker is "Name" and said is "* a b *".
    if (message.empty() || message.front() != '(') return false;
    const size_t close = message.find(')', 1);
    if (close == std::string_view::npos || close == 1) return false;
    if (close + 1 >= message.size() || message[close + 1] != ':') return false;
    speaker = message.substr(1, close - 1);
    // close + 1 is known to be inside the message, so close + 2 is at most its size and substr
    // gives an empty view rather than throwing.
    said = trim(message.substr(close + 2));
    return true;
}

// "* words *" -> the words between the asterisks, or none.
std::optional<std::string_view> between_asterisks(std::string_view said) {
    // Needs at least "*x*": "**" is too short, and "***" or "*a*b*" fail the inner-asterisk check,
    // so only a single starred phrase counts.
    if (said.size() < 3 || said.front() != '*' || said.back() != '*') return std::nullopt;
    const std::string_view inner = said.substr(1, said.size() - 2);
    if (inner.find('*') != std::string_view::npos) return std::nullopt;
    return inner;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& spell_by_incantation() {
    // Kept in INCANTATIONS order; the linear search runs only while the static is built, and a
    // repeated set of words gains " / " and the next spell's name instead of a second entry.
    static const auto table = [] {
        std::vector<std::pair<std::string, std::string>> t;
        for (const Incantation& inc : INCANTATIONS) {
            auto it = std::find_if(t.begin(), t.end(), [&](const auto& p) { return p.first == inc.words; });
            if (it == t.end())
                t.emplace_back(std::string(inc.words), std::string(inc.spell));
            else
                it->second += " / " + std::string(inc.spell);
        }
        return t;
    }();
    return table;
}

bool is_incantation(std::string_view words) {
    const std::vector<std::string_view> parts = split_words(words);
    // An empty phrase is not a cast; otherwise every word must be one of INCANT_SYLLABLES, so one
    // unknown word rejects the whole line.
    if (parts.empty()) return false;
    for (std::string_view w : parts)
        if (std::find(std::begin(INCANT_SYLLABLES), std::end(INCANT_SYLLABLES), w) ==
            std::end(INCANT_SYLLABLES))
            return false;
    return true;
}

std::string spell_label(std::string_view words) {
    const auto& map = label_map();
    if (auto it = map.find(words); it != map.end()) return it->second;
    // Words that pass is_incantation but match no table entry still get a row, shown between
    // asterisks as spoken.
    return "* " + std::string(words) + " *";
}

std::optional<CastEvent> parse_line(std::string_view line, std::string_view character) {
    const std::optional<DayLogLine> parsed = parse_day_log_line(line);
    if (!parsed) return std::nullopt;
    const std::string_view message = trim(parsed->message);
    // The fizzle message is matched before any speaker check, so it is counted whoever's log line
    // it is, and it carries no words; attribute finds its spell.
    if (message == FIZZLE_MESSAGE) return CastEvent{parsed->stamp, CastKind::fizzle, {}};

    std::string_view speaker;
    std::string_view said;
    if (!split_speech(message, speaker, said)) return std::nullopt;
    if (!same_character(speaker, character)) return std::nullopt;
    const std::optional<std::string_view> inner = between_asterisks(said);
    if (!inner) return std::nullopt;
    // Lower-cased and with runs of spaces collapsed, so "* A  B *" and "*a b*" give the same key
    // for the label table.
    std::string words = collapse_spaces(to_lower(*inner));
    if (words.empty() || !is_incantation(words)) return std::nullopt;
    return CastEvent{parsed->stamp, CastKind::cast, std::move(words)};
}

std::vector<CastEvent> parse_text(std::string_view text, std::string_view character) {
    std::vector<CastEvent> events;
    for (std::string_view line : split_lines(text))
        if (std::optional<CastEvent> e = parse_line(line, character)) events.push_back(std::move(*e));
    return events;
}

std::vector<Attribution> attribute(const std::vector<CastEvent>& events, int max_gap_s) {
    std::vector<Attribution> out;
    out.reserve(events.size());
    std::vector<bool> claimed(events.size(), false);
    for (size_t i = 0; i < events.size(); ++i) {
        const CastEvent& e = events[i];
        if (e.kind == CastKind::cast) {
            out.push_back({e.when, spell_label(e.words), 1, 0});
            continue;
        }
        std::optional<size_t> best;
        std::int64_t best_gap = 0;
        // Above first, so that it keeps a tie.
        for (const size_t j : {i - 1, i + 1}) {
            if (j >= events.size() || events[j].kind != CastKind::cast || claimed[j]) continue;
            const std::int64_t gap = std::llabs((events[j].when - e.when).count());
            if (gap > max_gap_s) continue;
            // Strict less-than, so at equal gaps the earlier cast keeps the fizzle; a claimed cast
            // cannot take a second fizzle, and the cast itself was already counted once under its
            // own label.
            if (!best || gap < best_gap) {
                best = j;
                best_gap = gap;
            }
        }
        if (best) {
            claimed[*best] = true;
            out.push_back({e.when, spell_label(events[*best].words), 0, 1});
        } else {
            // With no cast next to it, the fizzle still counts, but under UNPAIRED_LABEL, which
            // tally leaves out of the rows.
            out.push_back({e.when, std::string(UNPAIRED_LABEL), 0, 1});
        }
    }
    return out;
}

std::vector<SpellTally> tally(const DatedEvents<CastEvent>& events_by_date,
                              LocalTime session_start, LocalTime now) {
    // "Today" is decided by each entry's date key against the date of now; "session" by each
    // event's own stamp, so one event can add to both columns.
    const std::string today = format_date(date_of(now));
    std::vector<SpellTally> counts;  // by first appearance of any kind
    std::vector<std::string> order;
    std::vector<std::string> session_order;
    auto counts_for = [&](const std::string& label) -> SpellTally& {
        for (SpellTally& t : counts)
            if (t.label == label) return t;
        counts.push_back(SpellTally{label});
        return counts.back();
    };
    auto note = [](std::vector<std::string>& list, const std::string& label) {
        if (std::find(list.begin(), list.end(), label) == list.end()) list.push_back(label);
    };

    // attribute runs per date, so a fizzle is never paired with a cast stored under another day.
    for (const auto& [date, events] : events_by_date.entries()) {
        for (const Attribution& a : attribute(events, FIZZLE_PAIR_MAX_GAP_S)) {
            if (date == today) {
                SpellTally& t = counts_for(a.label);
                t.today_casts += a.casts;
                t.today_fizzles += a.fizzles;
                note(order, a.label);
            }
            if (a.when >= session_start) {
                SpellTally& t = counts_for(a.label);
                t.session_casts += a.casts;
                t.session_fizzles += a.fizzles;
                note(session_order, a.label);
            }
        }
    }
    // Row order: labels seen today in first-appearance order, then labels seen only in the
    // session, such as casts from before midnight in a session that crosses it.
    for (const std::string& label : session_order) note(order, label);

    std::vector<SpellTally> rows;
    for (const std::string& label : order) {
        // Unpaired fizzles are counted above but are not listed as a spell row.
        if (label == UNPAIRED_LABEL) continue;
        rows.push_back(counts_for(label));
    }
    return rows;
}

CastLogTail::CastLogTail(std::filesystem::path log_dir, std::string character,
                         LocalTime session_start, std::shared_ptr<DayLogFiles> files)
    : vessik::CastLogTail(std::move(log_dir), std::move(character), session_start, std::move(files)),
      // The character can change (set_source), so the cast reader asks for it on each read.
      casts_(std::make_shared<DayLogStream<CastEvent>>(
          [this](std::string_view text) { return parse_text(text, this->character()); })),
      arrows_(std::make_shared<DayLogStream<ArrowMove>>(parse_arrow_text)),
      combat_(std::make_shared<DayLogStream<CombatEvent>>(parse_combat_text)),
      skills_(std::make_shared<DayLogStream<SkillEvent>>(parse_skill_text)) {
    // Each reader is registered with the base tail, which keeps its shared pointer alongside the
    // members.
    add_reader(casts_);
    add_reader(arrows_);
    add_reader(combat_);
    add_reader(skills_);
}

bool CastLogTail::take_text(const std::string& date, std::string_view text) {
    bool changed = false;
    for (DayLogReader* reader : {static_cast<DayLogReader*>(casts_.get()),
                                 static_cast<DayLogReader*>(arrows_.get()),
                                 static_cast<DayLogReader*>(combat_.get()),
                                 static_cast<DayLogReader*>(skills_.get())})
        changed = reader->take(date, text) || changed;
    return changed;
}

CastTally CastLogTail::tally(LocalTime now) const {
    CastTally t;
    t.character = character();
    t.session_start = session_start();
    t.today_date = format_date(date_of(now));
    // today_path stays empty unless the followed file is today's, which makes the panel add its
    // "no log file" note.
    if (followed_date() == t.today_date) t.today_path = followed_file();
    t.rows = hotkey::tally(cast_events(), session_start(), now);
    return t;
}

// Each cell is format_pair of the casts and the fizzles for that column.
std::vector<PanelRow> spell_rows(const std::vector<SpellTally>& rows) {
    std::vector<PanelRow> out;
    for (const SpellTally& r : rows)
        out.push_back({r.label, format_pair(r.session_casts, r.session_fizzles),
                       format_pair(r.today_casts, r.today_fizzles)});
    return out;
}

}  // namespace vessik::hotkey
