#pragma once
// Local times written as the game writes them, for tests of the day-log readers.
#include <string_view>

#include <gtest/gtest.h>

#include "overlay_common/local_time.hpp"

namespace vessik::testing {

// "YYYY-MM-DD HH:MM:SS" as a local time; a stamp that does not parse fails the test.
inline LocalTime at(std::string_view stamp) {
    const auto t = parse_date_time(stamp);
    EXPECT_TRUE(t.has_value()) << stamp;
    return t.value_or(LocalTime{});
}

}  // namespace vessik::testing
