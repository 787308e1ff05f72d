#include "party_overlay/party_render.hpp"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "party_overlay/party_glyphs.hpp"
#include "party_scene.hpp"

namespace vessik::party {
namespace {

using imaging::Rgb;
using imaging::RgbImage;
using test::member;

constexpr Rgb PARCHMENT{214, 181, 132};
constexpr Rgb ONLINE_INK{30, 24, 18};

// VESSIK_DATA_DIR is a build-time path to the data folder that holds the font.
std::filesystem::path font_file() { return std::filesystem::path(VESSIK_DATA_DIR) / "fonts" / "DejaVuSans.ttf"; }

// The function-local static loads the fonts on first use and reuses them in every test after that.
const PanelFonts& fonts() {
    static const PanelFonts f = PanelFonts::load(font_file(), DEFAULT_FONT_PX);
    return f;
}

// --- looking at pictures

int count(const RgbImage& image, Rgb colour) {
    // The function compares whole pixels for exact equality, so an anti-aliased shade of the
    // colour is not counted.
    return static_cast<int>(std::count(image.pixels().begin(), image.pixels().end(), colour));
}

// Runs of columns holding at least one pixel of the colour, as (first, last) columns: one
// run per badge of that colour, as badges stand 8 px apart.
std::vector<std::pair<int, int>> column_runs(const RgbImage& image, Rgb colour) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        bool has = false;
        for (int y = 0; y < image.height() && !has; ++y) has = image.at(x, y) == colour;
        if (!has) continue;
        // A column right after the run's last column extends that run, and any gap starts a new
        // run.
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

// The width is inclusive, so the run (3, 10) is 8 columns wide.
int run_width(std::pair<int, int> run) { return run.second - run.first + 1; }

// How wide a badge of this text is drawn: the box spans text width + 8, both ends included.
int drawn_badge_width(std::string_view text) { return imaging::text_bbox(fonts().badges, text).width() + 9; }

// The border thickness of the badge whose left edge is column x: the colour's run along
// the badge's middle row.
int border_at(const RgbImage& image, int x, Rgb colour) {
    // The badge's vertical extent is taken from the first and last rows in column x that hold the
    // colour.
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        if (image.at(x, y) == colour) {
            if (top < 0) top = y;
            bottom = y;
        }
    // The middle row crosses the side border rather than the top or bottom edge, so the horizontal
    // run there is the border's thickness.
    const int mid = (top + bottom) / 2;
    int n = 0;
    while (x + n < image.width() && image.at(x + n, mid) == colour) ++n;
    return n;
}

// --- rows

// A hand-made name: dark strokes on parchment, `w` x `h`, ink everywhere but a 1 px margin.
RgbImage name_crop(int w, int h, Rgb ink = ONLINE_INK) {
    RgbImage crop(w, h, PARCHMENT);
    // Ink goes in every other column from x = 1, so the trimmed ink spans w − 2 columns and h − 2
    // rows.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; x += 2) crop.at(x, y) = ink;
    return crop;
}

// A known tag has score 0.9 and no crop, as the reader gives for a read tag.
TagMatch known(std::string label) { return TagMatch{std::move(label), {}, 0.9, std::nullopt}; }
// An unknown tag carries only its raw crop, which the renderer has to re-ink.
TagMatch unknown(RgbImage crop) { return TagMatch{UNKNOWN_TAG, {}, 0.0, std::move(crop)}; }

// Rows default to ticked. The member name "m" is never checked.
DisplayRow display(PartyRow row, bool ticked = true) { return DisplayRow{"m", std::move(row), ticked}; }

// Rows as the reader gives them for the stand-in client's party window, real crops and all.
std::vector<PartyRow> read_rows(std::vector<stand_in::PartyMember> members) {
    screen::TagVocabulary vocab(test::shipped_tags());
    // The scene is read at scale 1.4, which is the reference geometry read_panel uses by default.
    const stand_in::RenderedScene scene = test::render(test::party_scenario(std::move(members)), 1.4);
    PartyPanelReading r = read_panel(scene.image, scene.layout.party, vocab);
    return std::move(r.rows);
}

PartyRow one_read_row(stand_in::PartyMember m, std::vector<std::string> labels) {
    std::vector<PartyRow> rows = read_rows({std::move(m)});
    EXPECT_EQ(rows.size(), 1u);
    // An empty default row is returned so a failed read fails the expectation above instead of
    // indexing past the end.
    if (rows.empty()) return {};
    // The read tags are replaced with the given labels, while the real name crop and online state
    // are kept.
    rows[0].tags.clear();
    for (auto& l : labels) rows[0].tags.push_back(known(std::move(l)));
    return rows[0];
}

RgbImage panel_of(std::vector<DisplayRow> rows, bool hide_offline = false, std::string_view notice = {}) {
    return render_party_panel(rows, fonts(), hide_offline, notice);
}

// --- styles

TEST(PartyRender, FontsLoadTheFileAndDeriveTheirSizes) {
    // The real font file loads, not the built-in fallback.
    EXPECT_FALSE(fonts().names.is_builtin());
    struct Case {
        int font_px;
        double names, badges, notice;
    };
    // In these cases the badge size is two below the name size but never under 10 (14 → 12, 8 →
    // 10), and the notice size is three below but never under 9 (20 → 17, 8 → 9).
    for (const Case& c : {Case{14, 14, 12, 11}, Case{10, 10, 10, 9}, Case{8, 8, 10, 9}, Case{20, 20, 18, 17}}) {
        SCOPED_TRACE(c.font_px);
        const PanelFonts f = PanelFonts::load(font_file(), c.font_px);
        EXPECT_EQ(f.names.size_px(), c.names);
        EXPECT_EQ(f.badges.size_px(), c.badges);
        EXPECT_EQ(f.notice.size_px(), c.notice);
    }
    // A missing file falls back to the built-in font, but the derived sizes stay the same (12 for
    // badges at 14).
    const PanelFonts fallback = PanelFonts::load("no/such/DejaVuSans.ttf", 14);
    EXPECT_TRUE(fallback.names.is_builtin());
    EXPECT_TRUE(fallback.badges.is_builtin());
    EXPECT_EQ(fallback.badges.size_px(), 12);
}

TEST(PartyRender, TagStyleAndBadgeText) {
    struct Case {
        const char* label;
        const char* text;
        Rgb colour;
        bool bold;
    };
    // Only an exact "RA" or "MR" gets its own colour, so "ra" is grey and keeps its text. Stat and
    // curse labels match without regard to case; "_greater" gives "++" in bold, and a curse gives
    // "-" with the name capitalised.
    for (const Case& c : {Case{"RA", "RA", COLOR_RA, false}, Case{"MR", "MR", COLOR_MR, false},
                          Case{"INT_greater", "INT++", COLOR_STAT_BUFF, true},
                          Case{"dex_lesser", "DEX+", COLOR_STAT_BUFF, false},
                          Case{"STR_lesser", "STR+", COLOR_STAT_BUFF, false},
                          Case{"WEAKNESS_curse", "-Weakness", COLOR_CURSE, false},
                          Case{"slow_curse", "-Slow", COLOR_CURSE, false},
                          Case{"Haste", "Haste", COLOR_UNKNOWN, false}, Case{"unknown", "unknown", COLOR_UNKNOWN, false},
                          Case{"ra", "ra", COLOR_UNKNOWN, false}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(badge_text(c.label), c.text);
        const TagStyle s = tag_style(c.label);
        EXPECT_EQ(s.colour, c.colour);
        EXPECT_EQ(s.bold, c.bold);
    }
}

TEST(PartyRender, VisibleRowsAreTickedAndOnlineWhenAsked) {
    PartyRow on, off;
    on.online = true;
    const std::vector<DisplayRow> rows{display(on, true), display(off, true), display(on, false), display(off, false)};
    // The result points into the vector passed in, keeping only ticked rows and, when asked, only
    // online ones.
    EXPECT_EQ(visible_rows(rows, false), (std::vector<const DisplayRow*>{&rows[0], &rows[1]}));
    EXPECT_EQ(visible_rows(rows, true), (std::vector<const DisplayRow*>{&rows[0]}));
    EXPECT_TRUE(visible_rows({}, false).empty());
}

// --- layout

TEST(PartyRender, SizesFollowTheRowsPadsAndGaps) {
    PartyRow a;
    a.name_crop = name_crop(30, 19);
    a.online = false;
    PartyRow b;
    b.name_crop = name_crop(50, 5);  // a low name: the badge sets this row's height
    b.online = false;
    b.tags = {known("MR")};
    const imaging::TextBox mr = imaging::text_bbox(fonts().badges, "MR");
    // Row b's name is 5 px high, so its row height is 5 + 2 = 7. The badge must be taller than
    // that to set the row height.
    ASSERT_GT(mr.height() + 4, 7);

    const RgbImage one = panel_of({display(a)});
    // The width is pad 6, dot 10, gap 6, name crop 30 + 2, and pad 6.
    EXPECT_EQ(one.width(), 6 + 10 + 6 + 32 + 6);
    // The height is one row of 19 + 2 = 21 plus 6 px of padding above and below.
    EXPECT_EQ(one.height(), 21 + 12);
    // The dot is centred on the row: middle = 6 + 21 / 2.
    EXPECT_EQ(one.at(11, 16), DOT_OFFLINE);
    // The dot spans x = 6..15: its outline is at the left edge and its offline fill at the centre
    // column 11.
    EXPECT_EQ(one.at(6, 16), DOT_OUTLINE);

    const RgbImage two = panel_of({display(a), display(b)});
    // Row b adds an 8 px gap, then the badge (MR's text width + 8), then 8 px before the right
    // pad.
    EXPECT_EQ(two.width(), 6 + 10 + 6 + 52 + 8 + mr.width() + 8 + 6);
    // The second row is the badge's height + 4, with 4 px between rows.
    EXPECT_EQ(two.height(), 21 + (mr.height() + 4) + 4 + 12);
    EXPECT_EQ(two.at(0, 0), BACKGROUND);
    EXPECT_EQ(two.at(two.width() - 1, two.height() - 1), BACKGROUND);
}

TEST(PartyRender, BadgesOfAReadRow) {
    struct Case {
        const char* what;
        bool online;
        std::vector<std::string> labels;
        // Badge colour -> the texts of its badges, left to right.
        std::vector<std::pair<Rgb, std::vector<std::string>>> badges;
        int stat_border;  // 0: no stat badge
    };
    // An online row shows each missing RA, MR or stat as a hollow red badge. An offline row shows
    // none, and once RA and MR are both present a missing stat is shown as "Stat".
    const Case cases[] = {
        {"lesser stat only: thin INT+, then hollow RA and MR", true, {"INT_lesser"},
         {{COLOR_STAT_BUFF, {"INT+"}}, {COLOR_MISSING, {"RA", "MR"}}}, 1},
        {"greater stat: thick INT++", true, {"INT_greater"},
         {{COLOR_STAT_BUFF, {"INT++"}}, {COLOR_MISSING, {"RA", "MR"}}}, 2},
        {"fully buffed: three filled badges, no red", true, {"RA", "MR", "DEX_greater"},
         {{COLOR_RA, {"RA"}}, {COLOR_MR, {"MR"}}, {COLOR_STAT_BUFF, {"DEX++"}}, {COLOR_MISSING, {}}}, 2},
        {"offline with MR: the badge, no red", false, {"MR"}, {{COLOR_MR, {"MR"}}, {COLOR_MISSING, {}}}, 0},
        {"offline without tags: no badge at all", false, {},
         {{COLOR_MISSING, {}}, {COLOR_RA, {}}, {COLOR_MR, {}}, {COLOR_STAT_BUFF, {}}, {COLOR_UNKNOWN, {}}}, 0},
        {"a curse is red but filled; the stat slot still missing", true, {"RA", "MR", "weakness_curse"},
         {{COLOR_CURSE, {"-Weakness"}}, {COLOR_MISSING, {"Stat"}}}, 0},
        {"any other label: a grey badge of the label", true, {"RA", "MR", "STR_lesser", "Haste"},
         {{COLOR_UNKNOWN, {"Haste"}}, {COLOR_MISSING, {}}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows are read from a real render, so their name crops and dots are the reader's own.
        const PartyRow row = one_read_row(member("Corwen", c.online), c.labels);
        const RgbImage panel = panel_of({display(row)});
        for (const auto& [colour, texts] : c.badges) {
            // One column run is expected per badge, and each must be as wide as a badge drawn with
            // that text.
            const auto runs = column_runs(panel, colour);
            ASSERT_EQ(runs.size(), texts.size());
            for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(run_width(runs[i]), drawn_badge_width(texts[i]));
        }
        // Present badges come first, red ones after them.
        const auto red = column_runs(panel, COLOR_MISSING);
        // Every filled badge must end before the first red badge begins.
        for (Rgb present : {COLOR_RA, COLOR_MR, COLOR_STAT_BUFF, COLOR_CURSE})
            for (const auto& run : column_runs(panel, present)) {
                if (!red.empty()) {
                    EXPECT_LT(run.second, red.front().first);
                }
            }
        // A filled badge holds the fill; a hollow one does not.
        EXPECT_EQ(count(panel, BADGE_FILL) > 0, !c.labels.empty());
        if (c.stat_border > 0) {
            const auto stat = column_runs(panel, COLOR_STAT_BUFF);
            ASSERT_EQ(stat.size(), 1u);
            // A lesser stat is drawn with a 1 px border and a greater one with a 2 px border.
            EXPECT_EQ(border_at(panel, stat[0].first, COLOR_STAT_BUFF), c.stat_border);
        }
        // The dot and the name, left of the badges, show whether the member is online.
        int first_badge = panel.width();
        for (Rgb edge : {BADGE_FILL, COLOR_MISSING})
            for (const auto& run : column_runs(panel, edge)) first_badge = std::min(first_badge, run.first);
        // Cropping the head keeps badge text colours out of the dot and glyph counts below.
        const RgbImage head = imaging::crop(panel, {0, 0, first_badge, panel.height()});
        EXPECT_EQ(count(head, DOT_ONLINE) > 0, c.online);
        EXPECT_EQ(count(head, DOT_OFFLINE) > 0, !c.online);
        EXPECT_EQ(count(head, GLYPH_ONLINE) > 0, c.online);
        EXPECT_EQ(count(head, GLYPH_OFFLINE) > 0, !c.online);
    }
}

TEST(PartyRender, MissedTagReadAsUnknownIsBoxedBesideItsRedBadge) {
    // The stand-in draws a tag the shipped pictures lack; the reader keeps it as a raw crop.
    std::vector<PartyRow> rows = read_rows({member("Bran", true, {"MR", "INT++", "Haste"})});
    ASSERT_EQ(rows.size(), 1u);
    const auto it = std::find_if(rows[0].tags.begin(), rows[0].tags.end(),
                                 [](const TagMatch& t) { return t.label == UNKNOWN_TAG; });
    ASSERT_NE(it, rows[0].tags.end());
    ASSERT_TRUE(it->crop);
    // The crop must contain ink; the drawn box is sized from the trimmed crop.
    const auto trimmed = trim_to_ink(*it->crop);
    ASSERT_TRUE(trimmed);

    const RgbImage panel = panel_of({display(rows[0])});
    const auto box = column_runs(panel, COLOR_UNKNOWN);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(run_width(box[0]), trimmed->width() + 2 + 4);  // re-inked crop plus a 2 px margin each side
    // Re-inked white inside the box, with no parchment dragged along.
    int white_inside = 0;
    for (int y = 0; y < panel.height(); ++y)
        for (int x = box[0].first; x <= box[0].second; ++x) white_inside += panel.at(x, y) == GLYPH_ONLINE;
    EXPECT_GT(white_inside, 0);
    // The parchment around the unknown crop is not copied; only its ink is redrawn.
    EXPECT_EQ(count(panel, PARCHMENT), 0);
    const auto red = column_runs(panel, COLOR_MISSING);
    ASSERT_EQ(red.size(), 1u);
    // RA was not read, so a red RA badge follows the unknown box.
    EXPECT_EQ(run_width(red[0]), drawn_badge_width("RA"));
    EXPECT_GT(red[0].first, box[0].second);

    // An unknown crop without ink is skipped entirely: no empty box, no width.
    PartyRow blank = rows[0];
    // The last tag is an unknown crop of plain parchment, with no ink to show.
    blank.tags = {known("RA"), known("MR"), known("INT_greater"), unknown(RgbImage(12, 19, PARCHMENT))};
    PartyRow none = blank;
    none.tags.pop_back();
    const RgbImage skipped = panel_of({display(blank)});
    EXPECT_TRUE(column_runs(skipped, COLOR_UNKNOWN).empty());
    // A tag with no ink leaves no trace, so the panel is pixel-identical to one without that tag.
    EXPECT_EQ(skipped, panel_of({display(none)}));
}

TEST(PartyRender, NoRowShownDrawsTheNotVisiblePlate) {
    const std::vector<PartyRow> read = read_rows({member("Mirela", false), member("Garrow", false, {"RA"})});
    ASSERT_EQ(read.size(), 2u);
    std::vector<DisplayRow> offline;
    for (const PartyRow& r : read) offline.push_back(display(r));

    // When every row is offline and offline rows are hidden, the panel is replaced by the "no
    // members to show" plate.
    EXPECT_EQ(panel_of(offline, true), render_not_visible(REASON_NO_MEMBERS_TO_SHOW, fonts()));
    // With no rows at all, the "no members yet" plate is drawn, and a notice is passed on to it.
    EXPECT_EQ(panel_of({}, false), render_not_visible(REASON_NO_MEMBERS_YET, fonts()));
    EXPECT_EQ(panel_of({}, false, "scale not measured"),
              render_not_visible(REASON_NO_MEMBERS_YET, fonts(), "scale not measured"));
    // Unticked rows count as not shown, just like hidden offline rows.
    std::vector<DisplayRow> unticked{display(read[0], false)};
    EXPECT_EQ(panel_of(unticked), render_not_visible(REASON_NO_MEMBERS_TO_SHOW, fonts()));
    // Shown when not hiding the offline ones.
    EXPECT_NE(panel_of(offline, false), render_not_visible(REASON_NO_MEMBERS_TO_SHOW, fonts()));

    const RgbImage plate = render_not_visible("party window closed", fonts());
    const imaging::TextBox box = imaging::text_bbox(fonts().names, "Party frame: party window closed");
    // The plate's text is prefixed with "Party frame: ", and the plate is that text's box plus 6
    // px of padding on each side.
    EXPECT_EQ(plate.width(), box.width() + 12);
    EXPECT_EQ(plate.height(), box.height() + 12);
    EXPECT_GT(count(plate, NOT_VISIBLE_COLOR), 0);
    EXPECT_EQ(plate.at(0, 0), BACKGROUND);
}

TEST(PartyRender, NoticeGoesUnderTheRowsAndMayWidenThePanel) {
    const DisplayRow row = display(one_read_row(member("Bran", true), {"RA"}));
    const RgbImage panel = panel_of({row});
    struct Case {
        const char* notice;
        bool widens;
    };
    for (const Case& c : {Case{"x", false},
                          Case{"your UI scale was not measured — the rows may be misread, reopen the party window",
                               true}}) {
        SCOPED_TRACE(c.notice);
        const imaging::TextBox box = imaging::text_bbox(fonts().notice, c.notice);
        const RgbImage out = panel_of({row}, false, c.notice);
        // The panel takes the wider of its row width and the notice's width + 12.
        EXPECT_EQ(out.width(), c.widens ? box.width() + 12 : panel.width());
        // The notice adds its text height + 6 below the rows.
        EXPECT_EQ(out.height(), panel.height() + box.height() + 6);
        // The rows are still drawn above the notice, unchanged.
        EXPECT_EQ(imaging::crop(out, panel.bounds()), panel);
        const RgbImage line = imaging::crop(out, {0, panel.height(), out.width(), out.height()});
        EXPECT_LT(count(line, BACKGROUND), line.width() * line.height());
    }
    // An empty notice returns the panel unchanged.
    EXPECT_EQ(with_notice(panel, "", fonts().notice), panel);
}

TEST(PartyRender, NeverDrawsTheTransparentKey) {
    // Real read rows, including unknown tags with crops, are mixed with the hand-made ones below.
    const std::vector<PartyRow> read = read_rows({member("Corwen", true, {"RA", "MR", "INT++"}),
                                                  member("Mirela", false, {"DEX+", "Haste"}),
                                                  member("Thorn Aldric", true, {"STR+", "Slow"}),
                                                  member("Pell", false)});
    ASSERT_EQ(read.size(), 4u);
    std::vector<DisplayRow> rows;
    for (const PartyRow& r : read) rows.push_back(display(r));
    // Every kind of tag on both an online and an offline row, unknown crops with and without ink.
    for (bool online : {true, false}) {
        PartyRow r;
        r.online = online;
        r.name_crop = name_crop(40, 19, online ? ONLINE_INK : Rgb{150, 117, 80});
        // The list covers every style branch (RA, MR, stat, curse and other labels) plus unknown
        // tags that have ink, that have no ink, and that have no crop at all.
        r.tags = {known("RA"),        known("MR"),          known("INT_greater"), known("dex_lesser"),
                  known("weak_curse"), known("Haste"),       unknown(name_crop(14, 19)),
                  unknown(RgbImage(5, 19, PARCHMENT)), TagMatch{UNKNOWN_TAG, {}, 0.0, std::nullopt}};
        rows.push_back(display(r));
    }
    // A row with an empty name crop is included too.
    PartyRow empty_name;
    empty_name.online = true;
    rows.push_back(display(empty_name));

    // The missing path forces the built-in font, so both font kinds are checked.
    const PanelFonts builtin = PanelFonts::load("no/such/font.ttf", 14);
    for (int font_px : {9, 14, 22}) {
        const PanelFonts sized = PanelFonts::load(font_file(), font_px);
        for (const PanelFonts* f : {&sized, &builtin})
            for (bool hide : {false, true})
                for (std::string_view notice : {std::string_view{}, std::string_view{"scale not measured — reopen"}}) {
                    SCOPED_TRACE(::testing::Message() << font_px << " hide " << hide << " notice " << notice);
                    // The transparent key must not appear anywhere in the output for any
                    // combination of font, size, hiding and notice, nor on the empty panel or the
                    // plate.
                    EXPECT_EQ(count(render_party_panel(rows, *f, hide, notice), TRANSPARENT_KEY), 0);
                    EXPECT_EQ(count(render_party_panel({}, *f, hide, notice), TRANSPARENT_KEY), 0);
                    EXPECT_EQ(count(render_not_visible("party window closed", *f, notice), TRANSPARENT_KEY), 0);
                }
    }
}

}  // namespace
}  // namespace vessik::party
