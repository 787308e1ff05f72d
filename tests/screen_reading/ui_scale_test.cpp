#include "screen_reading/ui_scale.hpp"

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "stand_in_client/scene/render_scene.hpp"

namespace vessik::screen {
namespace {

// --- row_pitch and scale_from_pitch

struct PitchCase {
    // Centres in any order; a pitch of nullopt means row_pitch must refuse them.
    std::vector<int> centres;
    std::optional<double> pitch;
};

class RowPitchTable : public ::testing::TestWithParam<PitchCase> {};

TEST_P(RowPitchTable, SpanOverWholeSteps) {
    const PitchCase& c = GetParam();
    const std::optional<double> p = row_pitch(c.centres);
    ASSERT_EQ(p.has_value(), c.pitch.has_value());
    if (p) {
        EXPECT_DOUBLE_EQ(*p, *c.pitch);
    }
}

// Expected pitch is the span over the number of whole steps, each gap counted against the median
// gap: {10, 28, 64, 82} has gaps 18, 36, 18, median 18, steps 1 + 2 + 1 = 4, and 72 / 4 = 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowPitchTable,
    ::testing::Values(PitchCase{{10, 28, 46, 64}, 18.0},
                      PitchCase{{10, 28, 64, 82}, 18.0},           // one row missed: 1 + 2 + 1 steps
                      PitchCase{{64, 10, 82, 28}, 18.0},           // any order
                      PitchCase{{10, 28}, std::nullopt},           // too few rows
                      PitchCase{{}, std::nullopt},
                      PitchCase{{10, 10, 10}, std::nullopt},       // median gap 0
                      PitchCase{{0, 18, 37, 55, 73}, 73.0 / 4},    // uneven gaps: the span counts
                      PitchCase{{0, 10, 30, 40}, 40.0 / 4},        // even count of gaps: mean of the middle two
                      PitchCase{{0, 18, 18, 36}, 36.0 / 3}));      // a repeated centre is one step

struct ScaleCase {
    std::optional<double> pitch;
    std::optional<double> scale;
};

class ScaleFromPitchTable : public ::testing::TestWithParam<ScaleCase> {};

// Every accepted case is the pitch over 13 (18.2 → 1.4, 19.5 → 1.5); a pitch outside the meter's
// range gives no scale rather than the nearest bound.
TEST_P(ScaleFromPitchTable, RefusesRatherThanClamps) {
    const ScaleCase& c = GetParam();
    const std::optional<double> s = scale_from_pitch(c.pitch);
    ASSERT_EQ(s.has_value(), c.scale.has_value());
    if (s) {
        EXPECT_NEAR(*s, *c.scale, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleFromPitchTable,
                         ::testing::Values(ScaleCase{18.2, 1.4}, ScaleCase{13.0, 1.0}, ScaleCase{19.5, 1.5},
                                           ScaleCase{6.0, std::nullopt},    // about 0.46
                                           ScaleCase{27.0, std::nullopt},   // about 2.08
                                           ScaleCase{0.0, std::nullopt}, ScaleCase{-13.0, std::nullopt},
                                           ScaleCase{std::nullopt, std::nullopt}));

TEST(SweepScales, ReferenceFirstThenTheGamesRange) {
    // The reference 1.4 comes first so it is the one kept when readings tie, then 0.5 to 2.0 in
    // tenths without repeating 1.4: sixteen scales in all.
    const std::vector<double> expected{1.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1,
                                       1.2, 1.3, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0};
    EXPECT_EQ(sweep_scales(), expected);
}

// --- measure_panel and calibrate over fake locators

// Row centres n rows apart at a pitch; `pitch_times_rows` over `rows - 1` steps keeps every
// centre whole and the pitch exact.
std::vector<int> rows_at(int span, int steps) {
    std::vector<int> c;
    // steps + 1 centres from 10 to 10 + span, each rounded, so the pitch is span / steps:
    // rows_at(156, 10) gives a pitch of 15.6, which is scale 1.2.
    for (int i = 0; i <= steps; ++i) c.push_back(10 + static_cast<int>(std::lround(span * i / double(steps))));
    return c;
}

PanelLocator fixed_rows(std::vector<int> centres) {
    // The locator ignores both the picture and the assumed scale and always returns the same rows.
    return [centres](const imaging::RgbImage&, double) { return LocatedPanel{0, 50, centres}; };
}

// Rows whose pitch fits the scale (182 px over ten steps is 1.4; 130 over ten is 1.0).
PanelLocator reads(double scale) {
    // Span in hundredths of a step: for 1.4 it is 1820 over 100 steps, a pitch of 18.2; for 1.0 it
    // is 1300, a pitch of 13.
    const int span = static_cast<int>(std::lround(scale / 1.4 * 182.0 * 10));
    return fixed_rows(rows_at(span, 100));
}

// Non-empty, so a refusal from measure_panel comes from the locator's rows, not from the picture.
const imaging::RgbImage some_picture(40, 40);

class CapturedLog : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    void SetUp() override {
        // Routes every log line into the fixture so a test can count the lines and read them.
        set_log_sink([this](const std::string& line) { lines.push_back(line); });
    }
    // Resets to an empty sink so no later test writes into this fixture's vector once it is
    // destroyed.
    void TearDown() override { set_log_sink({}); }
};

using MeasurePanel = CapturedLog;

TEST_F(MeasurePanel, TheLongestRowListDecidesAndTheScaleComesFromThePixels) {
    std::vector<double> asked;
    // At assumed scales up to 1.0 the locator sees only three rows at a wrong pitch; from
    // 1.1 up it sees all eleven rows at the pitch of scale 1.2.
    const PanelLocator locator = [&](const imaging::RgbImage&, double s) -> std::optional<LocatedPanel> {
        asked.push_back(s);
        // Scales 0.5 to 1.0 of the sweep land here: three rows at a pitch of 20.
        if (s <= 1.05) return LocatedPanel{0, 10, {0, 20, 40}};
        // Eleven rows at pitch 15.6, which is 1.2; this longer list wins over the three rows.
        return LocatedPanel{0, 10, rows_at(156, 10)};
    };
    const auto scale = measure_panel(some_picture, locator);
    ASSERT_TRUE(scale);
    EXPECT_NEAR(*scale, 1.2, 1e-12);
    // The last call repeats the read at the scale the pitch gave, not at any swept scale.
    ASSERT_EQ(asked.size(), 17u) << "sixteen assumptions and one confirming read";
    EXPECT_NEAR(asked.back(), 1.2, 1e-12) << "confirmed at the derived scale";
}

TEST_F(MeasurePanel, EquallyLongListsResolveToTheFirstFound) {
    // Every assumption finds four rows, each at its own pitch: 1.4 was tried first.
    const PanelLocator locator = [](const imaging::RgbImage&, double s) -> std::optional<LocatedPanel> {
        // Each assumed scale s gets a pitch that converts back to s, with the same row count each
        // time, so only the order of the sweep can decide between them.
        const int span = static_cast<int>(std::lround(s / 1.4 * 18.2 * 30));
        return LocatedPanel{0, 10, rows_at(span, 30)};
    };
    const auto scale = measure_panel(some_picture, locator);
    ASSERT_TRUE(scale);
    EXPECT_NEAR(*scale, 1.4, 0.001);
}

TEST_F(MeasurePanel, RefusesEmptyPicturesNoRowsAndAScaleThatDoesNotSettle) {
    // An empty picture is refused even though the locator would find rows.
    EXPECT_FALSE(measure_panel(imaging::RgbImage{}, reads(1.4)));
    EXPECT_FALSE(measure_panel(some_picture, [](const imaging::RgbImage&, double) { return std::optional<LocatedPanel>{}; }));
    // Two centres give one gap, which is too few for a pitch.
    EXPECT_FALSE(measure_panel(some_picture, fixed_rows({10, 28})));
    // A pitch of 190 / 13 lies far above the range, so the scale is refused and not clamped. None
    // of these four refusals writes a log line.
    EXPECT_FALSE(measure_panel(some_picture, fixed_rows({10, 200, 390}))) << "pitch implies scale 14.6";
    EXPECT_TRUE(lines.empty());

    // Swept: rows at the pitch of 1.4; re-read at 1.4: the pitch of 1.0.
    int calls = 0;
    const PanelLocator drifting = [&](const imaging::RgbImage&, double) -> std::optional<LocatedPanel> {
        // The first sixteen calls are the sweep at pitch 18.2 (1.4); the confirming read sees
        // pitch 13 (1.0).
        return LocatedPanel{0, 10, ++calls <= 16 ? rows_at(182, 10) : rows_at(130, 10)};
    };
    EXPECT_FALSE(measure_panel(some_picture, drifting));
    ASSERT_EQ(lines.size(), 1u);
    // Only the confirm-stage disagreement is logged, with both scales to three decimals.
    EXPECT_TRUE(lines[0].ends_with("scale did not settle: swept 1.400, re-read 1.000")) << lines[0];

    // Nothing on the confirming read.
    calls = 0;
    const PanelLocator vanishing = [&](const imaging::RgbImage&, double) -> std::optional<LocatedPanel> {
        // The sweep succeeds but the confirming read finds no panel, and that alone refuses.
        if (++calls > 16) return std::nullopt;
        return LocatedPanel{0, 10, rows_at(182, 10)};
    };
    EXPECT_FALSE(measure_panel(some_picture, vanishing));
}

TEST_F(MeasurePanel, SmallDriftIsAccepted) {
    int calls = 0;
    const PanelLocator locator = [&](const imaging::RgbImage&, double) -> std::optional<LocatedPanel> {
        // From 18.2 to 19.2 is a change of 10 / 182, about 5.5 %, small enough to accept; the
        // value returned is 19.2 / 13.
        return LocatedPanel{0, 10, ++calls <= 16 ? rows_at(182, 10) : rows_at(192, 10)};  // 5.5 %
    };
    const auto scale = measure_panel(some_picture, locator);
    ASSERT_TRUE(scale);
    EXPECT_NEAR(*scale, 192 / 10.0 / 18.2 * 1.4, 1e-12) << "the confirmed scale is the answer";
}

struct CalibrationCase {
    const char* what;
    // A box with nullopt is given an empty picture, so measure_panel refuses it and it is missing
    // from cal.panels.
    std::vector<std::pair<std::string, std::optional<double>>> boxes;  // none: nothing on it
    bool measured;
    double scale;
    bool supported;
    std::string reason;
};

class CalibrateTable : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(CalibrateTable, Outcome) {
    const CalibrationCase& c = GetParam();
    std::vector<PanelToMeasure> panels;
    std::vector<std::string> measured_names;
    for (const auto& [name, reading] : c.boxes) {
        if (reading) {
            panels.push_back({name, some_picture, reads(*reading)});
            measured_names.push_back(name);
        } else {
            // Gets a locator that would read 1.4, so only the empty picture can cause the refusal.
            panels.push_back({name, imaging::RgbImage{}, reads(1.4)});
        }
    }
    const Calibration cal = calibrate(panels);
    EXPECT_EQ(cal.measured, c.measured) << c.what;
    EXPECT_EQ(cal.reason, c.reason) << c.what;
    EXPECT_EQ(cal.supported, c.supported) << c.what;
    EXPECT_NEAR(cal.scale, c.scale, 1e-9) << c.what;
    // Only boxes that gave a scale appear in cal.panels, in the order they were given.
    ASSERT_EQ(cal.panels.size(), measured_names.size()) << "every reading is kept, in order";
    for (std::size_t i = 0; i < measured_names.size(); ++i) EXPECT_EQ(cal.panels[i].name, measured_names[i]);
}

// Reason texts built up by the table; ONE_BOX and OUTSIDE are appended to the measured text in
// that order.
const std::string REFUSED = "couldn't measure your UI scale — leaving it at the standard 1.4";
const std::string ONE_BOX = " (only one box placed — nothing to check it against)";
const std::string OUTSIDE = " — outside the 1.0-1.5 this build was tested at, so the readout may be wrong";

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrateTable,
    ::testing::Values(
        CalibrationCase{"nothing given", {}, false, 1.4, true, REFUSED},
        CalibrationCase{"no box measured", {{"potion box", std::nullopt}, {"party box", std::nullopt}}, false, 1.4,
                        true, REFUSED},
        CalibrationCase{"two boxes disagree",
                        {{"potion box", 1.4}, {"party box", 1.0}},
                        false,
                        1.4,
                        true,
                        "your two boxes disagree about the UI scale (potion box 1.40, party box 1.00) — one of them "
                        "isn't on the panel you meant"},
        CalibrationCase{"three boxes, the same words",
                        {{"potion box", 1.4}, {"healing box", 1.4}, {"party box", 1.2}},
                        false,
                        1.4,
                        true,
                        "your two boxes disagree about the UI scale (potion box 1.40, healing box 1.40, party box "
                        "1.20) — one of them isn't on the panel you meant"},
        CalibrationCase{"two agreeing: their mean, unrounded",
                        {{"potion box", 1.4}, {"party box", 1.45}},
                        true,
                        1.425,
                        true,
                        "UI scale measured at 1.42"},
        CalibrationCase{"three: the middle one",
                        {{"potion box", 1.0}, {"healing box", 1.04}, {"party box", 1.02}},
                        true,
                        1.02,
                        true,
                        "UI scale measured at 1.02"},
        CalibrationCase{"one box of three measured",
                        {{"potion box", std::nullopt}, {"healing box", 1.2}, {"party box", std::nullopt}},
                        true,
                        1.2,
                        true,
                        "UI scale measured at 1.20" + ONE_BOX},
        CalibrationCase{"one box, outside the supported range",
                        {{"party box", 1.7}},
                        true,
                        1.7,
                        false,
                        "UI scale measured at 1.70" + ONE_BOX + OUTSIDE},
        CalibrationCase{"the top of the range, within the meter's precision",
                        {{"party box", 1.5043}},
                        true,
                        1956 / 100.0 / 18.2 * 1.4,
                        true,
                        "UI scale measured at 1.50" + ONE_BOX},
        CalibrationCase{"just past the top of the range",
                        {{"party box", 1.51}},
                        true,
                        1963 / 100.0 / 18.2 * 1.4,
                        false,
                        "UI scale measured at 1.51" + ONE_BOX + OUTSIDE},
        CalibrationCase{"two boxes below the supported range", {{"potion box", 0.8}, {"party box", 0.8}}, true, 0.8,
                        false, "UI scale measured at 0.80" + OUTSIDE}));

// --- the meter on the stand-in client's pictures

const imaging::Font& ui_font() { return stand_in::source_tree_font(); }

// A stand-in for the readers' panel locators: the row markers (the inventory's red arrows,
// the party's online dots) in the panel's left quarter, one row per run of marker lines.
// It ignores the assumed scale, which the real locators use to size what they look for.
std::optional<LocatedPanel> marker_rows(const imaging::RgbImage& image, double) {
    // The first two fields take 0 and the image width; the row list starts empty.
    LocatedPanel panel{0, image.width(), {}};
    int run_top = -1;
    // Runs one row past the last, where nothing is marked, so a run touching the bottom edge still
    // closes.
    for (int y = 0; y <= image.height(); ++y) {
        bool marked = false;
        for (int x = 0; y < image.height() && x < image.width() / 4 && !marked; ++x) {
            const imaging::Rgb p = image.at(x, y);
            // Strong red with little green or blue counts as a marker; one such pixel in the left
            // quarter marks the line.
            marked = p.r > 150 && p.g < 90 && p.b < 90;
        }
        if (marked && run_top < 0) run_top = y;
        if (!marked && run_top >= 0) {
            panel.row_centres.push_back((run_top + y - 1) / 2);
            run_top = -1;
        }
    }
    // A panel with no markers is no panel, so measure_panel sees nothing rather than zero rows.
    if (panel.row_centres.empty()) return std::nullopt;
    return panel;
}

// A 1000 by 700 client with a 14-row inventory list and 12 party members, enough rows for a pitch
// at every tested scale.
stand_in::Scenario two_panels() {
    stand_in::Scenario s;
    s.client = {1000, 700, 0, 0};
    stand_in::InventoryWindow inv;
    inv.position = {20, 40};
    stand_in::InventoryList list;
    list.width = 190;
    for (int i = 0; i < 14; ++i)
        list.rows.push_back({fmt::format("Supply Crate {}", i + 1), i + 1, 0, std::nullopt, imaging::Rgb{60, 90, 160}});
    inv.lists.push_back(list);
    s.inventory = inv;
    stand_in::PartyWindow party;
    party.position = {330, 40};
    for (int i = 0; i < 12; ++i) party.members.push_back({fmt::format("Member {}", i + 1), true, {"RA"}});
    s.party = party;
    return s;
}

struct Crops {
    imaging::RgbImage inventory;
    imaging::RgbImage party;
};

const Crops& crops_at(double scale) {
    // One render per scale, kept for the whole test run; std::map keeps returned references valid
    // when later scales are added.
    static std::map<double, Crops> cache;
    auto it = cache.find(scale);
    if (it == cache.end()) {
        const stand_in::RenderedScene scene = stand_in::render_scene_with_layout(two_panels(), scale, ui_font());
        it = cache.emplace(scale, Crops{imaging::crop(scene.image, scene.layout.inventory),
                                        imaging::crop(scene.image, scene.layout.party)})
                 .first;
    }
    return it->second;
}

class MeterOnStandIn : public ::testing::TestWithParam<double> {};

TEST_P(MeterOnStandIn, EveryPanelAndTheCalibrationWithinTwoHundredths) {
    const double scale = GetParam();
    const Crops& c = crops_at(scale);
    ASSERT_FALSE(c.inventory.empty());
    ASSERT_FALSE(c.party.empty());

    const auto inventory = measure_panel(c.inventory, marker_rows);
    ASSERT_TRUE(inventory);
    // Each panel alone must read within 0.02 of the scale the client was rendered at.
    EXPECT_NEAR(*inventory, scale, 0.02) << "inventory";
    const auto party = measure_panel(c.party, marker_rows);
    ASSERT_TRUE(party);
    EXPECT_NEAR(*party, scale, 0.02) << "party";

    const std::vector<PanelToMeasure> panels{
        {"potion box", c.inventory, marker_rows}, {"party box", c.party, marker_rows}};
    const Calibration cal = calibrate(panels);
    EXPECT_TRUE(cal.measured) << cal.reason;
    EXPECT_NEAR(cal.scale, scale, 0.02);
    EXPECT_TRUE(cal.supported);
    EXPECT_EQ(cal.panels.size(), 2u);
    // Two agreeing boxes leave no ONE_BOX or OUTSIDE suffix at any scale from 1.0 to 1.5.
    EXPECT_EQ(cal.reason, fmt::format("UI scale measured at {:.2f}", cal.scale));
}

INSTANTIATE_TEST_SUITE_P(Scales, MeterOnStandIn, ::testing::Values(1.0, 1.1, 1.2, 1.3, 1.4, 1.5));

TEST(MeterOnStandIn, RefusesBoxesOnPanelsOfDifferentScales) {
    // The potion box on a client at 1.0, the party box on one at 1.4: one of them is not
    // where the user thinks.
    const std::vector<PanelToMeasure> panels{{"potion box", crops_at(1.0).inventory, marker_rows},
                                             {"party box", crops_at(1.4).party, marker_rows}};
    // Inventory read at 1.0 and party at 1.4 differ far more than the meter's error, so calibrate
    // must refuse but still keep both readings in order.
    const Calibration cal = calibrate(panels);
    EXPECT_FALSE(cal.measured);
    ASSERT_EQ(cal.panels.size(), 2u);
    EXPECT_NEAR(cal.panels[0].scale, 1.0, 0.02);
    EXPECT_NEAR(cal.panels[1].scale, 1.4, 0.02);
    EXPECT_EQ(cal.reason, fmt::format("your two boxes disagree about the UI scale (potion box {:.2f}, party box "
                                      "{:.2f}) — one of them isn't on the panel you meant",
                                      cal.panels[0].scale, cal.panels[1].scale));
}

}  // namespace
}  // namespace vessik::screen
