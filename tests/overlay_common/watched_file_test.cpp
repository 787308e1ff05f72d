#include "overlay_common/watched_file.hpp"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "scratch_folder.hpp"

namespace vessik {
namespace {

using testing::ScratchFolder;
using testing::write_text;
namespace fs = std::filesystem;

// Sets a file's time exactly, so no test depends on the clock's granularity.
void set_time(const fs::path& path, std::chrono::nanoseconds since_epoch) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(since_epoch)));
}

TEST(WatchedFile, TimesAreWholeNanosecondsSinceTheEpoch) {
    ScratchFolder dir;
    write_text(dir / "settings.json", "{}");
    set_time(dir / "settings.json", std::chrono::nanoseconds(1'700'000'000'123'456'789));
    EXPECT_EQ(file_modified_ns(dir / "settings.json").ns, 1'700'000'000'123'456'789);
}

TEST(WatchedFile, OwnWriteIsNotAChangeAndAnotherWriteIs) {
    ScratchFolder dir;
    const fs::path file = dir / "settings.json";
    write_text(file, "{}");
    set_time(file, std::chrono::nanoseconds(1'000'000'000'000'000'001));

    WatchedFile watched(file);
    EXPECT_FALSE(watched.ever_seen());
    watched.remember();
    EXPECT_TRUE(watched.ever_seen());
    const FileChange same = watched.changed();
    EXPECT_FALSE(same.changed);
    EXPECT_EQ(same.stamp, (FileStamp{1'000'000'000'000'000'001, 2}));
    EXPECT_FALSE(same.error);

    // One nanosecond later is a change; it stays one until the caller marks it.
    set_time(file, std::chrono::nanoseconds(1'000'000'000'000'000'002));
    const FileChange moved = watched.changed();
    EXPECT_TRUE(moved.changed);
    EXPECT_EQ(moved.stamp, (FileStamp{1'000'000'000'000'000'002, 2}));
    EXPECT_TRUE(watched.changed().changed);
    watched.mark(*moved.stamp);
    EXPECT_FALSE(watched.changed().changed);
}

TEST(WatchedFile, ANewSizeAtTheSameTimeIsAChange) {
    // A FAT32 stick keeps times in two-second steps: two writes within one step differ
    // only in what they hold.
    ScratchFolder dir;
    const fs::path file = dir / "settings.json";
    const auto step = std::chrono::nanoseconds(1'600'000'000'000'000'000);
    write_text(file, R"({"tile_px": 17})");
    set_time(file, step);
    WatchedFile watched(file);
    watched.remember();

    write_text(file, R"({"tile_px": 170})");
    set_time(file, step);
    const FileChange grown = watched.changed();
    EXPECT_TRUE(grown.changed);
    EXPECT_EQ(grown.stamp, (FileStamp{step.count(), 16}));
}

TEST(WatchedFile, AStampTheCallerHasIsRememberedAsItIs) {
    // After its own write a program remembers the stamp of the file it wrote, not a fresh
    // look at the path, which might already show another process's write.
    ScratchFolder dir;
    const fs::path file = dir / "settings.json";
    write_text(file, "{}");
    WatchedFile watched(file);
    watched.mark(FileStamp{42, 2});
    EXPECT_EQ(watched.remembered(), (FileStamp{42, 2}));
    EXPECT_TRUE(watched.changed().changed);
}

TEST(WatchedFile, MissingFileIsAnErrorAndComesBackAsAChange) {
    ScratchFolder dir;
    const fs::path file = dir / "settings.json";
    WatchedFile watched(file);
    watched.remember();  // nothing to inspect: remembers none
    EXPECT_FALSE(watched.ever_seen());

    const FileChange gone = watched.changed();
    EXPECT_FALSE(gone.changed);
    EXPECT_FALSE(gone.stamp);
    ASSERT_TRUE(gone.error);
    EXPECT_EQ(*gone.error, "No such file or directory");

    write_text(file, "{}");
    watched.remember();
    fs::remove(file);
    EXPECT_TRUE(watched.changed().error);
    EXPECT_TRUE(watched.ever_seen());  // the old time stays remembered...
    write_text(file, "{}");
    set_time(file, std::chrono::nanoseconds(5));
    EXPECT_TRUE(watched.changed().changed);  // ...so the file's return is a change
}

}  // namespace
}  // namespace vessik
