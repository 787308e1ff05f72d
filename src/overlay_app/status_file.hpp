#pragma once
// A one-line status file another program reads (the pack shows it): written whole, only
// when the line changes, and the line counts as written only once a write has landed, so
// a file that could not be written for a while still ends up with the current line.
#include <filesystem>
#include <optional>
#include <string>

#include "overlay_common/logging.hpp"

namespace vessik {

class StatusFile {
public:
    StatusFile(std::filesystem::path path, Logger log) : path_(std::move(path)), log_(std::move(log)) {}

    // Writes "<line>\n" when the line differs from the last one written; a failed write is
    // logged once (until a write lands again) and tried again on the next call.
    void write(const std::string& line);

    const std::filesystem::path& path() const { return path_; }
    // The line the file holds, as far as this program knows; none before the first write.
    const std::optional<std::string>& written() const { return written_; }

private:
    std::filesystem::path path_;
    Logger log_;
    std::optional<std::string> written_;
    bool failing_ = false;
};

}  // namespace vessik
