/*
 * Checks draw_checkbox, which renders a square checkbox image in the settings theme, and
 * CheckboxArt, which caches those images. Pixels are compared by colour distance so that edge
 * blending can shift them a little. Off is a wine outline on the given background, on is a wine
 * fill with a parchment tick, and disabled swaps in the rule colour.
 */
#include "overlay_pack/checkbox_art.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "overlay_pack/settings_theme.hpp"

namespace vessik::pack {
namespace {

// The distance is the sum of absolute channel differences. Under 6 means almost exact; 90 allows a
// border pixel blended with the page.
int distance(imaging::Rgb a, imaging::Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(CheckboxArt, OffIsAnOutlineOnThePageColour) {
    const auto img = draw_checkbox(false, true, theme::PARCH, 14);
    ASSERT_EQ(img.width(), 14);
    ASSERT_EQ(img.height(), 14);
    EXPECT_LT(distance(img.at(7, 7), theme::PARCH), 6);  // hollow
    EXPECT_LT(distance(img.at(0, 7), theme::WINE), 90);  // border in wine
    EXPECT_LT(distance(img.at(7, 0), theme::WINE), 90);
}

TEST(CheckboxArt, OnIsFilledWithAParchmentTick) {
    const auto img = draw_checkbox(true, true, theme::PARCH, 14);
    EXPECT_LT(distance(img.at(11, 11), theme::WINE), 30);  // filled away from the tick
    // Along the tick's lower arm some pixel is close to parchment.
    int best = 1000;
    for (int y = 7; y <= 10; ++y)
        for (int x = 4; x <= 7; ++x) best = std::min(best, distance(img.at(x, y), theme::PARCH));
    EXPECT_LT(best, 60);
}

TEST(CheckboxArt, DisabledUsesTheRuleColour) {
    const auto img = draw_checkbox(true, false, theme::FIELD, 14);
    EXPECT_LT(distance(img.at(11, 11), theme::RULE), 30);
    const auto off = draw_checkbox(false, false, theme::FIELD, 14);
    EXPECT_LT(distance(off.at(7, 7), theme::FIELD), 6);
}

TEST(CheckboxArt, ScalesWithTheDisplay) {
    // At 144 dpi the box is 21 pixels, one and a half times the 14 used at the other call sites.
    // The fill is therefore sampled further in, at 17.
    const auto img = draw_checkbox(true, true, theme::PARCH, theme::scaled(theme::CHECK_PX, 144));
    EXPECT_EQ(img.width(), 21);
    EXPECT_LT(distance(img.at(17, 17), theme::WINE), 30);
}

TEST(CheckboxArt, CacheDrawsEachVariantOnce) {
    CheckboxArt art;
    const imaging::RgbImage* first = &art.get(true, true, theme::PARCH, 14);
    EXPECT_EQ(&art.get(true, true, theme::PARCH, 14), first);
    EXPECT_EQ(art.size(), 1u);
    // State, enabled flag, background and size are each part of the cache key, so the five
    // distinct calls make five entries.
    EXPECT_NE(art.get(true, true, theme::PARCH_DARK, 14), *first);  // background is part of the key
    EXPECT_NE(art.get(false, true, theme::PARCH, 14), *first);
    art.get(true, false, theme::PARCH, 14);
    art.get(true, true, theme::PARCH, 21);
    EXPECT_EQ(art.size(), 5u);
    // Adding entries does not move earlier images, so a caller may keep a reference across later
    // gets.
    EXPECT_EQ(&art.get(true, true, theme::PARCH, 14), first);  // references stay valid
}

}  // namespace
}  // namespace vessik::pack
