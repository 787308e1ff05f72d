#include "overlay_common/whole_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vessik {
namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

std::FILE* open_file(const std::filesystem::path& path, bool for_writing) {
#ifdef _WIN32
    return _wfopen(path.c_str(), for_writing ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), for_writing ? "wb" : "rb");
#endif
}

// Pushes the bytes to the disk, so a crash right after the rename cannot leave an empty
// file behind the new name.
int sync_to_disk(std::FILE* file) {
#ifdef _WIN32
    return _commit(_fileno(file));
#else
    return fsync(fileno(file));
#endif
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
    // A random part keeps two processes writing the same file from sharing a temporary.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::filesystem::path name = path.filename();
    name += fmt::format(".{:016x}.tmp", random());
    return path.parent_path() / name;
}

}  // namespace

FileRead read_whole_file(const std::filesystem::path& path) {
    FileRead result;
    errno = 0;
    std::FILE* file = open_file(path, false);
    if (!file) {
        result.error = errno_text(errno ? errno : ENOENT);
        return result;
    }
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        result.bytes.append(buffer, n);
        if (n < sizeof buffer) break;
    }
    if (std::ferror(file)) {
        result.error = errno_text(errno ? errno : EIO);
        result.bytes.clear();
    }
    std::fclose(file);
    return result;
}

std::string write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temporary = temporary_sibling(path);
    errno = 0;
    std::FILE* file = open_file(temporary, true);
    if (!file) return errno_text(errno ? errno : EACCES);

    std::string error;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0 ||
        sync_to_disk(file) != 0)
        error = errno_text(errno ? errno : EIO);
    if (std::fclose(file) != 0 && error.empty()) error = errno_text(errno ? errno : EIO);

    if (error.empty()) {
        // std::filesystem::rename replaces an existing target on Windows too (libstdc++ calls
        // MoveFileExW with MOVEFILE_REPLACE_EXISTING). There a rename over a file another
        // process is reading at that instant is refused (sharing violation); such a reader
        // closes within moments, so try again briefly before giving up.
#ifdef _WIN32
        constexpr int attempts = 5;
#else
        constexpr int attempts = 1;
#endif
        std::error_code ec;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::filesystem::rename(temporary, path, ec);
            if (!ec) return {};
        }
        error = ec.message();
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return error;
}

}  // namespace vessik
