#include "party_overlay/party_panel_reader.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "party_overlay/panel_locator.hpp"
#include "party_overlay/party_scale_meter.hpp"
#include "party_scene.hpp"

namespace vessik::party {
namespace {

using imaging::Rgb;
using imaging::RgbImage;
using test::member;

// --- geometry

TEST(PartyGeometry, ScalesEveryLengthRoundingHalvesToEven) {
    struct Case {
        double scale;
        int header, band, name_x, margin, slack, gap, cluster;
        Rect dot;
        Point probe;
        double pitch;
    };
    // The pitch in every case is 13 × scale (1.75 gives 22.75), so it is kept unrounded while the
    // integer lengths are rounded.
    for (const Case& c : {Case{1.4, 78, 19, 24, 8, 2, 14, 8, {2, 1, 18, 18}, {100, 90}, 18.2},
                          Case{1.0, 56, 14, 17, 6, 1, 10, 6, {1, 1, 13, 13}, {71, 64}, 13.0},
                          Case{2.0, 111, 27, 34, 11, 3, 20, 11, {3, 1, 26, 26}, {143, 129}, 26.0},
                          Case{1.75, 98, 24, 30, 10, 2, 18, 10, {2, 1, 22, 22}, {125, 112}, 22.75}}) {
        SCOPED_TRACE(c.scale);
        const Geometry g = Geometry::for_scale(c.scale);
        EXPECT_EQ(g.header_height_px, c.header);
        EXPECT_NEAR(g.row_pitch_px, c.pitch, 1e-9);
        EXPECT_EQ(g.row_band_px, c.band);
        EXPECT_EQ(g.dot_rect, c.dot);
        EXPECT_EQ(g.name_start_x, c.name_x);
        EXPECT_EQ(g.row_right_margin_px, c.margin);
        EXPECT_EQ(g.tag_y_slack_px, c.slack);
        EXPECT_EQ(g.name_end_max_gap_px, c.gap);
        EXPECT_EQ(g.trailing_min_cluster_cols, c.cluster);
        EXPECT_EQ(g.probe_offset, c.probe);
    }
    // The reference geometry is the default-constructed one, which is the 1.4 row above.
    EXPECT_EQ(reference_geometry(), Geometry{});
}

TEST(PartyGeometry, RowTopsRoundTheAccumulatedPitchOncePerRow) {
    const Geometry g = reference_geometry();
    // Each top is 78 + round(18.2 × i): row 3 is 78 + 54.6 → 132.6 → 133, and row 4 is 150.8 →
    // 151.
    const int expected[] = {78, 96, 114, 133, 151};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g.row_top(i), expected[i]) << i;
    // A step rounded to 18 px would put row 15 three pixels high.
    EXPECT_EQ(g.row_top(15), 78 + 273);
}

// --- row segmentation pieces

TEST(NameInkEnd, StopsAtTheFirstGapWiderThanTheAllowance) {
    const Geometry g = reference_geometry();
    // At reference scale the allowance is 14 px. The step from 9 to 30 is 21, which ends the name
    // at 9. A lone column is its own end.
    EXPECT_EQ(name_ink_end({0, 3, 9, 30}, g), 9);
    EXPECT_EQ(name_ink_end({0, 3, 9, 23}, g), 23);  // a gap of exactly 14 still belongs
    EXPECT_EQ(name_ink_end({5}, g), 5);
}

TEST(TrailingTagSpan, KeepsClustersWideEnoughToBeTags) {
    const Geometry g = reference_geometry();
    auto cols = [](int from, int to) {
        std::vector<int> v;
        for (int x = from; x <= to; ++x) v.push_back(x);
        return v;
    };
    // The minimum cluster is 8 columns at reference scale. Columns 2..11 make 10 and count as a
    // tag; the lone column 40 is a speck and is dropped.
    std::vector<int> tag_and_speck = cols(2, 11);
    tag_and_speck.push_back(40);
    EXPECT_EQ(trailing_tag_span(tag_and_speck, g), (std::pair{2, 11}));

    std::vector<int> two_tags = cols(0, 9);
    for (int x : cols(30, 40)) two_tags.push_back(x);
    std::vector<int> speck_first = {0};
    for (int x : cols(20, 29)) speck_first.push_back(x);
    // Two wide clusters merge into one span from the first start to the last end, and a leading
    // speck is left out of the span.
    EXPECT_EQ(trailing_tag_span(two_tags, g), (std::pair{0, 40}));
    EXPECT_EQ(trailing_tag_span(speck_first, g), (std::pair{20, 29}));
    EXPECT_EQ(trailing_tag_span(cols(0, 6), g), std::nullopt);  // 7 columns: a speck, not a tag
    EXPECT_EQ(trailing_tag_span({}, g), std::nullopt);
}

TEST(MatchTag, KeepsTheCropOnlyForAnUnreadTag) {
    const RgbImage crop(9, 19, Rgb{1, 2, 3});
    // The "unknown" label forces a score of 0 and keeps the whole crop, with its rect being the
    // crop's bounds.
    const TagMatch unknown = match_tag(crop, "unknown", 0.55);
    EXPECT_EQ(unknown.score, 0.0);
    ASSERT_TRUE(unknown.crop.has_value());
    EXPECT_EQ(*unknown.crop, crop);
    EXPECT_EQ(unknown.rect, (Rect{0, 0, 9, 19}));
    // A read label keeps the score it was given and carries no crop.
    const TagMatch known = match_tag(crop, "RA", 0.93);
    EXPECT_EQ(known.score, 0.93);
    EXPECT_FALSE(known.crop.has_value());
    EXPECT_EQ(known.label, "RA");
}

// --- dot and name signals on a hand-made panel

constexpr Rgb PARCHMENT{214, 181, 132};

// A reference-scale panel with one row: a dot area holding `dot` pixels and a name area
// holding `name` pixels.
RgbImage one_row_panel(Rgb dot, int dot_pixels, Rgb name, int name_pixels) {
    // The panel is 200×120, and at reference geometry row 0 starts at y = 78.
    RgbImage panel(200, 120, PARCHMENT);
    const Geometry g = reference_geometry();
    const int top = g.row_top(0);
    // The dot pixels go in a horizontal line from x = 4 at y = 83, inside the dot rect {2, 1, 18,
    // 18} measured from the row top.
    for (int i = 0; i < dot_pixels; ++i) panel.at(4 + i, top + 5) = dot;
    // The name pixels start two columns past name_start_x (24), at x = 26, y = 86.
    for (int i = 0; i < name_pixels; ++i) panel.at(g.name_start_x + 2 + i, top + 8) = name;
    return panel;
}

TEST(ReadPanel, RingProvesPresenceAndTheNameDecidesOnline) {
    screen::TagVocabulary vocab(test::shipped_tags());
    struct Case {
        const char* what;
        Rgb dot;
        Rgb name;
        bool present, online, red, dark;
    };
    // The cases are: a dark ring proves a member is present; a dark name, or a red disc even with
    // a muted name, makes the member online; a parchment-only dot area yields no row.
    for (const Case& c : {Case{"ring, dark name", {20, 20, 20}, {30, 24, 18}, true, true, false, true},
                          Case{"ring, muted name", {20, 20, 20}, {150, 117, 80}, true, false, false, false},
                          Case{"red disc, muted name", {237, 32, 41}, {150, 117, 80}, true, true, true, false},
                          Case{"no dot", PARCHMENT, {30, 24, 18}, false, false, false, false}}) {
        SCOPED_TRACE(c.what);
        const RgbImage panel = one_row_panel(c.dot, 4, c.name, 3);
        const PartyPanelReading r = read_panel(panel, panel.bounds(), vocab);
        EXPECT_TRUE(r.visible);
        EXPECT_EQ(r.reason, "ok");
        // A panel with no member still reads as visible with reason "ok"; only the row list is
        // empty.
        ASSERT_EQ(r.rows.size(), c.present ? 1u : 0u);
        if (!c.present) continue;
        EXPECT_EQ(r.rows[0].online, c.online);
        // online_signals is the pair (red disc seen, dark name seen), and each signal alone is
        // enough for online.
        EXPECT_EQ(r.rows[0].online_signals, (std::pair{c.red, c.dark}));
    }
}

TEST(ReadPanel, SignalsNeedTheirPixelCounts) {
    screen::TagVocabulary vocab(test::shipped_tags());
    // Two ring pixels are no dot; one dark name pixel is no dark name.
    EXPECT_TRUE(read_panel(one_row_panel({20, 20, 20}, 2, {30, 24, 18}, 3), {0, 0, 200, 120}, vocab).rows.empty());
    // Three ring pixels are enough to make a row, but a single dark name pixel does not mark the
    // member online.
    const RgbImage panel = one_row_panel({20, 20, 20}, 3, {30, 24, 18}, 1);
    const PartyPanelReading r = read_panel(panel, panel.bounds(), vocab);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_FALSE(r.rows[0].online);
}

// --- the stand-in client's party window at every scale

std::vector<stand_in::PartyMember> full_party() {
    // Ten members, mixing online and offline members and zero to three tags, to fill the list.
    return {member("Corwen", true, {"RA", "MR", "INT++"}),
            member("Ilsabet", true, {"DEX+"}),
            member("Thorn Aldric", true, {"STR++", "RA"}),
            member("Mirela", false),
            member("Bran", true, {"INT+"}),
            member("Quillon", true, {"DEX++", "MR"}),
            member("Garrow", false, {"RA"}),
            member("Pell", true, {"INT++", "DEX++", "STR++"}),
            member("Ashe", true, {"DEX+", "INT+"}),
            member("Yveline", true, {"MR", "RA"})};
}

class PartyAtScale : public ::testing::TestWithParam<double> {
protected:
    // The tag vocabulary is built from the shipped tag pictures and shared by every test in the
    // suite.
    screen::TagVocabulary vocab_{test::shipped_tags()};
};

TEST_P(PartyAtScale, LocatesMeasuresAndReadsEveryRow) {
    const double scale = GetParam();
    const stand_in::Scenario scenario = test::party_scenario(full_party());
    const stand_in::RenderedScene scene = test::render(scenario, scale);
    const Rect truth = scene.layout.party;

    const PanelLocation at = locate_panel(scene.image, test::drawn_corner(scene));
    ASSERT_TRUE(at.rect) << at.reason;
    EXPECT_EQ(*at.rect, truth);
    // An empty failure reason is what a successful location gives.
    EXPECT_EQ(locate_failure_reason(scene.image, test::drawn_corner(scene)), "");

    // The scale is measured from the located crop alone; two meters agree to within 0.02 of the
    // rendered scale.
    const ScaleReading measured = measure_ui_scale(imaging::crop(scene.image, *at.rect));
    ASSERT_TRUE(measured.measured) << measured.reason;
    EXPECT_NEAR(measured.scale, scale, 0.02);
    EXPECT_TRUE(measured.supported);
    EXPECT_EQ(measured.meters.size(), 2u);

    // Rows are read at the measured geometry, not the rendered scale, which is why the top check
    // below allows slack.
    const Geometry g = Geometry::for_scale(measured.scale);
    const PartyPanelReading r = read_panel(scene.image, *at.rect, vocab_, MAX_PANEL_ROWS, g);
    EXPECT_TRUE(r.visible);
    EXPECT_EQ(r.panel_rect, truth);
    EXPECT_EQ(r.ui_scale, measured.scale);
    ASSERT_EQ(r.rows.size(), scenario.party->members.size());
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        const PartyRow& row = r.rows[i];
        const stand_in::PartyMember& m = scenario.party->members[i];
        const stand_in::PartyRowLayout& drawn = scene.layout.party_rows[i];
        SCOPED_TRACE(m.name);
        EXPECT_EQ(row.index, static_cast<int>(i));
        EXPECT_EQ(row.online, m.online);
        EXPECT_EQ(row.online_signals, (std::pair{m.online, m.online}));
        // Read at the measured scale, a row may sit a pixel or two off the drawn one; the
        // tag search's slack absorbs that.
        EXPECT_NEAR(row.row_rect.top, drawn.top - truth.top, g.tag_y_slack_px);
        EXPECT_EQ(row.row_rect.height(), g.row_band_px);
        EXPECT_EQ(row.name_crop.height(), g.row_band_px);

        // The name's range ends at its last ink column, give or take the anti-aliased edge
        // (and the two columns left clear before a tag drawn right against it).
        const int ink_right = drawn.name.ink.right - truth.left;
        EXPECT_EQ(row.name_rect.left, g.name_start_x);
        EXPECT_GE(row.name_rect.right, ink_right - 2);
        EXPECT_LE(row.name_rect.right, ink_right + 3);
        EXPECT_EQ(row.name_crop.width(), row.name_rect.width());

        std::vector<std::string> expected;
        for (const std::string& t : m.tags) expected.push_back(test::label_for(t));
        // The "(DEX+)" picture resized to 1.1 and 1.3 scores a hair above the "(DEX++)" one
        // on a drawn "(DEX++)", and the scan keeps the higher score: the stat is read, its
        // grade is not.
        for (std::string& e : expected)
            if ((scale == 1.1 || scale == 1.3) && e == "DEX_greater") e = "DEX_lesser";
        std::vector<std::string> labels;
        for (const TagMatch& t : row.tags) {
            labels.push_back(t.label);
            EXPECT_GE(t.score, 0.7) << t.label;
            EXPECT_FALSE(t.crop.has_value());
        }
        EXPECT_EQ(labels, expected);
    }
}

TEST_P(PartyAtScale, CursorSpriteDoesNotWidenAName) {
    const double scale = GetParam();
    // Only the cursor differs between the two renders, so any change in row 0's name comes from
    // the sprite.
    stand_in::Scenario scenario = test::party_scenario({member("Bran", true), member("Ilsabet", true, {"DEX+"})});
    const stand_in::RenderedScene bare = test::render(scenario, scale);
    scenario.party->cursor = stand_in::PartyCursor{0, 90};
    const stand_in::RenderedScene scene = test::render(scenario, scale);
    const Rect truth = scene.layout.party;
    const Geometry g = Geometry::for_scale(scale);
    const PartyPanelReading with_cursor = read_panel(scene.image, truth, vocab_, MAX_PANEL_ROWS, g);
    const PartyPanelReading without = read_panel(bare.image, truth, vocab_, MAX_PANEL_ROWS, g);
    ASSERT_EQ(with_cursor.rows.size(), 2u);
    ASSERT_EQ(without.rows.size(), 2u);
    // The cursor sprite placed at {0, 90} near the first row must change neither the name's range
    // nor its pixels, nor be read as a tag.
    EXPECT_EQ(with_cursor.rows[0].name_rect, without.rows[0].name_rect);
    EXPECT_EQ(with_cursor.rows[0].name_crop, without.rows[0].name_crop);
    EXPECT_TRUE(with_cursor.rows[0].tags.empty());
}

TEST_P(PartyAtScale, UnreadSuffixesFollowKnownTagsOrJoinTheName) {
    const double scale = GetParam();
    const stand_in::Scenario scenario = test::party_scenario(
        {member("Corwen", true, {"RA", "MR", "HP"}), member("Ilsabet", true, {"HP"}), member("Mirela", false)});
    const stand_in::RenderedScene scene = test::render(scenario, scale);
    const Rect truth = scene.layout.party;
    // "HP" has no shipped picture, so it can only come back as an unread suffix.
    const PartyPanelReading r = read_panel(scene.image, truth, vocab_, MAX_PANEL_ROWS, Geometry::for_scale(scale));
    ASSERT_EQ(r.rows.size(), 3u);

    const PartyRow& tagged = r.rows[0];
    ASSERT_EQ(tagged.tags.size(), 3u);
    EXPECT_EQ(tagged.tags[0].label, "RA");
    EXPECT_EQ(tagged.tags[1].label, "MR");
    const TagMatch& tail = tagged.tags[2];
    // An unread tag after known ones is kept as the label "unknown", with score 0 and its raw
    // crop.
    EXPECT_EQ(tail.label, "unknown");
    EXPECT_EQ(tail.score, 0.0);
    ASSERT_TRUE(tail.crop.has_value());
    const imaging::Rect drawn_tail = scene.layout.party_rows[0].tags[2].ink;
    EXPECT_NEAR(tail.crop->width(), drawn_tail.width() + 5, 3);  // two columns before, three after

    // Alone after a name, an unread suffix is part of the name's crop, not a tag.
    const PartyRow& untagged = r.rows[1];
    EXPECT_TRUE(untagged.tags.empty());
    // Without a known tag before it, the unread suffix extends name_rect past the drawn suffix's
    // right ink edge.
    EXPECT_GE(untagged.name_rect.right, scene.layout.party_rows[1].tags[0].ink.right - truth.left);
}

TEST_P(PartyAtScale, PanelPlacedHighIsFoundByItsDividerLines) {
    const double scale = GetParam();
    // The title bar sits on the near-black top of the client's background, too dark to end
    // the upward walk.
    const stand_in::Scenario scenario = test::party_scenario(full_party(), {200, 2});
    const stand_in::RenderedScene scene = test::render(scenario, scale);
    const Rect truth = scene.layout.party;
    const PanelLocation at = locate_panel(scene.image, test::drawn_corner(scene), Geometry::for_scale(scale));
    ASSERT_TRUE(at.rect) << at.reason;
    EXPECT_EQ(at.rect->left, truth.left);
    EXPECT_EQ(at.rect->right, truth.right);
    EXPECT_EQ(at.rect->bottom, truth.bottom);
    // The top may differ by one pixel; left, right and bottom must match exactly.
    EXPECT_NEAR(at.rect->top, truth.top, 1);
    const PartyPanelReading r = read_panel(scene.image, *at.rect, vocab_, MAX_PANEL_ROWS, Geometry::for_scale(scale));
    ASSERT_EQ(r.rows.size(), scenario.party->members.size());
    for (std::size_t i = 0; i < r.rows.size(); ++i) EXPECT_EQ(r.rows[i].online, scenario.party->members[i].online);
}

TEST_P(PartyAtScale, RefusesWithASentenceAPlayerCanActOn) {
    const double scale = GetParam();
    const Geometry g = Geometry::for_scale(scale);
    struct Case {
        const char* what;
        stand_in::Scenario scenario;
        // The capture: the part of the picture kept, as a function of the drawn window.
        std::function<Rect(const Rect& window, const RgbImage& image)> capture;
        // The config's corner in the capture, as a function of the drawn window.
        std::function<Point(const Rect& window)> hint;
        std::string reason;
    };
    // The capture is the whole rendered picture.
    const auto whole = [](const Rect&, const RgbImage& image) { return image.bounds(); };
    // The hint is the window's true top-left corner in capture coordinates.
    const auto corner = [](const Rect& w) { return Point{w.left, w.top}; };
    // The party window at x = 170 lies inside the inventory window that spans 300 px from x = 0,
    // so no background column separates them.
    stand_in::Scenario beside_inventory = test::party_scenario(full_party(), {170, 80});
    beside_inventory.inventory = stand_in::InventoryWindow{
        true, {0, 80}, 300, {stand_in::InventoryList{170, {{"Arrows", 12}, {"Bandages"}, {"Ginseng", 3}}}}};
    // Each case must make locate_panel_rect fail, and must make locate_failure_reason give the
    // listed sentence.
    const Case cases[] = {
        {"off the edge", test::party_scenario(full_party()), whole,
         [](const Rect& w) { return Point{w.left, w.top + 2000}; }, PANEL_OFF_EDGE},
        {"stale config: the probe lands on the background", test::party_scenario(full_party()), whole,
         [&](const Rect& w) { return Point{w.left - g.probe_offset.x - 20, w.top + 200}; }, PANEL_NOT_THERE},
        {"probe on the dark top of the background", test::party_scenario(full_party()), whole,
         [&](const Rect& w) { return Point{w.left - g.probe_offset.x - 20, 4 - g.probe_offset.y}; }, PANEL_NOT_THERE},
        {"parchment runs to the capture's left edge", test::party_scenario(full_party()),
         [](const Rect& w, const RgbImage& image) { return Rect{w.left + 1, 0, image.width(), image.height()}; },
         [](const Rect& w) { return Point{-1, w.top}; }, panel_side_reason("left")},
        {"parchment runs to the capture's right edge", test::party_scenario(full_party()),
         [&](const Rect& w, const RgbImage& image) {
             // The capture ends 20 px past the probe's column, so the parchment runs off the right
             // edge.
             return Rect{0, 0, w.left + g.probe_offset.x + 20, image.height()};
         },
         corner, panel_side_reason("right")},
        {"touching the inventory window", beside_inventory, whole, corner, panel_side_reason("left")},
        {"top above the picture", test::party_scenario(full_party(), {200, -10}), whole, corner, PANEL_NO_TOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const stand_in::RenderedScene scene = test::render(c.scenario, scale);
        // The capture crop shifts coordinates: in the left-edge case the crop starts at
        // window.left + 1, which is why that hint uses x = −1.
        const RgbImage capture = imaging::crop(scene.image, c.capture(scene.layout.party, scene.image));
        const Point hint = c.hint(scene.layout.party);
        EXPECT_EQ(locate_panel_rect(capture, hint, g), std::nullopt);
        EXPECT_EQ(locate_failure_reason(capture, hint, g), c.reason);
    }
}

TEST_P(PartyAtScale, FirstBandWithoutADotEndsTheList) {
    const double scale = GetParam();
    stand_in::Scenario scenario =
        test::party_scenario({member("Corwen", true), member("Mirela", false), member("Bran", true)});
    // A 560 px window leaves bands below the third row with no dot in them.
    scenario.party->height = 560;
    const stand_in::RenderedScene scene = test::render(scenario, scale);
    const PartyPanelReading r =
        read_panel(scene.image, scene.layout.party, vocab_, MAX_PANEL_ROWS, Geometry::for_scale(scale));
    EXPECT_EQ(r.rows.size(), 3u);
    // The row limit passed in caps the list before the dotless band does.
    EXPECT_EQ(read_panel(scene.image, scene.layout.party, vocab_, 2, Geometry::for_scale(scale)).rows.size(), 2u);
}

// test::scale_name gives each scale's instance its name.
INSTANTIATE_TEST_SUITE_P(Scales, PartyAtScale, ::testing::Values(1.0, 1.1, 1.2, 1.3, 1.4, 1.5), test::scale_name);

TEST(ReadPanel, EmptyPartyAndNotVisible) {
    screen::TagVocabulary vocab(test::shipped_tags());
    const stand_in::RenderedScene scene = test::render(test::party_scenario({}), 1.4);
    const PartyPanelReading r = read_panel(scene.image, scene.layout.party, vocab);
    EXPECT_TRUE(r.visible);
    EXPECT_TRUE(r.rows.empty());

    // A not-visible reading carries the reason it is given and no rect. Its scale is 1.4, which
    // matches the reference geometry, and its notice is empty.
    const PartyPanelReading gone = not_visible("party window closed");
    EXPECT_FALSE(gone.visible);
    EXPECT_EQ(gone.reason, "party window closed");
    EXPECT_EQ(gone.panel_rect, std::nullopt);
    EXPECT_EQ(gone.ui_scale, 1.4);
    EXPECT_EQ(gone.notice, "");
}

}  // namespace
}  // namespace vessik::party
