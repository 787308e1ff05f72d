#pragma once
// Reading and writing files whole. Another process may rewrite any of our files at any
// moment (the pack edits the overlays' settings), so a writer never lets a reader see
// half a file: it writes a temporary sibling, flushes it to disk and renames it over the
// target. A reader refuses a file larger than its use allows before reading any of it.
// Failures come back as a reason text (the system's own where it has one), never as
// exceptions.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vessik {

// Settings, scenarios, pictures and reports are far below this; anything larger is not
// one of our files.
inline constexpr std::uintmax_t DEFAULT_MAX_READ_BYTES = std::uintmax_t{64} << 20;

// The file's bytes; "the file is larger than <N> MiB" (KiB under 1 MiB) when it holds
// more than `max_bytes`, refused before any byte is read.
Result<std::string> read_whole_file(const std::filesystem::path& path,
                                    std::uintmax_t max_bytes = DEFAULT_MAX_READ_BYTES);

// The reason text read_whole_file gives for a file over `max_bytes`, for readers that
// refuse big files the same way without reading them whole.
std::string larger_than_text(std::uintmax_t max_bytes);

// What tells one version of a file from another: its modification time (nanoseconds since
// 1970-01-01 UTC) and its size.
struct FileStamp {
    std::int64_t modified_ns;
    std::uintmax_t size;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// One metadata inspection, no read. On Windows the system is asked directly: the C runtime
// behind std::filesystem reports whole seconds there, which would miss two writes within
// one second.
Result<FileStamp> file_stamp(const std::filesystem::path& path);

// Writes `bytes` to a temporary sibling "<file name>.<16 hex>.vessik-tmp", flushes it to
// the disk and renames it over `path`. Gives the stamp of the file written (taken before
// the rename, which keeps time and size), so a caller that remembers it never mistakes a
// later write by another process for its own. On failure the target is left as it was
// and the temporary is removed. The parent folder must exist.
Result<FileStamp> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporaries a hard kill between write and rename left behind in `folder` and
// its subfolders down to three levels below it; only names of exactly the writer's pattern
// are touched. Returns how many were removed.
std::size_t remove_stray_temporaries(const std::filesystem::path& folder);

// Whether a file name is one of the writer's temporaries.
bool is_stray_temporary_name(std::string_view file_name);

}  // namespace vessik
