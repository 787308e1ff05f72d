/*
 * Checks how the party window's UI scale is read from a panel crop by two meters: the header
 * divider lines and the pitch between text rows. Synthetic panels from meter_panel and
 * centres_at_pitch feed header_divider_rows and ink_row_centres. pick_scale_value decides between
 * the two meter values, and measure_ui_scale returns the combined reading with its meters, flags
 * and reason text. The case data tie the numbers together: a second divider at row 72, or an upper
 * one at 19, reads as 1.4, and a row pitch of 18.2 px reads as 1.4 while 13 px reads as 1.0.
 * MeterTest routes the log into a global string so each test can check which meter the log line
 * names.
 */
#include "party_overlay/party_scale_meter.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "overlay_common/logging.hpp"
#include "party_scene.hpp"

namespace vessik::party {
namespace {

using imaging::Rgb;
using imaging::RgbImage;

constexpr Rgb PARCHMENT{214, 181, 132};
constexpr Rgb LINE{72, 56, 40};
constexpr Rgb INK{30, 24, 18};

// A hand-made panel crop: full-width divider rows and text-like ink blocks, 9 rows tall,
// centred on each given row.
RgbImage meter_panel(const std::vector<int>& divider_rows, const std::vector<int>& row_centres, int height = 400) {
    // Width is fixed at 200 px, and the height sets how far down the header search reaches, since
    // dividers are only looked for near the top.
    RgbImage panel(200, height, PARCHMENT);
    for (int y : divider_rows)
        for (int x = 0; x < panel.width(); ++x) panel.at(x, y) = LINE;
    // Each block covers columns 30 to 89 and rows c − 4 to c + 4, so its middle row is exactly c.
    for (int c : row_centres)
        for (int y = c - 4; y <= c + 4; ++y)
            for (int x = 30; x < 90; ++x) panel.at(x, y) = INK;
    return panel;
}

// Centres of rows starting at `first_top` with the given pitch, as the client places them.
std::vector<int> centres_at_pitch(double pitch, int first_top, int rows) {
    std::vector<int> out;
    // The first centre sits 9 rows below first_top, and later ones are rounded to whole pixels.
    // Pitch 18.2 from 78 gives 87, 105, 123, 142, so the gaps are 18 or 19 px but average 18.2.
    for (int i = 0; i < rows; ++i) out.push_back(first_top + 9 + static_cast<int>(std::lround(i * pitch)));
    return out;
}

TEST(PickScaleValue, PitchDecidesWithinOneDividerPixel) {
    struct Case {
        const char* what;
        std::optional<double> divider, pitch;
        std::optional<int> y2;
        double scale;
        std::string by;
    };
    for (const Case& c : {
             // A divider value of 71/72 × 1.4 is what a second line at 71 instead of 72 gives,
             // exactly one divider pixel (1.4/72 ≈ 0.0194) off, and pitch still decides. A pitch
             // of 1.447 is about 0.047 away, more than a pixel, so the dividers decide. With no
             // second line (y2 empty) the two values are averaged: (1.4 + 1.44) / 2 = 1.42.
             Case{"agreeing", 1.4, 1.4, 72, 1.4, "row pitch"},
             Case{"exactly one divider pixel apart", 71.0 / 72.0 * 1.4, 1.4, 71, 1.4, "row pitch"},
             Case{"further apart", 1.4, 1.447, 72, 1.4, "header dividers"},
             Case{"one divider line", 1.4, 1.44, std::nullopt, 1.42, "both (one divider line)"},
             Case{"no divider", std::nullopt, 1.2, std::nullopt, 1.2, "row pitch"},
             Case{"no pitch", 1.3, std::nullopt, 67, 1.3, "header dividers"},
         }) {
        SCOPED_TRACE(c.what);
        // y2 is the second divider's row, passed alongside the divider value and empty when only
        // one line was found.
        const ScalePick pick = pick_scale_value(c.divider, c.pitch, c.y2);
        EXPECT_NEAR(pick.scale, c.scale, 1e-12);
        EXPECT_EQ(pick.decided_by, c.by);
    }
}

TEST(HeaderDividerRows, ThickLinesCountOnceAtTheirLowestRow) {
    const RgbImage panel = meter_panel({18, 19, 71, 72, 200}, {});
    EXPECT_EQ(header_divider_rows(panel), (std::vector<int>{19, 72}));  // 200 is below the top 0.3
}

TEST(InkRowCentres, RunsOfAtLeastThreeRowsFromTheStartRow) {
    RgbImage panel = meter_panel({}, {100, 130}, 160);
    for (int x = 30; x < 40; ++x) {
        panel.at(x, 115) = INK;  // two rows: a speck, not a row
        panel.at(x, 116) = INK;
    }
    for (int y = 156; y < 160; ++y) panel.at(35, y) = INK;  // open at the bottom: still a row
    // A centre is the midpoint of a run's first and last ink rows: 96..104 gives 100, and
    // 156..159, which runs into the bottom edge, gives 157.5. Starting at row 98 cuts the first
    // run to 98..104, moving its centre to 101. The two-row speck at 115–116 is dropped either
    // way.
    EXPECT_EQ(ink_row_centres(panel, 0), (std::vector<double>{100.0, 130.0, 157.5}));
    EXPECT_EQ(ink_row_centres(panel, 98), (std::vector<double>{101.0, 130.0, 157.5}));
}

// Filled by the capture-less log sink installed in MeterTest::SetUp and cleared there, so each
// test sees only its own log lines.
std::string captured_log;

class MeterTest : public ::testing::Test {
protected:
    void SetUp() override {
        captured_log.clear();
        set_log_sink([](const std::string& line) { captured_log += line + "\n"; });
    }
    // Installing an empty sink stops later tests from writing into captured_log.
    void TearDown() override { set_log_sink({}); }
};

TEST_F(MeterTest, ReadsEachPanelAsItsMetersSay) {
    struct Case {
        const char* what;
        RgbImage panel;
        bool measured;
        double scale;
        std::vector<std::pair<std::string, double>> meters;
        std::string reason;
    };
    const double k14 = 1.4;
    // Expected divider meters are the second line's row × 1.4/72, and pitch meters are the pitch ×
    // 1.4/18.2. A pitch of 18.8 gives ≈ 1.446, yet the dividers still decide at 1.40 because the
    // two are more than a pixel apart. A single row gives no pitch, leaving one meter. 87/72 × 1.4
    // ≈ 1.69 is measured but flagged, and 110/72 × 1.4 ≈ 2.14 is rejected. Each unmeasured case
    // falls back to 1.4 and gives its reason.
    const Case cases[] = {
        {"dividers at 19 and 72, pitch 18.2", meter_panel({19, 72}, centres_at_pitch(18.2, 78, 11)), true, 1.4,
         {{"header dividers", k14}, {"row pitch", 1.4}}, "UI scale measured at 1.40"},
        {"second divider at 71, pitch exactly 1.4", meter_panel({19, 71}, centres_at_pitch(18.2, 77, 11)), true, 1.4,
         {{"header dividers", 71.0 / 72.0 * 1.4}, {"row pitch", 1.4}}, "UI scale measured at 1.40"},
        {"dividers 1.40 against pitch 1.446", meter_panel({19, 72}, centres_at_pitch(18.8, 78, 11)), true, 1.4,
         {{"header dividers", 1.4}, {"row pitch", 18.8 / 18.2 * 1.4}}, "UI scale measured at 1.40"},
        {"one line at 72: the mean", meter_panel({72}, centres_at_pitch(18.2, 78, 11)), true, 1.4,
         {{"header divider (one line)", 1.4}, {"row pitch", 1.4}}, "UI scale measured at 1.40"},
        {"one line at 14 read as the upper line at 1.0", meter_panel({14}, centres_at_pitch(13.0, 56, 11)), true,
         (14.0 / 19.0 * 1.4 + 1.0) / 2, {{"header divider (one line)", 14.0 / 19.0 * 1.4}, {"row pitch", 1.0}},
         "UI scale measured at 1.02"},
        {"dividers alone", meter_panel({19, 72}, centres_at_pitch(18.2, 78, 1)), true, 1.4,
         {{"header dividers", 1.4}}, "UI scale measured at 1.40 (one meter only)"},
        {"pitch alone", meter_panel({}, centres_at_pitch(18.2, 78, 11)), true, 1.4, {{"row pitch", 1.4}},
         "UI scale measured at 1.40 (one meter only)"},
        {"dividers at a scale outside the tested band", meter_panel({23, 87}, {}), true, 87.0 / 72.0 * 1.4,
         {{"header dividers", 87.0 / 72.0 * 1.4}},
         "UI scale measured at 1.69 (one meter only) \u2014 outside the 1.0-1.5 this build was tested at"},
        {"dividers beyond the client's own range", meter_panel({29, 110}, {}), false, 1.4,
         {{"header dividers", 110.0 / 72.0 * 1.4}},
         "measured UI scale 2.14 is outside the client's own range \u2014 reading it as 1.4"},
        {"meters disagree", meter_panel({19, 72}, centres_at_pitch(13.0, 78, 11)), false, 1.4,
         {{"header dividers", 1.4}, {"row pitch", 1.0}},
         "the two UI-scale meters disagree (header dividers 1.40, row pitch 1.00) \u2014 reading it as 1.4"},
        {"the two lines disagree and nothing else reads", meter_panel({10, 72}, {}), false, 1.4, {},
         "couldn't measure the UI scale from the party window \u2014 reading it as 1.4"},
        {"blank parchment", meter_panel({}, {}), false, 1.4, {},
         "couldn't measure the UI scale from the party window \u2014 reading it as 1.4"},
        {"15 px tall", RgbImage(200, 15, PARCHMENT), false, 1.4, {},
         "couldn't measure the UI scale \u2014 no panel pixels"},
        {"empty", RgbImage(), false, 1.4, {}, "couldn't measure the UI scale \u2014 no panel pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lines at 10 and 72 read ≈ 0.74 as an upper line and 1.4 as a lower one, so no meter
        // survives, as with blank parchment. A 15-row or empty image stops earlier with "no panel
        // pixels".
        const ScaleReading r = measure_ui_scale(c.panel);
        EXPECT_EQ(r.measured, c.measured);
        EXPECT_NEAR(r.scale, c.scale, 1e-9);
        EXPECT_EQ(r.reason, c.reason);
        // ASSERT rather than EXPECT, so a count mismatch stops before the loop indexes c.meters
        // past its end.
        ASSERT_EQ(r.meters.size(), c.meters.size());
        for (std::size_t i = 0; i < r.meters.size(); ++i) {
            EXPECT_EQ(r.meters[i].first, c.meters[i].first);
            EXPECT_NEAR(r.meters[i].second, c.meters[i].second, 1e-9);
        }
    }
}

TEST_F(MeterTest, OutsideTheTestedBandIsKeptButFlagged) {
    // 1.52 is inside the widened band, 1.69 outside it.
    const ScaleReading inside = measure_ui_scale(meter_panel({21, 78}, {}));
    EXPECT_TRUE(inside.measured);
    EXPECT_TRUE(inside.supported);
    // 87/72 × 1.4 ≈ 1.69 keeps measured true but sets supported false.
    const ScaleReading outside = measure_ui_scale(meter_panel({23, 87}, {}));
    EXPECT_TRUE(outside.measured);
    EXPECT_FALSE(outside.supported);
}

TEST_F(MeterTest, LogsWhichMeterDecided) {
    (void)measure_ui_scale(meter_panel({19, 72}, centres_at_pitch(18.8, 78, 11)));
    // Pitch is 18.8/18.2 × 1.4 ≈ 1.4462, more than one divider pixel from 1.4000, so the logged
    // line names the dividers and gives their value.
    EXPECT_NE(captured_log.find("party_overlay.reader INFO UI scale: pitch 1.4462 vs dividers 1.4000 \u2014 header "
                                "dividers decides (1.4000)"),
              std::string::npos)
        << captured_log;
}

TEST_F(MeterTest, SingleMemberPartyMeasuresFromItsDividers) {
    // One member gives a single text row and so no pitch, leaving the window's dividers alone to
    // give back the 1.4 the scene was drawn at.
    const stand_in::RenderedScene scene = test::render(test::party_scenario({test::member("Corwen", true)}), 1.4);
    // The rendered client picture is cut to the layout's party rectangle, so the meters see only
    // the party window.
    const ScaleReading r = measure_ui_scale(imaging::crop(scene.image, scene.layout.party));
    EXPECT_TRUE(r.measured);
    EXPECT_DOUBLE_EQ(r.scale, 1.4);
    EXPECT_EQ(r.reason, "UI scale measured at 1.40 (one meter only)");
}

}  // namespace
}  // namespace vessik::party
