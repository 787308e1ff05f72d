/*
 * Checks the cast panel. cast_panel_texts turns a CastTally, plus an optional arrow tally, combat
 * rows and skill rows, into the lines above the table, a heading row and the table rows.
 * render_cast_panel draws the same inputs into an RGB image with a chosen key colour. tally_with
 * and numbered_spells build tallies by hand. Rendering uses a font file from the data folder, so
 * the pixel and size checks depend on that font.
 */
#include "hotkey_overlay/cast_panel.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vessik::hotkey {
namespace {

namespace fs = std::filesystem;
using imaging::Rgb;
using imaging::RgbImage;
using test::at;

// The first argument is left empty; only the DejaVu Sans file under VESSIK_DATA_DIR is given.
FontShelf test_fonts() { return FontShelf({}, {fs::path(VESSIK_DATA_DIR) / "fonts" / "DejaVuSans.ttf"}); }

// today_path is set only when today_file is true. LinesAboveTheTable shows the panel reporting a
// missing file when it is unset.
CastTally tally_with(std::vector<SpellTally> rows, bool today_file = true) {
    CastTally t;
    t.character = "corwen";
    t.session_start = at("2026-03-14 09:05:00");
    t.today_date = "2026-03-14";
    if (today_file) t.today_path = fs::path("logs/2026-03-14 corwen.txt");
    t.rows = std::move(rows);
    return t;
}

// Spell i gets i + 1 casts both in the session and today, with no fizzles, so the labels run from
// "spell 0" upward in order.
std::vector<SpellTally> numbered_spells(int n) {
    std::vector<SpellTally> rows;
    for (int i = 0; i < n; ++i) rows.push_back({"spell " + std::to_string(i), i + 1, 0, i + 1, 0});
    return rows;
}

bool has_pixel(const RgbImage& image, Rgb colour) {
    for (const Rgb& p : image.pixels())
        if (p == colour) return true;
    return false;
}

// Each word is capitalised only when the whole name is lower-case; a name with any capital is kept
// as it is. The time is cut to minutes, so 09:05:59 shows as 09:05.
TEST(CastPanelHeader, CapitalisesAnAllLowerCaseName) {
    const struct {
        const char* character;
        const char* expected;
    } cases[] = {
        {"corwen", "Corwen \u00b7 session from 09:05"},
        {"corwen the bold", "Corwen The Bold \u00b7 session from 09:05"},
        {"CorWen", "CorWen \u00b7 session from 09:05"},
        {"mc Corwen", "mc Corwen \u00b7 session from 09:05"},
        {"", " \u00b7 session from 09:05"},
    };
    for (const auto& c : cases) EXPECT_EQ(header_line(c.character, at("2026-03-14 09:05:59")), c.expected) << c.character;
}

// format_pair writes the count, then the second number in brackets, and drops the brackets when
// that number is 0. A zero count beside a non-zero second number shows as an em dash.
TEST(CastPanelTexts, CountPairs) {
    const struct {
        std::int64_t count, sub;
        const char* text;
    } cases[] = {{12, 3, "12 (3)"}, {0, 2, "\u2014 (2)"}, {0, 0, "0"}, {7, 0, "7"}};
    for (const auto& c : cases) EXPECT_EQ(format_pair(c.count, c.sub), c.text) << c.count << "/" << c.sub;
    // SpellTally lists the session count, session fizzles, today count and today fizzles, so the
    // row reads "12 (3)" and "20 (4)".
    const PanelTexts texts = cast_panel_texts(tally_with({{"Lightning Bolt", 12, 3, 20, 4}}), 30, std::nullopt, {}, {}, true);
    ASSERT_EQ(texts.rows.size(), 1u);
    EXPECT_EQ(texts.rows[0], (PanelRow{"Lightning Bolt", "12 (3)", "20 (4)"}));
}

TEST(CastPanelTexts, LinesAboveTheTable) {
    // Without a today path, the header is followed by a flagged line that names the date with no
    // file.
    const PanelTexts no_file = cast_panel_texts(tally_with({}, false), 30, std::nullopt, {}, {}, true);
    EXPECT_EQ(no_file.above, (std::vector<PanelLine>{{"Corwen \u00b7 session from 09:05", false},
                                                     {"no log file for 2026-03-14 yet", true}}));
    EXPECT_EQ(no_file.heading, (PanelRow{"Spell", "session", "today"}));
    EXPECT_TRUE(no_file.rows.empty()) << "only the heading";

    // When the spells exceed max_rows, the first rows are kept and the number cut moves to a
    // flagged line above. A limit of 0 means no limit, and exactly max_rows adds no line.
    const struct {
        const char* name;
        int spells;
        int max_rows;
        std::size_t shown;
        const char* cut_line;
    } cases[] = {
        {"cut at the limit", 35, 30, 30, "+5 more spells not shown"},
        {"a limit of 0 shows all", 35, 0, 35, nullptr},
        {"under the limit", 12, 30, 12, nullptr},
        {"exactly the limit", 30, 30, 30, nullptr},
    };
    for (const auto& c : cases) {
        const PanelTexts texts = cast_panel_texts(tally_with(numbered_spells(c.spells)), c.max_rows, std::nullopt, {}, {}, true);
        EXPECT_EQ(texts.rows.size(), c.shown) << c.name;
        if (c.cut_line) {
            ASSERT_EQ(texts.above.size(), 2u) << c.name;
            EXPECT_EQ(texts.above[1], (PanelLine{c.cut_line, true})) << c.name;
            EXPECT_EQ(texts.rows.back().label, "spell 29") << "the first rows are kept";
        } else {
            EXPECT_EQ(texts.above.size(), 1u) << c.name;
        }
    }

    ArrowTally arrows;
    // A default ArrowTally still adds its footer as a line above, here with spells not shown.
    const PanelTexts with_arrows = cast_panel_texts(tally_with({}), 30, arrows, {}, {}, false);
    ASSERT_EQ(with_arrows.above.size(), 2u);
    EXPECT_EQ(with_arrows.above[1], (PanelLine{arrow_footer(arrows), true}));
}

TEST(CastPanelTexts, FirstHeadingAndRowOrder) {
    const std::vector<SkillRow> skills = {{"hidden", 2, 5}};
    const std::vector<CombatRow> combat = {{"Backstab", 4, 9, 1, 2}};
    const ArrowTally arrows;
    const std::vector<SpellTally> spells = {{"Fireball", 1, 0, 1, 0}};
    // The heading follows the first section shown, in the order spells, arrows, skills, combat,
    // and is "Counts" when none is. When the last argument is true, spells head the table even
    // with no other sections.
    const struct {
        const char* name;
        bool casts;
        bool with_arrows;
        bool with_skills;
        bool with_combat;
        const char* heading;
    } cases[] = {
        {"spells shown", true, true, true, true, "Spell"},
        {"spells shown, no rows yet", true, false, false, false, "Spell"},
        {"arrows", false, true, true, true, "Arrows"},
        {"skills", false, false, true, true, "Skill"},
        {"combat", false, false, false, true, "Combat"},
        {"nothing", false, false, false, false, "Counts"},
    };
    for (const auto& c : cases) {
        const PanelTexts texts =
            cast_panel_texts(tally_with(spells), 30, c.with_arrows ? std::optional(arrows) : std::nullopt,
                             c.with_combat ? combat : std::vector<CombatRow>{},
                             c.with_skills ? skills : std::vector<SkillRow>{}, c.casts);
        EXPECT_EQ(texts.heading.label, c.heading) << c.name;
    }
    // Spells, arrows, skills, abilities.
    const PanelTexts all = cast_panel_texts(tally_with(spells), 30, arrows, combat, skills, true);
    std::vector<std::string> labels;
    for (const PanelRow& row : all.rows) labels.push_back(row.label);
    std::vector<std::string> expected = {"Fireball"};
    for (const PanelRow& row : arrow_rows(arrows)) expected.push_back(row.label);
    expected.insert(expected.end(), {"hidden", "Backstab"});
    EXPECT_EQ(labels, expected);
    // CombatRow gives the session and today counts before their bracketed numbers, unlike
    // SpellTally's field order.
    EXPECT_EQ(all.rows.back(), (PanelRow{"Backstab", "4 (1)", "9 (2)"}));
    EXPECT_EQ(all.rows[all.rows.size() - 2], (PanelRow{"hidden", "2", "5"}));
}

// Locked, the image is text and its outline on the key colour from corner to corner. Unlocked, the
// border takes columns 0 and 1, the backing starts at (2, 2), and no key colour is left. Rendering
// the same inputs twice gives an identical image.
TEST(CastPanelRender, LockedShowsOnlyTextUnlockedABacking) {
    FontShelf fonts = test_fonts();
    const CastTally tally = tally_with({{"Lightning Bolt", 12, 3, 20, 4}});
    const RgbImage locked = render_cast_panel(fonts, tally, 14, true, CAST_PANEL_KEY, 30, false, std::nullopt, {}, {}, true);
    const RgbImage unlocked = render_cast_panel(fonts, tally, 14, true, CAST_PANEL_KEY, 30, true, std::nullopt, {}, {}, true);
    ASSERT_EQ(locked.width(), unlocked.width());
    ASSERT_EQ(locked.height(), unlocked.height());
    EXPECT_EQ(locked.at(0, 0), CAST_PANEL_KEY);
    EXPECT_EQ(locked.at(locked.width() - 1, locked.height() - 1), CAST_PANEL_KEY);
    EXPECT_TRUE(has_pixel(locked, PANEL_TEXT));
    EXPECT_TRUE(has_pixel(locked, PANEL_OUTLINE));
    EXPECT_EQ(unlocked.at(0, 0), PANEL_BACKING_BORDER);
    EXPECT_EQ(unlocked.at(1, unlocked.height() / 2), PANEL_BACKING_BORDER);
    EXPECT_EQ(unlocked.at(2, 2), PANEL_BACKING);
    EXPECT_FALSE(has_pixel(unlocked, CAST_PANEL_KEY));
    EXPECT_EQ(render_cast_panel(fonts, tally, 14, true, CAST_PANEL_KEY, 30, false, std::nullopt, {}, {}, true), locked);
}

TEST(CastPanelRender, SizeFollowsTheRowsAndTheOutline) {
    FontShelf fonts = test_fonts();
    const CastTally tally = tally_with(numbered_spells(5));
    const auto render = [&](int rows_limit, bool outline, int font_px) {
        return render_cast_panel(fonts, tally, font_px, outline, CAST_PANEL_KEY, rows_limit, false, std::nullopt, {}, {},
                                 true);
    };
    // With five spells, a limit of 4 swaps the fifth row for the "more" line, so the height is
    // unchanged. A limit of 3 is shorter.
    const RgbImage five = render(30, true, 14);
    const RgbImage four = render(4, true, 14);  // four rows and one more line above
    EXPECT_EQ(five.height(), four.height()) << "a cut row becomes the line that says so";
    EXPECT_LT(render(3, true, 14).height(), five.height());
    // Seven lines of equal height plus padding at top and bottom; the integer division must come
    // out exact for the next check to pass.
    const int line_height = (five.height() - 2 * EDGE_PAD_PX) / 7;  // header, heading, five rows
    EXPECT_EQ(five.height(), 7 * line_height + 2 * EDGE_PAD_PX);
    EXPECT_GT(line_height, 14) << "descenders and the row padding fit";

    // Without the outline stroke, the image is narrower and no outline colour appears.
    const RgbImage plain = render(30, false, 14);
    EXPECT_LT(plain.width(), five.width()) << "without the stroke every text is narrower";
    EXPECT_FALSE(has_pixel(plain, PANEL_OUTLINE));
    EXPECT_LT(render(30, true, 3).height(), five.height());
    // Font sizes under 7 are raised to 7, so 3 and 7 render alike, yet smaller than 14.
    EXPECT_EQ(render(30, true, 3), render(30, true, 7)) << "font sizes below 7 are drawn at 7";
}

// Even a default tally, with nothing shown, no outline and no row limit, gives an image of at
// least 1 by 1.
TEST(CastPanelRender, NeverEmpty) {
    FontShelf fonts = test_fonts();
    CastTally empty;
    const RgbImage image = render_cast_panel(fonts, empty, 14, false, CAST_PANEL_KEY, 0, false, std::nullopt, {}, {}, false);
    EXPECT_GE(image.width(), 1);
    EXPECT_GE(image.height(), 1);
}

}  // namespace
}  // namespace vessik::hotkey
