/*
 * Checks WheelAccumulator against a table of scripted scrolls. Each case feeds its deltas to a
 * fresh accumulator, compares the notch count every add returned, then compares the remainder left
 * at the end. In the table, 120 makes one notch, and smaller steps add up until they reach it.
 * Mixed sizes and zero deltas are covered, and so are reversals, where the cases show that
 * leftover movement from the other direction is dropped before counting resumes.
 */
#include "overlay_common/wheel_accumulator.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vessik {
namespace {

// One scripted scroll. notches holds one entry per delta. For example, {30, 120} gives {0, 1} and
// leaves a rest of 30, because 150 is one notch plus 30.
struct WheelCase {
    std::string name;
    std::vector<int> deltas;
    std::vector<int> notches;  // what each add returns
    int rest;                  // kept after the last
};

// Touchpad steps of 30, fine wheels of 60 and mouse notches of 120, each turned both ways.
const std::vector<WheelCase> WHEEL_CASES = {
    {"four 30s make a notch", {30, 30, 30, 30}, {0, 0, 0, 1}, 0},
    {"four -30s make a notch down", {-30, -30, -30, -30}, {0, 0, 0, -1}, 0},
    {"30s keep counting past a notch", {30, 30, 30, 30, 30, 30, 30, 30, 30}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 30},
    {"30s back the other way drop what was kept", {30, 30, 30, -30, -30, -30, -30}, {0, 0, 0, 0, 0, 0, -1}, 0},
    {"30 down then up is no scroll", {-30, 30, -30, 30}, {0, 0, 0, 0}, 30},
    {"two 60s make a notch", {60, 60, 60}, {0, 1, 0}, 60},
    {"60 up then 60s down", {60, -60, -60, 60}, {0, 0, -1, 0}, 60},
    {"-60 then 120 up: the half notch down is dropped", {-60, 120}, {0, 1}, 0},
    {"mouse notches both ways", {120, 120, -120, 120, -240}, {1, 1, -1, 1, -2}, 0},
    {"a notch after 30 up keeps the 30", {30, 120}, {0, 1}, 30},
    {"a notch down after 30 up drops the 30", {30, -120}, {0, -1}, 0},
    {"mixed sizes add up", {30, 60, 30, -60, -60, -30, -30, -60}, {0, 0, 1, 0, -1, 0, 0, -1}, 0},
    {"no delta changes nothing", {90, 0, 30}, {0, 0, 1}, 0},
};

// Each case gets its own accumulator, so a rest can't leak from one case into the next.
TEST(WheelAccumulator, CountsWholeNotchesAndDropsTheRestOnATurnBack) {
    for (const WheelCase& c : WHEEL_CASES) {
        WheelAccumulator wheel;
        std::vector<int> got;
        for (int delta : c.deltas) got.push_back(wheel.add(delta));
        EXPECT_EQ(got, c.notches) << c.name;
        // Comparing the rest separately catches a case whose notches match but whose leftover
        // differs, as in "30 down then up", which ends on a rest of 30.
        EXPECT_EQ(wheel.rest(), c.rest) << c.name;
    }
}

}  // namespace
}  // namespace vessik
