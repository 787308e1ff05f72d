// The hotkey bar's day-log readers (casts and fizzles, arrows, combat, skills) and their
// tallies, fed as the follower feeds them: decoded text, whole or in two reads split at a
// line end. Reading in two goes must store the same events as reading in one, every event
// must come from a line of its own kind, and no tally may invent or lose a count.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "hotkey_overlay/cast_tally.hpp"
#include "hotkey_overlay/plain_text.hpp"

using namespace vessik;
using namespace vessik::hotkey;

namespace {

const LocalTime SESSION_START = *parse_date_time("2025-03-14 09:00:00");
const LocalTime NOW = *parse_date_time("2025-03-14 12:00:00");
constexpr const char* TODAY = "2025-03-14";
constexpr const char* YESTERDAY = "2025-03-13";

bool same_events(const hotkey::CastLogTail& a, const hotkey::CastLogTail& b) {
    auto eq = [](const auto& x, const auto& y) { return x.entries() == y.entries(); };
    return eq(a.cast_events(), b.cast_events()) && eq(a.arrow_moves(), b.arrow_moves()) &&
           eq(a.combat_events(), b.combat_events()) && eq(a.skill_events(), b.skill_events());
}

// Each reader on its own lines: an event carries its line's stamp and a well-formed value.
void check_lines(std::string_view text) {
    for (std::string_view line : split_lines(text)) {
        const auto stamped = parse_day_log_line(line);
        if (auto e = parse_line(line, "Corwen")) {
            FUZZ_CHECK(stamped && e->when == stamped->stamp);
            if (e->kind == CastKind::cast) {
                FUZZ_CHECK(is_incantation(e->words));
                FUZZ_CHECK(collapse_spaces(e->words) == e->words && to_lower(e->words) == e->words);
            } else {
                FUZZ_CHECK(e->words.empty());
            }
        }
        if (auto m = parse_arrow_line(line)) {
            FUZZ_CHECK(stamped && m->when == stamped->stamp);
            FUZZ_CHECK(m->qty >= 0 && m->direction >= -1 && m->direction <= 1);
        }
        if (auto c = parse_combat_line(line)) FUZZ_CHECK(stamped && c->when == stamped->stamp);
        if (auto s = parse_skill_line(line)) {
            FUZZ_CHECK(stamped && s->when == stamped->stamp);
            FUZZ_CHECK(skill_row_class(s->label).has_value());
        }
    }
}

template <class Event>
std::int64_t count_if_at(const DatedEvents<Event>& events, const std::string& date, auto&& pred) {
    std::int64_t n = 0;
    if (const auto* list = events.find(date))
        for (const Event& e : *list) n += pred(e) ? 1 : 0;
    return n;
}

void check_tallies(const hotkey::CastLogTail& tail) {
    // Spells: every cast lands on a row; a fizzle only with a cast of its own date.
    const CastTally casts = tail.tally(NOW);
    std::int64_t today_casts = 0, session_casts = 0;
    for (const SpellTally& r : casts.rows) {
        FUZZ_CHECK(r.label != UNPAIRED_LABEL);
        FUZZ_CHECK(r.today_fizzles <= r.today_casts);
        FUZZ_CHECK(r.session_casts >= 0 && r.session_fizzles >= 0);
        today_casts += r.today_casts;
        session_casts += r.session_casts;
    }
    const auto is_cast = [](const CastEvent& e) { return e.kind == CastKind::cast; };
    FUZZ_CHECK(today_casts == count_if_at(tail.cast_events(), TODAY, is_cast));
    std::int64_t stored_session = 0;
    for (const auto& [date, list] : tail.cast_events().entries())
        for (const CastEvent& e : list) stored_session += is_cast(e) && e.when >= SESSION_START;
    FUZZ_CHECK(session_casts == stored_session);
    spell_rows(casts.rows);

    // Arrows: never a negative figure.
    const ArrowTally arrows = tally(tail.arrow_moves(), SESSION_START, NOW);
    for (const ArrowWindow* w : {&arrows.session, &arrows.today}) {
        FUZZ_CHECK(w->gained >= 0 && w->lost >= 0 && w->unknown >= 0);
        FUZZ_CHECK(!w->shot || *w->shot >= 0);
    }
    FUZZ_CHECK(arrows.pending_gained >= 0 && arrows.pending_lost >= 0);
    FUZZ_CHECK(arrows.last_anchor.has_value() == (arrows.anchors_seen > 0));
    arrow_rows(arrows);
    arrow_footer(arrows);

    // Combat: a crit is one of the row's uses; no outcome row is shown.
    const auto combat = tally(tail.combat_events(), SESSION_START, NOW);
    for (const CombatRow& r : combat) {
        FUZZ_CHECK(r.label != CRIT_LABEL && r.label != MISS_LABEL);
        FUZZ_CHECK(r.today_crits <= r.today && r.session_crits <= r.session);
    }
    ability_rows(combat);

    // Skills: only used skills, only of the classes asked for.
    for (const bool rogue : {false, true}) {
        for (const bool fighter : {false, true}) {
            const auto skills = tally(tail.skill_events(), SESSION_START, NOW, rogue, fighter);
            for (const SkillRow& r : skills) {
                FUZZ_CHECK(r.session > 0 || r.today > 0);
                const auto cls = skill_row_class(r.label);
                FUZZ_CHECK(cls && (*cls == SkillClass::rogue ? rogue : fighter));
            }
            skill_rows(skills);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_logs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw = fuzz::as_text(data, size);
    check_lines(raw);

    // The follower hands over decoded text that ends at a line end.
    std::string text = decode_ascii(raw);
    const std::size_t last_end = text.find_last_of("\r\n");
    text.resize(last_end == std::string::npos ? 0 : last_end + 1);

    hotkey::CastLogTail whole({}, "Corwen", SESSION_START);
    whole.take_text(YESTERDAY, text);
    whole.take_text(TODAY, text);

    const std::size_t cut = text.find_first_of("\r\n", text.size() / 2);
    hotkey::CastLogTail parts({}, "Corwen", SESSION_START);
    parts.take_text(YESTERDAY, text);
    if (cut != std::string::npos) {
        parts.take_text(TODAY, std::string_view(text).substr(0, cut + 1));
        parts.take_text(TODAY, std::string_view(text).substr(cut + 1));
    } else {
        parts.take_text(TODAY, text);
    }
    FUZZ_CHECK(same_events(whole, parts));
    check_tallies(whole);
    return 0;
}
