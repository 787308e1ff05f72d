#pragma once
// Watching a file another process rewrites, by its stamp: modification time in nanoseconds
// and size. The size matters where times are coarse (two seconds on FAT32 sticks): two
// writes within one tick of the clock still differ in length more often than not. One
// metadata inspection per call: no read, no parse. After its own write the process
// remembers the stamp of the file it wrote, so its own write never counts as a change and
// a later write by another process never passes for its own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/whole_file.hpp"

namespace vessik {

struct FileTime {
    std::optional<std::int64_t> ns;  // nanoseconds since 1970-01-01 UTC; none on failure
    std::string error;               // the system's text when the file cannot be inspected
};

// The modification time alone, for readers that have no use for the size.
FileTime file_modified_ns(const std::filesystem::path& path);

struct FileChange {
    bool changed = false;
    std::optional<FileStamp> stamp;    // the stamp now, when the file could be inspected
    std::optional<std::string> error;  // why it could not be
};

class WatchedFile {
public:
    WatchedFile() = default;
    explicit WatchedFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // Stores the file's current stamp, or none when it cannot be inspected.
    void remember();
    // Unchanged -> {false, stamp}; changed -> {true, stamp} (read the file, then
    // mark(stamp)); cannot inspect -> {false, none, error}, remembering nothing, so a file
    // that comes back counts as changed.
    FileChange changed() const;
    // Remembers the stamp of the version the caller read, failed to parse, or wrote itself.
    void mark(const FileStamp& stamp) { remembered_ = stamp; }
    bool ever_seen() const { return remembered_.has_value(); }
    const std::optional<FileStamp>& remembered() const { return remembered_; }

private:
    std::filesystem::path path_;
    std::optional<FileStamp> remembered_;
};

}  // namespace vessik
