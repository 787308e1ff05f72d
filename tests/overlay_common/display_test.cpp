/*
 * Checks display helpers. clamp_to_area moves a rectangle the shortest way into a work area and
 * pins it to the area's left or top edge when it is too large. awareness_name turns an awareness
 * level into a name, with "?" for an unknown or absent level. display_scale_from_dpi divides by 96
 * and rounds to two decimals.
 */
#include "overlay_common/display.hpp"

#include <gtest/gtest.h>

namespace vessik {
namespace {

struct ClampCase {
    const char* name;
    int x, y, w, h;
    WorkArea area;
    ScreenPoint expected;
};

TEST(ClampToArea, ShortestMoveIntoTheAreaAndTopLeftWhenTooBig) {
    // Fields are left, top, right and bottom: this area spans x from 1366 to 3286.
    const WorkArea second{1366, 0, 3286, 1040};  // a monitor right of the primary
    // 2560 + 200 goes past the fallback's right edge of 1366, so x becomes 1366 − 200 = 1166, and
    // y likewise becomes 768 − 100 = 668.
    const ClampCase cases[] = {
        {"from a larger screen", 2560, 1440, 200, 100, FALLBACK_WORK_AREA, {1166, 668}},
        {"off the left edge", -50, 10, 200, 100, {0, 0, 1366, 728}, {0, 10}},
        {"wider than the area", 100, 50, 2000, 100, FALLBACK_WORK_AREA, {0, 50}},
        {"taller than the area", 10, 300, 100, 900, FALLBACK_WORK_AREA, {10, 0}},
        {"inside a second monitor stays", 1500, 100, 200, 100, second, {1500, 100}},
        {"half off the second monitor's far edge", 3200, 100, 200, 100, second, {3086, 100}},
        {"left of the second monitor", 100, 100, 200, 100, second, {1366, 100}},
        {"negative size counts as zero", 1400, 800, -5, -5, FALLBACK_WORK_AREA, {1366, 768}},
        {"exactly fitting", 0, 0, 1366, 768, FALLBACK_WORK_AREA, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(clamp_to_area(c.x, c.y, c.w, c.h, c.area), c.expected) << c.name;
}

TEST(AwarenessNames, LevelsAndUnknown) {
    EXPECT_EQ(awareness_name(0), "unaware");
    EXPECT_EQ(awareness_name(1), "system");
    EXPECT_EQ(awareness_name(2), "per-monitor");
    EXPECT_EQ(awareness_name(std::nullopt), "?");
    EXPECT_EQ(awareness_name(7), "?");
}

TEST(DisplayScale, SystemDpiToTwoDecimals) {
    // A DPI of 0 gives no scale rather than a division by zero.
    EXPECT_EQ(display_scale_from_dpi(0), std::nullopt);
    EXPECT_EQ(display_scale_from_dpi(96), 1.0);
    EXPECT_EQ(display_scale_from_dpi(120), 1.25);
    EXPECT_EQ(display_scale_from_dpi(144), 1.5);
    EXPECT_EQ(display_scale_from_dpi(168), 1.75);
    EXPECT_EQ(display_scale_from_dpi(110), 1.15);  // 1.1458...
}

}  // namespace
}  // namespace vessik
