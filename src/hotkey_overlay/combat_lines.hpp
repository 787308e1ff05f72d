#pragma once
// Class abilities (with the critical hits among them) and announced skill successes, counted
// straight from the day log's lines. Lower bounds: the game drops lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hotkey_overlay/panel_row.hpp"
#include "overlay_common/day_log.hpp"
#include "overlay_common/local_time.hpp"

namespace vessik::hotkey {

struct CombatEvent {
    LocalTime when;
    std::string label;        // "critical hits", "misses", or an ability name
    bool is_ability = false;  // false for an outcome
    bool operator==(const CombatEvent&) const = default;
};

struct CombatRow {
    std::string label;
    std::int64_t session = 0;
    std::int64_t today = 0;
    std::int64_t session_crits = 0;
    std::int64_t today_crits = 0;
    bool operator==(const CombatRow&) const = default;
};

struct SkillEvent {
    LocalTime when;
    std::string label;
    bool operator==(const SkillEvent&) const = default;
};

struct SkillRow {
    std::string label;
    std::int64_t session = 0;
    std::int64_t today = 0;
    bool operator==(const SkillRow&) const = default;
};

inline constexpr std::string_view CRIT_LABEL = "critical hits";
inline constexpr std::string_view MISS_LABEL = "misses";

// Which class a skill row is shown for.
enum class SkillClass { rogue, fighter };
struct SkillMessage {
    std::string_view message;
    std::string_view label;
    SkillClass shown_for;
};
// In row order.
inline constexpr SkillMessage SKILL_MESSAGES[] = {
    {"You are hidden.", "hidden", SkillClass::rogue},
    {"You have successfully stealthed.", "stealthed", SkillClass::rogue},
    {"You have successfully picked the lock.", "locks picked", SkillClass::rogue},
    {"You have successfully disarmed the trap.", "traps disarmed", SkillClass::rogue},
    {"Defensive stance assumed.", "stances", SkillClass::fighter},
    {"You are exhausted!", "rages", SkillClass::fighter},
};

std::optional<CombatEvent> parse_combat_line(std::string_view line);
std::vector<CombatEvent> parse_combat_text(std::string_view text);

// The ability uses of one date's events that were critical hits: those directly after a
// "critical hits" outcome stamped in the same second.
std::vector<std::pair<std::string, LocalTime>> ability_crits(const std::vector<CombatEvent>& events);

// Ability rows in order of first appearance; outcomes only find crits and get no row.
std::vector<CombatRow> tally(const DatedEvents<CombatEvent>& events_by_date,
                             LocalTime session_start, LocalTime now);

std::optional<SkillEvent> parse_skill_line(std::string_view line);
std::vector<SkillEvent> parse_skill_text(std::string_view text);

// Rows in table order, only for skills used this session or today, rogue and fighter rows
// only for that class.
std::vector<SkillRow> tally(const DatedEvents<SkillEvent>& events_by_date,
                            LocalTime session_start, LocalTime now, bool rogue_rows,
                            bool fighter_rows);
// The class a skill row label is shown for; none for an unknown label.
std::optional<SkillClass> skill_row_class(std::string_view label);

// Panel texts: an ability row shows its uses with the crits in brackets ("12 (5)"), a skill
// row two plain counts.
std::vector<PanelRow> ability_rows(const std::vector<CombatRow>& rows);
std::vector<PanelRow> skill_rows(const std::vector<SkillRow>& rows);

}  // namespace vessik::hotkey
