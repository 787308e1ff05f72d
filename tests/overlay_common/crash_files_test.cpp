/*
 * Checks how crash dump files are named, parsed back and managed in a folder. A name is the
 * program name, a dash, the UTC date and time to the second, and ".dmp". Parsing accepts only that
 * exact program and a real calendar date and time. The folder functions count one program's dumps
 * within a time window, delete all but the newest N, and list what is left newest first, leaving
 * other programs' dumps and other files alone.
 */
#include "overlay_common/crash_files.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/whole_file.hpp"
#include "scratch_folder.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Builds a UTC time point to the second from calendar fields.
sys_seconds at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days(year_month_day{year(y), month(mo), day(d)}) + hours(h) + minutes(mi) + seconds(s);
}

TEST(CrashDumpNames, ANameCarriesTheProgramAndTheUtcSecondAndReadsBack) {
    // The 870 ms are dropped from the name, so reading it back gives the whole second.
    const auto when = at(2026, 12, 5, 7, 3, 9) + milliseconds(870);
    EXPECT_EQ(crash_dump_name("map_overlay", when), "map_overlay-20261205-070309.dmp");
    EXPECT_EQ(crash_dump_time("map_overlay", "map_overlay-20261205-070309.dmp"), at(2026, 12, 5, 7, 3, 9));

    const char* not_ours[] = {
        "party_overlay-20261205-070309.dmp",  // another program's
        "map_overlay-20261205-070309.txt",
        "map_overlay-2026120-0703099.dmp",
        "map_overlay-20261305-070309.dmp",  // month 13
        "map_overlay-20260230-070309.dmp",  // 30 February
        "map_overlay-20261205-250309.dmp",
        "map_overlay-2026x205-070309.dmp",
        "map_overlay_extra-20261205-070309.dmp",
    };
    for (const char* name : not_ours) EXPECT_EQ(crash_dump_time("map_overlay", name), std::nullopt) << name;
}

TEST(CrashDumpFolder, OnlyTheNewestAreKeptAndRecentOnesAreCounted) {
    const testing::ScratchFolder scratch;
    const fs::path dir = scratch.path() / "crashes";
    fs::create_directories(dir);
    const sys_seconds now = at(2026, 12, 15, 12, 0, 0);
    // Seven dumps a day apart, newest first; another program's and a stray file beside them.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(write_whole_file(dir / crash_dump_name("hotkey_overlay", now - days(i) - hours(1)), "MDMP").ok());
    ASSERT_TRUE(write_whole_file(dir / crash_dump_name("map_overlay", now - days(30)), "MDMP").ok());
    ASSERT_TRUE(write_whole_file(dir / "notes.txt", "mine").ok());

    EXPECT_EQ(crashes_within(dir, "hotkey_overlay", now, days(7)), 7u);
    // Only the ages 1 h, 1 d 1 h and 2 d 1 h fall within 3 days.
    EXPECT_EQ(crashes_within(dir, "hotkey_overlay", now, days(3)), 3u);
    EXPECT_EQ(crashes_within(dir, "map_overlay", now, days(7)), 0u);

    // Seven dumps minus the five kept means 2 are deleted, and that count is returned.
    EXPECT_EQ(keep_newest_crash_dumps(dir, "hotkey_overlay", 5), 2u);
    const std::vector<fs::path> kept = crash_dumps(dir, "hotkey_overlay");
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept.front().filename(), fs::path(crash_dump_name("hotkey_overlay", now - hours(1))));
    EXPECT_EQ(kept.back().filename(), fs::path(crash_dump_name("hotkey_overlay", now - days(4) - hours(1))));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    EXPECT_EQ(crash_dumps(dir, "map_overlay").size(), 1u);
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(crash_dumps(scratch.path() / "absent", "map_overlay").empty());
}

}  // namespace
}  // namespace vessik
