/*
 * Checks the combat-log readers. It covers the single-line parsers that turn a timestamped message
 * into a combat or skill event, and the pairing of a "Critical Hit!" line with the ability line
 * that follows it. It also covers the per-ability and per-skill tallies split into session and
 * today counts, and the text the panel shows for those counts. Snippets are built with log_line
 * and joined by crlf, so parse_combat_text and parse_skill_text read CRLF-terminated log text the
 * way the game writes it.
 */
#include "hotkey_overlay/combat_lines.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vessik::hotkey {
namespace {

using ::testing::ElementsAre;
using test::at;
using test::crlf;
using test::log_line;

TEST(CombatLine, OutcomesAliasesAbilitiesAndDruidSpells) {
    const LocalTime t = at("2025-03-14 09:00:00");
    // The flag in CombatEvent is true for abilities and false for the outcome counters ("critical
    // hits", "misses").
    struct Case {
        const char* message;
        std::optional<CombatEvent> expected;
    } cases[] = {
        {"Critical Hit!", CombatEvent{t, "critical hits", false}},
        {"Missed!  ", CombatEvent{t, "misses", false}},
        {"Your target focuses on you!", CombatEvent{t, "Challenging Strike", true}},
        {"You are ready to fight again!", CombatEvent{t, "Battle Ready", true}},
        {"Backstab!", CombatEvent{t, "Backstab", true}},
        {"aimed SHOT !", CombatEvent{t, "Aimed Shot", true}},
        {"Ranger's Swiftness!", CombatEvent{t, "Ranger's Swiftness", true}},
        {"Teleport!", CombatEvent{t, "Teleport", true}},
        {"critical hit!", std::nullopt},
        {"Backstab", std::nullopt},
        {"Backstab!!", std::nullopt},
        {"Magic Arrow!", std::nullopt},
        {"You are exhausted!", std::nullopt},
        {"(Tamsin): Backstab!", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_combat_line(log_line("2025-03-14 09:00:00", c.message)), c.expected) << c.message;
}

// Only exact, case-sensitive success sentences count. Trailing spaces are trimmed, but trailing
// text is not allowed. "You are exhausted!" is counted under the "rages" label.
TEST(SkillLine, SuccessSentencesOnly) {
    const LocalTime t = at("2025-03-14 09:00:00");
    EXPECT_EQ(parse_skill_line(log_line("2025-03-14 09:00:00", "You are hidden.  ")), (SkillEvent{t, "hidden"}));
    EXPECT_EQ(parse_skill_line(log_line("2025-03-14 09:00:00", "You are exhausted!")), (SkillEvent{t, "rages"}));
    for (const char* other : {"You fail to hide.", "you are hidden.", "Backstab!", "You are hidden. Again"})
        EXPECT_FALSE(parse_skill_line(log_line("2025-03-14 09:00:00", other)).has_value()) << other;
}

// The crits the combat reader finds in a log snippet.
std::vector<std::string> crits_in(const std::vector<std::string>& lines) {
    std::vector<std::string> labels;
    // ability_crits yields a label and a time per crit, and only the label is kept for comparison.
    for (const auto& [label, when] : ability_crits(parse_combat_text(crlf(lines)))) labels.push_back(label);
    return labels;
}

// A crit belongs to an ability only when the "Critical Hit!" line comes before it in the same
// second. The reverse order, or a one-second gap, gives no crit.
TEST(CombatCrits, OnlyTheLineDirectlyAboveInTheSameSecond) {
    using V = std::vector<std::string>;
    EXPECT_EQ(crits_in({log_line("2025-03-14 09:00:00", "Critical Hit!"),
                        log_line("2025-03-14 09:00:00", "Backstab!")}),
              V{"Backstab"});
    EXPECT_EQ(crits_in({log_line("2025-03-14 09:00:00", "Critical Hit!"),
                        log_line("2025-03-14 09:00:01", "Backstab!")}),
              V{});
    EXPECT_EQ(crits_in({log_line("2025-03-14 09:00:00", "Backstab!"),
                        log_line("2025-03-14 09:00:00", "Critical Hit!")}),
              V{});
    // Lines of other kinds in between do not break the pair; a second ability does.
    EXPECT_EQ(crits_in({log_line("2025-03-14 09:00:00", "Critical Hit!"),
                        log_line("2025-03-14 09:00:00", "(Tamsin): nice"),
                        log_line("2025-03-14 09:00:00", "Taken:  5 Arrows"),
                        log_line("2025-03-14 09:00:00", "Sting!"),
                        log_line("2025-03-14 09:00:00", "Backstab!")}),
              V{"Sting"});
}

// Session start is 03-13 23:05 and now is 03-14 11:00. The 03-13 Backstab at 23:00 falls before
// the session, so Backstab gets session 1, today 1, session crit 1 and today crit 1. Teleport at
// 23:10 is in the session but not today, so it gets 1, 0, 0, 0. Rows follow first use with dates
// walked ascending, and "Missed!" makes no row.
TEST(CombatTally, AbilityRowsWithCritsSessionAndToday) {
    DatedEvents<CombatEvent> events;
    // Stored out of date order: the tally walks dates ascending.
    events.append("2025-03-14", parse_combat_text(crlf({
                                    log_line("2025-03-14 10:00:00", "Missed!"),
                                    log_line("2025-03-14 10:00:01", "Your target focuses on you!"),
                                    log_line("2025-03-14 10:00:05", "Critical Hit!"),
                                    log_line("2025-03-14 10:00:05", "Backstab!"),
                                })));
    events.append("2025-03-13", parse_combat_text(crlf({
                                    log_line("2025-03-13 23:00:00", "Critical Hit!"),
                                    log_line("2025-03-13 23:00:00", "Backstab!"),
                                    log_line("2025-03-13 23:10:00", "Teleport!"),
                                })));
    const auto rows = tally(events, at("2025-03-13 23:05:00"), at("2025-03-14 11:00:00"));
    EXPECT_THAT(rows, ElementsAre(CombatRow{"Backstab", 1, 1, 1, 1}, CombatRow{"Teleport", 1, 0, 0, 0},
                                  CombatRow{"Challenging Strike", 1, 1, 0, 0}));
    // Each cell pairs a count with its crits: the first cell holds session and session crits, the
    // second today and today crits.
    EXPECT_THAT(ability_rows(rows), ElementsAre(PanelRow{"Backstab", "1 (1)", "1 (1)"},
                                                PanelRow{"Teleport", "1", "0"},
                                                PanelRow{"Challenging Strike", "1", "1"}));

    // A crit on an ability used before the session start shows as a dash with its bracket.
    EXPECT_THAT(ability_rows({CombatRow{"Backstab", 0, 2, 1, 1}}),
                ElementsAre(PanelRow{"Backstab", "\u2014 (1)", "2 (1)"}));
}

// Session start is 10:01:30, so the rage at 10:00 counts only for today and the stealth at 10:01
// likewise. The first flag admits the hidden and stealthed rows and the second the rages row. A
// skill is shown only if that flag is set and the skill was used.
TEST(SkillTally, RowsOnlyForUsedSkillsOfTheRightClass) {
    DatedEvents<SkillEvent> events;
    events.append("2025-03-14", parse_skill_text(crlf({
                                    log_line("2025-03-14 10:00:00", "You are exhausted!"),
                                    log_line("2025-03-14 10:01:00", "You have successfully stealthed."),
                                    log_line("2025-03-14 10:02:00", "You are hidden."),
                                    log_line("2025-03-14 10:03:00", "You are hidden."),
                                })));
    const LocalTime start = at("2025-03-14 10:01:30");
    const LocalTime now = at("2025-03-14 11:00:00");
    EXPECT_THAT(tally(events, start, now, true, true),
                ElementsAre(SkillRow{"hidden", 2, 2}, SkillRow{"stealthed", 0, 1}, SkillRow{"rages", 0, 1}));
    EXPECT_THAT(tally(events, start, now, false, true), ElementsAre(SkillRow{"rages", 0, 1}));
    EXPECT_TRUE(tally(events, start, now, false, false).empty());
    EXPECT_THAT(skill_rows(tally(events, start, now, true, false)),
                ElementsAre(PanelRow{"hidden", "2", "2"}, PanelRow{"stealthed", "0", "1"}));
}

// The bracketed part appears only for a nonzero sub. A zero count with a nonzero sub shows an em
// dash instead of the zero, and 0 with 0 shows plain "0".
TEST(PanelText, CountPair) {
    struct Case {
        std::int64_t count, sub;
        const char* text;
    } cases[] = {{12, 3, "12 (3)"}, {0, 2, "\u2014 (2)"}, {0, 0, "0"}, {7, 0, "7"}};
    for (const auto& c : cases) EXPECT_EQ(format_pair(c.count, c.sub), c.text);
}

}  // namespace
}  // namespace vessik::hotkey
