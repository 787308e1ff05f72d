// The UI scale meter as the Buff Tracker runs it when Set up ends: the search crops of the
// potion and party boxes on the stand-in client, with the inventory and party locators.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "buff_tracker/inventory_reader.hpp"
#include "buff_tracker/own_row.hpp"
#include "screen_reading/ui_scale.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace vessik::buff_tracker {
namespace {

// One client holding both boxes: an inventory list of eight rows and a party window of five
// members.
stand_in::Scenario calibration_scene() {
    stand_in::Scenario s;
    s.client = {1000, 700, 0, 0};
    stand_in::InventoryWindow inv;
    inv.position = {20, 40};
    stand_in::InventoryList list;
    list.width = 200;
    const char* names[] = {"Greater Mana Potions", "Greater Heal Potions", "Arrows", "Bandages",
                           "Ginseng", "Spider Silk", "Black Pearl", "Gold Coins"};
    // Counts run 2 through 9, one per row, in list order.
    int count = 2;
    for (const char* name : names) list.rows.push_back({name, count++, 0, std::nullopt, std::nullopt});
    // Only the first row gets marks.
    list.rows[0].marks = 2;
    inv.lists.push_back(list);
    s.inventory = inv;
    stand_in::PartyWindow party;
    party.position = {330, 40};
    party.members = {{"Corwen", true, {"RA", "MR"}}, {"Ilsabet", true, {"DEX+"}}, {"Thorn Aldric", true, {}},
                     {"Mirela", false, {}},          {"Osric", true, {"INT++"}}};
    s.party = party;
    return s;
}

// A box's search crop: the panel and some of the client around it.
imaging::RgbImage around(const imaging::RgbImage& image, imaging::Rect panel) {
    // Grows the panel by 25 pixels on every side, so a 200 by 100 panel gives a 250 by 150 crop.
    return imaging::crop(image, {panel.left - 25, panel.top - 25, panel.right + 25, panel.bottom + 25});
}

class CalibrationOnStandIn : public ::testing::TestWithParam<double> {};

TEST_P(CalibrationOnStandIn, BothBoxesMeasureTheClientsScale) {
    const double scale = GetParam();
    const stand_in::RenderedScene scene =
        stand_in::render_scene_with_layout(calibration_scene(), scale, stand_in::source_tree_font());
    // Each entry pairs a box name, its crop and the locator that finds the panel inside it;
    // calibrate reads every panel and then combines them.
    const std::vector<screen::PanelToMeasure> panels{
        {"potion box", around(scene.image, scene.layout.inventory), locate_panel_for_scale},
        {"party box", around(scene.image, scene.layout.party), own_row::locate_panel}};
    const screen::Calibration c = screen::calibrate(panels);
    ASSERT_TRUE(c.measured) << c.reason;
    ASSERT_EQ(c.panels.size(), 2u);
    // Each box on its own must land within 0.02 of the rendered scale, as must the combined
    // figure.
    EXPECT_NEAR(c.panels[0].scale, scale, 0.02) << "potion box";
    EXPECT_NEAR(c.panels[1].scale, scale, 0.02) << "party box";
    EXPECT_NEAR(c.scale, scale, 0.02);
    EXPECT_TRUE(c.supported) << c.reason;
    // The reason shows the combined scale to two decimals, so 1.2 prints as 1.20.
    EXPECT_EQ(c.reason, fmt::format("UI scale measured at {:.2f}", c.scale));
}

// Six scales from 1.0 to 1.5 in steps of 0.1.
INSTANTIATE_TEST_SUITE_P(Scales, CalibrationOnStandIn, ::testing::Values(1.0, 1.1, 1.2, 1.3, 1.4, 1.5));

// Crops taken from renders at 1.0 and 1.4 must leave the result unmeasured while still reporting
// each panel's own reading.
TEST(CalibrationOnStandIn, BoxesOnClientsOfDifferentScalesAreRefused) {
    const stand_in::RenderedScene small = stand_in::render_scene_with_layout(calibration_scene(), 1.0, stand_in::source_tree_font());
    const stand_in::RenderedScene large = stand_in::render_scene_with_layout(calibration_scene(), 1.4, stand_in::source_tree_font());
    const std::vector<screen::PanelToMeasure> panels{
        {"potion box", around(small.image, small.layout.inventory), locate_panel_for_scale},
        {"party box", around(large.image, large.layout.party), own_row::locate_panel}};
    const screen::Calibration c = screen::calibrate(panels);
    EXPECT_FALSE(c.measured);
    ASSERT_EQ(c.panels.size(), 2u);
    // The reason names both readings in panel order, each to two decimals.
    EXPECT_EQ(c.reason, fmt::format("your two boxes disagree about the UI scale (potion box {:.2f}, party box {:.2f}) "
                                    "— one of them isn't on the panel you meant",
                                    c.panels[0].scale, c.panels[1].scale));
    EXPECT_NEAR(c.panels[0].scale, 1.0, 0.02);
    EXPECT_NEAR(c.panels[1].scale, 1.4, 0.02);
}

}  // namespace
}  // namespace vessik::buff_tracker
