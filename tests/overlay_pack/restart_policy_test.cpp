/*
 * Checks RestartPolicy. It is told of each end of an overlay process: the exit code if one was
 * seen, whether the stop was on purpose, and the start and end times in seconds. It answers leave
 * alone, restart after a delay, or give up. Exit 0 and deliberate stops are left alone; other ends
 * back off 2 s, 10 s, then 60 s, and it gives up once three fall within ten minutes. reset clears
 * that history, and crash_notice turns a decision into the notice text.
 */
#include "overlay_pack/restart_policy.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace vessik::pack {
namespace {

using Kind = RestartDecision::Kind;

// One process end to feed to policy.ended, with the decision expected; every time is in seconds on
// one clock.
struct End {
    double started_at;
    double at;
    std::optional<std::uint32_t> exit_code;
    bool on_purpose;
    Kind want;
    double want_delay;  // for a restart
};

TEST(RestartPolicy, BacksOffThenGivesUpAfterThreeEndsInTenMinutes) {
    struct Case {
        const char* name;
        std::vector<End> ends;
    };
    const std::uint32_t AV = 0xC0000005;
    // In the ten-minute-run case, the third process ran from 22 to 1000 s, longer than ten
    // minutes, so its crash restarts at 2 s again instead of 60 s.
    const Case cases[] = {
        {"an exit with 0 is left alone", {{0, 30, 0u, false, Kind::leave_alone, 0}}},
        {"the player's or the pack's stop is left alone, whatever the code",
         {{0, 30, 1u, true, Kind::leave_alone, 0}, {40, 50, std::nullopt, true, Kind::leave_alone, 0}}},
        {"three crashes in a row: 2 s, 10 s, then kept stopped",
         {{0, 5, AV, false, Kind::restart, 2},
          {7, 20, AV, false, Kind::restart, 10},
          {30, 40, 3u, false, Kind::give_up, 0}}},
        {"a code never seen (killed from outside) counts as a crash",
         {{0, 5, std::nullopt, false, Kind::restart, 2}}},
        {"ends spread out: the third delay, and no giving up while fewer than 3 lie within 10 minutes",
         {{0, 300, AV, false, Kind::restart, 2},
          {302, 800, AV, false, Kind::restart, 10},
          {810, 1000, AV, false, Kind::restart, 60},    // 300 has left the window
          {1060, 1500, AV, false, Kind::restart, 60}}},  // so has 800: two within it
        {"a run of ten minutes starts the back-off anew",
         {{0, 5, AV, false, Kind::restart, 2},
          {7, 20, AV, false, Kind::restart, 10},
          {22, 1000, AV, false, Kind::restart, 2}}},
        {"exits 0 between crashes do not count",
         {{0, 5, AV, false, Kind::restart, 2},
          {7, 8, 0u, false, Kind::leave_alone, 0},
          {9, 20, AV, false, Kind::restart, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh policy for each case, because it keeps the history of earlier ends between
        // calls.
        RestartPolicy policy;
        for (const End& e : c.ends) {
            SCOPED_TRACE(e.at);
            const RestartDecision got = policy.ended(e.exit_code, e.on_purpose, e.started_at, e.at);
            EXPECT_EQ(got.kind, e.want);
            if (e.want == Kind::restart) EXPECT_EQ(got.delay_s, e.want_delay);
        }
    }
}

TEST(RestartPolicy, StartingAgainByHandForgetsThePastCrashes) {
    RestartPolicy policy;
    policy.ended(1u, false, 0, 1);
    policy.ended(1u, false, 3, 4);
    // Crashes ending at 1, 4 and 15 s all lie within ten minutes, so the third one gives up.
    EXPECT_EQ(policy.ended(1u, false, 14, 15).kind, Kind::give_up);
    policy.reset();
    // After reset the next crash counts as the first again: restart in 2 s.
    const RestartDecision next = policy.ended(1u, false, 20, 21);
    EXPECT_EQ(next.kind, Kind::restart);
    EXPECT_EQ(next.delay_s, 2.0);
}

TEST(RestartPolicy, TheNoticeNamesTheOverlayAndWhatThePackDid) {
    EXPECT_EQ(crash_notice("Party Buffs", Kind::restart), "Party Buffs stopped unexpectedly and was restarted");
    // The give-up notice states the three tries, matching the count at which the policy stops.
    EXPECT_EQ(crash_notice("World Map", Kind::give_up), "World Map stopped unexpectedly and was stopped after 3 tries");
}

}  // namespace
}  // namespace vessik::pack
