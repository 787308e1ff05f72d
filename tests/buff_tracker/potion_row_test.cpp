/*
 * Tests learning a potion row: a synthetic inventory scene is rendered, a box around chosen rows
 * is cropped, and the crop and its band go to potion_row::learn_from_region. That call either
 * keeps and saves a picture of the row's name, filed per character and per kind, or returns no
 * picture with a message for the user. Pictures it learned are checked by wrapping them with
 * as_vocabulary and reading a scene again with read_region. Refusals must write nothing and must
 * leave an earlier saved picture as it was.
 */
#include "buff_tracker/potion_row.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "inventory_scene.hpp"
#include "overlay_common/logging.hpp"

#include "scratch_folder.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;
using test::list;
using test::render;
using test::row;

// Loaded once and shared by the tests that pass the shipped templates, so the case loops don't
// reload them for each case.
const Vocabulary& shipped() {
    static const Vocabulary v = load_vocabulary(test::shipped_templates());
    return v;
}

// Seven rows in one list, in this order: Arrows 0, Bandages 1, mana potions 2, heal potions 3,
// Ginseng 4, the one-letter "I" 5, Spider Silk 6. The row indices given to box() below count in
// this order.
stand_in::Scenario bag(int count, int marks) {
    return test::inventory_scenario({list({row("Arrows", 143), row("Bandages", 20),
                                           row("Greater Mana Potions", count, marks),
                                           row("Greater Heal Potions", 7, 0), row("Ginseng", 31), row("I"),
                                           row("Spider Silk", 18)})});
}

class PotionLearner : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so state_ points into that test's own scratch
    // folder.
    void SetUp() override { state_ = scratch_.path(); }
    vessik::testing::ScratchFolder scratch_;

    // A box over rows first..last of the bag's only list.
    std::pair<test::SearchCrop, potion_row::Band> box(const test::Rendered& r, int first, int last) const {
        // The crop runs from the first row's top to the last row's bottom and takes the first
        // row's left and right. box(r, 2, 2) is the mana row alone; box(r, 0, 6) is the whole
        // list.
        const imaging::Rect a = r.row_box(0, first);
        const imaging::Rect b = r.row_box(0, last);
        const test::SearchCrop crop = test::search_crop(r.scene.image, {a.left, a.top, a.right, b.bottom});
        return {crop, crop.band};
    }

    fs::path state_;
};

TEST_F(PotionLearner, ThinBoxLearnsTheRowAtAnyScale) {
    for (double scale : {1.0, 1.1, 1.2, 1.3, 1.4, 1.5}) {
        SCOPED_TRACE(scale);
        const test::Rendered r = render(bag(3, 2), scale);
        const auto [crop, band] = box(r, 2, 2);
        // An empty vocabulary is enough here: a box holding one row needs no templates to choose
        // it.
        const LearnResult learned =
            potion_row::learn_from_region(crop.image, band, {}, scale, state_, "Ann", potion_row::Kind::mana);
        ASSERT_TRUE(learned.picture) << learned.message;
        EXPECT_EQ(learned.message, "learned your potion row");
        // The returned picture is also the one that load reads back from the state folder for
        // "Ann".
        EXPECT_EQ(potion_row::load(state_, "Ann"), learned.picture);
        // The name from its first word to its last: no count, no mark.
        // (Faint anti-aliased edges that the layout counts as ink may fall short of the ink
        // threshold, so the widths agree within a column each side.)
        const auto& truth = r.row_layout(0, 2);
        EXPECT_NEAR(learned.picture->width(), truth.name.ink.width(), 2);
        // The height depends only on the scale: the scaled half-height on each side of the centre
        // line, plus that line.
        EXPECT_EQ(learned.picture->height(), 2 * screen::scaled(REF_ROW_HALF_HEIGHT, scale, 1) + 1);
    }
}

TEST_F(PotionLearner, HealingRowFilesUnderHeal) {
    const test::Rendered r = render(bag(3, 0), 1.4);
    const auto [crop, band] = box(r, 3, 3);
    const LearnResult learned =
        potion_row::learn_from_region(crop.image, band, {}, 1.4, state_, "Ann", potion_row::Kind::heal);
    ASSERT_TRUE(learned.picture);
    EXPECT_EQ(learned.message, "learned your healing row");
    // Heal pictures go under heal_row, named for the character, and the mana folder is never
    // created.
    EXPECT_TRUE(fs::exists(state_ / "heal_row" / "Ann.png"));
    EXPECT_FALSE(fs::exists(state_ / "potion_row"));
}

TEST_F(PotionLearner, TwoRowBoxTakesTheRowNearestItsMiddle) {
    const test::Rendered r = render(bag(3, 0), 1.4);
    // A box reaching a little into the heal row below: the mana row is nearer its middle.
    const imaging::Rect mana = r.row_box(0, 2);
    const imaging::Rect heal = r.row_box(0, 3);
    const test::SearchCrop crop =
        test::search_crop(r.scene.image, {mana.left, mana.top + 2, mana.right, heal.top + 12});
    const LearnResult learned = potion_row::learn_from_region(crop.image, crop.band, {}, 1.4, state_, "Ann");
    ASSERT_TRUE(learned.picture) << learned.message;
    // Reading the same crop with only the learned picture must give exactly one row, and its
    // screen y (the crop's top added back) must be within 2 px of the mana row's line. So the heal
    // row was not the one learned.
    const Vocabulary v = potion_row::as_vocabulary(learned.picture, potion_row::MANA_ITEM);
    const PotionReading read = read_region(crop.image, v, 1.4);
    ASSERT_TRUE(read.usable());
    EXPECT_EQ(read.row_ys.size(), 1u);
    EXPECT_LT(std::abs(read.row_ys[0] + crop.area.top - (mana.top + 9)), 3);
}

TEST_F(PotionLearner, RefusalsAndTheirMessages) {
    const test::Rendered r14 = render(bag(3, 0), 1.4);
    const test::Rendered r10 = render(bag(3, 0), 1.0);
    const auto [tall14, tall14_band] = box(r14, 0, 6);
    const auto [tall10, tall10_band] = box(r10, 0, 6);
    const auto [tiny, tiny_band] = box(r14, 5, 5);
    const imaging::Rect& inv = r14.scene.layout.inventory;
    // Cut 30 px short of the inventory's right edge, so the panel is found but its right border is
    // missing.
    const imaging::RgbImage cut = imaging::crop(r14.scene.image, {0, 0, inv.right - 30, r14.scene.image.height()});
    // A patch of the scene in which no inventory panel is found.
    const imaging::RgbImage desktop = imaging::crop(r14.scene.image, {500, 0, 760, 300});
    struct Case {
        const char* what;
        imaging::RgbImage crop;
        std::optional<potion_row::Band> band;
        Vocabulary vocabulary;
        double scale;
        potion_row::Kind kind;
        std::string message;
    };
    // A tall box is refused by its row count for the heal kind, and also when no vocabulary is
    // given. With the shipped templates at scale 1.0 no mana potions are found in the box, and the
    // message says so. Row 5 is the one-letter name, which is too narrow to learn. The band placed
    // in the crop's last 5 px misses every row.
    const std::vector<Case> cases{
        {"no crop", {}, tall14_band, shipped(), 1.4, potion_row::Kind::mana, "couldn't see the game"},
        {"no panel", desktop, potion_row::Band{10, 30}, shipped(), 1.4, potion_row::Kind::mana,
         "couldn't see the inventory list in that box"},
        {"right side cut off", cut, tall14_band, shipped(), 1.4, potion_row::Kind::mana,
         "found the inventory list but not its right edge — another window is touching its right side; leave a small "
         "gap between them"},
        {"band below every row", tall14.image, potion_row::Band{tall14.image.height() - 5, tall14.image.height() - 1},
         shipped(), 1.4, potion_row::Kind::mana,
         "no inventory row inside that box — move it onto your potion row"},
        {"name too narrow", tiny.image, tiny_band, {}, 1.4, potion_row::Kind::mana,
         "couldn't read a name on that row"},
        {"tall orange box", tall14.image, tall14_band, {}, 1.4, potion_row::Kind::heal,
         "that box covers 7 rows — make it thin enough for just your healing row, then click Done again"},
        {"tall blue box without pictures", tall14.image, tall14_band, {}, 1.4, potion_row::Kind::mana,
         "that box covers 7 rows — make it thin enough for just your potion row, then click Done again"},
        {"tall blue box at 1.0", tall10.image, tall10_band, shipped(), 1.0, potion_row::Kind::mana,
         "that box covers 7 rows and no mana potions were found in it — make it thin enough for just your potion "
         "row, then click Done again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LearnResult learned =
            potion_row::learn_from_region(c.crop, c.band, c.vocabulary, c.scale, state_, "Ann", c.kind);
        EXPECT_EQ(learned.picture, std::nullopt);
        EXPECT_EQ(learned.message, c.message);
    }
    // Nothing was written by any refusal.
    EXPECT_FALSE(fs::exists(state_ / "potion_row"));
    EXPECT_FALSE(fs::exists(state_ / "heal_row"));
}

TEST_F(PotionLearner, TallBlueBoxAtReferenceScaleFindsTheManaRow) {
    const test::Rendered r = render(bag(3, 2), 1.4);
    const auto [crop, band] = box(r, 0, 6);
    // At scale 1.4 the shipped templates find the mana row inside the tall box, so the box is
    // accepted. The message ends with the match score.
    const LearnResult learned = potion_row::learn_from_region(crop.image, band, shipped(), 1.4, state_, "Ann");
    ASSERT_TRUE(learned.picture) << learned.message;
    EXPECT_EQ(learned.message.rfind("learned your potion row (match 0.", 0), 0u) << learned.message;
    // The length check fixes the score format: "0." followed by two digits.
    EXPECT_EQ(learned.message.size(), std::string("learned your potion row (match 0.93)").size());
    // What it learned is the mana row: after a drink it still reads there.
    const test::Rendered after = render(bag(2, 1), 1.4);
    const auto [crop2, band2] = box(after, 0, 6);
    const PotionReading read =
        read_region(crop2.image, potion_row::as_vocabulary(learned.picture, potion_row::MANA_ITEM), 1.4);
    ASSERT_TRUE(read.usable()) << read.reason;
    EXPECT_EQ(read.marks, 1);
    EXPECT_EQ(read.rows.size(), 1u);
}

TEST_F(PotionLearner, PictureKeptWhenItCannotBeSaved) {
    // A plain file named potion_row sits where the folder has to go, so every save fails.
    std::ofstream(state_ / "potion_row") << "in the way";
    std::vector<std::string> logged;
    set_log_sink([&](const std::string& line) { logged.push_back(line); });
    // The thin path and the tall path both keep the picture in memory and give the same warning.
    // Each writes one log line.
    for (bool tall : {false, true}) {
        const test::Rendered r = render(bag(3, 0), 1.4);
        const auto [crop, band] = tall ? box(r, 0, 6) : box(r, 2, 2);
        const LearnResult learned = potion_row::learn_from_region(crop.image, band, shipped(), 1.4, state_, "Ann");
        EXPECT_TRUE(learned.picture);
        EXPECT_EQ(learned.message, "learned your potion row, but couldn't save it — it'll be forgotten on restart");
    }
    set_log_sink({});
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("could not cache the potion-row crop: "), std::string::npos) << logged[0];
}

TEST_F(PotionLearner, RefusalLeavesThePreviousPicture) {
    // A 9 x 4 picture is saved first. The tall box with no vocabulary that follows is refused and
    // must leave that file unchanged.
    const imaging::RgbImage previous(9, 4, {10, 10, 10});
    ASSERT_TRUE(potion_row::save(previous, state_, "Ann"));
    const test::Rendered r = render(bag(3, 0), 1.4);
    const auto [crop, band] = box(r, 0, 6);
    const LearnResult refused = potion_row::learn_from_region(crop.image, band, {}, 1.4, state_, "Ann");
    EXPECT_FALSE(refused.picture);
    EXPECT_EQ(potion_row::load(state_, "Ann"), previous);
}

TEST(AsVocabulary, OneUnscaledEntryOrNone) {
    // With no picture there is nothing to match, so the vocabulary is empty.
    EXPECT_TRUE(potion_row::as_vocabulary(std::nullopt, potion_row::MANA_ITEM).empty());
    imaging::RgbImage picture(5, 3, {200, 200, 200});
    picture.at(1, 1) = {0, 0, 0};
    const Vocabulary v = potion_row::as_vocabulary(picture, potion_row::HEAL_ITEM);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].item, "your_heals");
    ASSERT_EQ(v[0].templates.size(), 1u);
    // A learned picture is used as it is: it has no cut point, and its mask is the picture's ink
    // mask.
    EXPECT_EQ(v[0].templates[0].cut_at, std::nullopt);
    EXPECT_EQ(v[0].templates[0].mask, ink_mask(picture));
}

TEST(PotionRowFiles, PerKindFolders) {
    // An empty character name falls back to a file named after the kind. A name with a space gets
    // an underscore in its place and a suffix after "~".
    EXPECT_EQ(potion_row::cache_path("/s", "", potion_row::Kind::mana), fs::path("/s/potion_row/potion.png"));
    EXPECT_EQ(potion_row::cache_path("/s", "", potion_row::Kind::heal), fs::path("/s/heal_row/heal.png"));
    EXPECT_EQ(potion_row::cache_path("/s", "Ann Lee", potion_row::Kind::heal),
              fs::path("/s/heal_row/Ann_Lee~a36e143c.png"));
}

}  // namespace
}  // namespace vessik::buff_tracker
