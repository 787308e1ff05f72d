#pragma once
// Reading and writing files whole. Another process may rewrite any of our files at any
// moment (the pack edits the overlays' settings), so a writer never lets a reader see
// half a file: it writes a temporary sibling, flushes it to disk and renames it over the
// target. Errors come back as the system's own text, never as exceptions.
#include <filesystem>
#include <string>
#include <string_view>

namespace vessik {

struct FileRead {
    std::string bytes;
    std::string error;  // empty when the read succeeded
    bool ok() const { return error.empty(); }
};

FileRead read_whole_file(const std::filesystem::path& path);

// Returns empty on success, else the reason. On failure the target is left as it was and
// the temporary sibling is removed. The parent folder must exist.
std::string write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vessik
