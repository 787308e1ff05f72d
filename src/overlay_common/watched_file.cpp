#include "overlay_common/watched_file.hpp"

#include <chrono>
#include <system_error>

namespace vessik {

#ifndef _WIN32
FileTime file_modified_ns(const std::filesystem::path& path) {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return {std::nullopt, ec.message()};
    const auto since_epoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count(), {}};
}
#endif  // the Windows version is in win32/file_time.cpp

void WatchedFile::remember() { remembered_ = file_modified_ns(path_).ns; }

FileChange WatchedFile::changed() const {
    FileTime now = file_modified_ns(path_);
    if (!now.ns) return {false, std::nullopt, std::move(now.error)};
    return {now.ns != remembered_, now.ns, std::nullopt};
}

}  // namespace vessik
