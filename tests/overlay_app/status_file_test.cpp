// The status file: written whole and only when the line changes; a write that fails is
// logged once and tried again on every call, so the file ends up with the current line.
#include "overlay_app/status_file.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/whole_file.hpp"
#include "scratch_folder.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    const Result<std::string> read = read_whole_file(file);
    return read.ok() ? read.value() : std::string("<missing>");
}

TEST(StatusFile, WritesOnlyWhenTheLineChanges) {
    const testing::ScratchFolder dir;
    StatusFile status(dir / "status.txt", Logger("test.status"));
    status.write("potions: no penalty");
    EXPECT_EQ(contents(dir / "status.txt"), "potions: no penalty\n");
    fs::remove(dir / "status.txt");
    status.write("potions: no penalty");
    EXPECT_FALSE(fs::exists(dir / "status.txt")) << "an unchanged line writes nothing";
    status.write("potions: penalty (--)");
    EXPECT_EQ(contents(dir / "status.txt"), "potions: penalty (--)\n");
}

TEST(StatusFile, ALineThatCouldNotBeWrittenIsWrittenOnceTheFileIsWritableAgain) {
    const testing::ScratchFolder dir;
    std::string log;
    set_log_sink([&](const std::string& line) { log += line + "\n"; });
    StatusFile status(dir / "status.txt", Logger("test.status"));
    status.write("potions: no penalty");
    // A folder where the file goes: every write fails until it is gone.
    fs::remove(dir / "status.txt");
    fs::create_directory(dir / "status.txt");
    status.write("potions: penalty (--)");
    status.write("potions: penalty (--)");
    status.write("potions: penalty (---)");
    EXPECT_EQ(status.written(), "potions: no penalty") << "a failed write is not remembered as written";
    fs::remove(dir / "status.txt");
    status.write("potions: penalty (---)");
    set_log_sink({});
    EXPECT_EQ(contents(dir / "status.txt"), "potions: penalty (---)\n");
    std::size_t warnings = 0;
    for (std::size_t at = log.find("could not write status.txt"); at != std::string::npos;
         at = log.find("could not write status.txt", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << log;
    EXPECT_NE(log.find("status.txt written again"), std::string::npos) << log;
}

}  // namespace
}  // namespace vessik
