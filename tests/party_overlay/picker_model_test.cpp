// The member picker without its window: name scales and row heights, the name pictures,
// which rows the list holds and what they offer, and each action's effect on settings.json
// and on the member cache.
#include "party_overlay/picker_model.hpp"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/png_io.hpp"
#include "party_overlay/party_glyphs.hpp"
#include "party_overlay/party_render.hpp"
#include "scratch_folder.hpp"

namespace vessik::party {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------------ scales and sizes

TEST(PickerScale, ClampsToTheNearestStepTiesGoingDown) {
    // The steps these cases imply run 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0. A value snaps to the
    // nearest step, and a tie such as 1.375 or 2.25 takes the lower one. Values past either end,
    // infinity included, are pinned to it, and NaN gives NAME_SCALE instead.
    const struct {
        double in;
        double out;
    } cases[] = {
        {1.3, 1.25},   {1.375, 1.25}, {99.0, 3.0},   {3.0, 3.0},   {1.5, 1.5},
        {0.0, 1.0},    {-4.0, 1.0},   {2.25, 2.0},   {2.75, 2.5},  {1.9, 2.0},
        {std::numeric_limits<double>::infinity(), 3.0}, {std::numeric_limits<double>::quiet_NaN(), NAME_SCALE},
    };
    // Exact comparison works because every step is a multiple of 0.25 and so exact in binary.
    for (const auto& c : cases) EXPECT_EQ(clamp_scale(c.in), c.out) << c.in;
}

TEST(PickerScale, StepsFromTheClampedValueAndHoldsAtTheEnds) {
    // Stepping snaps the start first: 99 becomes 3.0 and steps down to 2.5, 0.2 becomes 1.0 and
    // steps up to 1.25, and 1.3 becomes 1.25 and steps up to 1.5. At 3.0 or 1.0 a step outward
    // stays put.
    const struct {
        double from;
        int direction;
        double to;
    } cases[] = {
        {3.0, +1, 3.0}, {1.0, -1, 1.0},  {1.5, +1, 1.75}, {1.5, -1, 1.25},
        {2.0, +1, 2.5}, {99.0, -1, 2.5}, {1.3, +1, 1.5},  {0.2, +1, 1.25},
    };
    for (const auto& c : cases) EXPECT_EQ(step_scale(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST(PickerScale, RowHeightRoundsHalvesToEven) {
    std::vector<int> heights;
    for (const double s : NAME_SCALE_STEPS) heights.push_back(row_height(s));
    // The expected heights fit 8 + 21 × scale with halves rounded to even. 1.5 gives 39.5 → 40,
    // 2.5 gives 60.5 → 60, and 1.25 gives 34.25 → 34.
    EXPECT_EQ(heights, (std::vector<int>{29, 34, 40, 45, 50, 60, 71}));
}

// ------------------------------------------------------------------ name pictures

imaging::RgbaImage opaque_white(int width, int height) {
    // Fully opaque, so any alpha below 255 after clip_to_width comes from the fade alone.
    return imaging::RgbaImage(width, height, imaging::Rgba{255, 255, 255, 255});
}

TEST(PickerNamePicture, ClipsAWideNameWithAFadeAndLeavesANarrowOneAlone) {
    const imaging::RgbaImage narrow = opaque_white(200, 10);
    EXPECT_EQ(clip_to_width(narrow), narrow);
    // A picture exactly NAME_MAX_W_PX wide is at the limit and comes back unchanged.
    EXPECT_EQ(clip_to_width(opaque_white(NAME_MAX_W_PX, 10)), opaque_white(NAME_MAX_W_PX, 10));

    const imaging::RgbaImage wide = clip_to_width(opaque_white(300, 10));
    // A 300 px picture is cut to 258, and only the 20 columns 238..257 fade. Column 238 + i gets
    // 255 × (1 − i/19), so i = 1 gives 241.6 → 241 and i = 19 gives 0.
    ASSERT_EQ(wide.width(), 258);
    ASSERT_EQ(wide.height(), 10);
    std::vector<int> alphas;
    for (int x = 0; x < wide.width(); ++x) alphas.push_back(wide.at(x, 4).a);
    // Untouched up to the fade, then 255 × (1 − i/19) truncated: both ends of the ramp are
    // included, so the first faded column is still whole and the last one is gone.
    for (int x = 0; x < 238; ++x) ASSERT_EQ(alphas[static_cast<std::size_t>(x)], 255) << x;
    const std::vector<int> fade(alphas.begin() + 238, alphas.end());
    EXPECT_EQ(fade, (std::vector<int>{255, 241, 228, 214, 201, 187, 174, 161, 147, 134, 120, 107, 93, 80, 67, 53,
                                      40, 26, 13, 0}));
    // Colour is kept; only alpha fades.
    EXPECT_EQ(wide.at(257, 0).r, 255);
}

TEST(PickerNamePicture, FadeScalesEachPixelsOwnAlpha) {
    // Alpha 100 everywhere shows that the fade multiplies the existing alpha rather than setting
    // it.
    imaging::RgbaImage half(300, 2, imaging::Rgba{255, 255, 255, 100});
    const imaging::RgbaImage clipped = clip_to_width(half);
    EXPECT_EQ(clipped.at(237, 1).a, 100);
    EXPECT_EQ(clipped.at(239, 1).a, 94);  // 100 × 18/19 = 94.7
    EXPECT_EQ(clipped.at(257, 1).a, 0);
}

// A name-like crop: parchment with dark strokes of graded ink, `width` px wide.
imaging::RgbImage name_crop(int width, int height = 12) {
    // Parchment ground. Strokes go in every third column from 1 to width − 2 and in rows 2 to
    // height − 3, leaving a 2-row margin above and below.
    imaging::RgbImage crop(width, height, imaging::Rgb{200, 180, 150});
    for (int x = 1; x < width - 1; x += 3)
        for (int y = 2; y < height - 2; ++y) {
            // Grey level 20 + (7x + 13y) mod 140 spans 20..159, so the strokes carry many ink
            // strengths: x = 1, y = 2 gives 20 + 33 = 53.
            const auto v = static_cast<std::uint8_t>(20 + (x * 7 + y * 13) % 140);
            crop.at(x, y) = {v, v, v};
        }
    return crop;
}

TEST(PickerNamePicture, IsWhiteGlyphsWithFirmedAlphaWithoutOutline) {
    const imaging::RgbImage crop = name_crop(30);
    // Reference alpha taken straight from the glyph renderer; each name picture must equal it
    // after gamma firming.
    const imaging::RgbaImage glyphs = render_glyphs(crop, true, false);
    for (const bool online : {true, false}) {
        const imaging::RgbaImage name = member_name_image(crop, online, 1.0);
        // At scale 1.0 the 30 × 12 crop becomes a picture 2 px larger each way, read at the same
        // coordinates as the glyph reference.
        ASSERT_EQ(name.width(), 32);
        ASSERT_EQ(name.height(), 14);
        for (int y = 0; y < name.height(); ++y)
            for (int x = 0; x < name.width(); ++x) {
                const int a = glyphs.at(x, y).a;
                // The expected alpha is pow(a/255, NAME_GAMMA) × 255, truncated. Online and
                // offline names must both match it pixel for pixel.
                const int firmed = static_cast<int>(std::pow(a / 255.0, NAME_GAMMA) * 255.0);
                ASSERT_EQ(name.at(x, y).a, firmed) << x << "," << y;
                // No black outline: every drawn pixel is white, offline or not.
                if (a > 0) {
                    ASSERT_EQ(imaging::rgb_of(name.at(x, y)), (imaging::Rgb{255, 255, 255})) << x << "," << y;
                }
            }
    }
    // Firming lifts faint ink: some pixel is stronger than it was.
    bool lifted = false;
    const imaging::RgbaImage name = member_name_image(crop, true, 1.0);
    for (int y = 0; y < name.height(); ++y)
        for (int x = 0; x < name.width(); ++x) lifted |= name.at(x, y).a > glyphs.at(x, y).a;
    EXPECT_TRUE(lifted);
}

TEST(PickerNamePicture, EnlargesThenClipsToTheListWidth) {
    // At scale 1.0 a 12-row crop gives a picture 2 px wider and 14 px tall. Enlarging multiplies
    // both sizes, with halves rounded to even. A width over the limit is then clipped to 258.
    const struct {
        int crop_width;
        double scale;
        int width;
        int height;
    } cases[] = {
        {98, 2.0, 200, 28},   // 100 × 2: unchanged by the clip
        {148, 2.0, 258, 28},  // 150 × 2 = 300: clipped
        {30, 1.25, 40, 18},   // 32 × 1.25 = 40, 14 × 1.25 = 17.5 -> 18 (even)
        {30, 1.75, 56, 24},   // 14 × 1.75 = 24.5 -> 24 (even)
    };
    for (const auto& c : cases) {
        const imaging::RgbaImage name = member_name_image(name_crop(c.crop_width), true, c.scale);
        EXPECT_EQ(name.width(), c.width) << c.crop_width << " at " << c.scale;
        EXPECT_EQ(name.height(), c.height) << c.crop_width << " at " << c.scale;
    }
    const imaging::RgbaImage clipped = member_name_image(name_crop(148), true, 2.0);
    // After the clip, the last column's alpha is 0 on every row, from the fade's final step.
    for (int y = 0; y < clipped.height(); ++y) EXPECT_EQ(clipped.at(257, y).a, 0) << y;
}

TEST(PickerNamePicture, ANameWithoutInkIsBlankPlate) {
    const imaging::RgbImage parchment(20, 10, imaging::Rgb{210, 190, 160});
    // A crop with no ink still gives a non-empty picture, and laying it on the background leaves
    // every pixel BACKGROUND.
    const imaging::RgbImage shown = name_on_background(member_name_image(parchment, true, 1.5));
    ASSERT_FALSE(shown.empty());
    for (const imaging::Rgb& p : shown.pixels()) ASSERT_EQ(p, BACKGROUND);
}

TEST(PickerNamePicture, PlaceholderNamesTheIdsFirstSixCharacters) {
    // An id shorter than six characters is shown whole, with no padding.
    EXPECT_EQ(placeholder_name("0123456789ab"), "(member 012345)");
    EXPECT_EQ(placeholder_name("abc"), "(member abc)");
}

// ------------------------------------------------------------------ rows

TEST(PickerRows, DotStateAndLookFollowTheOnlineMap) {
    const OnlineMap online{{"aaaaaaaaaaaa", true}, {"bbbbbbbbbbbb", false}};
    // Ids mapped to false read offline, and ids missing from the map read not_seen, a separate
    // state with its own glyph and colour.
    EXPECT_EQ(dot_state(online, "aaaaaaaaaaaa"), DotState::online);
    EXPECT_EQ(dot_state(online, "bbbbbbbbbbbb"), DotState::offline);
    EXPECT_EQ(dot_state(online, "cccccccccccc"), DotState::not_seen);
    EXPECT_EQ(dot_look(DotState::online).glyph, "●");
    EXPECT_EQ(dot_look(DotState::online).colour, (imaging::Rgb{0xdc, 0x28, 0x2d}));
    EXPECT_EQ(dot_look(DotState::offline).glyph, "⚪");
    EXPECT_EQ(dot_look(DotState::offline).colour, (imaging::Rgb{0x8a, 0x8a, 0x8a}));
    EXPECT_EQ(dot_look(DotState::not_seen).glyph, "◌");
    EXPECT_EQ(dot_look(DotState::not_seen).colour, (imaging::Rgb{0x5f, 0x5f, 0x5f}));
}

TEST(PickerRows, ListsEveryKnownIdOrWithHideOfflineOnlyThoseSeenOnline) {
    const std::vector<std::string> known{"cc", "aa", "bb", "dd"};
    const OnlineMap online{{"aa", true}, {"bb", false}, {"dd", true}};
    // The output is sorted whatever the input order. With hide_offline only ids mapped to true
    // remain, so offline and never-seen ids both drop out.
    EXPECT_EQ(listed_members(known, online, false), (std::vector<std::string>{"aa", "bb", "cc", "dd"}));
    EXPECT_EQ(listed_members(known, online, true), (std::vector<std::string>{"aa", "dd"}));
    // With hide_offline and an empty map, every id counts as not seen online, so the list is
    // empty.
    EXPECT_TRUE(listed_members(known, {}, true).empty());
}

TEST(PickerRows, ForgetIsOfferedOnNoRowInTheReading) {
    Settings settings;
    settings.ticked_members = {{"aa", true}, {"bb", false}};
    const std::vector<std::string> known{"aa", "bb", "cc"};
    const OnlineMap online{{"aa", true}, {"bb", false}};
    // ticked follows shows_member, and the map here is non-empty, so cc is unticked. Forget is
    // offered only to cc, which is absent from the online map; bb is offline but present, so it is
    // not offered.
    const std::vector<PickerRow> rows = picker_rows(settings, known, online);
    const std::vector<PickerRow> expected{
        {"aa", true, DotState::online, false},
        {"bb", false, DotState::offline, false},
        {"cc", false, DotState::not_seen, true},
    };
    EXPECT_EQ(rows, expected);
    for (const PickerRow& row : rows) EXPECT_EQ(row.forget_offered, !online.contains(row.member_id)) << row.member_id;
}

TEST(PickerRows, NobodyChosenShowsEveryRowTicked) {
    // With an empty ticked map shows_member is true for every id, so every row shows ticked.
    const std::vector<PickerRow> rows = picker_rows(Settings{}, {"aa", "bb"}, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].ticked);
    EXPECT_TRUE(rows[1].ticked);
}

// ------------------------------------------------------------------ actions

const std::string A = "aaaaaaaaaaaa";
const std::string B = "bbbbbbbbbbbb";
const std::string C = "cccccccccccc";

// A state folder with settings.json and a member cache holding A, B and C, distinct in
// width so no two of them could ever match each other.
class PickerActions : public ::testing::Test {
protected:
    // Widths of 30, 50 and 70 px keep the three cached pictures different in size. The identity
    // store is made only after all three files exist.
    PickerActions() {
        const fs::path cache = members_folder();
        fs::create_directories(cache);
        int width = 30;
        for (const std::string& id : {A, B, C}) {
            EXPECT_TRUE(imaging::write_png(cache / (id + ".png"), name_crop(width)).ok());
            width += 20;
        }
        store = std::make_unique<PartyIdentityStore>(cache);
        // Loading where no file exists creates settings.json with defaults, so every test starts
        // from an empty ticked map.
        settings.load(settings_path());
    }

    fs::path members_folder() const { return folder / std::string(MEMBERS_FOLDER); }
    fs::path settings_path() const { return folder / std::string(SETTINGS_FILE_NAME); }
    // What another process reading settings.json now would see.
    Settings on_disk() const {
        // A separate store reads the file itself, so the result reflects what was saved rather
        // than the fixture's in-memory values.
        SettingsStore reread = make_settings_store();
        reread.load(settings_path());
        EXPECT_EQ(reread.last_error(), "");
        return reread.values();
    }
    std::vector<std::string> cached_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(members_folder())) names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before the other members, so the folder is constructed first and destroyed last.
    testing::ScratchFolder folder;
    SettingsStore settings = make_settings_store();
    std::unique_ptr<PartyIdentityStore> store;
};

TEST_F(PickerActions, UntickingOneWithNobodyChosenKeepsEveryoneElseShown) {
    ASSERT_TRUE(settings->ticked_members.empty());
    // With nothing chosen yet, unticking one id writes every known id: B as false and A and C as
    // true, so the others stay shown.
    const PickerOutcome outcome = set_member_ticked(settings, *store, B, false);
    EXPECT_TRUE(outcome.panel_redraw);
    // Only the panel needs redrawing; the list keeps its rows.
    EXPECT_FALSE(outcome.rebuild_list);
    EXPECT_EQ(outcome.save_error, "");
    const TickedMembers expected{{A, true}, {B, false}, {C, true}};
    EXPECT_EQ(on_disk().ticked_members, expected);
    // From now on a member absent from the map is not in the user's party.
    EXPECT_TRUE(settings->shows_member(A));
    EXPECT_FALSE(settings->shows_member(B));
    EXPECT_FALSE(settings->shows_member("dddddddddddd"));
}

TEST_F(PickerActions, TickingOneOfAChosenPartyChangesOnlyThatOne) {
    // Once the map is non-empty, ticking adds only C and unticking flips only A. B never gains an
    // entry.
    ASSERT_TRUE(settings.edit([](Settings& s) { s.ticked_members = {{A, true}}; }).ok());
    set_member_ticked(settings, *store, C, true);
    EXPECT_EQ(on_disk().ticked_members, (TickedMembers{{A, true}, {C, true}}));
    set_member_ticked(settings, *store, A, false);
    EXPECT_EQ(on_disk().ticked_members, (TickedMembers{{A, false}, {C, true}}));
}

TEST_F(PickerActions, UntickEveryoneWithHideOfflineReachesTheWholeCache) {
    ASSERT_TRUE(set_hide_offline(settings, true).save_error.empty());
    const OnlineMap online{{A, true}, {B, false}};
    // Only A is listed; B (offline) and C (not seen) are hidden from the list.
    ASSERT_EQ(listed_members(store->known_ids(), online, settings->hide_offline), (std::vector<std::string>{A}));
    // Unticking everyone writes all three cached ids, including B and C, which the list hides, and
    // leaves the saved hide_offline as it was.
    EXPECT_TRUE(set_everyone_ticked(settings, *store, false).panel_redraw);
    EXPECT_EQ(on_disk().ticked_members, (TickedMembers{{A, false}, {B, false}, {C, false}}));
    EXPECT_TRUE(on_disk().hide_offline);
    set_everyone_ticked(settings, *store, true);
    EXPECT_EQ(on_disk().ticked_members, (TickedMembers{{A, true}, {B, true}, {C, true}}));
    // The map is never empty afterwards: a newcomer stays out until ticked.
    EXPECT_FALSE(settings->shows_member("dddddddddddd"));
}

TEST_F(PickerActions, ForgettingOneDropsItsPictureAndItsChoice) {
    set_everyone_ticked(settings, *store, true);
    // Forgetting removes C from the store, deletes its picture and drops its map entry. A row is
    // gone, so the list must be rebuilt.
    const PickerOutcome outcome = forget_member(settings, *store, C);
    EXPECT_TRUE(outcome.panel_redraw);
    EXPECT_TRUE(outcome.rebuild_list);
    EXPECT_EQ(store->known_ids(), (std::vector<std::string>{A, B}));
    EXPECT_EQ(cached_files(), (std::vector<std::string>{A + ".png", B + ".png"}));
    EXPECT_EQ(on_disk().ticked_members, (TickedMembers{{A, true}, {B, true}}));
}

TEST_F(PickerActions, ForgetNotSeenKeepsEveryoneInTheReadingOnlineOrNot) {
    set_everyone_ticked(settings, *store, true);
    // C is absent from the reading and is forgotten. B is offline but present in the map, so it
    // keeps its picture and its choice.
    forget_not_seen(settings, *store, OnlineMap{{A, true}, {B, false}});
    EXPECT_EQ(store->known_ids(), (std::vector<std::string>{A, B}));
    EXPECT_EQ(cached_files(), (std::vector<std::string>{A + ".png", B + ".png"}));
    EXPECT_EQ(on_disk().ticked_members, (TickedMembers{{A, true}, {B, true}}));
}

TEST_F(PickerActions, RescrapeEmptiesTheMapAndTheCacheAndTheNextReadingIsAllNew) {
    set_member_ticked(settings, *store, B, false);
    // Copied out before the rescrape, which deletes the cached pictures.
    const imaging::RgbImage a_crop = *store->crop_for(A);
    const PickerOutcome outcome = rescrape(settings, *store);
    EXPECT_TRUE(outcome.panel_redraw);
    EXPECT_TRUE(outcome.rebuild_list);
    EXPECT_TRUE(on_disk().ticked_members.empty());
    // The map is empty again, so B, unticked before, shows once more.
    EXPECT_TRUE(settings->shows_member(B));
    EXPECT_TRUE(store->known_ids().empty());
    EXPECT_TRUE(cached_files().empty());
    // A's old crop matches nothing in the emptied store and gets a new id, not A.
    const std::vector<MemberMatch> next = store->match_reading({&a_crop});
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(next[0].is_new);
    EXPECT_NE(next[0].member_id, A);
}

TEST_F(PickerActions, HideOfflineIsSavedAndRebuildsTheList) {
    const PickerOutcome on = set_hide_offline(settings, true);
    EXPECT_TRUE(on.panel_redraw);
    // Hiding offline members changes both the panel and which rows the list holds.
    EXPECT_TRUE(on.rebuild_list);
    EXPECT_TRUE(on_disk().hide_offline);
    set_hide_offline(settings, false);
    EXPECT_FALSE(on_disk().hide_offline);
}

TEST_F(PickerActions, NameScaleIsSavedOnlyWhenItMovesAndNeverRedrawsThePanel) {
    // step_name_scale updates scale in place. The default 1.5 steps to 1.75, and that value is
    // saved.
    double scale = clamp_scale(settings->picker_name_scale);
    const PickerOutcome up = step_name_scale(settings, scale, +1);
    EXPECT_EQ(scale, 1.75);
    EXPECT_FALSE(up.panel_redraw);
    EXPECT_TRUE(up.rebuild_list);
    EXPECT_EQ(on_disk().picker_name_scale, 1.75);

    scale = 3.0;
    // 3.0 is the top step, so scale stays 3.0 and the file keeps the 1.75 saved above.
    const PickerOutcome held = step_name_scale(settings, scale, +1);
    EXPECT_EQ(scale, 3.0);
    EXPECT_FALSE(held.rebuild_list);
    EXPECT_EQ(on_disk().picker_name_scale, 1.75);  // nothing moved, nothing written
}

TEST_F(PickerActions, AFailedSaveIsReportedAndTheChoiceKeptInMemory) {
    // A folder where the file should be: the write cannot replace it.
    fs::remove(settings_path());
    // Creating a child folder also creates settings.json as a folder, and that folder is not
    // empty.
    fs::create_directories(settings_path() / "blocked");
    const PickerOutcome outcome = set_member_ticked(settings, *store, A, false);
    EXPECT_NE(outcome.save_error, "");
    // The in-memory map still changed: A is hidden, while B, still true, shows.
    EXPECT_FALSE(settings->shows_member(A));
    EXPECT_TRUE(settings->shows_member(B));
}

}  // namespace
}  // namespace vessik::party
