/*
 * Checks the spell counting chain. parse_line and parse_text keep only the named character's
 * incantations and the fizzle lines from the log. attribute pairs each fizzle with a neighbouring
 * cast to label it, and tally builds per-spell session and today counts from DatedEvents.
 * CastLogTail ties these together over a log folder: poll reads new lines once for every stream,
 * and tally, reset_session and set_source work on what it holds.
 */
#include "hotkey_overlay/cast_tally.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vessik::hotkey {
namespace {

using ::testing::ElementsAre;
using test::at;
using test::crlf;
using test::log_line;
using test::ScratchDir;

// The character name matches regardless of case and surrounding spaces, and spacing around the
// colon and stars is loose; words are lower-cased and runs of spaces collapsed. Another player's
// cast, an emote that is no incantation, text after the closing star, missing stars, empty stars,
// a missing colon, an impossible date and extra text after the fizzle all give nothing. The fizzle
// line names nobody and is kept.
TEST(CastLine, OwnIncantationsAndEveryFizzle) {
    struct Case {
        std::string line;
        std::optional<CastEvent> expected;
    };
    const LocalTime t = at("2025-03-14 09:00:00");
    const Case cases[] = {
        {log_line("2025-03-14 09:00:00", "(Corwen): * bol flas *"), CastEvent{t, CastKind::cast, "bol flas"}},
        {"[2025-03-14 09:00:00]:(corwen ):*BOL   flas*", CastEvent{t, CastKind::cast, "bol flas"}},
        {log_line("2025-03-14 09:00:00", "The spell fizzles."), CastEvent{t, CastKind::fizzle, ""}},
        {log_line("2025-03-14 09:00:00", "(Corwen): * bur bur *"), CastEvent{t, CastKind::cast, "bur bur"}},
        {log_line("2025-03-14 09:00:00", "(Tamsin): * bol flas *"), std::nullopt},
        {log_line("2025-03-14 09:00:00", "(Corwen): * bows *"), std::nullopt},
        {log_line("2025-03-14 09:00:00", "(Corwen): * bol flas * again"), std::nullopt},
        {log_line("2025-03-14 09:00:00", "(Corwen): bol flas"), std::nullopt},
        {log_line("2025-03-14 09:00:00", "(Corwen): *   *"), std::nullopt},
        {log_line("2025-03-14 09:00:00", "(Corwen) * bol flas *"), std::nullopt},
        {log_line("2025-02-30 09:00:00", "(Corwen): * bol flas *"), std::nullopt},
        {log_line("2025-03-14 09:00:00", "The spell fizzles. Oops"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_line(c.line, " CORWEN"), c.expected) << c.line;
}

TEST(CastLine, Labels) {
    // Known incantations map to names; an unknown one such as "bur bur" keeps its words between
    // stars.
    EXPECT_EQ(spell_label("clar pos"), "Clumsy / Drain Mana");
    EXPECT_EQ(spell_label("flas pur rel des"), "Purifying Flames");
    EXPECT_EQ(spell_label("bur bur"), "* bur bur *");
    // The table holds 35 incantations.
    EXPECT_EQ(spell_by_incantation().size(), 35u);
    EXPECT_TRUE(is_incantation("pur des"));
    EXPECT_FALSE(is_incantation("pur dance"));
    EXPECT_FALSE(is_incantation(""));
}

CastEvent cast(const char* stamp, const char* words) { return {at(stamp), CastKind::cast, words}; }
CastEvent fizzle(const char* stamp) { return {at(stamp), CastKind::fizzle, ""}; }

// The label each fizzle was given, in order.
std::vector<std::string> fizzle_labels(const std::vector<CastEvent>& events) {
    std::vector<std::string> labels;
    // Only the attributions of fizzles are kept; casts are skipped.
    for (const Attribution& a : attribute(events, FIZZLE_PAIR_MAX_GAP_S))
        if (a.fizzles) labels.push_back(a.label);
    return labels;
}

// A fizzle pairs with the adjacent cast nearest in time, before or after it in the order given. A
// tie goes to the cast above, and a gap of 3 s is too far. A cast takes at most one fizzle, and a
// cast two places away is never considered. The expected labels show that "bur" is Magic Arrow.
TEST(CastPairing, NearestNeighbourWithinTwoSeconds) {
    const std::string bolt = "Lightning Bolt", arrow = "Magic Arrow", unpaired(UNPAIRED_LABEL);
    struct Case {
        const char* name;
        std::vector<CastEvent> events;
        std::vector<std::string> labels;
    } cases[] = {
        {"same second", {cast("2025-03-14 10:00:00", "bol flas"), fizzle("2025-03-14 10:00:00")}, {bolt}},
        {"fizzle written first",
         {fizzle("2025-03-14 10:00:00"), cast("2025-03-14 10:00:00", "bol flas")}, {bolt}},
        {"tie goes above",
         {cast("2025-03-14 09:59:59", "bol flas"), fizzle("2025-03-14 10:00:00"),
          cast("2025-03-14 10:00:01", "bur")},
         {bolt}},
        {"nearer below wins",
         {cast("2025-03-14 09:59:58", "bol flas"), fizzle("2025-03-14 10:00:00"),
          cast("2025-03-14 10:00:01", "bur")},
         {arrow}},
        {"too far", {cast("2025-03-14 09:59:57", "bol flas"), fizzle("2025-03-14 10:00:00")}, {unpaired}},
        {"a cast absorbs one fizzle",
         {fizzle("2025-03-14 10:00:00"), cast("2025-03-14 10:00:00", "bur"), fizzle("2025-03-14 10:00:00")},
         {arrow, unpaired}},
        {"only direct neighbours",
         {cast("2025-03-14 10:00:00", "bur"), fizzle("2025-03-14 10:00:00"), fizzle("2025-03-14 10:00:00")},
         {arrow, unpaired}},
    };
    for (const auto& c : cases) EXPECT_EQ(fizzle_labels(c.events), c.labels) << c.name;
}

TEST(CastPairing, OtherPlayersLinesDoNotBreakAdjacency) {
    const std::string text = crlf({
        log_line("2025-03-14 10:00:00", "The spell fizzles."),
        log_line("2025-03-14 10:00:00", "(Tamsin): * bur *"),
        log_line("2025-03-14 10:00:01", "(Corwen): * bol flas *"),
        log_line("2025-03-14 10:05:00", "(Tamsin): * bur *"),
        log_line("2025-03-14 10:05:00", "The spell fizzles."),
    });
    // parse_text drops Tamsin's lines first. That makes the 10:00:00 fizzle and Corwen's cast a
    // second later neighbours. The fizzle after Tamsin's 10:05 cast has no cast of Corwen's beside
    // it and stays unpaired.
    EXPECT_EQ(fizzle_labels(parse_text(text, "Corwen")),
              (std::vector<std::string>{"Lightning Bolt", std::string(UNPAIRED_LABEL)}));
}

DatedEvents<CastEvent> dated(std::initializer_list<std::pair<std::string, std::vector<CastEvent>>> list) {
    DatedEvents<CastEvent> d;
    for (const auto& [date, events] : list) d.append(date, events);
    return d;
}

TEST(CastTallyRows, TodayBySessionAndUnpairedHidden) {
    const auto events = dated({
        {"2025-03-14",
         {cast("2025-03-14 19:59:00", "bur"), cast("2025-03-14 20:00:00", "bol flas"),
          fizzle("2025-03-14 20:00:00"), cast("2025-03-14 20:30:00", "clar pos"),
          fizzle("2025-03-14 21:00:00")}},
    });
    // Session from 20:00, now 22:00: the 19:59 Magic Arrow counts only for today, and the bolt
    // takes the 20:00 fizzle in both columns. The unpaired 21:00 fizzle adds no row. In these
    // tests, rows follow the order of each spell's first cast.
    const auto rows = tally(events, at("2025-03-14 20:00:00"), at("2025-03-14 22:00:00"));
    EXPECT_THAT(rows, ElementsAre(SpellTally{"Magic Arrow", 0, 0, 1, 0},
                                  SpellTally{"Lightning Bolt", 1, 1, 1, 1},
                                  SpellTally{"Clumsy / Drain Mana", 1, 0, 1, 0}));
}

TEST(CastTallyRows, SessionAcrossMidnightKeepsYesterdaysSpells) {
    const auto events = dated({
        {"2025-03-13",
         {cast("2025-03-13 22:00:00", "pur"), cast("2025-03-13 23:30:00", "bur")}},
        // A line stamped before midnight in today's file counts for today's file.
        {"2025-03-14",
         {cast("2025-03-13 23:59:50", "bur"), cast("2025-03-14 00:10:00", "rel")}},
    });
    // The 22:00 "pur" falls before the session and is not in today's file, so it gets no row. The
    // 23:59:50 cast counts for today because it sits in today's file, even though it is stamped
    // yesterday, unlike arrow moves. That gives Magic Arrow 2 in the session and 1 today.
    const auto rows = tally(events, at("2025-03-13 23:00:00"), at("2025-03-14 00:20:00"));
    EXPECT_THAT(rows, ElementsAre(SpellTally{"Magic Arrow", 2, 0, 1, 0},
                                  SpellTally{"Holy Arrow", 1, 0, 1, 0}));
}

TEST(CastLogTail, OneReadFeedsEveryStreamAndTheTally) {
    ScratchDir dir;
    const std::string name = "Log 2025-03-14 - corwen.txt";
    // The fixture is copied under a lower-case character name, and a tail built for "Corwen" still
    // finds it.
    std::filesystem::copy_file(test::fixture("Log 2025-03-14 - Corwen.txt"), dir.path() / name);
    CastLogTail tail(dir.path(), "Corwen", at("2025-03-14 08:00:00"));
    // poll returns true here after reading the file.
    EXPECT_TRUE(tail.poll(at("2025-03-14 09:30:00")));

    const auto* casts = tail.cast_events().find("2025-03-14");
    ASSERT_NE(casts, nullptr);
    EXPECT_EQ(casts->size(), 4u);  // the 23:59:50 cast, a cast, a fizzle, clar pos
    ASSERT_NE(tail.arrow_moves().find("2025-03-14"), nullptr);
    EXPECT_EQ(tail.arrow_moves().find("2025-03-14")->size(), 6u);
    EXPECT_EQ(tail.combat_events().find("2025-03-14")->size(), 3u);
    EXPECT_EQ(tail.skill_events().find("2025-03-14")->size(), 2u);

    const CastTally t = tail.tally(at("2025-03-14 09:30:00"));
    EXPECT_EQ(t.character, "Corwen");
    EXPECT_EQ(t.today_date, "2025-03-14");
    ASSERT_TRUE(t.today_path.has_value());
    EXPECT_EQ(t.today_path->filename(), name);
    EXPECT_THAT(t.rows, ElementsAre(SpellTally{"Lightning Bolt", 1, 1, 2, 1},
                                    SpellTally{"Clumsy / Drain Mana", 1, 0, 1, 0}));
    EXPECT_EQ(tail.pair_rule(), "nearest");

    // A new day with no file yet: nothing for today, the session keeps its counts.
    tail.poll(at("2025-03-15 00:01:00"));
    const CastTally next = tail.tally(at("2025-03-15 00:01:00"));
    EXPECT_FALSE(next.today_path.has_value());
    EXPECT_THAT(next.rows, ElementsAre(SpellTally{"Lightning Bolt", 1, 1, 0, 0},
                                       SpellTally{"Clumsy / Drain Mana", 1, 0, 0, 0}));
}

TEST(CastLogTail, ResetAndSourceChange) {
    ScratchDir dir;
    dir.write("Log 2025-03-14 - Corwen.txt",
              crlf({log_line("2025-03-14 19:59:00", "(Corwen): * bur *"),
                    log_line("2025-03-14 20:00:00", "(Corwen): * bur *")}));
    dir.write("Log 2025-03-14 - Tamsin.txt", crlf({log_line("2025-03-14 19:00:00", "(Tamsin): * pur *")}));
    CastLogTail tail(dir.path(), "Corwen", at("2025-03-14 08:00:00"));
    tail.poll(at("2025-03-14 21:00:00"));
    // reset_session after the poll recounts the session from 20:00 inclusive. That leaves one of
    // the two casts in the session, while today keeps both.
    tail.reset_session(at("2025-03-14 20:00:00"));
    EXPECT_THAT(tail.tally(at("2025-03-14 21:00:00")).rows,
                ElementsAre(SpellTally{"Magic Arrow", 1, 0, 2, 0}));

    // After switching to Tamsin, the tally is empty until the next poll reads her file. Her 19:00
    // cast is before the kept 20:00 start, so it counts only for today.
    EXPECT_TRUE(tail.set_source(dir.path(), "Tamsin"));
    EXPECT_TRUE(tail.tally(at("2025-03-14 21:00:00")).rows.empty());
    tail.poll(at("2025-03-14 21:00:00"));
    EXPECT_THAT(tail.tally(at("2025-03-14 21:00:00")).rows,
                ElementsAre(SpellTally{"Lesser Heal", 0, 0, 1, 0}));
    EXPECT_EQ(tail.session_start(), at("2025-03-14 20:00:00"));
}

TEST(CastPanelText, SpellRows) {
    // The today column shows an em dash for no casts beside 2 fizzles; a spell with no fizzles
    // shows bare counts.
    EXPECT_THAT(spell_rows({SpellTally{"Lightning Bolt", 12, 3, 0, 2}, SpellTally{"Poison", 0, 0, 7, 0}}),
                ElementsAre(PanelRow{"Lightning Bolt", "12 (3)", "\u2014 (2)"}, PanelRow{"Poison", "0", "7"}));
}

}  // namespace
}  // namespace vessik::hotkey
