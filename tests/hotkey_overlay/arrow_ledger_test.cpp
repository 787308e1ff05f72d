/*
 * Checks how arrow counts come out of the game log. parse_arrow_line turns one stamped line into
 * an ArrowMove with a quantity, a verb and a direction. find_anchors pairs a drop with a take of
 * the same quantity into a known count. tally measures arrows shot between consecutive anchors,
 * for a session window and a today window. arrow_footer and arrow_rows turn an ArrowTally into the
 * panel's texts, and the helpers below build moves and DatedEvents by hand so each step is tested
 * apart from log reading.
 */
#include "hotkey_overlay/arrow_ledger.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vessik::hotkey {
namespace {

using ::testing::ElementsAre;
using test::at;
using test::log_line;

// Direction is +1 for verbs that add arrows, -1 for those that remove them, and 0 for a bare
// "Given", whose direction the line does not say. A missing number counts as one, the noun's case
// and a doubled trailing s are tolerated, and a tab or trailing spaces around the quantity are
// allowed. Merchant trades, other kinds of arrow, a lower-case verb, wrong spacing around the
// colon, an unknown verb, a missing noun and a quantity too large for the count all give no move.
TEST(ArrowLine, MovementsOfArrowsOnly) {
    const LocalTime t = at("2025-03-14 09:00:00");
    struct Case {
        std::string message;
        std::optional<ArrowMove> expected;
    } cases[] = {
        {"Taken:  5 Arrows", ArrowMove{t, 5, "taken", 1}},
        {"Taken:  Arrow", ArrowMove{t, 1, "taken", 1}},
        {"Taken from Tamsin:  20 Arrows", ArrowMove{t, 20, "taken from", 1}},
        {"Given to Old Bob the 2nd:  3 arrows  ", ArrowMove{t, 3, "given to", -1}},
        {"Withdrawn:\t100 Arrows", ArrowMove{t, 100, "withdrawn", 1}},
        {"Bought:  50 Arrows", ArrowMove{t, 50, "bought", 1}},
        {"Reward:  10 Arrowss", ArrowMove{t, 10, "reward", 1}},
        {"Dropped:  5 ARROWS", ArrowMove{t, 5, "dropped", -1}},
        {"Deposited:  7 Arrows", ArrowMove{t, 7, "deposited", -1}},
        {"Sold:  7 Arrows", ArrowMove{t, 7, "sold", -1}},
        {"Given:  5 Arrows", ArrowMove{t, 5, "given", 0}},
        {"Sold to Merchant:  7 Arrows", std::nullopt},
        {"Bought from Merchant:  7 Arrows", std::nullopt},
        {"Taken:  1 Magic Arrow", std::nullopt},
        {"Taken:  The True Arrow", std::nullopt},
        {"Bound Magic Arrow to F1.", std::nullopt},
        {"taken:  5 Arrows", std::nullopt},
        {"Taken:5 Arrows", std::nullopt},
        {"Taken :  5 Arrows", std::nullopt},
        {"Stolen:  5 Arrows", std::nullopt},
        {"Taken:  5", std::nullopt},
        {"Taken:  99999999999999999999999 Arrows", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_arrow_line(log_line("2025-03-14 09:00:00", c.message)), c.expected) << c.message;
    // A stamp with month 13 fails to parse, so the whole line is rejected even though its message
    // is valid.
    EXPECT_FALSE(parse_arrow_line(log_line("2025-13-14 09:00:00", "Taken:  5 Arrows")).has_value());
}

// Derives the direction as parse_arrow_line does for the verbs these tests pass: "taken" and
// "taken from" add, "given" is 0, and every other verb used here removes.
ArrowMove move(const char* stamp, const char* verb, std::int64_t qty) {
    const int dir = std::string_view(verb).starts_with("taken") ? 1 : std::string_view(verb) == "given" ? 0 : -1;
    return {at(stamp), qty, verb, dir};
}

// An anchor is stamped at the take and carries its quantity. The gap is inclusive: 09:00:00 to
// 09:01:00 passes and 09:01:01 fails. A take from another player never closes a drop, and of two
// matching drops only one is used.
TEST(ArrowAnchors, DropAndTakeOfTheSameQuantityWithinAMinute) {
    struct Case {
        const char* name;
        std::vector<ArrowMove> moves;
        std::vector<Anchor> anchors;
    } cases[] = {
        {"round trip",
         {move("2025-03-14 09:00:00", "dropped", 5), move("2025-03-14 09:00:13", "taken", 5)},
         {Anchor{at("2025-03-14 09:00:13"), 5}}},
        {"other quantity", {move("2025-03-14 09:00:00", "dropped", 5), move("2025-03-14 09:00:13", "taken", 4)}, {}},
        {"too late", {move("2025-03-14 09:00:00", "dropped", 5), move("2025-03-14 09:01:01", "taken", 5)}, {}},
        {"at 60 s", {move("2025-03-14 09:00:00", "dropped", 5), move("2025-03-14 09:01:00", "taken", 5)},
         {Anchor{at("2025-03-14 09:01:00"), 5}}},
        {"taken from is no pick-up",
         {move("2025-03-14 09:00:00", "dropped", 5), move("2025-03-14 09:00:10", "taken from", 5)}, {}},
        {"one take closes one drop",
         {move("2025-03-14 09:00:00", "dropped", 5), move("2025-03-14 09:00:05", "dropped", 5),
          move("2025-03-14 09:00:10", "taken", 5)},
         {Anchor{at("2025-03-14 09:00:10"), 5}}},
    };
    for (const auto& c : cases) EXPECT_EQ(find_anchors(c.moves).anchors, c.anchors) << c.name;
}

DatedEvents<ArrowMove> by_date(const std::string& date, std::vector<ArrowMove> moves) {
    DatedEvents<ArrowMove> d;
    d.append(date, std::move(moves));
    return d;
}

TEST(ArrowLedger, ShotsBetweenAnchors) {
    // Anchors at 240, 200 and 220 make two segments. The first gains 20 taken from and has 5 given
    // of unknown direction, so 240 + 20 - 200 = 60 shot. The second rises from 200 to 220 with
    // nothing between and yields 0, not -20.
    const auto moves = by_date("2025-03-14", {
        move("2025-03-14 09:00:00", "dropped", 240), move("2025-03-14 09:00:10", "taken", 240),
        move("2025-03-14 09:30:00", "taken from", 20),
        move("2025-03-14 09:40:00", "given", 5),
        move("2025-03-14 10:00:00", "dropped", 200), move("2025-03-14 10:00:10", "taken", 200),
        // Nothing between: 200 then 220 is no negative count.
        move("2025-03-14 11:00:00", "dropped", 220), move("2025-03-14 11:00:10", "taken", 220),
    });
    const ArrowTally t = tally(moves, at("2025-03-14 08:00:00"), at("2025-03-14 12:00:00"));
    // ArrowWindow fields, as the rows below show, are picked up, dropped or banked, given, and
    // shot. The anchor drops and takes themselves are not counted as picked up or dropped.
    EXPECT_EQ(t.session, (ArrowWindow{20, 0, 5, 60}));
    EXPECT_EQ(t.today, (ArrowWindow{20, 0, 5, 60}));
    EXPECT_EQ(t.anchors_seen, 3);
    EXPECT_EQ(t.last_anchor, (Anchor{at("2025-03-14 11:00:10"), 220}));
    EXPECT_EQ(shots_between(100, 120, 0, 0), 0);
    // The footer reports the last anchor's quantity and its stamp cut to hours and minutes.
    EXPECT_EQ(arrow_footer(t), "counted 220 at 11:00 \u00b7 re-drop to re-count");
    // Shot comes first. Each row's pair is session then today, which are equal here because the
    // session starts before every move.
    EXPECT_THAT(arrow_rows(t), ElementsAre(PanelRow{"arrows shot", "60", "60"},
                                           PanelRow{"\u00b7 picked up", "20", "20"},
                                           PanelRow{"\u00b7 dropped / banked", "0", "0"},
                                           PanelRow{"\u00b7 given (direction?)", "5", "5"}));
}

// One anchor leaves no segment, so shot stays empty and shows as an em dash. The later drop of 30
// and take of 10 differ in quantity and are ten minutes apart, so they form no anchor and stay
// pending: 10 gained and 30 lost show as -20 since. No given move occurs and no given row appears.
TEST(ArrowLedger, OneAnchorShowsNoShotsAndThePendingDifference) {
    const auto moves = by_date("2025-03-14", {
        move("2025-03-14 09:00:00", "dropped", 100), move("2025-03-14 09:00:10", "taken", 100),
        move("2025-03-14 09:10:00", "dropped", 30), move("2025-03-14 09:20:00", "taken", 10),
    });
    const ArrowTally t = tally(moves, at("2025-03-14 08:00:00"), at("2025-03-14 12:00:00"));
    EXPECT_FALSE(t.session.shot.has_value());
    EXPECT_EQ(t.pending_gained, 10);
    EXPECT_EQ(t.pending_lost, 30);
    EXPECT_EQ(arrow_footer(t), "counted 100 at 09:00 \u00b7 -20 since \u00b7 re-drop to re-count");
    EXPECT_THAT(arrow_rows(t), ElementsAre(PanelRow{"arrows shot", "\u2014", "\u2014"},
                                           PanelRow{"\u00b7 picked up", "10", "10"},
                                           PanelRow{"\u00b7 dropped / banked", "30", "30"}));

    // With only a gain after the anchor, the footer shows a plus sign.
    const auto more = by_date("2025-03-14", {
        move("2025-03-14 09:00:00", "dropped", 100), move("2025-03-14 09:00:10", "taken", 100),
        move("2025-03-14 09:20:00", "taken", 10)});
    EXPECT_EQ(arrow_footer(tally(more, at("2025-03-14 08:00:00"), at("2025-03-14 12:00:00"))),
              "counted 100 at 09:00 \u00b7 +10 since \u00b7 re-drop to re-count");
    // With no moves at all, the footer asks for the first drop and pick-up.
    EXPECT_EQ(arrow_footer(tally({}, at("2025-03-14 08:00:00"), at("2025-03-14 12:00:00"))),
              "drop your arrows and pick them up to start counting");
}

TEST(ArrowLedger, WindowsBySessionStartAndByStampDate) {
    // Two anchors, 50 at 23:00:10 yesterday and 40 at 00:30:05 today, with 7 and 3 taken from
    // between them, make one segment of 50 + 10 - 40 = 20 shot.
    DatedEvents<ArrowMove> moves;
    moves.append("2025-03-13", {move("2025-03-13 23:00:00", "dropped", 50), move("2025-03-13 23:00:10", "taken", 50),
                                move("2025-03-13 23:30:00", "taken from", 7)});
    // Stored under today's file but stamped yesterday: counts for yesterday's window.
    moves.append("2025-03-14", {move("2025-03-13 23:59:50", "taken from", 3),
                                move("2025-03-14 00:30:00", "dropped", 40), move("2025-03-14 00:30:05", "taken", 40),
                                move("2025-03-14 00:40:00", "deposited", 2)});
    // A segment that began before the session start counts whole in the session.
    const ArrowTally t = tally(moves, at("2025-03-14 00:00:00"), at("2025-03-14 01:00:00"));
    // Session from 00:00: the 3 taken from is stamped 23:59:50 and falls outside, the 2 deposited
    // at 00:40 counts, and the segment's whole 20 counts because it ends inside.
    EXPECT_EQ(t.session, (ArrowWindow{0, 2, 0, 20}));
    EXPECT_EQ(t.today, (ArrowWindow{0, 2, 0, 20}));
    // Moving the session start to 23:45 takes in the 3 at 23:59:50 but still not the 7 at 23:30.
    const ArrowTally before = tally(moves, at("2025-03-13 23:45:00"), at("2025-03-14 01:00:00"));
    EXPECT_EQ(before.session, (ArrowWindow{3, 2, 0, 20}));
    // Segments exist, but none ends in the window: a measured zero, not "not counted".
    const ArrowTally later = tally(moves, at("2025-03-14 00:45:00"), at("2025-03-15 01:00:00"));
    // A now on 2025-03-15 makes today an empty day. A session from 00:45 misses both the segment's
    // end and the 00:40 deposit.
    EXPECT_EQ(later.session.shot, 0);
    EXPECT_EQ(later.today, (ArrowWindow{0, 0, 0, 0}));
}

}  // namespace
}  // namespace vessik::hotkey
