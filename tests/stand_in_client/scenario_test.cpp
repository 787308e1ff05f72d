/*
 * Checks that scenarios load and are read correctly. Every shipped .json scenario under
 * VESSIK_STAND_IN_SCENARIOS must load and render to a picture the size of its client area. An
 * inline document covering each section must land in the matching Scenario fields, and an empty
 * object must equal a default Scenario. Malformed documents must fail with a message naming the
 * path of the bad value. load_scenario reads a file and parse_scenario reads text; both return a
 * result that tests true on success and carries error() on failure, and render_scene must give
 * identical pixels for identical input.
 */
#include "stand_in_client/scene/scenario.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "scene_support.hpp"

namespace vessik::stand_in {
namespace {

TEST(Scenario, ShippedScenariosParseAndRender) {
    const std::filesystem::path folder = std::filesystem::path(VESSIK_STAND_IN_SCENARIOS);
    // Counts the scenarios actually checked, so that the final EXPECT_GE fails on an empty or
    // wrong folder instead of letting the loop pass with nothing to check.
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        ++seen;
        // Attaches the file path to any failure in this iteration, so the report names the bad
        // scenario.
        SCOPED_TRACE(entry.path().string());
        auto scenario = load_scenario(entry.path());
        // The ASSERT ends the test at the first file that does not load, so the render below only
        // ever runs on a loaded scenario.
        ASSERT_TRUE(scenario) << scenario.error();
        // The scenario is rendered at its own ui_scale, yet the picture must still match the
        // client area exactly in pixels.
        const imaging::RgbImage picture = render_scene(*scenario, scenario->ui_scale, test::ui_font());
        EXPECT_EQ(picture.width(), scenario->client.width);
        EXPECT_EQ(picture.height(), scenario->client.height);
    }
    EXPECT_GE(seen, 1);
}

// A single document touches every section and many optional fields, so a key the parser drops or
// routes to the wrong field shows up as a mismatch below.
TEST(Scenario, ReadsEveryPart) {
    auto s = parse_scenario(R"({
      "ui_scale": 1.2,
      "client": {"width": 800, "height": 600, "screen_x": 5, "screen_y": -7},
      "character": "Ann Lee",
      "inventory": {"open": false, "position": [3, 4], "height": 90,
                    "lists": [{"width": 150, "rows": [
                        {"name": "Greater Mana Potions", "count": 12, "marks": 3, "icon": [1, 2, 3]},
                        {"name": "Longsword", "plus": 6}]}]},
      "party": {"position": [30, 40], "config_position": null, "width": 120,
                "members": [{"name": "Ann Lee", "tags": ["RA", "INT++"]}, {"name": "Bo", "online": false}],
                "cursor": {"row": 1, "x": 60}},
      "config": {"text_logging": false, "redirect": {"folder": "Elsewhere", "switch": "yes"},
                 "extra": {"VESSIK_VERSION": "1.2.3", "ZZ": "a=b"}, "extra_lines": ["KEY = x"]},
      "log": {"flush_period_s": 0.5, "lines": [
          {"message": "64 N by 1296 E", "stamp": "2024-05-01 23:59:50", "file_date": "2024-05-02", "split_at": 4},
          {"raw": "[2024-02-30 10:00:00]:  not a date"}]},
      "hotkey_dumps": [{"date": "2024-05-01", "character": "Bo",
                        "bindings": [{"type": "TEXT", "key": "CTRL 9", "payload": "/Hiding"}],
                        "raw_lines": ["# note"], "unterminated_last_line": true}]
    })");
    ASSERT_TRUE(s) << s.error();
    EXPECT_DOUBLE_EQ(s->ui_scale, 1.2);
    // The negative screen_y must survive parsing unchanged.
    EXPECT_EQ(s->client, (ClientArea{800, 600, 5, -7}));
    EXPECT_EQ(s->character, "Ann Lee");
    ASSERT_TRUE(s->inventory);
    EXPECT_FALSE(s->inventory->open);
    EXPECT_EQ(s->inventory->height, 90);
    const auto& rows = s->inventory->lists.at(0).rows;
    // The row leaves out plus, so it must be nullopt, and the three-number icon array becomes an
    // imaging::Rgb.
    EXPECT_EQ(rows.at(0), (InventoryRow{"Greater Mana Potions", 12, 3, std::nullopt, imaging::Rgb{1, 2, 3}}));
    EXPECT_EQ(rows.at(1).plus, 6);
    ASSERT_TRUE(s->party);
    // An explicit null for config_position leaves config_position_saved false.
    EXPECT_FALSE(s->party->config_position_saved);
    EXPECT_EQ(s->party->members.at(0).tags, (std::vector<std::string>{"RA", "INT++"}));
    EXPECT_FALSE(s->party->members.at(1).online);
    EXPECT_EQ(s->party->cursor, (PartyCursor{1, 60}));
    EXPECT_FALSE(s->config.text_logging);
    EXPECT_EQ(s->config.redirect, (ConfigRedirect{"Elsewhere", "yes"}));
    // The extra pairs are expected in this order as a vector of pairs, and a value may itself
    // contain '='.
    const std::vector<std::pair<std::string, std::string>> extra{{"VESSIK_VERSION", "1.2.3"}, {"ZZ", "a=b"}};
    EXPECT_EQ(s->config.extra, extra);
    EXPECT_EQ(s->log.lines.at(0).split_at, 4);
    // A raw line is kept verbatim even though its bracketed stamp would be rejected as a time on a
    // message line.
    EXPECT_EQ(s->log.lines.at(1).raw, "[2024-02-30 10:00:00]:  not a date");
    EXPECT_TRUE(s->hotkey_dumps.at(0).unterminated_last_line);
}

// Every key is optional: an empty object must parse to exactly the default-constructed Scenario,
// compared whole with operator==.
TEST(Scenario, EmptyObjectIsTheDefaults) {
    auto s = parse_scenario("{}");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(*s, Scenario{});
}

// Each case pairs a bad input with a fragment that its error must contain. Messages may say more
// than the fragment, but they must keep the dotted path and index of the offending value, e.g.
// inventory.lists[0].rows[0].
TEST(Scenario, BadScenariosSayWhatAndWhere) {
    struct Case {
        const char* json;
        const char* says;
    };
    // The cases cover broken JSON, a non-object root, and wrong value types. They also cover
    // ranges (ui_scale 3 is outside 0.5..2, marks 4 outside 0..3), misspelled keys, required keys,
    // exclusive pairs such as marks with plus, malformed stamps and dates, and enum values whose
    // case matters.
    const Case cases[] = {
        {"", "not valid JSON"},
        {"{\"ui_scale\": 1.4", "not valid JSON"},
        {"[]", "expected an object"},
        {R"({"ui_scale": "big"})", "ui_scale: expected a number"},
        {R"({"ui_scale": 3})", "ui_scale: 3 is outside 0.5..2"},
        {R"({"uiscale": 1.4})", "unknown key \"uiscale\""},
        {R"({"client": {"width": 10}})", "client.width: 10 is outside"},
        {R"({"inventory": {"lists": []}})", "inventory: an inventory needs at least one list"},
        {R"({"inventory": {"lists": [{"rows": [{"count": 2}]}]}})", "inventory.lists[0].rows[0]: a row needs a \"name\""},
        {R"({"inventory": {"lists": [{"rows": [{"name": "X", "marks": 4}]}]}})", "rows[0].marks: 4 is outside 0..3"},
        {R"({"inventory": {"lists": [{"rows": [{"name": "X", "marks": 1, "plus": 2}]}]}})", "either a stacking mark"},
        {R"({"inventory": {"lists": [{"rows": [{"name": "X", "icon": [1, 2]}]}]}})", "icon: expected [red, green, blue]"},
        {R"({"party": {"members": [{"name": "A", "online": "yes"}]}})", "party.members[0].online: expected true or false"},
        {R"j({"party": {"members": [{"name": "A", "tags": ["(RA)"]}]}})j", "without its parentheses"},
        {R"({"party": {"members": [{"name": "A\nB"}]}})", "party.members[0].name: must be one line"},
        {R"({"party": {"position": [1]}})", "party.position: expected [x, y]"},
        {R"({"party": {"cursor": {"row": 1}}})", "a cursor needs \"row\" and \"x\""},
        {R"({"config": {"extra": {"A=B": "1"}}})", "cannot be a config key"},
        {R"({"log": {"lines": [{"stamp": "2024-05-01 10:00:00"}]}})", "either \"message\" or \"raw\""},
        {R"({"log": {"lines": [{"message": "x", "stamp": "2024-02-30 10:00:00"}]}})", "is not a time written"},
        {R"({"log": {"lines": [{"message": "x", "file_date": "yesterday"}]}})", "is not a date written"},
        {R"({"log": {"flush_period_s": -1}})", "log.flush_period_s: -1 is outside"},
        {R"({"hotkey_dumps": [{"bindings": [{"type": "ability", "key": "F1", "payload": "x"}]}]})",
         "expected \"ABILITY\" or \"TEXT\""},
    };
    // Each input must fail. The check searches the message for the fragment instead of comparing
    // equality, so the rest of the wording is free.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto s = parse_scenario(c.json);
        ASSERT_FALSE(s);
        EXPECT_NE(s.error().find(c.says), std::string::npos) << s.error();
    }
}

// A missing file must fail with an error that names the file.
TEST(Scenario, UnreadableFileNamesTheFile) {
    auto s = load_scenario(std::filesystem::path(VESSIK_STAND_IN_SCENARIOS) / "no such scenario.json");
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find("no such scenario.json"), std::string::npos) << s.error();
}

// These scenes break layout assumptions: windows partly off the client, an oversized name and tag
// list, a list with no rows, no members, width 1, and a cursor on a row that does not exist. At
// every scale each scene must still render at the client width, and two renders must match pixel
// for pixel.
TEST(Scene, OddScenesDrawWithoutFault) {
    Scenario base;
    base.client = {320, 240, 0, 0};
    std::vector<Scenario> scenes;
    {
        Scenario s = base;  // windows hanging off every edge
        // Position -60, -20 puts the inventory past the top-left corner, and with no height given
        // the renderer chooses one.
        s.inventory = InventoryWindow{true, {-60, -20}, std::nullopt, {{80, {{"Greater Mana Potions", 3, 2, std::nullopt, {}}}}}};
        s.party = PartyWindow{};
        s.party->position = {200, 150};
        s.party->members = {{"Someone With A Very Long Name", true, {"RA", "MR", "INT++", "DEX++", "STR++"}}};
        scenes.push_back(s);
    }
    {
        Scenario s = base;  // empty lists, no members, a cursor on a row that is not there
        // The inventory here is one pixel high and holds a single list one pixel wide with no
        // rows.
        s.inventory = InventoryWindow{true, {0, 0}, 1, {{1, {}}}};
        s.party = PartyWindow{};
        s.party->position = {0, 0};
        s.party->width = 1;
        // Row 5 does not exist, because members is left empty.
        s.party->cursor = PartyCursor{5, 10};
        scenes.push_back(s);
    }
    for (const Scenario& s : scenes)
        for (double scale : {0.5, 1.0, 1.4, 2.0}) {
            const imaging::RgbImage a = render_scene(s, scale, test::ui_font());
            EXPECT_EQ(a.width(), 320);
            // Rendering the same scene twice and comparing the results catches any drawing state
            // that carries over between calls or is left unset.
            EXPECT_EQ(a, render_scene(s, scale, test::ui_font())) << "the same scene twice is the same picture";
        }
}

}  // namespace
}  // namespace vessik::stand_in
