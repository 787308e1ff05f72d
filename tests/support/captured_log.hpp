#pragma once
// The log lines written while it lives, from any thread. Shared by native and Wine tests.
#include <mutex>
#include <string>
#include <vector>

#include "overlay_common/logging.hpp"

namespace vessik::testing {

class CapturedLog {
public:
    CapturedLog() {
        set_log_sink([this](const std::string& line) {
            const std::lock_guard lock(guard_);
            lines_.push_back(line);
        });
    }
    ~CapturedLog() { set_log_sink({}); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> lines() const {
        const std::lock_guard lock(guard_);
        return lines_;
    }

private:
    mutable std::mutex guard_;
    std::vector<std::string> lines_;
};

}  // namespace vessik::testing
