/*
 * Tests the whole-file helpers in a scratch folder. write_whole_file must replace a file and
 * return its stamp. Failures must come back as the system's error text. Read caps must refuse
 * larger files and state the cap in their reason. remove_stray_temporaries must delete only the
 * writer's leftover temporaries. Two tests count folder entries to show no temporary remains
 * beside the target.
 */
#include "base/whole_file.hpp"

#include <chrono>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "scratch_folder.hpp"

namespace vessik {
namespace {

using testing::ScratchFolder;
using testing::write_text;
namespace fs = std::filesystem;

// Counts a folder's direct entries. A count of 1 after a write means only the target exists.
std::ptrdiff_t entries(const fs::path& dir) { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }

TEST(WholeFile, WriteReplacesTheFileWholeAndLeavesNothingElse) {
    ScratchFolder dir;
    const fs::path file = dir / "status.txt";
    EXPECT_TRUE(write_whole_file(file, "a much longer first version").ok());
    // The explicit length of 11 keeps the embedded NUL. The shorter write must replace the longer
    // one fully, with no leftover tail.
    EXPECT_TRUE(write_whole_file(file, std::string("short\0bytes", 11)).ok());
    EXPECT_EQ(read_whole_file(file).value(), std::string("short\0bytes", 11));
    EXPECT_EQ(entries(dir.path()), 1);
}

TEST(WholeFile, WriteGivesTheStampOfTheFileItPutInPlace) {
    ScratchFolder dir;
    const fs::path file = dir / "settings.json";
    const auto written = write_whole_file(file, "{\"a\": 1}");
    ASSERT_TRUE(written.ok()) << written.error();
    // The stamp's size is the 8 bytes of {"a": 1}.
    EXPECT_EQ(written->size, 8u);
    EXPECT_EQ(file_stamp(file).value(), *written);

    // Another process's later write, even of the same size, is a different stamp.
    write_text(file, "{\"a\": 2}");
    // The content has the same size, so the time moves 3 seconds forward to give a different stamp
    // even where file times have one-second resolution.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
    EXPECT_NE(file_stamp(file).value(), *written);
}

TEST(WholeFile, FailuresComeBackAsTheSystemsText) {
    ScratchFolder dir;
    const auto missing = read_whole_file(dir / "missing.json");
    EXPECT_FALSE(missing.ok());
    // The error is the system's message text, not a number.
    EXPECT_EQ(missing.error(), "No such file or directory");
    EXPECT_EQ(read_whole_file(dir.path()).error(), "Is a directory");
    EXPECT_EQ(write_whole_file(dir / "no-such-folder" / "x.json", "{}").error(), "No such file or directory");
    EXPECT_FALSE(file_stamp(dir / "missing.json").ok());

    fs::create_directories(dir / "taken" / "inside");  // a folder where the file goes
    // Writing onto a folder must fail and leave the folder and its contents untouched.
    EXPECT_FALSE(write_whole_file(dir / "taken", "{}").ok());
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
    // Only "taken" remains: the failed write left no temporary behind.
    EXPECT_EQ(entries(dir.path()), 1);  // no temporary left behind
}

TEST(WholeFile, ALargerFileIsRefusedWithItsCapInTheReason) {
    ScratchFolder dir;
    const fs::path file = dir / "big.log";
    write_text(file, std::string(3000, 'x'));
    struct Case {
        std::uintmax_t cap;
        const char* reason;  // empty: read
    };
    // 2048 appears as 2 KiB, 2999 as 2.9 KiB and 1000 in bytes. A cap equal to the 3000-byte size
    // still reads the file.
    for (const Case& c : {Case{2048, "the file is larger than 2 KiB"}, Case{1000, "the file is larger than 1000 bytes"},
                          Case{2999, "the file is larger than 2.9 KiB"}, Case{3000, ""}}) {
        const auto read = read_whole_file(file, c.cap);
        EXPECT_EQ(read.error(), c.reason) << c.cap;
        if (read.ok()) {
            EXPECT_EQ(read->size(), 3000u);
        }
    }
    // A sparse file far over the default cap is refused without reading it.
    fs::resize_file(file, DEFAULT_MAX_READ_BYTES + 1);
    EXPECT_EQ(read_whole_file(file).error(), "the file is larger than 64 MiB");
}

TEST(WholeFile, StrayTemporariesOfTheWriterAndNothingElseAreRemoved) {
    ScratchFolder dir;
    // Writer temporaries are the target name, a dot, 16 lower-case hex digits and ".vessik-tmp",
    // in the folder or up to three subfolders below it.
    const char* strays[] = {
        "settings.json.0123456789abcdef.vessik-tmp",
        "a/status.txt.fedcba9876543210.vessik-tmp",
        "a/b/icon.png.0000000000000000.vessik-tmp",
        "a/b/c/deep.txt.0123456789abcdef.vessik-tmp",
    };
    // Each kept name breaks that pattern in one way, or lies one level deeper than the search.
    const char* kept[] = {
        "settings.json",
        "settings.json.0123456789abcdef.tmp",         // another program's temporary
        "settings.json.0123456789ABCDEF.vessik-tmp",  // not our hex
        "settings.json.0123456789abcde.vessik-tmp",   // 15 digits
        ".0123456789abcdef.vessik-tmp",               // no file name
        "x.0123456789abcdef.vessik-tmp.bak",
        "a/b/c/d/deeper.txt.0123456789abcdef.vessik-tmp",  // below the three levels searched
    };
    for (const char* name : strays) {
        fs::create_directories((dir / name).parent_path());
        write_text(dir / name, "half");
    }
    for (const char* name : kept) {
        fs::create_directories((dir / name).parent_path());
        write_text(dir / name, "keep");
    }
    // A folder with a matching name must survive, since only files are removed.
    fs::create_directories(dir / "folder.0123456789abcdef.vessik-tmp");  // a folder is never removed

    // The return value counts the removed files, 4 here.
    EXPECT_EQ(remove_stray_temporaries(dir.path()), std::size(strays));
    for (const char* name : strays) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / "folder.0123456789abcdef.vessik-tmp"));
    // A missing root removes nothing and is not an error.
    EXPECT_EQ(remove_stray_temporaries(dir / "missing"), 0u);
}

}  // namespace
}  // namespace vessik
