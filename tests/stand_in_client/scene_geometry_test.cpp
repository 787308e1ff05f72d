// The stand-in client's picture, measured from its pixels against the description of the
// game's look: header and divider lines, row pitch, dots and rings, name inks, arrows,
// icon boxes, seams, the stacking mark's glyph sizes.
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "imaging/rounding.hpp"
#include "scene_support.hpp"
#include "stand_in_client/scene/scene_geometry.hpp"

namespace vessik::stand_in {
namespace {

using imaging::Rect;
using imaging::Rgb;
using test::gray_below;
using test::InkRun;
using test::lum;

// Scales a length measured at the reference UI scale 1.4 to the given scale, rounding halves to
// even. For example, R(19, 1.0) = round(13.57) = 14, and R(72, 1.4) = 72.
int R(double ref, double scale) { return imaging::round_half_even_int(ref * (scale / 1.4)); }

// Saturated red marks the online disc: red at least 150 and at least 80 above each other channel.
bool solid_red(Rgb p) { return p.r >= 150 && p.r - p.g >= 80 && p.r - p.b >= 80; }
// Arrow ink: red must be the largest channel and at least 90, with saturation (hi - lo) * 255 / hi
// of at least 120. For example, (200, 100, 50) gives 150 * 255 / 200 = 191, which passes.
bool is_arrow(Rgb p) {
    const int hi = std::max({p.r, p.g, p.b});
    const int lo = std::min({p.r, p.g, p.b});
    return p.r == hi && hi >= 90 && (hi - lo) * 255 / hi >= 120;
}
// lum runs on a 0..765 scale (gray_below compares it with three times a gray level), so above 450
// means an average channel above 150.
bool parchment(Rgb p) { return lum(p) > 450; }
// The desktop's dark red: red in 20..150, green and blue at most 25, and red at least 12 above
// both.
bool maroon(Rgb p) {
    return p.r >= 20 && p.r <= 150 && p.g <= 25 && p.b <= 25 && p.r - std::max(p.g, p.b) >= 12;
}

// A fixed scene for measuring. The inventory has two lists, the first holding rows with stacking
// marks 1, 2 and 3, a plus row and a plain row. The party has five members alternating online and
// offline, carrying two, none, one, none and no tags.
Scenario geometry_scenario() {
    Scenario s;
    s.client = {900, 620, 0, 0};
    InventoryWindow inv;
    inv.position = {10, 30};
    inv.height = 200;
    InventoryList potions;
    potions.width = 220;
    // Each row is {name, count, marks, plus, icon}. The sword row sets plus with marks 0, because
    // the parser rejects a mark and a plus together.
    potions.rows = {{"Greater Mana Potions", 12, 1, std::nullopt, {}},
                    {"Greater Mana Potions", 3, 2, std::nullopt, {}},
                    {"Lesser Mana Potion", 1, 3, std::nullopt, {}},
                    {"Longsword", 1, 0, 6, {}},
                    {"Arrows", 40, 0, std::nullopt, {}}};
    InventoryList reagents;
    reagents.width = 100;
    reagents.rows = {{"Ginseng", 4, 0, std::nullopt, {}}, {"Black Pearl", 9, 0, std::nullopt, {}}};
    inv.lists = {potions, reagents};
    s.inventory = inv;
    PartyWindow party;
    party.position = {340, 80};
    party.width = 200;
    party.members = {{"Corwen", true, {"RA", "INT++"}},
                     {"Mirela", false, {}},
                     {"Thorn", true, {"DEX+"}},
                     {"Ann", false, {}},
                     {"Wulf", true, {}}};
    s.party = party;
    return s;
}

// Parameterised over the UI scale. Each test instance renders the scene lazily, once, and caches
// it in scene_, because the test bodies read the image and the layout many times.
class SceneAtScale : public ::testing::TestWithParam<double> {
protected:
    double s() const { return GetParam(); }
    const RenderedScene& scene() {
        // The scene is rebuilt from geometry_scenario() each time, so a test that edits its own
        // copy of the scenario does not affect this render.
        if (!scene_) scene_ = render_scene_with_layout(geometry_scenario(), s(), test::ui_font());
        return *scene_;
    }
    std::optional<RenderedScene> scene_;
};

// Scans the top 30 % of the party window for rows whose longest dark run covers at least 85 % of
// its width.
TEST_P(SceneAtScale, PartyHeaderHasTwoFullWidthLinesAndRowsStartBelowIt) {
    const auto& img = scene().image;
    const Rect panel = scene().layout.party;
    // Rows whose longest dark run spans most of the window, consecutive ones merged into the lower.
    std::vector<int> lines;
    for (int y = panel.top; y < panel.top + panel.height() * 3 / 10; ++y) {
        int run = 0, best = 0;
        for (int x = panel.left; x < panel.right; ++x) {
            run = gray_below(img.at(x, y), 150) ? run + 1 : 0;
            best = std::max(best, run);
        }
        if (best >= panel.width() * 85 / 100) {
            // Offsets are taken from panel.top, so y - panel.top - 1 is the previous row. Popping
            // that row collapses a line several pixels thick into its bottom row alone.
            if (!lines.empty() && lines.back() == y - panel.top - 1) lines.pop_back();
            lines.push_back(y - panel.top);
        }
    }
    // At 1.4 the two lines are 19 and 72 px down; at 1.0 they are R(19) = 14 and R(72) =
    // round(51.43) = 51.
    EXPECT_EQ(lines, (std::vector<int>{R(19, s()), R(72, s())}));
    ASSERT_FALSE(scene().layout.party_rows.empty());
    // The first member row begins 78 reference px below the window top, just under the second
    // line.
    EXPECT_EQ(scene().layout.party_rows[0].top - panel.top, R(78, s()));
    // Above the window is the client's own background.
    EXPECT_TRUE(maroon(img.at(panel.left + panel.width() / 2, panel.top - 1)));
}

// Row i must start at R(78) plus i * 18.2 scaled and rounded once as a whole, not a rounded pitch
// added once per row, so rounding error does not build up down the list.
TEST_P(SceneAtScale, MemberRowsFollowThePitchRoundedOncePerRow) {
    const auto& rows = scene().layout.party_rows;
    const Rect panel = scene().layout.party;
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows) {
        // For example, at scale 1.1 row 4 sits round(57.2) = 57 px below row 0, whereas adding a
        // rounded pitch of 14 four times would give 56.
        const int expected = R(78, s()) + imaging::round_half_even_int(row.index * 18.2 * (s() / 1.4));
        EXPECT_EQ(row.top - panel.top, expected) << "row " << row.index;
    }
}

TEST_P(SceneAtScale, OnlineDiscAndOfflineRingSitInTheirBox) {
    const auto& img = scene().image;
    const auto& rows = scene().layout.party_rows;
    // Allowed height of the drawn dot: 5 to 16 reference px, floored at 2, with hi kept above lo
    // so that small scales still have a range.
    const int lo = std::max(2, R(5, s()));
    const int hi = std::max(lo + 1, R(16, s()));
    std::set<int> disc_offsets;
    for (const auto& row : rows) {
        const bool online = geometry_scenario().party->members[static_cast<std::size_t>(row.index)].online;
        int red = 0, dark = 0;
        for (int y = row.dot.top; y < row.dot.bottom; ++y)
            for (int x = row.dot.left; x < row.dot.right; ++x) {
                red += solid_red(img.at(x, y));
                dark += lum(img.at(x, y)) < 80;
            }
        // In the strip before the names, only the dot draws, and only inside its box.
        const int left = scene().layout.party.left;
        // The strip runs from the window's left edge to the name column and is one row band tall;
        // anything red or not light in it must be the dot.
        const Rect strip{left, row.top, left + std::max(4, R(24, s())), row.top + R(19, s())};
        auto drawn = test::rows_with(img, strip, [](Rgb p) { return solid_red(p) || lum(p) < 200; });
        ASSERT_TRUE(drawn) << "row " << row.index;
        EXPECT_GE(drawn->first, row.dot.top);
        EXPECT_LT(drawn->second, row.dot.bottom);
        // run is the dot's height in rows, for example within 5..16 at scale 1.4.
        const int run = drawn->second - drawn->first + 1;
        EXPECT_GE(run, lo);
        EXPECT_LE(run, hi);
        const int cx = (row.dot.left + row.dot.right) / 2;
        const int cy = (row.dot.top + row.dot.bottom) / 2;
        if (online) {
            EXPECT_GE(red, 3) << "row " << row.index;
            // Records the disc's vertical centre relative to its row top. Getting a single value
            // across all online rows shows the disc keeps its place however the row tops round.
            disc_offsets.insert((drawn->first + drawn->second) / 2 - row.top);
        } else {
            EXPECT_EQ(red, 0) << "row " << row.index;
            EXPECT_GE(dark, 3) << "row " << row.index;
            // Sampling the dot box's centre, an offline ring must show parchment there, while its
            // outline supplies the dark pixels counted above.
            EXPECT_TRUE(parchment(img.at(cx, cy))) << "a ring is hollow";
        }
    }
    EXPECT_EQ(disc_offsets.size(), 1u) << "every disc sits at the same place in its row";
}

// An online name needs at least two pixels with lum below 260. An offline name's darkest pixel
// must lie in 340..449: lighter than online ink, but still darker than parchment (above 450).
TEST_P(SceneAtScale, OnlineNamesAreNearBlackAndOfflineNamesMuted) {
    const auto& img = scene().image;
    for (const auto& row : scene().layout.party_rows) {
        const bool online = geometry_scenario().party->members[static_cast<std::size_t>(row.index)].online;
        int darkest = 765, dark_pixels = 0;
        for (int y = row.name.ink.top; y < row.name.ink.bottom; ++y)
            for (int x = row.name.ink.left; x < row.name.ink.right; ++x) {
                darkest = std::min(darkest, lum(img.at(x, y)));
                dark_pixels += lum(img.at(x, y)) < 260;
            }
        if (online) {
            EXPECT_GE(dark_pixels, 2) << row.name.text;
        } else {
            EXPECT_GE(darkest, 340) << row.name.text;
            EXPECT_LT(darkest, 450) << row.name.text << " is still ink";
        }
        // A row's text stays inside its band.
        EXPECT_GE(row.name.ink.top, row.top);
        EXPECT_LE(row.name.ink.bottom, row.top + R(19, s()));
        const auto name_ink = test::ink_runs(img, row.name.ink, [](Rgb p) { return gray_below(p, 150); });
        ASSERT_FALSE(name_ink.empty());
        // The first dark run of the name must begin at least R(24) from the window's left, clear
        // of the dot strip.
        EXPECT_GE(name_ink.front().first_col - scene().layout.party.left, R(24, s())) << "names begin at the name column";
    }
}

// Uses row 0, the member with two tags. The layout reports each tag's text with parentheses added
// around it.
TEST_P(SceneAtScale, TagsFollowTheNameCloselyAndStayInTheBand) {
    const auto& img = scene().image;
    const auto& row = scene().layout.party_rows[0];
    ASSERT_EQ(row.tags.size(), 2u);
    EXPECT_EQ(row.tags[0].text, "(RA)");
    EXPECT_EQ(row.tags[1].text, "(INT++)");
    const Rect band{scene().layout.party.left, row.top, scene().layout.party.right, row.top + R(19, s())};
    const auto runs = test::ink_runs(img, band, [](Rgb p) { return gray_below(p, 150); });
    int name_end = -1, tag_start = -1;
    for (const auto& r : runs) {
        // name_end becomes the last dark run lying wholly left of the first tag's ink box, and
        // tag_start the first run starting inside it.
        if (r.last_col < row.tags[0].ink.left) name_end = r.last_col;
        if (tag_start < 0 && r.first_col >= row.tags[0].ink.left) tag_start = r.first_col;
    }
    ASSERT_GE(name_end, 0);
    // blank counts the empty columns between name and tag. The range 1..3 surrounds the nominal 2
    // px so that rounding at any scale fits.
    const int blank = tag_start - name_end - 1;
    EXPECT_GE(blank, 1);
    EXPECT_LE(blank, 3) << "a tag follows its name about 2 px after it";
    for (const auto& tag : row.tags) {
        EXPECT_GE(tag.ink.top, row.top);
        EXPECT_LE(tag.ink.bottom, row.top + R(19, s()));
    }
}

// Each inventory row needs three things. First, an arrow in the list's first R(26) columns, 9 to
// 14 reference px tall. Second, a dark-edged icon box ending before the text column at R(66).
// Third, text starting at or past that column.
TEST_P(SceneAtScale, InventoryRowsHaveAnArrowAnIconBoxAndTextPastThem) {
    const auto& img = scene().image;
    const auto& layout = scene().layout;
    const int lo = std::max(1, R(9, s()));
    const int hi = std::max(lo + 1, R(14, s()));
    std::set<int> arrow_offsets;
    for (const auto& row : layout.inventory_rows) {
        const Rect list = layout.lists[static_cast<std::size_t>(row.list)];
        // Arrow offsets from the row top go into a set, which must end with one value, as with the
        // discs.
        const Rect strip{list.left, row.top, list.left + std::max(1, R(26, s())), row.top + R(19, s())};
        const auto arrow = test::rows_with(img, strip, is_arrow);
        ASSERT_TRUE(arrow) << row.name.text;
        const int run = arrow->second - arrow->first + 1;
        EXPECT_GE(run, lo) << row.name.text;
        EXPECT_LE(run, hi) << row.name.text;
        arrow_offsets.insert((arrow->first + arrow->second) / 2 - row.top);

        // The icon box is dark-framed, taller than the text, and ends before the text starts.
        EXPECT_LT(lum(img.at(row.icon.left, row.icon.top + row.icon.height() / 2)), 200);
        const int text_x = R(66, s());
        EXPECT_LT(row.icon.right - list.left, text_x);
        // A row with a count starts its text with the count; any other row starts with the name.
        const TextRun& first = row.count ? *row.count : row.name;
        const auto text = test::ink_runs(img, {list.left, row.top, list.right, row.top + R(19, s())},
                                         [](Rgb p) { return gray_below(p, 130); });
        int first_text_col = -1;
        for (const auto& r : text)
            if (r.first_col >= first.ink.left - 1) {
                first_text_col = r.first_col;
                break;
            }
        EXPECT_GE(first_text_col - list.left, text_x) << row.name.text;
        auto name_rows = test::rows_with(img, row.name.ink, [](Rgb p) { return gray_below(p, 130); });
        ASSERT_TRUE(name_rows);
        // The icon must be taller than the rows the name's ink spans.
        EXPECT_GT(row.icon.height(), name_rows->second - name_rows->first + 1);
    }
    EXPECT_EQ(arrow_offsets.size(), 1u) << "every arrow sits at the same place in its row";
}

// Neighbouring lists are parted by a seam of max(2, R(3)) px with no parchment over the list body.
// Each list's first R(6) columns are parchment, and the two columns left of each list are not.
TEST_P(SceneAtScale, ListsAreParchmentColumnsPartedBySeams) {
    const auto& img = scene().image;
    const auto& lists = scene().layout.lists;
    ASSERT_EQ(lists.size(), 2u);
    const int seam = lists[1].left - lists[0].right;
    EXPECT_GE(seam, 2);
    // For example, at 1.0 R(3) = round(2.14) = 2, and at 1.4 it is 3.
    EXPECT_EQ(seam, std::max(2, R(3, s())));
    const int body_top = lists[0].top;
    for (int x = lists[0].right; x < lists[1].left; ++x)
        for (int y = body_top; y < lists[0].bottom; ++y) ASSERT_FALSE(parchment(img.at(x, y))) << x << "," << y;
    // Left of the first list lies the background; each list starts with plain parchment.
    for (const Rect& list : lists) {
        for (int x = list.left; x < list.left + R(6, s()); ++x)
            for (int y = body_top; y < list.bottom; ++y) ASSERT_TRUE(parchment(img.at(x, y))) << x << "," << y;
        for (int x = list.left - 2; x < list.left; ++x) EXPECT_FALSE(parchment(img.at(x, list.top + 5)));
    }
}

// For each row with a suffix, the dark runs in its band must match its characters one to one. The
// outer runs are narrow, tall parentheses. Each dash is a bar at most R(3) tall lying strictly
// inside the parentheses' rows, and any other character is taller.
TEST_P(SceneAtScale, StackingMarksAreParenthesesAroundOneRowBars) {
    const auto& img = scene().image;
    for (const auto& row : scene().layout.inventory_rows) {
        if (!row.suffix) continue;
        const Rect band{row.suffix->ink.left - 1, row.top, row.suffix->ink.right + 1, row.top + R(19, s())};
        const auto runs = test::ink_runs(img, band, [](Rgb p) { return gray_below(p, 130); });
        const std::string& text = row.suffix->text;
        SCOPED_TRACE(text);
        // This needs every glyph of the suffix to draw as its own run, with at least one blank
        // column between neighbours.
        ASSERT_EQ(runs.size(), text.size());
        const InkRun& open = runs.front();
        const InkRun& close = runs.back();
        for (const InkRun* paren : {&open, &close}) {
            EXPECT_LE(paren->width(), std::max(1, R(5, s())));
            EXPECT_GE(paren->height(), std::max(1, R(8, s())));
        }
        for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
            if (text[i] == '-') {
                EXPECT_LE(runs[i].height(), std::max(1, R(3, s())));
                EXPECT_GT(runs[i].top, open.top);
                EXPECT_LT(runs[i].bottom, open.bottom);
            } else {
                EXPECT_GT(runs[i].height(), std::max(1, R(3, s()))) << "a plus or a digit is no bar";
            }
        }
        // The mark is a word of its own: a blank of a word gap or more parts it from the name.
        int name_end = -1;
        for (const auto& r : test::ink_runs(img, {row.name.ink.left, row.top, row.suffix->ink.left, row.top + R(19, s())},
                                            [](Rgb p) { return gray_below(p, 130); }))
            name_end = r.last_col;
        // The blank before the opening parenthesis must be at least R(5) columns wide.
        EXPECT_GE(open.first_col - name_end - 1, std::max(1, R(5, s())));
    }
}

// Sampled three columns in from the right edge, away from the windows. The top must be near black,
// the bottom maroon, and the bottom redder than the middle.
TEST_P(SceneAtScale, DesktopIsAMaroonGradientTooDarkAtTheTop) {
    const auto& img = scene().image;
    const int x = img.width() - 3;
    EXPECT_LT(img.at(x, 0).r, 20);
    EXPECT_TRUE(maroon(img.at(x, img.height() - 1)));
    EXPECT_GT(img.at(x, img.height() - 1).r, img.at(x, img.height() / 2).r);
}

// Scales from 1.0 to 1.5 in steps of 0.05. Each test is named for its scale times 100, e.g. x105
// for 1.05.
INSTANTIATE_TEST_SUITE_P(Scales, SceneAtScale,
                         ::testing::Values(1.0, 1.05, 1.1, 1.15, 1.2, 1.25, 1.3, 1.35, 1.4, 1.45, 1.5),
                         [](const auto& info) { return "x" + std::to_string(std::lround(info.param * 100)); });

// The sizes the readers' constants were measured on, at the reference scale.
TEST(SceneAtReferenceScale, MarkGlyphsHaveTheStatedSizes) {
    // At 1.4 R is the identity, so sizes are checked in raw pixels: parentheses 3 wide and 13
    // tall, and each dash 4 wide and 1 tall.
    const RenderedScene scene = render_scene_with_layout(geometry_scenario(), 1.4, test::ui_font());
    int marks_seen = 0;
    for (const auto& row : scene.layout.inventory_rows) {
        // Skips the plus row and rows with no suffix, leaving the three marked rows that
        // marks_seen must count.
        if (!row.suffix || row.suffix->text.find('+') != std::string::npos) continue;
        ++marks_seen;
        const Rect band{row.suffix->ink.left - 1, row.top, row.suffix->ink.right + 1, row.top + 19};
        const auto runs = test::ink_runs(scene.image, band, [](Rgb p) { return gray_below(p, 130); });
        SCOPED_TRACE(row.suffix->text);
        ASSERT_EQ(runs.size(), row.suffix->text.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i == 0 || i + 1 == runs.size()) {
                EXPECT_EQ(runs[i].width(), 3);
                EXPECT_EQ(runs[i].height(), 13);
            } else {
                EXPECT_EQ(runs[i].width(), 4);
                EXPECT_EQ(runs[i].height(), 1);
            }
        }
    }
    EXPECT_EQ(marks_seen, 3);
}

// Puts a cursor on row 2 at 150 units, which units_to_px converts to pixels at scale 1.4. With the
// cursor, the 16 x 19 box from that point must hold both white (lum above 700) and near-black
// pixels; without it, no white at all.
TEST(SceneAtReferenceScale, CursorSpriteIsDrawnOnlyWhenAsked) {
    Scenario s = geometry_scenario();
    const RenderedScene without = render_scene_with_layout(s, 1.4, test::ui_font());
    s.party->cursor = PartyCursor{2, 150};
    const RenderedScene with = render_scene_with_layout(s, 1.4, test::ui_font());
    const auto& row = with.layout.party_rows[2];
    // Measured from the party window's left edge, the same origin the name and tag columns use.
    const int x = with.layout.party.left + units_to_px(150, 1.4);
    const Rect sprite{x, row.top, x + 16, row.top + 19};
    auto white = test::rows_with(with.image, sprite, [](Rgb p) { return lum(p) > 700; });
    auto edge = test::rows_with(with.image, sprite, [](Rgb p) { return lum(p) < 60; });
    EXPECT_TRUE(white && edge);
    EXPECT_FALSE(test::rows_with(without.image, sprite, [](Rgb p) { return lum(p) > 700; }));
}

}  // namespace
}  // namespace vessik::stand_in
