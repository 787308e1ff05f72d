/*
 * Checks that write_whole_file replaces a file's content in one go and that an empty string is its
 * success value. Both it and read_whole_file report a failure as the system's error text. Counting
 * directory entries shows that neither a replacing write nor a refused one leaves a temporary file
 * beside the target.
 */
#include "overlay_common/whole_file.hpp"

#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "scratch_folder.hpp"

namespace vessik {
namespace {

using testing::ScratchFolder;
namespace fs = std::filesystem;

// Counts only the direct entries of dir, with no recursion, which is enough to see a stray
// temporary file.
std::ptrdiff_t entries(const fs::path& dir) { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }

TEST(WholeFile, WriteReplacesTheFileWholeAndLeavesNothingElse) {
    ScratchFolder dir;
    const fs::path file = dir / "status.txt";
    EXPECT_EQ(write_whole_file(file, "a much longer first version"), "");
    // Here a shorter write with an embedded NUL follows a longer one. The read must give exactly
    // these 11 bytes, so neither a cut at the NUL nor a leftover tail of the first version passes.
    EXPECT_EQ(write_whole_file(file, std::string("short\0bytes", 11)), "");
    EXPECT_EQ(read_whole_file(file).bytes, std::string("short\0bytes", 11));
    EXPECT_EQ(entries(dir.path()), 1);
}

TEST(WholeFile, FailuresComeBackAsTheSystemsText) {
    ScratchFolder dir;
    const FileRead missing = read_whole_file(dir / "missing.json");
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_EQ(read_whole_file(dir.path()).error, "Is a directory");
    EXPECT_EQ(write_whole_file(dir / "no-such-folder" / "x.json", "{}"), "No such file or directory");

    fs::create_directories(dir / "taken" / "inside");  // a folder where the file goes
    // Writing over a non-empty folder must fail. Only non-empty text is required, because the
    // system's wording here is not pinned.
    EXPECT_NE(write_whole_file(dir / "taken", "{}"), "");
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
    EXPECT_EQ(entries(dir.path()), 1);  // no temporary left behind
}

}  // namespace
}  // namespace vessik
