#pragma once
// Spell casts and fizzles of the configured character, for the session and for today, from
// the character's day log. The same single read of the log feeds the arrow, combat and
// skill readers (the side streams). Every count is a lower bound: the game drops lines, and
// some casts write none.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotkey_overlay/arrow_ledger.hpp"
#include "hotkey_overlay/combat_lines.hpp"
#include "hotkey_overlay/panel_row.hpp"
#include "overlay_common/day_log.hpp"
#include "overlay_common/local_time.hpp"

namespace vessik::hotkey {

enum class CastKind { cast, fizzle };

struct CastEvent {
    LocalTime when;
    CastKind kind = CastKind::cast;
    std::string words;  // lower-case, single blanks; empty for a fizzle
    bool operator==(const CastEvent&) const = default;
};

struct SpellTally {
    std::string label;
    std::int64_t session_casts = 0;
    std::int64_t session_fizzles = 0;
    std::int64_t today_casts = 0;
    std::int64_t today_fizzles = 0;
    bool operator==(const SpellTally&) const = default;
};

struct CastTally {
    std::string character;  // as configured
    LocalTime session_start;
    std::string today_date;  // "YYYY-MM-DD"
    std::optional<std::filesystem::path> today_path;  // none: no file for today yet
    std::vector<SpellTally> rows;
    bool has_rows() const { return !rows.empty(); }
};

inline constexpr std::string_view FIZZLE_MESSAGE = "The spell fizzles.";
inline constexpr std::string_view PAIR_RULE_NEAREST = "nearest";
inline constexpr int FIZZLE_PAIR_MAX_GAP_S = 2;
inline constexpr std::string_view UNPAIRED_LABEL = "fizzle (unpaired)";

struct Incantation {
    std::string_view words;
    std::string_view spell;
};
// The words the game prints for each spell: wizard spells, then cleric spells.
inline constexpr Incantation INCANTATIONS[] = {
    {"bur", "Magic Arrow"},           {"bur pos", "Poison"},
    {"bur ber flas", "Magic Trap"},   {"shel clar ber", "Magic Disarm"},
    {"flas bur", "Explosion"},        {"ber clar", "Simple Mind"},
    {"clar pos", "Clumsy"},           {"clar bol", "Weaken"},
    {"shel rel bol", "Paralyze"},     {"bol flas", "Lightning Bolt"},
    {"clar flas bur", "Fire Field"},  {"clar pos", "Drain Mana"},
    {"rel pos bol", "Disorient"},     {"rel des bol", "Paralyze Field"},
    {"bur pos des", "Poison Field"},  {"flas bur des", "Fireball"},
    {"rel pos des", "Disorient Field"},
    {"pur", "Lesser Heal"},           {"shel", "Lesser Detoxify"},
    {"rel", "Holy Arrow"},            {"flas rel", "Radiance"},
    {"pur clar", "Greater Heal"},     {"clar shel", "Greater Detoxify"},
    {"pur bur rel", "Strength"},      {"pur shel bur", "Agility"},
    {"pur clar bur", "Elevate Mind"}, {"clar bur bol", "Reflective Armor"},
    {"clar ber bur", "Magic Reflection"}, {"pur clar ber", "Remove Curse"},
    {"pur rel flas", "Smite"},        {"clar shel des", "Full Detoxify"},
    {"clar bur rel", "Turn Undead"},  {"pur clar des", "Full Heal"},
    {"pur shel des", "Resurrect"},    {"flas pur rel des", "Purifying Flames"},
    {"pur des", "Mass Heal"},
};
inline constexpr std::string_view INCANT_SYLLABLES[] = {"ber", "bol", "bur", "clar", "des",
                                                        "flas", "pos", "pur", "rel", "shel"};

// Words -> label; spells sharing their words are joined by " / " in table order.
const std::vector<std::pair<std::string, std::string>>& spell_by_incantation();

// Every word one of the ten syllables (and at least one word).
bool is_incantation(std::string_view words);
// The table's label, or "* <words> *" for a new combination of known syllables.
std::string spell_label(std::string_view words);

// The character's own incantation or a fizzle line; none for anything else.
std::optional<CastEvent> parse_line(std::string_view line, std::string_view character);
std::vector<CastEvent> parse_text(std::string_view text, std::string_view character);

struct Attribution {
    LocalTime when;
    std::string label;
    std::int64_t casts = 0;
    std::int64_t fizzles = 0;
    bool operator==(const Attribution&) const = default;
};
// Pairs each fizzle of one date's events (file order) with the nearer of its two
// neighbouring casts at most max_gap_s away (the one above on a tie); a cast absorbs at
// most one fizzle.
std::vector<Attribution> attribute(const std::vector<CastEvent>& events, int max_gap_s);

// Spell rows from every stored date: today's by the file's date, the session's by stamp
// (a session running across midnight keeps yesterday's spells). Unpaired fizzles get no row.
std::vector<SpellTally> tally(const DatedEvents<CastEvent>& events_by_date,
                              LocalTime session_start, LocalTime now);

// The hotkey bar's follower of today's day log: the shared follower plus the cast reader and
// the three side streams ("arrows", "combat", "skills") it feeds from each read.
class CastLogTail : public vessik::CastLogTail {
public:
    CastLogTail(std::filesystem::path log_dir, std::string character, LocalTime session_start,
                std::shared_ptr<DayLogFiles> files = real_day_log_files());
    CastLogTail(const CastLogTail&) = delete;
    CastLogTail& operator=(const CastLogTail&) = delete;

    std::string_view pair_rule() const { return PAIR_RULE_NEAREST; }

    // Hands whole decoded lines of the file of `date` to every reader, as one read of the
    // follower does; true when any reader found something. For callers that read a file
    // themselves (diagnostics, benchmarks).
    bool take_text(const std::string& date, std::string_view text);

    const DatedEvents<CastEvent>& cast_events() const { return casts_->events(); }
    const DatedEvents<ArrowMove>& arrow_moves() const { return arrows_->events(); }
    const DatedEvents<CombatEvent>& combat_events() const { return combat_->events(); }
    const DatedEvents<SkillEvent>& skill_events() const { return skills_->events(); }

    // Recounted from the stored events on every call.
    CastTally tally(LocalTime now) const;

private:
    std::shared_ptr<DayLogStream<CastEvent>> casts_;
    std::shared_ptr<DayLogStream<ArrowMove>> arrows_;
    std::shared_ptr<DayLogStream<CombatEvent>> combat_;
    std::shared_ptr<DayLogStream<SkillEvent>> skills_;
};

// The panel's spell rows: label, then casts with fizzles for the session and for today.
std::vector<PanelRow> spell_rows(const std::vector<SpellTally>& rows);

}  // namespace vessik::hotkey
