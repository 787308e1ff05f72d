#pragma once
// A fresh folder under the system temp folder, named after the running test and removed
// with everything in it afterwards. Shared by the native tests and benchmarks.
#include <atomic>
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
        static std::atomic<int> counter{0};
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? test->name() : "test";
        // A parameterised test's name holds "/": one folder, not a folder inside another.
        for (char& c : name)
            if (c == '/' || c == '\\') c = '_';
        root_ = base / ("vessik-" + name + "-" + std::to_string(std::random_device{}()) + "-" +
                        std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return root_ / name; }

    // A file of the folder with these bytes (replaced), and bytes added at its end.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view bytes) const {
        const std::filesystem::path file = root_ / name;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }
    void append(const std::filesystem::path& name, std::string_view bytes) const {
        std::ofstream(root_ / name, std::ios::binary | std::ios::app) << bytes;
    }

private:
    std::filesystem::path root_;
};

inline void write_text(const std::filesystem::path& path, std::string_view text) {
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
