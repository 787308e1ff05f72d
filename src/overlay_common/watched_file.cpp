/*
 * Reads file stamps through file_stamp and compares them with the stamp a WatchedFile last
 * remembered.
 */
#include "overlay_common/watched_file.hpp"

namespace vessik {

FileTime file_modified_ns(const std::filesystem::path& path) {
    auto stamp = file_stamp(path);
    if (!stamp) return {std::nullopt, stamp.error()};
    return {stamp->modified_ns, {}};
}

void WatchedFile::remember() {
    auto stamp = file_stamp(path_);
    remembered_ = stamp ? std::optional<FileStamp>(*stamp) : std::nullopt;
}

FileChange WatchedFile::changed() const {
    auto now = file_stamp(path_);
    if (!now) return {false, std::nullopt, now.error()};
    // With nothing remembered the comparison is unequal, so a first successful inspection reports
    // a change.
    return {*now != remembered_, *now, std::nullopt};
}

}  // namespace vessik
