/*
 * Tests MapRegistration, which reads a JSON pair of 2x3 affines (array column/row to map pixels,
 * and back), the map picture's size and an optional sextant offset, and then converts between
 * sextant readings, array cells and map pixels. Registrations are built with from_text from JSON
 * made in memory, or with load from files in a scratch folder. A conversion that cannot be placed
 * returns a Placement carrying a reason string instead of a point, and a registration that failed
 * to load carries its own reason, which every placement repeats. Loading cases each break one
 * member of a valid object, and the wording cases turn reason codes into sentences.
 */
#include "map_overlay/map_registration.hpp"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "map_overlay/sextant_reading.hpp"

#include "scratch_folder.hpp"

namespace vessik::map {
namespace {

using Json = nlohmann::json;

// x = 4·column + 8, y = 4·row + 12 and its exact inverse, on a 5286-pixel picture.
Json registration_json() {
    // Every loading case starts from this valid object and breaks exactly one thing, so each
    // refusal has a single cause; "fit_residual_tiles" and "file" are members the loader must pass
    // over, and "sextant_to_array_offset" is left out so the default offset applies.
    return Json{
        {"affine_array_colrow_to_new_map_px", {{4.0, 0.0, 8.0}, {0.0, 4.0, 12.0}}},
        {"affine_new_map_px_to_array_colrow", {{0.25, 0.0, -2.0}, {0.0, 0.25, -3.0}}},
        {"provenance", {{"new_map", {{"size_px", {5286, 5286}}, {"file", "whatever.png"}}}}},
        {"fit_residual_tiles", 3.5},
    };
}

// The array is the map, pixel for pixel, on a 100 × 50 picture.
MapRegistration identity(int offset = 13) {
    // Both affines are the identity, so map x equals the array column and map y equals the array
    // row; with a 100 × 50 picture, columns run 0 to 100 and rows 0 to 50, the upper ends
    // excluded. The default offset of 13 matches the one a file without the member gets.
    Json j{
        {"affine_array_colrow_to_new_map_px", {{1, 0, 0}, {0, 1, 0}}},
        {"affine_new_map_px_to_array_colrow", {{1, 0, 0}, {0, 1, 0}}},
        {"provenance", {{"new_map", {{"size_px", {100, 50}}}}}},
        {"sextant_to_array_offset", offset},
    };
    return MapRegistration::from_text(j.dump(), "reg.json");
}

TEST(MapRegistrationPlacing, ReadingGoesThroughTheArrayAndTheForwardFit) {
    const MapRegistration r = MapRegistration::from_text(registration_json().dump(), "reg.json");
    ASSERT_TRUE(r.available()) << r.reason.value_or("");
    // The file has no offset member, so the loader's default of 13 is what is read.
    EXPECT_EQ(r.sextant_offset, 13);  // absent member
    EXPECT_EQ(r.source, "reg.json");
    // The offset is added to both numbers: 64 + 13 = 77 is the row and 1296 + 13 = 1309 the
    // column, so ArrayCell is ordered row first.
    EXPECT_EQ(r.sextant_to_array(64, 1296), (ArrayCell{77, 1309}));
    const Placement p = r.reading_to_map(64, 1296);
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(p.reason.empty());
    // The forward fit takes x from the column, 4 · 1309 + 8 = 5244, and y from the row, 4 · 77 +
    // 12 = 320, both inside the 5286-pixel picture.
    EXPECT_DOUBLE_EQ(p.point->x, 4.0 * 1309 + 8);
    EXPECT_DOUBLE_EQ(p.point->y, 4.0 * 77 + 12);
    // And back: the map pixel reads as the same reading.
    EXPECT_EQ(r.map_to_sextant_text(p.point->x, p.point->y), "64 N by 1296 E");
    const ArrayPosition a = r.map_to_array(p.point->x, p.point->y);
    EXPECT_DOUBLE_EQ(a.row, 77.0);
    EXPECT_DOUBLE_EQ(a.column, 1309.0);
}

TEST(MapRegistrationPlacing, OffsetZeroTakesTheReadingAsTheArrayCell) {
    const MapRegistration r = identity(0);
    ASSERT_TRUE(r.available());
    EXPECT_EQ(r.sextant_to_array(7, 40), (ArrayCell{7, 40}));
    // A MapPoint is (x, y), column first, so the reading's order is swapped: 7 N by 40 E lands at
    // x = 40, y = 7.
    EXPECT_EQ(r.reading_to_map(7, 40).point, (MapPoint{40, 7}));
    EXPECT_EQ(r.array_to_sextant(7, 40), (SextantNumbers{7, 40}));
}

// The picture is half-open, [0, width) × [0, height), so 99.999 is on and 100 is off. A point far
// outside is refused with OFF_MAP rather than pulled to the nearest edge.
TEST(MapRegistrationPlacing, OffMapIsDecidedOnTheHalfOpenPictureAndNeverClamped) {
    const MapRegistration r = identity();
    struct Case {
        double row, column;
        bool on;
    };
    const Case cases[] = {
        {0, 0, true},          {49.999, 99.999, true}, {0, 100, false}, {50, 0, false},
        {-0.0001, 10, false},  {10, -0.0001, false},   {25, 99.5, true}, {1e9, 1e9, false},
    };
    for (const Case& c : cases) {
        const Placement p = r.array_to_map(c.row, c.column);
        EXPECT_EQ(p.ok(), c.on) << c.row << ", " << c.column;
        EXPECT_EQ(p.reason, c.on ? "" : std::string(OFF_MAP)) << c.row << ", " << c.column;
    }
}

// Only N and E, in either case, are mapped. Any other letter, including an unknown one such as
// 'X', is refused with HEMISPHERE_UNMAPPED.
TEST(MapRegistrationPlacing, SouthOrWestIsRefusedWhateverTheNumbers) {
    const MapRegistration r = identity(0);
    struct Case {
        char ns, ew;
        bool refused;
    };
    const Case cases[] = {{'N', 'E', false}, {'n', 'e', false}, {'S', 'E', true}, {'N', 'W', true},
                          {'s', 'w', true},  {'X', 'E', true}};
    for (const Case& c : cases) {
        const Placement p = r.reading_to_map(1, 1, c.ns, c.ew);
        EXPECT_EQ(p.reason == HEMISPHERE_UNMAPPED, c.refused) << c.ns << c.ew;
        EXPECT_EQ(p.ok(), !c.refused) << c.ns << c.ew;
    }
    // The string overload is refused unless it is exactly one of the mapped letters, so "NE" is
    // refused even though it starts with N.
    EXPECT_EQ(r.reading_to_map(1, 1, "S", "E").reason, HEMISPHERE_UNMAPPED);
    EXPECT_EQ(r.reading_to_map(1, 1, "NE", "E").reason, HEMISPHERE_UNMAPPED);
    EXPECT_TRUE(r.reading_to_map(1, 1, "n", "E").ok());
    // Even an unavailable registration says why the reading is not placed on its own terms.
    EXPECT_EQ(MapRegistration{}.reading_to_map(1, 1, 'S', 'E').reason, HEMISPHERE_UNMAPPED);
}

TEST(MapRegistrationPlacing, PixelToReadingRoundsHalvesToEvenAndRefusesNegatives) {
    const MapRegistration r = identity(0);  // x is east, y is north
    struct Case {
        double x, y;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {5, -0.4, "0 N by 5 E"},   {5, -0.6, std::nullopt}, {-0.6, 5, std::nullopt}, {5, 2.5, "2 N by 5 E"},
        {5, 3.5, "4 N by 5 E"},    {0.5, 0, "0 N by 0 E"},  {1.5, 0, "0 N by 2 E"},
        {500, 500, "500 N by 500 E"},  // no bounds test: a pin may sit anywhere
    };
    for (const Case& c : cases) {
        const auto text = r.map_to_sextant_text(c.x, c.y);
        EXPECT_EQ(text, c.text) << c.x << ", " << c.y;
        if (!text) continue;
        // Every text parses back through the typed-reading grammar to the same numbers.
        const auto typed = parse_typed_reading(*text);
        ASSERT_TRUE(typed) << *text;
        EXPECT_EQ(typed->text(), *text);
    }
}

// A default-constructed registration has no transform. Placements report NO_TRANSFORM and text
// lookups give nullopt, but map_to_array throws std::logic_error, so callers must check
// available() before asking for array positions.
TEST(MapRegistrationPlacing, UnavailableRegistrationAnswersWithItsReason) {
    const MapRegistration none;
    EXPECT_FALSE(none.available());
    EXPECT_EQ(none.array_to_map(1, 1).reason, NO_TRANSFORM);
    EXPECT_EQ(none.reading_to_map(1, 1).reason, NO_TRANSFORM);
    EXPECT_EQ(none.map_to_sextant_text(1, 1), std::nullopt);
    EXPECT_THROW((void)none.map_to_array(1, 1), std::logic_error);

    // An unparsable file still yields a registration; its stored reason is handed back word for
    // word by every placement.
    const MapRegistration broken = MapRegistration::from_text("{", "reg.json");
    ASSERT_TRUE(broken.reason);
    EXPECT_EQ(broken.array_to_map(1, 1).reason, *broken.reason);
}

// ---------------------------------------------------------------------------------------
// Loading

TEST(MapRegistrationLoading, EveryBrokenFileIsUnavailableWithItsReason) {
    // Only the start of each reason is compared, because the "missing or malformed" message ends
    // with a parenthesised detail. Wrong types, non-whole sizes or offsets, and missing members
    // all count as malformed, while a wrong row count has its own "not 2x3" message.
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        std::string reason;
    };
    const std::string malformed = "no_transform: reg.json is missing or malformed (";
    const std::string not_2x3 = "no_transform: reg.json affine is not 2x3";
    const Case cases[] = {
        {"forward missing", [](Json& j) { j.erase("affine_array_colrow_to_new_map_px"); }, malformed},
        {"inverse missing", [](Json& j) { j.erase("affine_new_map_px_to_array_colrow"); }, malformed},
        {"forward not a list", [](Json& j) { j["affine_array_colrow_to_new_map_px"] = "4,0,8"; }, malformed},
        {"row not a list", [](Json& j) { j["affine_array_colrow_to_new_map_px"][1] = 3; }, malformed},
        {"value a string", [](Json& j) { j["affine_new_map_px_to_array_colrow"][0][2] = "-2"; }, malformed},
        {"value null", [](Json& j) { j["affine_new_map_px_to_array_colrow"][0][2] = nullptr; }, malformed},
        {"no provenance", [](Json& j) { j.erase("provenance"); }, malformed},
        {"no size", [](Json& j) { j["provenance"]["new_map"].erase("size_px"); }, malformed},
        {"size of three", [](Json& j) { j["provenance"]["new_map"]["size_px"] = {1, 2, 3}; }, malformed},
        {"size not whole", [](Json& j) { j["provenance"]["new_map"]["size_px"] = {5286.5, 5286}; }, malformed},
        {"size a text", [](Json& j) { j["provenance"]["new_map"]["size_px"] = {"5286", 5286}; }, malformed},
        {"offset a text", [](Json& j) { j["sextant_to_array_offset"] = "13"; }, malformed},
        {"offset not whole", [](Json& j) { j["sextant_to_array_offset"] = 13.5; }, malformed},
        {"second row short", [](Json& j) { j["affine_array_colrow_to_new_map_px"][1] = {0.0, 4.0}; }, not_2x3},
        {"three rows", [](Json& j) { j["affine_new_map_px_to_array_colrow"].push_back({0, 0, 1}); }, not_2x3},
        {"one row", [](Json& j) { j["affine_new_map_px_to_array_colrow"].erase(1); }, not_2x3},
        {"not inverses", [](Json& j) { j["affine_new_map_px_to_array_colrow"][0][2] = -2.5; },
         "no_transform: reg.json affines are not inverses of each other"},
        {"inverse of another scale", [](Json& j) { j["affine_new_map_px_to_array_colrow"][1][1] = 0.26; },
         "no_transform: reg.json affines are not inverses of each other"},
    };
    for (const Case& c : cases) {
        Json j = registration_json();
        c.edit(j);
        const MapRegistration r = MapRegistration::from_text(j.dump(), "reg.json");
        EXPECT_FALSE(r.available()) << c.what;
        // A refused file leaves neither affine set, so no caller can use a half-loaded
        // registration.
        EXPECT_FALSE(r.forward.has_value() || r.inverse.has_value()) << c.what;
        ASSERT_TRUE(r.reason) << c.what;
        EXPECT_EQ(r.reason->substr(0, c.reason.size()), c.reason) << c.what << ": " << *r.reason;
    }
}

TEST(MapRegistrationLoading, AcceptedVariations) {
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
    };
    const Case cases[] = {
        {"extra members ignored", [](Json& j) { j["notes"] = {1, "x"}; }},
        {"whole numbers written as reals", [](Json& j) { j["provenance"]["new_map"]["size_px"] = {5286.0, 5286.0}; }},
        {"integers in the affine", [](Json& j) { j["affine_array_colrow_to_new_map_px"] = {{4, 0, 8}, {0, 4, 12}}; }},
        // Printed with a few decimals: still inverses to well under a pixel.
        {"rounded inverse", [](Json& j) { j["affine_new_map_px_to_array_colrow"][0][0] = 0.2500001; }},
    };
    for (const Case& c : cases) {
        Json j = registration_json();
        c.edit(j);
        const MapRegistration r = MapRegistration::from_text(j.dump(), "reg.json");
        EXPECT_TRUE(r.available()) << c.what << ": " << r.reason.value_or("");
        EXPECT_FALSE(r.reason) << c.what;
        // Sizes written as reals such as 5286.0 are read as the whole numbers they are.
        EXPECT_EQ(r.image_size, (MapImageSize{5286, 5286})) << c.what;
    }
}

// Reasons and the source name use the file name alone; the last check in the loop confirms the
// scratch folder's path never appears in a reason.
TEST(MapRegistrationLoading, FilesThatCannotBeReadNameTheFileWithoutItsFolder) {
    testing::ScratchFolder dir;
    const auto good = dir.write("world_map_registration.json", registration_json().dump(2));
    const MapRegistration ok = MapRegistration::load(good);
    ASSERT_TRUE(ok.available()) << ok.reason.value_or("");
    EXPECT_EQ(ok.source, "world_map_registration.json");

    struct Case {
        std::filesystem::path path;
        std::string reason_start;
    };
    // Unreadable input (a missing file, text that is not JSON, an empty file, a folder) is
    // reported as "cannot read". JSON that parses but is not an object, such as a list, is
    // reported as malformed.
    const Case cases[] = {
        {dir / "absent.json", "no_transform: cannot read absent.json ("},
        {dir.write("text.json", "affine = 1"), "no_transform: cannot read text.json (not valid JSON)"},
        {dir.write("empty.json", ""), "no_transform: cannot read empty.json ("},
        {dir.write("list.json", "[1, 2]"), "no_transform: list.json is missing or malformed ("},
        {dir.path(), "no_transform: cannot read "},
    };
    for (const Case& c : cases) {
        const MapRegistration r = MapRegistration::load(c.path);
        EXPECT_FALSE(r.available()) << c.path;
        ASSERT_TRUE(r.reason) << c.path;
        EXPECT_EQ(r.reason->substr(0, c.reason_start.size()), c.reason_start) << *r.reason;
        EXPECT_EQ(r.reason->find(dir.path().string()), std::string::npos) << *r.reason;
    }
    // registration_path joins the data folder with "map" and the registration file name.
    EXPECT_EQ(registration_path("data"), std::filesystem::path("data") / "map" / "world_map_registration.json");
}

// ---------------------------------------------------------------------------------------
// Wording

TEST(MapRegistrationWording, OneSentencePerRefusal) {
    // Known reason codes become full sentences that quote the reading. A "no_transform: …" reason,
    // or an unknown code, is passed through unchanged, and an empty reason gets a generic
    // sentence.
    struct Case {
        const char* reason;
        const char* sentence;
    };
    const Case cases[] = {
        {"hemisphere_unmapped",
         "reading '80 S by 1230 W' is south or west \u2014 that half of the map has never been measured, so it is "
         "not guessed"},
        {"off_map", "reading '80 S by 1230 W' falls outside this map image"},
        {"no_transform: cannot read x.json (file not found)", "no_transform: cannot read x.json (file not found)"},
        {"something_new", "something_new"},
        {"", "the reading could not be placed"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal_sentence(c.reason, "80 S by 1230 W"), c.sentence) << c.reason;
}

TEST(MapRegistrationWording, CopyLabelCarriesTheCaveat) {
    EXPECT_EQ(ACCURACY_NOTE, "approximate \u2014 several tiles");
    // The label has two spaces after "Copy" and three before the parenthesised accuracy note.
    EXPECT_EQ(copy_label("68 N by 1273 E"), "Copy  68 N by 1273 E   (approximate \u2014 several tiles)");
}

}  // namespace
}  // namespace vessik::map
