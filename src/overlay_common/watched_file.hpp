#pragma once
// Watching a file another process rewrites, by its modification time in nanoseconds.
// One metadata inspection per call: no read, no parse. A file this process wrote itself
// is remember()ed afterwards so its own write never counts as a change.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vessik {

struct FileTime {
    std::optional<std::int64_t> ns;  // nanoseconds since 1970-01-01 UTC; none on failure
    std::string error;               // the system's text when the file cannot be inspected
};

// On Windows this asks the system directly: the C runtime behind std::filesystem reports
// whole seconds only there, which would miss two writes within one second.
FileTime file_modified_ns(const std::filesystem::path& path);

struct FileChange {
    bool changed = false;
    std::optional<std::int64_t> time_ns;  // the time now, when the file could be inspected
    std::optional<std::string> error;     // why it could not be
};

class WatchedFile {
public:
    WatchedFile() = default;
    explicit WatchedFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // Stores the file's current time, or none when it cannot be inspected.
    void remember();
    // Unchanged -> {false, time}; changed -> {true, time} (read the file, then mark(time));
    // cannot inspect -> {false, none, error}, remembering nothing, so a file that comes
    // back counts as changed.
    FileChange changed() const;
    // Remembers the time at which the caller read the file, or failed to parse it.
    void mark(std::int64_t time_ns) { remembered_ = time_ns; }
    bool ever_seen() const { return remembered_.has_value(); }
    std::optional<std::int64_t> remembered() const { return remembered_; }

private:
    std::filesystem::path path_;
    std::optional<std::int64_t> remembered_;
};

}  // namespace vessik
