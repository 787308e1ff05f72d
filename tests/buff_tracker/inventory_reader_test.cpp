/*
 * Checks that the inventory reader finds the inventory panel, picks out mana-potion rows and
 * counts the hyphen mark after each name, using scenes rendered from item lists at several UI
 * scales. Most tests render a bag, crop around a chosen row and call read_region, which hands back
 * a state, a reason, the worst mark, the rows found (worst first) and their centres (in match
 * order). Vocabularies come either from the shipped templates, loaded once, or from the potion
 * row's own name cut from a clean render at the test's scale. Lower-level tests feed hand-drawn
 * masks and temporary folders to the panel finder, the mark parser and the small helpers, so the
 * expected numbers can be traced by hand.
 */
#include "buff_tracker/inventory_reader.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "buff_tracker/potion_row.hpp"
#include "imaging/png_io.hpp"
#include "inventory_scene.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;
using test::list;
using test::render;
using test::row;

// Each parametrised suite runs at all of these scales; the shipped pictures are cut at 1.4, so the
// other values check matching across a change of scale.
constexpr double SCALES[] = {1.0, 1.1, 1.2, 1.3, 1.4, 1.5};

// The potion stack sits third, below a count-less row and an equipment row.
stand_in::Scenario bag(int count, int marks, std::optional<int> plus = {}) {
    // The potion stack is row 2 of list 0, which is why callers crop with crop_around_row(0, 2);
    // the Longsword row gets a plus value, so an equipment suffix is always drawn near the potion
    // row.
    return test::inventory_scenario({list({row("Lesser Mana Potion"), row("Longsword", 1, 0, 2),
                                           row("Greater Mana Potions", count, marks, plus), row("Arrows", 143),
                                           row("Bandages", 20), row("Spell Scroll: Fireball")})});
}

const Vocabulary& shipped() {
    // A function-local static loads the shipped templates once, on first use, and every test
    // shares it; callers get a const reference and cannot change it.
    static const Vocabulary v = load_vocabulary(test::shipped_templates());
    return v;
}

// The user's own picture of his mana row, learned at this scale from a thin box on a
// clean bag (count 3, no mark).
Vocabulary learned_at(double scale) {
    // The clean render uses count 3 and no mark, so every later read must still match after the
    // count and the suffix change.
    const test::Rendered clean = render(bag(3, 0), scale);
    const test::SearchCrop crop = clean.crop_around_row(0, 2);
    // The panel is searched inside the row crop, not the whole scene, so the learned name has the
    // same surroundings a later read_region call sees.
    const auto panel = locate_panel(crop.image, scale);
    // An empty vocabulary means no panel was found; MarkAtScale asserts on this before reading.
    if (!panel) return {};
    // Only the panel's columns are kept, over the crop's full height, so centres from locate_panel
    // stay valid as y coordinates here.
    const imaging::RgbImage panel_image = imaging::crop(crop.image, {panel->left, 0, panel->right, crop.image.height()});
    const imaging::Mask ink = ink_mask(panel_image);
    // Starts from the first centre and takes the last centre lying inside the crop band, the
    // target row's vertical span; if none lies there the first centre is used.
    int centre = panel->centres.front();
    for (int y : panel->centres)
        if (y >= crop.band.top && y <= crop.band.bottom) centre = y;
    // The cut name becomes a one-entry vocabulary under potion_row::MANA_ITEM, which read_region
    // then reports as the item.
    return potion_row::as_vocabulary(potion_row::name_crop(ink, panel_image, centre, scale),
                                     potion_row::MANA_ITEM);
}

// ---------------------------------------------------------------------------------------
// The mark at every scale, read through the user's own picture

struct MarkCase {
    double scale;
    // Number of hyphens drawn in the suffix, from 0 to MAX_MARKS.
    int marks;
};

class MarkAtScale : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkAtScale, ReadsTheHyphensAfterADrink) {
    const auto [scale, marks] = GetParam();
    const Vocabulary learned = learned_at(scale);
    ASSERT_FALSE(learned.empty());
    // The picture was cut at count 3 with no mark; the bag now shows count 2 and a mark.
    const test::Rendered now = render(bag(2, marks), scale);
    const test::SearchCrop crop = now.crop_around_row(0, 2);
    const PotionReading r = read_region(crop.image, learned, scale);
    ASSERT_EQ(r.state, ReadState::OK) << r.reason;
    EXPECT_EQ(r.marks, marks);
    EXPECT_EQ(r.item, "your_potions");
    EXPECT_GE(r.score, POTION_MATCH_THRESHOLD);
    ASSERT_EQ(r.rows.size(), 1u);
    // The matched centre is the potion row's, within its band.
    ASSERT_EQ(r.row_ys.size(), 1u);
    const auto& truth = now.row_layout(0, 2);
    // row_ys are relative to the crop; adding crop.area.top turns them into scene rows that can be
    // compared with the rendered layout.
    const int y = r.row_ys[0] + crop.area.top;
    // The centre must fall in the icon's half-open vertical range, top inclusive and bottom
    // exclusive.
    EXPECT_GE(y, truth.icon.top);
    EXPECT_LT(y, truth.icon.bottom);
}

std::vector<MarkCase> mark_cases() {
    std::vector<MarkCase> out;
    // Builds every scale paired with every mark count: six scales times MAX_MARKS + 1 counts.
    for (double s : SCALES)
        for (int m = 0; m <= MAX_MARKS; ++m) out.push_back({s, m});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Scales, MarkAtScale, ::testing::ValuesIn(mark_cases()), [](const auto& info) {
    // Test names can't hold a '.', so the scale is written in tenths: 1.3 gives 13.5, truncated to
    // 13, for a name like "s13_marks2"; adding 0.5 keeps a product such as 12.999... from
    // truncating to 12.
    return "s" + std::to_string(static_cast<int>(info.param.scale * 10 + 0.5)) + "_marks" +
           std::to_string(info.param.marks);
});

class EquipmentAtScale : public ::testing::TestWithParam<double> {};

TEST_P(EquipmentAtScale, PlusSuffixIsNoMark) {
    const double scale = GetParam();
    const Vocabulary learned = learned_at(scale);
    // The potion row carries a plus of 6 and no hyphens; the plus suffix must read as zero marks,
    // not as a bar.
    const test::Rendered now = render(bag(2, 0, 6), scale);
    const PotionReading r = read_region(now.crop_around_row(0, 2).image, learned, scale);
    ASSERT_EQ(r.state, ReadState::OK) << r.reason;
    EXPECT_EQ(r.marks, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, EquipmentAtScale, ::testing::ValuesIn(SCALES));

// ---------------------------------------------------------------------------------------
// The shipped pictures, cut at 1.4

TEST(ReadRegion, ShippedPicturesFindTheStackBehindItsCount) {
    // Count 2, "Greater Mana Potions", "(-)": the name matches at the second anchor.
    const test::Rendered now = render(bag(2, 1), 1.4);
    // Read at 1.4, the scale the shipped pictures were cut at, so no rescaling is involved.
    const PotionReading r = read_region(now.crop_around_row(0, 2).image, shipped(), 1.4);
    ASSERT_EQ(r.state, ReadState::OK) << r.reason;
    EXPECT_EQ(r.marks, 1);
    // The singular picture is the plural's left part and ties with it at the anchor; the
    // earlier item keeps a tie. Either names this row.
    ASSERT_TRUE(r.item);
    // rfind with position 0 is a starts-with test, accepting both "greater_mana_potion" and
    // "greater_mana_potions".
    EXPECT_EQ(r.item->rfind("greater_mana_potion", 0), 0u) << *r.item;
    EXPECT_GE(r.score, 0.95);
    // The count-less "Lesser Mana Potion" row above is the singular item, also found.
    ASSERT_EQ(r.rows.size(), 2u);
    // rows are worst first: the greater row with one mark comes before the lesser row with none;
    // the score is copied from the result so the comparison ignores it.
    EXPECT_EQ(r.rows[1], (FoundRow{"lesser_mana_potion", 0, r.rows[1].score}));
}

TEST(ReadRegion, NoMarkIsAnOkReadingOfZero) {
    const test::Rendered now = render(bag(2, 0), 1.4);
    const PotionReading r = read_region(now.crop_around_row(0, 2).image, shipped(), 1.4);
    ASSERT_EQ(r.state, ReadState::OK);
    EXPECT_EQ(r.marks, 0);
    // A clean read with no mark still gives state OK and reason "ok".
    EXPECT_EQ(r.reason, "ok");
}

TEST(ReadRegion, WorstRowDecides) {
    // Two mana stacks; the game keeps one counter, but the worse mark must win regardless.
    const auto scenario = test::inventory_scenario(
        {list({row("Lesser Mana Potions", 4, 1), row("Arrows", 143), row("Greater Mana Potions", 9, 3),
               row("Bandages", 20)})});
    const test::Rendered now = render(scenario, 1.4);
    // The crop is centred on the Arrows row, yet both potion rows are found, so the crop reaches
    // the neighbouring rows above and below.
    const PotionReading r = read_region(now.crop_around_row(0, 1).image, shipped(), 1.4);
    ASSERT_EQ(r.state, ReadState::OK);
    // The result's marks is the worst row's: 3 from the greater stack, not 1 from the lesser one.
    EXPECT_EQ(r.marks, 3);
    EXPECT_EQ(r.item->rfind("greater_mana_potion", 0), 0u) << *r.item;
    ASSERT_EQ(r.rows.size(), 2u);
    // Sorted worst first, the lesser stack with one mark is second.
    EXPECT_EQ(r.rows[1].marks, 1);
    // row_ys stay in the order matched (top to bottom), not worst first.
    ASSERT_EQ(r.row_ys.size(), 2u);
    EXPECT_LT(r.row_ys[0], r.row_ys[1]);
}

// ---------------------------------------------------------------------------------------
// Refusals

TEST(ReadRegion, RefusalsSayWhy) {
    const test::Rendered now = render(bag(2, 1), 1.4);
    const test::SearchCrop crop = now.crop_around_row(0, 2);
    struct Case {
        const char* what;
        imaging::RgbImage image;
        Vocabulary vocabulary;
        ReadState state;
        const char* reason;
    };
    // This patch of the scene holds no inventory list, as WhyNoPanel also checks.
    const imaging::RgbImage desktop = imaging::crop(now.scene.image, {500, 0, 760, 300});
    // The empty-vocabulary case yields ROW_NOT_FOUND rather than a panel refusal, so the panel is
    // found before the vocabulary matters.
    const std::vector<Case> cases{
        {"no picture", {}, shipped(), ReadState::NO_FRAME, "no picture of the game yet"},
        {"no panel", desktop, shipped(), ReadState::PANEL_NOT_FOUND, "can't see the inventory list in that box"},
        {"empty vocabulary", crop.image, {}, ReadState::ROW_NOT_FOUND, "no mana potions in that box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PotionReading r = read_region(c.image, c.vocabulary, 1.4);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.reason, c.reason);
        // Every refusal must be unusable and carry neither rows nor row centres.
        EXPECT_FALSE(r.usable());
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.row_ys.empty());
    }
}

TEST(ReadRegion, BagWithoutManaPotionsIsRowNotFound) {
    const auto scenario = test::inventory_scenario(
        {list({row("Arrows", 143), row("Bandages", 20), row("Longsword", 1, 0, 2), row("Gold Coins", 2250)})});
    const test::Rendered now = render(scenario, 1.4);
    const PotionReading r = read_region(now.crop_around_row(0, 1).image, shipped(), 1.4);
    EXPECT_EQ(r.state, ReadState::ROW_NOT_FOUND);
}

class CutOffAtScale : public ::testing::TestWithParam<double> {};

TEST_P(CutOffAtScale, PanelCutOffOnTheRightIsRefused) {
    const double scale = GetParam();
    const test::Rendered now = render(bag(2, 1), scale);
    const imaging::Rect& inv = now.scene.layout.inventory;
    // The box's right side falls inside the panel.
    const imaging::RgbImage cut = imaging::crop(now.scene.image, {0, 0, inv.right - 20, now.scene.image.height()});
    const PotionReading r = read_region(cut, learned_at(scale), scale);
    EXPECT_EQ(r.state, ReadState::PANEL_NOT_FOUND);
    // locate_panel refuses the same crop on its own, and why_no_panel names the missing right
    // edge.
    EXPECT_EQ(locate_panel(cut, scale), std::nullopt);
    EXPECT_EQ(why_no_panel(cut, scale),
              "found the inventory list but not its right edge — another window is touching its right side; leave a "
              "small gap between them");
    // The whole panel is found, its right edge where the window ends.
    const auto whole = locate_panel(now.scene.image, scale);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->left, inv.left);
    EXPECT_EQ(whole->right, inv.right);
    EXPECT_EQ(whole->centres.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Scales, CutOffAtScale, ::testing::ValuesIn(SCALES));

TEST(WhyNoPanel, NamesTheFirstStepThatFoundNothing) {
    const test::Rendered now = render(bag(2, 1), 1.4);
    // An empty image fails at the first step, before any list is searched.
    EXPECT_EQ(why_no_panel({}, 1.4), "couldn't see the game");
    EXPECT_EQ(why_no_panel(imaging::crop(now.scene.image, {500, 0, 760, 300}), 1.4),
              "couldn't see the inventory list in that box");
    // A one-pixel-wide strip of solid colour fails at the list step too.
    EXPECT_EQ(why_no_panel(imaging::RgbImage(1, 50, {214, 181, 132}), 1.4),
              "couldn't see the inventory list in that box");
}

// ---------------------------------------------------------------------------------------
// Several panels in one box

TEST(LocatePanel, MostArrowRowsWinsAndTheLeftOnATie) {
    struct Case {
        const char* what;
        int left_rows;
        int right_rows;
        int winner;  // list index
    };
    const Case cases[] = {{"left has more", 5, 3, 0}, {"right has more", 3, 5, 1}, {"tie", 4, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<stand_in::InventoryRow> left, right;
        // Counts start at 2 so every row carries a count.
        for (int i = 0; i < c.left_rows; ++i) left.push_back(row("Bandages", i + 2));
        for (int i = 0; i < c.right_rows; ++i) right.push_back(row("Ginseng", i + 2));
        const test::Rendered now = render(test::inventory_scenario({list(left, 170), list(right, 170)}), 1.4);
        const auto panel = locate_panel(now.scene.image, 1.4);
        ASSERT_TRUE(panel);
        const imaging::Rect& want = now.scene.layout.lists[static_cast<std::size_t>(c.winner)];
        EXPECT_EQ(panel->centres.size(), static_cast<std::size_t>(c.winner == 0 ? c.left_rows : c.right_rows));
        // The window's own left side is its first list's edge; a later list starts past its seam.
        EXPECT_EQ(panel->left, c.winner == 0 ? now.scene.layout.inventory.left : want.left);
        EXPECT_EQ(panel->right, want.right);
        // Both lists are found as spans whichever one wins.
        EXPECT_EQ(panel_spans(now.scene.image, 1.4).size(), 2u);
    }
}

TEST(ReadRegion, ReadsThePotionsInTheRightListWhenItHasMoreRows) {
    const test::Rendered now = render(
        test::inventory_scenario({list({row("Arrows", 143), row("Bandages", 20), row("Gold Coins", 2250)}, 170),
                                  list({row("Ginseng", 31), row("Greater Mana Potions", 6, 2), row("Spider Silk", 18),
                                        row("Black Pearl", 9)},
                                       210)}),
        1.4);
    // The whole scene is read; the right list has four rows against three, so it is chosen and its
    // potion row with two marks is read.
    const PotionReading r = read_region(now.scene.image, shipped(), 1.4);
    ASSERT_EQ(r.state, ReadState::OK) << r.reason;
    EXPECT_EQ(r.marks, 2);
}

// ---------------------------------------------------------------------------------------
// Hints

TEST(ReadRegion, HintsThatStillMatchAreReadInTheirOrder) {
    const auto scenario = test::inventory_scenario(
        {list({row("Lesser Mana Potions", 4, 1), row("Arrows", 143), row("Greater Mana Potions", 9, 1)})});
    const test::Rendered now = render(scenario, 1.4);
    const imaging::RgbImage& image = now.scene.image;
    // A full scan reports both potion rows top to bottom.
    const PotionReading first = read_region(image, shipped(), 1.4);
    ASSERT_EQ(first.row_ys.size(), 2u);
    // Hints in reverse order: only the hint path keeps that order.
    const std::vector<int> hints{first.row_ys[1], first.row_ys[0]};
    const PotionReading again = read_region(image, shipped(), 1.4, hints);
    ASSERT_EQ(again.state, ReadState::OK);
    // The reading keeps the hints' order and their exact values, not a rescanned order.
    EXPECT_EQ(again.row_ys, hints);
    // A hint naming one of the two rows reads that row alone.
    const PotionReading one = read_region(image, shipped(), 1.4, std::vector<int>{first.row_ys[1]});
    EXPECT_EQ(one.row_ys, std::vector<int>{first.row_ys[1]});
    EXPECT_EQ(one.rows.size(), 1u);
}

TEST(ReadRegion, StaleHintsFallBackToAFullScan) {
    const auto before = test::inventory_scenario(
        {list({row("Arrows", 143), row("Greater Mana Potions", 9, 1), row("Bandages", 20), row("Ginseng", 3)})});
    // An item was added at the top: every row moved down one.
    const auto after = test::inventory_scenario({list({row("Black Pearl", 9), row("Arrows", 143),
                                                       row("Greater Mana Potions", 9, 2), row("Bandages", 20),
                                                       row("Ginseng", 3)})});
    const test::Rendered a = render(before, 1.4);
    const test::Rendered b = render(after, 1.4);
    const PotionReading first = read_region(a.scene.image, shipped(), 1.4);
    ASSERT_EQ(first.row_ys.size(), 1u);
    // The old centre now falls on a different row, since the potion row moved down one, so the
    // hint fails and a full scan finds the row at its new place with its new mark.
    const PotionReading r = read_region(b.scene.image, shipped(), 1.4, first.row_ys);
    ASSERT_EQ(r.state, ReadState::OK) << r.reason;
    EXPECT_EQ(r.marks, 2);
    ASSERT_EQ(r.row_ys.size(), 1u);
    EXPECT_NE(r.row_ys[0], first.row_ys[0]);
    // Hints that name no row at all (a row that is gone) are dropped.
    const PotionReading gone = read_region(b.scene.image, shipped(), 1.4, std::vector<int>{3, 5});
    // With every hint dropped, the result equals the full scan's.
    EXPECT_EQ(gone.row_ys, r.row_ys);
}

// ---------------------------------------------------------------------------------------
// The mark's structure, on hand-drawn masks

// A panel mask 19 rows tall: a name, then the given ink rectangles.
struct InkBox {
    // Coordinates are inclusive on both ends, so {60, 150, ...} covers 91 columns.
    int x0, x1, y0, y1;  // inclusive
};
imaging::Mask mask_with(int width, std::initializer_list<InkBox> boxes) {
    // Always 19 rows tall, the same height as the shipped templates; all pixels start unset.
    imaging::Mask m(width, 19, 0);
    for (const InkBox& b : boxes)
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) m.at(x, y) = 1;
    return m;
}

TEST(ReadRowMark, GroupsMergeOnTheBlankBetweenRuns) {
    // At 1.1 the word gap is 4: blanks of 2 and 3 keep "(-)" one group.
    const imaging::Mask m =
        mask_with(220, {{60, 150, 5, 13}, {187, 188, 3, 14}, {191, 192, 9, 9}, {196, 197, 3, 14}});
    // Around centre 9 at scale 1.1, the band spans rows 2..17, enclosing the parentheses at 3..14.
    const RowBand band = row_band(9, m.height(), 1.1);
    EXPECT_EQ(band, (RowBand{2, 17}));
    // The blanks inside "(-)" are columns 189..190 (2 wide) and 193..195 (3 wide), both under the
    // gap of 4, so they merge; the 36 blank columns 151..186 split the name from the mark.
    EXPECT_EQ(word_groups(m, band, 1.1), (std::vector<WordGroup>{{60, 150}, {187, 197}}));
    EXPECT_EQ(read_row_mark(m, 9, 1.1), 1);
}

TEST(ClassifyMark, StructureDecides) {
    // Parentheses 3 wide and 13 tall (rows 3..15), bars one row at the mid-line, at 1.4.
    struct Case {
        const char* what;
        std::vector<InkBox> runs;
        std::optional<int> want;
    };
    // Accepted: one to three bars, each one or two rows thick, at the mid-line between narrow
    // full-height parentheses. Refused: a bar crossed by a vertical stroke, a bar on the top row,
    // a four-row bar, a six-wide or seven-row parenthesis, no bar, and four bars.
    const std::vector<Case> cases{
        {"(-)", {{100, 102, 3, 15}, {106, 109, 9, 9}, {113, 115, 3, 15}}, 1},
        {"(--)", {{100, 102, 3, 15}, {106, 109, 9, 9}, {112, 115, 9, 9}, {119, 121, 3, 15}}, 2},
        {"(---)", {{100, 102, 3, 15}, {106, 109, 9, 9}, {112, 115, 9, 9}, {118, 121, 9, 9}, {125, 127, 3, 15}}, 3},
        {"(+6): plus has a stroke, digit full height",
         {{100, 102, 3, 15}, {106, 108, 9, 9}, {109, 109, 6, 12}, {110, 112, 9, 9}, {115, 120, 4, 14}, {123, 125, 3, 15}},
         std::nullopt},
        {"(+2) joined: stroke too tall", {{100, 102, 3, 15}, {106, 112, 6, 12}, {116, 121, 4, 14}, {124, 126, 3, 15}},
         std::nullopt},
        {"bar on the parenthesis's top row", {{100, 102, 3, 15}, {106, 109, 3, 3}, {113, 115, 3, 15}}, std::nullopt},
        {"bar two rows tall is still a bar", {{100, 102, 3, 15}, {106, 109, 9, 10}, {113, 115, 3, 15}}, 1},
        {"bar four rows tall", {{100, 102, 3, 15}, {106, 109, 8, 11}, {113, 115, 3, 15}}, std::nullopt},
        {"parenthesis too wide", {{100, 105, 3, 15}, {108, 111, 9, 9}, {114, 116, 3, 15}}, std::nullopt},
        {"parenthesis too short", {{100, 102, 6, 12}, {106, 109, 9, 9}, {113, 115, 3, 15}}, std::nullopt},
        {"two runs", {{100, 102, 3, 15}, {106, 108, 3, 15}}, std::nullopt},
        {"four bars", {{100, 102, 3, 15}, {105, 106, 9, 9}, {108, 109, 9, 9}, {111, 112, 9, 9}, {114, 115, 9, 9},
                       {118, 120, 3, 15}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A 160 by 19 blank mask, drawn the same way as mask_with, so each case's runs are the
        // only ink.
        imaging::Mask m(160, 19, 0);
        for (const InkBox& b : c.runs)
            for (int y = b.y0; y <= b.y1; ++y)
                for (int x = b.x0; x <= b.x1; ++x) m.at(x, y) = 1;
        const RowBand band = row_band(9, 19, 1.4);
        // The group handed over runs from the first run's left column to the last run's right
        // column, so the parentheses are its ends.
        EXPECT_EQ(classify_mark(m, band, {c.runs.front().x0, c.runs.back().x1}, 1.4), c.want);
    }
}

TEST(ReadRowMark, OnlyASubstantialLastGroupCounts) {
    // Grain after the mark is skipped; a row of one group is a name; a word last is no mark.
    const imaging::Mask grain_after =
        mask_with(220, {{70, 150, 5, 13}, {160, 162, 3, 15}, {166, 169, 9, 9}, {173, 175, 3, 15}, {200, 201, 9, 9}});
    EXPECT_EQ(read_row_mark(grain_after, 9, 1.4), 1);
    const imaging::Mask name_only = mask_with(220, {{70, 150, 5, 13}});
    EXPECT_EQ(read_row_mark(name_only, 9, 1.4), 0);
    // The last group here is 31 columns wide and 9 rows tall, a word rather than a mark, so it
    // gives 0.
    const imaging::Mask word_last = mask_with(220, {{70, 150, 5, 13}, {160, 190, 5, 13}});
    EXPECT_EQ(read_row_mark(word_last, 9, 1.4), 0);
}

// ---------------------------------------------------------------------------------------
// Small pieces

TEST(WorstFirst, MoreHyphensThenHigherScoreThenFoundOrder) {
    // Order by marks descending, then score descending, then input order: a and d tie on both, so
    // a stays before d; e scores highest but has no marks, so it comes last.
    const std::vector<FoundRow> found{{"a", 1, 0.85}, {"b", 2, 0.95}, {"c", 2, 0.90}, {"d", 1, 0.85}, {"e", 0, 1.0}};
    EXPECT_EQ(worst_first(found), (std::vector<FoundRow>{{"b", 2, 0.95}, {"c", 2, 0.90}, {"a", 1, 0.85},
                                                           {"d", 1, 0.85}, {"e", 0, 1.0}}));
}

TEST(ResizeMask, NearestNeighbourByRowAndColumn) {
    imaging::Mask m(4, 2, 0);
    m.at(1, 0) = 1;
    m.at(3, 1) = 1;
    // A factor barely above 1 keeps the size at 4 by 2, so a tiny excess is not rounded up into an
    // extra column.
    EXPECT_EQ(resize_mask(m, 1.0 + 1e-12), m);
    // 4 times 1.5 is 6 columns and 2 times 1.5 is 3 rows.
    const imaging::Mask up = resize_mask(m, 1.5);  // 6 x 3
    ASSERT_EQ(up.width(), 6);
    ASSERT_EQ(up.height(), 3);
    // Row i takes old row floor(i * 2 / 3); column j old column floor(j * 4 / 6).
    const std::uint8_t want[3][6] = {{0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(up.at(x, y), want[y][x]) << x << "," << y;
    // 0.4 by 0.2 is held at a floor of 1 by 1, never zero.
    const imaging::Mask tiny = resize_mask(m, 0.1);
    EXPECT_EQ(tiny.width(), 1);
    EXPECT_EQ(tiny.height(), 1);
}

TEST(LoadVocabulary, ItemsByFolderPicturesByName) {
    const Vocabulary v = shipped();
    std::vector<std::string> items;
    for (const auto& e : v) items.push_back(e.item);
    // One entry per folder, in sorted name order; each picture's item is its folder name.
    EXPECT_EQ(items, (std::vector<std::string>{"greater_mana_potion", "greater_mana_potions", "lesser_mana_potion",
                                               "lesser_mana_potions"}));
    for (const auto& e : v) {
        ASSERT_EQ(e.templates.size(), 1u);
        EXPECT_EQ(e.templates[0].cut_at, 1.4);
        EXPECT_EQ(e.templates[0].item, e.item);
        EXPECT_EQ(e.templates[0].mask.height(), 19);
    }
    // A missing folder gives an empty vocabulary, not an error.
    EXPECT_TRUE(load_vocabulary("/nonexistent/vessik/templates").empty());
}

TEST(LoadVocabulary, UnreadablePicturesAreSkipped) {
    const fs::path dir = fs::path(::testing::TempDir()) / "vessik_vocab_test";
    // Clears anything left by an earlier run so the folder holds only what this test writes.
    fs::remove_all(dir);
    fs::create_directories(dir / "broken");
    fs::create_directories(dir / "mixed");
    fs::create_directories(dir / "empty");
    std::ofstream(dir / "broken" / "a.png") << "not a picture";
    std::ofstream(dir / "mixed" / "a.png") << "not a picture";
    // The only readable picture: a real 8 by 5 PNG next to a broken one.
    ASSERT_TRUE(imaging::write_png(dir / "mixed" / "b.png", imaging::RgbImage(8, 5, {20, 20, 20})));
    const Vocabulary v = load_vocabulary(dir);
    // "broken" has no readable picture and "empty" has none at all, so neither gets an entry;
    // "mixed" keeps its one good picture.
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].item, "mixed");
    EXPECT_EQ(v[0].templates.size(), 1u);
    fs::remove_all(dir);
}

TEST(IdentifyRow, TemplateWithoutInkOrEmptyVocabularyMatchesNothing) {
    const imaging::Mask m = mask_with(220, {{70, 150, 5, 13}});
    EXPECT_EQ(identify_row(m, 9, {}, 1.4).item, std::nullopt);
    // A template with no ink set can't match, and scores exactly 0.
    Vocabulary blank{{"blank", {{"blank", imaging::Mask(40, 19, 0), std::nullopt}}}};
    const RowIdentity id = identify_row(m, 9, blank, 1.4);
    EXPECT_EQ(id.item, std::nullopt);
    EXPECT_EQ(id.score, 0.0);
    // A picture of exactly that ink, pinned at its first column, matches perfectly.
    Vocabulary same{{"same", {{"same", imaging::crop(m, {70, 0, 151, 19}), std::nullopt}}}};
    const RowIdentity hit = identify_row(m, 9, same, 1.4);
    EXPECT_EQ(hit.item, "same");
    EXPECT_DOUBLE_EQ(hit.score, 1.0);
}

}  // namespace
}  // namespace vessik::buff_tracker
