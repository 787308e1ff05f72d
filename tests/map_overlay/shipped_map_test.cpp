// The shipped map and its registration belong together: the picture is the one the
// program expects, the registration was fitted to it, and the readings the stand-in client
// writes land on it.
#include <gtest/gtest.h>

#include <filesystem>

#include "map_overlay/map_registration.hpp"
#include "map_overlay/map_source.hpp"
#include "map_overlay/settings.hpp"

namespace vessik::map {
namespace {

const std::filesystem::path DATA = std::filesystem::path(VESSIK_DATA_DIR) / "map_overlay";

TEST(ShippedMap, ThePictureIsTheExpectedOneAndTheRegistrationFitsIt) {
    const Result<MapSource> source = MapSource::load(DATA / MAP_PICTURE_PATH);
    ASSERT_TRUE(source.ok()) << source.error();
    EXPECT_EQ(source->width(), 5286);
    EXPECT_EQ(source->height(), 5286);

    const MapRegistration registration = MapRegistration::load(DATA / REGISTRATION_PATH);
    ASSERT_TRUE(registration.available()) << registration.reason.value_or("");
    // The stand-in client's own sextant lines.
    for (const auto& [north, east] : {std::pair{64, 1296}, std::pair{65, 1297}}) {
        SCOPED_TRACE(testing::Message() << north << " N by " << east << " E");
        const Placement placed = registration.reading_to_map(north, east);
        ASSERT_TRUE(placed.ok()) << placed.reason;
        EXPECT_GT(placed.point->x, 0.0);
        EXPECT_LT(placed.point->x, source->width());
        EXPECT_GT(placed.point->y, 0.0);
        EXPECT_LT(placed.point->y, source->height());
    }
}

}  // namespace
}  // namespace vessik::map
