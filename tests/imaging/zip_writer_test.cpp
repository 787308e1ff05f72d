/*
 * Tests the archive writer by building archives in a scratch folder and, when the unzip
 * command-line tool is installed, reading them back through a shell pipe. run captures a command's
 * merged output and exit status, and have_unzip gates the read-back half, so the write-side checks
 * still run without the tool. The tests cover entry order, compression, naming, names the writer
 * refuses, and that no file appears under the target name until finish succeeds.
 */
#include "imaging/zip_writer.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vessik::imaging {
namespace {

// Runs a command and returns its standard output, or nothing when it could not run.
std::optional<std::string> run(const std::string& cmd, int* status = nullptr) {
    // Appending "2>&1" sends error text into the same captured output. Passing pclose as the
    // deleter closes the pipe on every early return.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((cmd + " 2>&1").c_str(), "r"), pclose);
    // A failed popen yields no output at all, which callers can tell apart from a command that ran
    // and then failed.
    if (!pipe) return std::nullopt;
    std::string out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    // release hands the pipe over to this explicit pclose, so the deleter cannot close it a second
    // time. rc is the raw wait status, which is 0 only when the command exited with 0.
    const int rc = pclose(pipe.release());
    if (status) *status = rc;
    return out;
}

bool have_unzip() {
    int rc = -1;
    // Both conditions must hold: the pipe opened and the tool exited with 0. Its version text is
    // discarded.
    return run("unzip -v > /dev/null", &rc) && rc == 0;
}

// Single quotes keep a path that contains spaces together as one shell argument.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A fixed seed and a linear congruential step give the same bytes on every run. Each byte is the
// top 8 bits of the 32-bit state, and unsigned wrap-around is well defined.
std::vector<std::uint8_t> noise_bytes(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::uint32_t x = 99;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

TEST(ZipWriter, RealUnzipReadsEveryEntryInOrder) {
    test_support::TempDir dir;
    const auto source = dir / "buff_tracker.log";
    std::string log;
    for (int i = 0; i < 20000; ++i) log += "2024-05-01 12:00:00,000 buff_tracker.app INFO tick " + std::to_string(i) + "\n";
    {
        std::ofstream(source, std::ios::binary) << log;
    }
    const auto target = dir / "report_2024-05-01_120000.zip";
    auto zip = ZipWriter::create(target);
    ASSERT_TRUE(zip) << zip.error();
    const std::vector<std::uint8_t> frame = noise_bytes(300000);  // incompressible, several pieces
    ASSERT_TRUE(zip->add("settings.json", std::string_view("{\n  \"tile_px\": 17\n}\n")));
    ASSERT_TRUE(zip->add("frame.png", frame, ZipTime{2024, 5, 1, 12, 0, 0}));
    ASSERT_TRUE(zip->add_file("logs/buff_tracker.log", source));
    ASSERT_TRUE(zip->add("empty.txt", std::string_view("")));
    ASSERT_TRUE(zip->add("own_row/J\xC3\xA4ger.png", std::string_view("x")));  // UTF-8 name
    EXPECT_FALSE(std::filesystem::exists(target));  // nothing under the real name until finished
    ASSERT_TRUE(zip->finish());
    EXPECT_EQ(test_support::files_in(dir.path()),
              (std::vector<std::string>{"buff_tracker.log", "report_2024-05-01_120000.zip"}));
    // The log's repeated lines must shrink to under a fifth of their size. The noise stays near
    // its own size. 2000 bytes leave room for headers and the three tiny entries.
    EXPECT_LT(std::filesystem::file_size(target), log.size() / 5 + frame.size() + 2000);  // deflated

    // The skip comes after the write-side checks, so those checks are still counted when unzip is
    // absent.
    if (!have_unzip()) GTEST_SKIP() << "unzip is not installed";
    int rc = -1;
    const auto tested = run("unzip -t " + quoted(target), &rc);
    ASSERT_TRUE(tested);
    EXPECT_EQ(rc, 0) << *tested;
    EXPECT_NE(tested->find("No errors detected"), std::string::npos) << *tested;
    const auto listing = run("unzip -Z1 " + quoted(target));
    ASSERT_TRUE(listing);
    // -Z1 prints one name per line in directory order, which shows that entries keep the order in
    // which add was called.
    EXPECT_EQ(*listing, "settings.json\nframe.png\nlogs/buff_tracker.log\nempty.txt\nown_row/J\xC3\xA4ger.png\n");
    EXPECT_EQ(run("unzip -p " + quoted(target) + " logs/buff_tracker.log"), log);
    EXPECT_EQ(run("unzip -p " + quoted(target) + " settings.json"), "{\n  \"tile_px\": 17\n}\n");
    const auto verbose = run("unzip -Zv " + quoted(target) + " frame.png");
    ASSERT_TRUE(verbose);
    // The verbose listing shows the ZipTime passed for frame.png, so the explicit timestamp
    // reached the archive.
    EXPECT_NE(verbose->find("2024 May 1 12:00:00"), std::string::npos) << *verbose;
    EXPECT_NE(verbose->find("deflated"), std::string::npos);
}

TEST(ZipWriter, RefusesUnsafeOrRepeatedNames) {
    test_support::TempDir dir;
    auto zip = ZipWriter::create(dir / "r.zip");
    ASSERT_TRUE(zip);
    // The refused forms are: an empty name, an absolute path, ".." escapes, a drive prefix or
    // backslash, an empty segment and a "." segment.
    for (const char* bad : {"", "/etc/passwd", "../up.txt", "a/../../b", "c:\\x", "a\\b", "a//b", "./a"})
        EXPECT_FALSE(zip->add(bad, std::string_view("x"))) << bad;
    ASSERT_TRUE(zip->add("status.txt", std::string_view("ok")));
    // A repeated name is refused, and the first entry under that name stays.
    EXPECT_FALSE(zip->add("status.txt", std::string_view("again")));
    EXPECT_FALSE(zip->add_file("missing.log", dir / "missing.log"));
    // Refused entries do not spoil the archive.
    ASSERT_TRUE(zip->finish());
    // names() reports only the entries that were accepted.
    EXPECT_EQ(zip->names(), std::vector<std::string>{"status.txt"});
    // Once finish has run, no entry can be added.
    EXPECT_FALSE(zip->add("late.txt", std::string_view("x")));
}

TEST(ZipWriter, AnUnfinishedArchiveLeavesNothingBehind) {
    test_support::TempDir dir;
    {
        auto zip = ZipWriter::create(dir / "r.zip");
        ASSERT_TRUE(zip);
        ASSERT_TRUE(zip->add("a.txt", std::string_view("abc")));
    }
    // Leaving scope without finish leaves the folder empty, with neither the target nor any
    // working file left behind.
    EXPECT_TRUE(test_support::files_in(dir.path()).empty());
    // create fails at once when the parent folder does not exist, and the error names the file.
    auto nowhere = ZipWriter::create(dir / "no" / "such" / "folder.zip");
    ASSERT_FALSE(nowhere);
    EXPECT_NE(nowhere.error().find("folder.zip"), std::string::npos);
}

}  // namespace
}  // namespace vessik::imaging
