#pragma once
// The day-log follower's file system, the real one, counting the calls made to it: how a
// test or benchmark tells an idle poll from one that reads.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "overlay_common/day_log.hpp"

namespace vessik::testing {

class CountingFiles final : public DayLogFiles {
public:
    std::optional<std::uint64_t> size(const std::filesystem::path& file) override {
        ++size_queries;
        return real->size(file);
    }
    Result<std::string> read_from(const std::filesystem::path& file, std::uint64_t offset,
                                  std::size_t max_bytes) override {
        ++reads;
        auto read = real->read_from(file, offset, max_bytes);
        if (read) bytes_read += read->size();
        return read;
    }
    std::optional<std::vector<std::string>> list(const std::filesystem::path& folder) override {
        ++listings;
        return real->list(folder);
    }
    std::shared_ptr<DayLogFiles> real = real_day_log_files();
    int size_queries = 0, reads = 0, listings = 0;
    std::uint64_t bytes_read = 0;
};

}  // namespace vessik::testing
