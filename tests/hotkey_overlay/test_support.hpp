#pragma once
// Helpers shared by the hotkey bar's tests: a scratch folder, file writing, times, and
// capturing the log.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "overlay_common/local_time.hpp"
#include "overlay_common/logging.hpp"

#include "scratch_folder.hpp"
#include "local_times.hpp"

namespace vessik::hotkey::test {

inline std::filesystem::path fixture(std::string_view name) {
    return std::filesystem::path(VESSIK_TEST_FIXTURES) / "hotkey_overlay" / std::string(name);
}

using ScratchDir = vessik::testing::ScratchFolder;

using vessik::testing::at;

// "[<stamp>]:  <message>" as the game writes it.
inline std::string log_line(std::string_view stamp, std::string_view message) {
    return "[" + std::string(stamp) + "]:  " + std::string(message);
}

// Joins lines with CR LF, each line terminated.
inline std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// Collects log records while alive.
class LogCapture {
public:
    LogCapture() {
        set_log_sink([this](const std::string& line) { lines_.push_back(line); });
    }
    ~LogCapture() { set_log_sink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace vessik::hotkey::test
