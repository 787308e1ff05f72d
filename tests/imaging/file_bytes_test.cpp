/*
 * Checks whole-file writes and reads: a write replaces a longer existing file entirely and leaves
 * only the target in the folder, writing into a missing folder fails and leaves nothing behind, a
 * missing file fails to read, and an empty file reads as an empty buffer rather than a failure.
 */
#include "imaging/file_bytes.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vessik::imaging {
namespace {

TEST(FileBytes, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    test_support::TempDir dir;
    const auto target = dir / "status.txt";
    {
        // Longer than the new text, so any leftover tail would break the comparison below.
        std::ofstream(target) << "an older and much longer line of text";
    }
    const std::string text = "potions: ok";
    ASSERT_TRUE(write_file_atomically(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    auto back = read_file_bytes(target);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), text);
    EXPECT_EQ(test_support::files_in(dir.path()), std::vector<std::string>{"status.txt"});

    EXPECT_FALSE(write_file_atomically(dir / "missing" / "x.txt", {}));
    EXPECT_EQ(test_support::files_in(dir.path()), std::vector<std::string>{"status.txt"});
    EXPECT_FALSE(read_file_bytes(dir / "missing.txt"));
    auto empty = read_file_bytes([&] {
        std::ofstream(dir / "empty.txt");
        return dir / "empty.txt";
    }());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace vessik::imaging
