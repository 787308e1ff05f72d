/*
 * Checks the shared log record layout and the process-wide sink. A record is the timestamp, logger
 * name, level word and message, separated by single spaces. The sink installed with set_log_sink
 * drops debug records and receives info and error ones.
 */
#include "overlay_common/logging.hpp"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vessik {
namespace {

TEST(Logging, RecordLayoutIsTimeLoggerLevelMessage) {
    EXPECT_EQ(format_log_record("2026-01-02 03:04:05,006", "buff_tracker.app", LogLevel::warning,
                                "could not save settings (disk full)"),
              "2026-01-02 03:04:05,006 buff_tracker.app WARNING could not save settings (disk full)");
}

TEST(Logging, TimestampHasMillisecondsAfterComma) {
    EXPECT_TRUE(std::regex_match(log_timestamp_now(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3})")));
}

TEST(Logging, InfoAndAboveReachTheSinkDebugDoesNot) {
    std::vector<std::string> lines;
    set_log_sink([&](const std::string& line) { lines.push_back(line); });
    const Logger log("map_overlay.app");
    log.log(LogLevel::debug, "hidden");
    log.info("shown");
    log.error("also shown");
    // The sink is cleared before the ASSERT below, which returns early on failure and would
    // otherwise leave the global sink writing into this dead vector.
    set_log_sink({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(" map_overlay.app INFO shown"));
    EXPECT_TRUE(lines[1].ends_with(" map_overlay.app ERROR also shown"));
}

}  // namespace
}  // namespace vessik
