/*
 * Test helpers for file work. ScratchFolder makes a uniquely named folder for the running test and
 * deletes it, with its contents, on destruction. write_text and read_text move whole files as raw
 * bytes.
 */
#pragma once
// A fresh folder per test under the system temp folder, removed afterwards.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vessik::testing {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::random_device random;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name plus a random number keeps repeated or parallel runs apart; outside a
        // running test the name falls back to "test".
        root_ = base / ("vessik-" + std::string(test ? test->name() : "test") + "-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
    }
    ~ScratchFolder() {
        // Removal errors are swallowed, since an exception thrown from a destructor would end the
        // program.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return root_ / name; }

private:
    std::filesystem::path root_;
};

inline void write_text(const std::filesystem::path& path, std::string_view text) {
    // Missing parent folders are made first; binary mode keeps the bytes exact and trunc drops any
    // older, longer content.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vessik::testing
