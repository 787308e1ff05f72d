/*
 * Tests the readout cluster, a row of tiles drawn into one image whose pixels are either the
 * transparent key or a few flat inks. render_cluster combines the mana reading and its Countdown,
 * the optional heal reading and heal clock, the buff state and ClusterOptions at a given time. It
 * returns no image when there is nothing to show. A Countdown restarts only when the observed
 * count changes, and flash_factor scales every ink of a flashing cluster together. Tile sizes
 * follow the tile size, and the set-up placeholder can be wrapped in a drag plate.
 */
#include "buff_tracker/readout_cluster.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace vessik::buff_tracker {
namespace {

using imaging::Rgb;
using imaging::RgbImage;

const ReadoutFonts& shipped_fonts() {
    // The fonts are loaded once from the source data folder and shared by every test that uses the
    // default argument.
    static const ReadoutFonts fonts({std::filesystem::path(VESSIK_SOURCE_DATA_DIR) / "fonts"});
    return fonts;
}

PotionReading reading(ReadState state, int marks = 0) {
    // A reading in the given state with the given number of marks. The text "test" is only its
    // reason.
    PotionReading r = PotionReading::not_read(state, "test");
    r.marks = marks;
    return r;
}

// Every pixel is the key or one of the given inks: nothing blended between them.
void expect_only(const RgbImage& image, std::set<std::tuple<int, int, int>> allowed) {
    // The key is always allowed, so callers list only their inks. The ASSERT leaves the helper at
    // the first blended pixel instead of reporting every one.
    allowed.insert({TRANSPARENT_KEY.r, TRANSPARENT_KEY.g, TRANSPARENT_KEY.b});
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgb p = image.at(x, y);
            ASSERT_TRUE(allowed.count({p.r, p.g, p.b})) << "pixel (" << x << ", " << y << ") is " << int(p.r) << ","
                                                        << int(p.g) << "," << int(p.b);
        }
}

std::tuple<int, int, int> t3(Rgb c) { return {c.r, c.g, c.b}; }

int count_colour(const RgbImage& image, Rgb colour, int x0 = 0, int x1 = -1) {
    // A negative x1 means up to the right edge, so the count covers columns x0 up to but not
    // including x1, over every row.
    if (x1 < 0) x1 = image.width();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x) n += image.at(x, y) == colour;
    return n;
}

struct ReadoutCluster : ::testing::Test {
    Countdown mana_clock{tier_seconds()};
    Countdown heal_clock{heal_tier_seconds()};
    BuffState buffs;
    ClusterOptions options;
    // Buff tiles are off unless a test turns them on, so by default the width is only the potion
    // tiles.
    ReadoutCluster() { options.show_buffs = false; }

    std::optional<RgbImage> render(const PotionReading& mana, double now, const PotionReading* heal = nullptr,
                                   const ReadoutFonts& fonts = shipped_fonts()) {
        return render_cluster(mana, mana_clock, buffs, options, now, heal, heal_clock, fonts);
    }
};

TEST(ReadoutCountdown, RestartsOnTransitionsOnlyAndFloorsAtZero) {
    Countdown clock(tier_seconds());
    EXPECT_EQ(clock.remaining(0.0), std::nullopt);
    clock.observe(2, 10.0);
    // Count 2 gives 12 s in the tier table. At 15.2, which is 5.2 s after the observation, 6.8 s
    // are left.
    EXPECT_DOUBLE_EQ(*clock.remaining(15.2), 12.0 - 5.2);
    clock.observe(2, 14.0);  // same count: the clock keeps running
    EXPECT_DOUBLE_EQ(*clock.remaining(15.2), 12.0 - 5.2);
    // Thirty seconds after the start the time left stays at 0 instead of going negative.
    EXPECT_DOUBLE_EQ(*clock.remaining(40.0), 0.0);
    clock.observe(1, 41.0);
    // A new count restarts the clock from its own tier: count 1 gives 7 s.
    EXPECT_DOUBLE_EQ(*clock.remaining(41.0), 7.0);
    clock.observe(5, 42.0);  // not in the table
    EXPECT_EQ(clock.remaining(42.0), std::nullopt);
    clock.observe(0, 43.0);
    EXPECT_EQ(clock.remaining(43.0), std::nullopt);
    Countdown heal(heal_tier_seconds());
    heal.observe(3, 0.0);
    // Heal count 3 gives 10 s in its own table, so 9 s are left one second later.
    EXPECT_DOUBLE_EQ(*heal.remaining(1.0), 9.0);
}

TEST(ReadoutFlash, TriangleWaveOverThePeriod) {
    // The flash has a 0.9 s period. It is dimmest at phase 0, full at half a period, halfway up
    // the ramp at a quarter period, and back at full seven periods later.
    EXPECT_NEAR(flash_factor(0.0), FLASH_DIM, 1e-9);
    EXPECT_NEAR(flash_factor(0.45), 1.0, 1e-9);
    EXPECT_NEAR(flash_factor(0.225), FLASH_DIM + 0.29, 1e-9);
    EXPECT_NEAR(flash_factor(0.9 * 7 + 0.45), 1.0, 1e-9);
    EXPECT_EQ(scale_colour(NAMEPLATE_GREEN, 0.5), (Rgb{31, 124, 47}));
    // One hyphen per mark, and an empty string for none.
    EXPECT_EQ(mark_text(0), "");
    EXPECT_EQ(mark_text(3), "---");
}

TEST(ReadoutLayout, SizesFollowTheTileSize) {
    struct Case { int t, potion_w, buff_h, gap, stroke; };
    // At t = 17 the potion tile is 26 wide and the gap is 3, which the cluster widths below rely
    // on. The t = 5 case shows the lower limits: buff_h stays 12 and the potion width does not
    // shrink with t.
    for (const Case c : {Case{17, 26, 12, 3, 1}, Case{24, 37, 17, 4, 2}, Case{34, 53, 24, 5, 2},
                         Case{5, 19, 12, 2, 1}}) {
        const auto layout = cluster_layout(c.t);
        EXPECT_EQ(layout.potion_w, c.potion_w) << c.t;
        EXPECT_EQ(layout.buff_h, c.buff_h) << c.t;
        EXPECT_EQ(layout.gap, c.gap) << c.t;
        EXPECT_EQ(layout.stroke, c.stroke) << c.t;
    }
}

TEST_F(ReadoutCluster, NothingToSayGivesNoPicture) {
    // Nothing is drawn for an OK reading with no marks, for a row that wasn't found, or for a heal
    // reading that is also clean. With potions hidden even a failed read shows nothing.
    EXPECT_EQ(render(reading(ReadState::OK, 0), 0.0), std::nullopt);
    EXPECT_EQ(render(reading(ReadState::ROW_NOT_FOUND), 0.0), std::nullopt);
    const auto clean_heal = reading(ReadState::OK, 0);
    EXPECT_EQ(render(reading(ReadState::OK, 0), 0.0, &clean_heal), std::nullopt);
    options.show_potions = false;
    EXPECT_EQ(render(reading(ReadState::PANEL_NOT_FOUND), 0.0), std::nullopt);
}

TEST_F(ReadoutCluster, FailedReadsDrawAQuestionMarkTile) {
    for (const auto state : {ReadState::PANEL_NOT_FOUND, ReadState::NO_FRAME, ReadState::NO_REGION}) {
        const auto picture = render(reading(state), 0.0);
        ASSERT_TRUE(picture) << state_name(state);
        // One potion tile at the default tile size: 26 x 17.
        EXPECT_EQ(picture->width(), 26);
        EXPECT_EQ(picture->height(), 17);
        expect_only(*picture, {t3(NAMEPLATE_GREEN), t3(MANA_FILL)});  // no flash without marks
        EXPECT_GT(count_colour(*picture, NAMEPLATE_GREEN, 14, 24), 5) << "question mark right of the flask";
        EXPECT_GT(count_colour(*picture, MANA_FILL), 5) << "liquid";
    }
}

TEST_F(ReadoutCluster, MarksFlashTheWholeClusterAndShowWithoutNumberBelowTwenty) {
    mana_clock.observe(2, 0.0);
    buffs.reflective_armor = true;
    options.show_buffs = true;
    const auto dim = render(reading(ReadState::OK, 2), 0.0);
    const auto bright = render(reading(ReadState::OK, 2), 0.45);
    ASSERT_TRUE(dim && bright);
    // A 12-wide buff tile, a 3 px gap, then the 26-wide potion tile.
    EXPECT_EQ(dim->width(), 12 + 3 + 26);
    EXPECT_EQ(dim->height(), 17);
    const Rgb dim_green = scale_colour(NAMEPLATE_GREEN, FLASH_DIM);
    expect_only(*dim, {t3(dim_green), t3(scale_colour(MANA_FILL, FLASH_DIM))});
    expect_only(*bright, {t3(NAMEPLATE_GREEN), t3(MANA_FILL)});
    EXPECT_GT(count_colour(*dim, dim_green, 0, 12), 5) << "the buff tile flashes too";
    // The hyphens survive the ink threshold, right of the flask (the tile starts at 15).
    auto hyphen_ink = [](const RgbImage& image) {
        return count_colour(crop(image, imaging::Rect{15 + 13, 2, 15 + 24, 15}), NAMEPLATE_GREEN);
    };
    // Compares hyphen ink for one mark and for two marks at the same bright phase.
    const int one = hyphen_ink(*render(reading(ReadState::OK, 1), 0.45));
    EXPECT_GE(one, 2);
    EXPECT_GT(hyphen_ink(*bright), one) << "one hyphen per mark";
    // No number at t = 17: the picture does not depend on the time left.
    Countdown later(tier_seconds());
    // This clock has 6.6 s left at time 0, against 12 s for mana_clock. Equal pictures show that
    // no number is drawn at the default tile size.
    later.observe(2, -5.4);
    EXPECT_EQ(render_cluster(reading(ReadState::OK, 2), later, buffs, options, 0.0, nullptr, heal_clock,
                             shipped_fonts()),
              dim);
}

TEST_F(ReadoutCluster, CountdownNumberFromTwentyAndStaysAtZero) {
    options.tile_px = 24;
    auto at = [&](double started, double now) {
        Countdown clock(tier_seconds());
        clock.observe(2, started);
        return render_cluster(reading(ReadState::OK, 2), clock, buffs, options, now, nullptr, heal_clock,
                              shipped_fonts());
    };
    // Same flash phase throughout (now = 5.2); only the time left differs.
    const auto seven = at(0.0, 5.2);   // 6.8 s left -> "7"
    const auto seven_too = at(0.1, 5.2);  // 6.9 s left -> "7"
    const auto six = at(-0.9, 5.2);     // 5.9 s left -> "6"
    ASSERT_TRUE(seven && seven_too && six);
    // At tile 24 the potion tile is 37 x 24, as in the layout table.
    EXPECT_EQ(seven->width(), 37);
    EXPECT_EQ(seven->height(), 24);
    EXPECT_EQ(seven, seven_too);
    EXPECT_NE(seven, six);
    const auto zero = at(-7.3, 5.2);  // long past: "0", tile still there
    const auto zero_too = at(-8.0, 5.2);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero, zero_too);
    EXPECT_NE(zero, seven);
    options.show_countdown = false;
    // With the countdown off, different times left give the same picture.
    EXPECT_EQ(at(0.0, 5.2), at(-0.9, 5.2));
}

TEST_F(ReadoutCluster, HealingTileSitsRightOfMana) {
    const auto heal = reading(ReadState::OK, 1);
    heal_clock.observe(1, 0.0);
    const auto picture = render(reading(ReadState::NO_FRAME), 0.45, &heal);
    ASSERT_TRUE(picture);
    // The heal tile starts at x = 29, after the 26-wide mana tile and the 3 px gap. The failed
    // mana read still draws its tile at the left.
    EXPECT_EQ(picture->width(), 26 + 3 + 26);
    EXPECT_EQ(count_colour(*picture, HEAL_FILL, 0, 29), 0);
    EXPECT_GT(count_colour(*picture, HEAL_FILL, 29), 5);
    EXPECT_GT(count_colour(*picture, MANA_FILL, 0, 26), 5);
    options.show_heals = false;
    EXPECT_EQ(render(reading(ReadState::NO_FRAME), 0.45, &heal)->width(), 26);
}

TEST_F(ReadoutCluster, BuffTiles) {
    options.show_buffs = true;
    buffs.reflective_armor = true;
    buffs.magic_reflection = true;
    buffs.stat = "INT";
    const auto all = render(reading(ReadState::OK, 0), 0.0);
    ASSERT_TRUE(all);
    // Two 12-wide flag tiles and a stat tile that is wider than 12, with 3 px gaps between them.
    EXPECT_GT(all->width(), 12 + 3 + 12 + 3 + 12) << "the stat tile is wider than 12";
    EXPECT_EQ(all->height(), 17);
    expect_only(*all, {t3(NAMEPLATE_GREEN)});
    // Tiles are 12 high, centred: rows 0-1 and 15-16 stay empty.
    for (int x = 0; x < all->width(); ++x) {
        EXPECT_EQ(all->at(x, 1), TRANSPARENT_KEY);
        EXPECT_EQ(all->at(x, 15), TRANSPARENT_KEY);
    }
    // When the buffs can't be read, a single 12-wide tile takes the place of all of them.
    buffs.readable = false;
    const auto unreadable = render(reading(ReadState::OK, 0), 0.0);
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->width(), 12);
    EXPECT_EQ(unreadable->height(), 17);
}

TEST_F(ReadoutCluster, MissingFontFallsBackAndStillDraws) {
    // A missing folder falls back to the built-in font. The question mark is still drawn, with a
    // lower ink count required here.
    const ReadoutFonts none({"/no/such/folder"});
    EXPECT_TRUE(none.is_builtin());
    EXPECT_FALSE(shipped_fonts().is_builtin());
    const auto picture = render(reading(ReadState::NO_FRAME), 0.0, nullptr, none);
    ASSERT_TRUE(picture);
    expect_only(*picture, {t3(NAMEPLATE_GREEN), t3(MANA_FILL)});
    EXPECT_GT(count_colour(*picture, NAMEPLATE_GREEN, 14, 24), 3);
}

TEST(ReadoutSetUp, PlaceholderOnThePlate) {
    const auto placeholder = render_placeholder(17, shipped_fonts());
    // The placeholder is the size of one potion tile at t = 17, drawn only in green and with a
    // dashed border.
    EXPECT_EQ(placeholder.width(), 26);
    EXPECT_EQ(placeholder.height(), 17);
    expect_only(placeholder, {t3(NAMEPLATE_GREEN)});
    EXPECT_EQ(placeholder.at(0, 0), NAMEPLATE_GREEN);
    EXPECT_EQ(placeholder.at(4, 0), TRANSPARENT_KEY) << "dashes of 4";
    EXPECT_GT(count_colour(placeholder, NAMEPLATE_GREEN, 3, 23), 20) << "the word";

    const auto plate = add_drag_plate(placeholder);
    // The plate adds 10 px on each side: 26 + 20 by 17 + 20. It is fully opaque with a green
    // outline. The placeholder is copied in at offset 10, so (14, 10) is its dash gap at (4, 0),
    // now filled with the plate colour.
    EXPECT_EQ(plate.width(), 46);
    EXPECT_EQ(plate.height(), 37);
    EXPECT_EQ(count_colour(plate, TRANSPARENT_KEY), 0);
    EXPECT_EQ(plate.at(0, 0), NAMEPLATE_GREEN);
    EXPECT_EQ(plate.at(45, 36), NAMEPLATE_GREEN);
    EXPECT_EQ(plate.at(1, 1), DRAG_PLATE);
    EXPECT_EQ(plate.at(10, 10), NAMEPLATE_GREEN);
    EXPECT_EQ(plate.at(14, 10), DRAG_PLATE);
}

}  // namespace
}  // namespace vessik::buff_tracker
