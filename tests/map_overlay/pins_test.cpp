/*
 * Tests PinStore: building it from a JSON list, where only entries with an id and two numeric
 * coordinates survive, and saving it back. It also covers id allocation, renaming, removing, and
 * picking a pin from the screen rectangles the caller last drew for it. distance_to_rect, which
 * picking relies on, is tested, and so is reading_for, which turns a pin's map pixels into text
 * only through an available registration.
 */
#include "map_overlay/pins.hpp"

#include <gtest/gtest.h>

namespace vessik::map {
namespace {

using imaging::Rect;

// Lists the ids in store order, so tests check order as well as membership.
std::vector<std::string> ids(const PinStore& store) {
    std::vector<std::string> out;
    for (const Pin& pin : store) out.push_back(pin.pin_id);
    return out;
}

// ---------------------------------------------------------------- loading and saving

TEST(PinLoading, KeepsGoodEntriesAndSkipsBrokenOnesSilently) {
    // An entry is kept only if it has a pin_id and two coordinates that are numbers or numeric
    // strings, which may carry blanks. A numeric id or name becomes its text, and a missing or
    // null name becomes empty. Arrays, booleans, non-numeric strings, a null id and non-objects
    // are dropped.
    const Json list = Json::parse(R"([
        {"pin_id": "pin1", "name": "camp", "map_x": 10, "map_y": 20.5},
        {"pin_id": "pin2", "name": "no x", "map_y": 3},
        {"pin_id": "pin3", "name": "quoted", "map_x": "12.25", "map_y": " 7 "},
        {"pin_id": "pin4", "map_x": 1, "map_y": 2},
        {"pin_id": "pin5", "map_x": "east", "map_y": 2},
        {"name": "no id", "map_x": 1, "map_y": 2},
        {"pin_id": 6, "name": 7, "map_x": 1, "map_y": 2},
        {"pin_id": null, "map_x": 1, "map_y": 2},
        {"pin_id": "pin8", "map_x": [1], "map_y": 2},
        {"pin_id": "pin9", "map_x": true, "map_y": 2},
        {"pin_id": "pin10", "name": null, "map_x": 0, "map_y": 0},
        "not an object", 42, null
    ])");
    const PinStore store = PinStore::from_dicts(list);
    EXPECT_EQ(ids(store), (std::vector<std::string>{"pin1", "pin3", "pin4", "6", "pin10"}));
    EXPECT_EQ(store.get("pin1"), (Pin{"pin1", "camp", 10.0, 20.5}));
    EXPECT_EQ(store.get("pin3"), (Pin{"pin3", "quoted", 12.25, 7.0}));
    EXPECT_EQ(store.get("pin4")->name, "") << "a pin without a name is a pin without a label";
    EXPECT_EQ(store.get("6")->name, "7");
    EXPECT_EQ(store.get("pin10")->name, "");
}

TEST(PinLoading, NotAListGivesAnEmptyStore) {
    // Any JSON value other than an array (null, an object, a string or a number) loads as an empty
    // store rather than failing.
    for (const char* text : {"null", "{}", "\"pins\"", "3"})
        EXPECT_TRUE(PinStore::from_dicts(Json::parse(text)).empty()) << text;
}

TEST(PinLoading, ARepeatedIdKeepsTheFirstPinAndSavesOnlyIt) {
    // The first entry for an id wins and later duplicates are discarded at load, so saving writes
    // only one entry.
    const Json list = Json::parse(R"([
        {"pin_id": "pin1", "name": "first", "map_x": 1, "map_y": 1},
        {"pin_id": "pin1", "name": "second", "map_x": 2, "map_y": 2}
    ])");
    const PinStore store = PinStore::from_dicts(list);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.get("pin1")->name, "first");
    EXPECT_EQ(store.to_dicts().size(), 1u);
}

TEST(PinSaving, WritesTheFourMembersInOrderAndLoadsBackTheSame) {
    PinStore store;
    store.add(1.5, -2.0, "bridge");
    store.add(3000.25, 4.0);
    const Json saved = store.to_dicts();
    // The dump fixes the member order pin_id, name, map_x, map_y, and writes whole coordinates as
    // doubles (-2.0, 4.0), so a reload compares equal.
    EXPECT_EQ(saved.dump(),
              R"([{"pin_id":"pin1","name":"bridge","map_x":1.5,"map_y":-2.0},)"
              R"({"pin_id":"pin2","name":"","map_x":3000.25,"map_y":4.0}])");
    EXPECT_EQ(PinStore::from_dicts(saved).pins(), store.pins());
}

// ---------------------------------------------------------------- ids and editing

TEST(PinIds, NewIdsSkipTheOnesInUse) {
    // Ids are pin plus a counter, and add skips any id already in the store. With pin1 and pin3
    // loaded, the first add gives pin2; the next passes over pin3 and gives pin4.
    PinStore store = PinStore::from_dicts(Json::parse(R"([
        {"pin_id": "pin1", "map_x": 0, "map_y": 0}, {"pin_id": "pin3", "map_x": 0, "map_y": 0}])"));
    EXPECT_EQ(store.add(5, 5).pin_id, "pin2");
    EXPECT_EQ(store.add(6, 6).pin_id, "pin4");
    EXPECT_EQ(ids(store), (std::vector<std::string>{"pin1", "pin3", "pin2", "pin4"})) << "new pins go at the end";
}

TEST(PinIds, TheCounterIsNotReusedAfterADeleteButRestartsWithANewStore) {
    // The counter belongs to the store instance: removing pin2 does not rewind it, so the next add
    // gives pin3. A store built from the saved list counts from 1 again and fills the freed pin2.
    PinStore store;
    store.add(0, 0);
    store.add(0, 0);
    ASSERT_TRUE(store.remove("pin2"));
    EXPECT_EQ(store.add(0, 0).pin_id, "pin3") << "a deleted id is not handed out again in the same run";
    const PinStore reloaded = PinStore::from_dicts(store.to_dicts());
    PinStore again = reloaded;
    EXPECT_EQ(again.add(0, 0).pin_id, "pin2") << "the counter is not saved: a new store counts from 1 again";
    EXPECT_EQ(again.add(0, 0).pin_id, "pin4");
}

TEST(PinEditing, RenameAndDeleteOnlyTouchAPinThatExists) {
    // rename and remove return false for an unknown id and change nothing; removing the same id
    // twice fails the second time.
    PinStore store;
    store.add(1, 1, "a");
    store.add(2, 2, "b");
    EXPECT_TRUE(store.rename("pin1", "camp"));
    EXPECT_EQ(store.get("pin1")->name, "camp");
    EXPECT_TRUE(store.rename("pin1", "")) << "an empty name is a pin without a label, not a deletion";
    EXPECT_EQ(store.size(), 2u);
    EXPECT_FALSE(store.rename("pin9", "ghost"));
    EXPECT_FALSE(store.remove("pin9"));
    EXPECT_TRUE(store.remove("pin1"));
    EXPECT_FALSE(store.remove("pin1"));
    EXPECT_FALSE(store.get("pin1").has_value());
    EXPECT_EQ(ids(store), (std::vector<std::string>{"pin2"}));
}

// ---------------------------------------------------------------- picking

TEST(PinPicking, DistanceToARectangle) {
    // These cases imply that Rect takes left, top, right, bottom. The distance is 0 inside and on
    // the edges, and the gap along one axis beside a side. Off a corner it is the straight-line
    // distance: (7, 16) is 3 and 4 from (10, 20), giving 5.
    const Rect r{10, 20, 30, 40};
    struct Case {
        double x, y, distance;
    };
    for (const Case c : {Case{15, 25, 0}, Case{10, 20, 0}, Case{30, 40, 0}, Case{6, 25, 4}, Case{34, 30, 4},
                         Case{20, 15, 5}, Case{33, 44, 5}, Case{7, 16, 5}})
        EXPECT_DOUBLE_EQ(distance_to_rect(c.x, c.y, r), c.distance) << c.x << "," << c.y;
}

TEST(PinPicking, SlopDecidesAClickNearTheHead) {
    // A pin may have several rectangles, here a head and a label box, and the nearest one counts.
    // Explicit slop 5.0 picks a click exactly 5 px away, so the limit is inclusive. The default
    // slop lets 4 px pick but not 5 px.
    PinStore store;
    store.add(0, 0, "camp");
    const HitRects rects{{"pin1", {Rect{100, 100, 112, 121}, Rect{90, 124, 130, 140}}}};
    struct Case {
        double x, y;
        bool picked;
    };
    for (const Case c : {Case{105, 110, true},   // inside the head
                         Case{100, 121, true},   // on its corner
                         Case{110, 130, true},   // inside the label box
                         Case{96, 110, true},    // 4 px left of the head
                         Case{95, 110, false},   // 5 px left
                         Case{116, 105, true},   // 4 px right
                         Case{117, 105, false},  // 5 px right
                         Case{105, 96, true},    // 4 px above
                         Case{105, 95, false},   // 5 px above
                         Case{133, 142, true},   // 3 px right of the label and 2 px below: 3.6 px
                         Case{134, 143, false}}) {  // 4 and 3 px: 5 px
        EXPECT_EQ(store.pick(c.x, c.y, rects).has_value(), c.picked) << c.x << "," << c.y;
    }
    EXPECT_TRUE(store.pick(95, 110, rects, 5.0).has_value()) << "an explicit slop is honoured";
    EXPECT_FALSE(store.pick(96, 110, rects, 0.0).has_value());
}

TEST(PinPicking, NearestWinsAndTheLaterPinWinsATie) {
    // Pins later in the store are drawn on top. The smallest distance wins, and among equal
    // distances, including both at 0, the later pin wins.
    PinStore store;
    store.add(0, 0, "under");
    store.add(0, 0, "over");
    // Overlapping heads: both contain (110, 110).
    const HitRects overlap{{"pin1", {Rect{100, 100, 120, 120}}}, {"pin2", {Rect{105, 100, 125, 120}}}};
    EXPECT_EQ(store.pick(110, 110, overlap)->pin_id, "pin2") << "the pin drawn on top";
    // Where only the lower pin lies, it is still picked even though the upper one is within slop.
    EXPECT_EQ(store.pick(102, 110, overlap)->pin_id, "pin1");
    // Nearest beats store order: pin1 is 1 px away, pin2 3 px.
    const HitRects apart{{"pin1", {Rect{100, 100, 110, 110}}}, {"pin2", {Rect{114, 100, 124, 110}}}};
    EXPECT_EQ(store.pick(111, 105, apart)->pin_id, "pin1");
    EXPECT_EQ(store.pick(113, 105, apart)->pin_id, "pin2");
    EXPECT_EQ(store.pick(112, 105, apart)->pin_id, "pin2") << "equal distances: the later pin";
}

TEST(PinPicking, APinNotDrawnCannotBePicked) {
    // Only ids present both in the rectangles and in the store can be picked; the pins' own map
    // coordinates are never used as fallback geometry.
    PinStore store;
    store.add(0, 0, "drawn");
    store.add(0, 0, "off screen");
    const HitRects rects{{"pin1", {Rect{0, 0, 10, 10}}}, {"gone", {Rect{200, 200, 210, 210}}}};
    EXPECT_FALSE(store.pick(205, 205, rects).has_value()) << "rects of a pin the store no longer has";
    EXPECT_FALSE(store.pick(5, 5, HitRects{}).has_value()) << "no fallback geometry";
    EXPECT_EQ(store.pick(5, 5, rects)->pin_id, "pin1");
}

// ---------------------------------------------------------------- readings

TEST(PinReading, ComesFromTheLiveRegistrationOnly) {
    // reading_for needs a registration that is non-null and available.
    const Pin pin{"pin1", "", 100.0, 200.0};
    EXPECT_FALSE(reading_for(pin, nullptr).has_value());
    const MapRegistration unavailable = MapRegistration::from_text("not json", "world_map_registration.json");
    ASSERT_FALSE(unavailable.available());
    EXPECT_FALSE(reading_for(pin, &unavailable).has_value());

    // Map pixels are twice the array cells, the array offset 13.
    const MapRegistration twice = MapRegistration::from_text(R"({
        "affine_array_colrow_to_new_map_px": [[2, 0, 0], [0, 2, 0]],
        "affine_new_map_px_to_array_colrow": [[0.5, 0, 0], [0, 0.5, 0]],
        "provenance": {"new_map": {"size_px": [5000, 5000]}}})",
                                                             "world_map_registration.json");
    ASSERT_TRUE(twice.available()) << twice.reason.value_or("");
    // Pixel (100, 200) halves to array (50, 100); taking off the offset 13 gives 37 E and 87 N.
    EXPECT_EQ(reading_for(pin, &twice), "87 N by 37 E");
    // Pixel (0, 0) lands on array (0, 0), which becomes −13 after the offset.
    EXPECT_FALSE(reading_for(Pin{"pin2", "", 0.0, 0.0}, &twice).has_value()) << "a negative reading has no text";
}

}  // namespace
}  // namespace vessik::map
