#include "base/whole_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/utf8.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vessik {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view TEMPORARY_SUFFIX = ".vessik-tmp";
constexpr std::size_t TEMPORARY_HEX_DIGITS = 16;
constexpr int STRAY_SEARCH_DEPTH = 3;

std::string errno_text(int err) { return std::generic_category().message(err); }

std::FILE* open_file(const fs::path& path, bool for_writing) {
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

fs::path temporary_sibling(const fs::path& path) {
    // A random part keeps two processes writing the same file from sharing a temporary.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path name = path.filename();
    name += fmt::format(".{:016x}{}", random(), TEMPORARY_SUFFIX);
    return path.parent_path() / name;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string size_text(std::uintmax_t bytes, std::uintmax_t unit, const char* unit_name) {
    if (bytes % unit == 0) return fmt::format("{} {}", bytes / unit, unit_name);
    return fmt::format("{:.1f} {}", static_cast<double>(bytes) / static_cast<double>(unit), unit_name);
}

void remove_strays_in(const fs::path& folder, int depth, std::size_t& removed) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const fs::directory_entry& entry = *it;
        std::error_code kind_ec;
        if (entry.is_symlink(kind_ec)) continue;  // never follow a link out of the folder
        if (entry.is_directory(kind_ec)) {
            if (depth < STRAY_SEARCH_DEPTH) remove_strays_in(entry.path(), depth + 1, removed);
            continue;
        }
        if (!entry.is_regular_file(kind_ec) || !is_stray_temporary_name(path_to_utf8(entry.path().filename())))
            continue;
        std::error_code remove_ec;
        if (fs::remove(entry.path(), remove_ec)) ++removed;
    }
}

}  // namespace

std::string larger_than_text(std::uintmax_t max_bytes) {
    constexpr std::uintmax_t KIB = 1024;
    constexpr std::uintmax_t MIB = KIB * 1024;
    std::string size;
    if (max_bytes >= MIB)
        size = size_text(max_bytes, MIB, "MiB");
    else if (max_bytes >= KIB)
        size = size_text(max_bytes, KIB, "KiB");
    else
        size = fmt::format("{} bytes", max_bytes);
    return "the file is larger than " + size;
}

bool is_stray_temporary_name(std::string_view name) {
    constexpr std::size_t tail = 1 + TEMPORARY_HEX_DIGITS + TEMPORARY_SUFFIX.size();
    if (name.size() <= tail || !name.ends_with(TEMPORARY_SUFFIX)) return false;
    const std::string_view marked = name.substr(name.size() - tail, 1 + TEMPORARY_HEX_DIGITS);
    if (marked.front() != '.') return false;
    for (const char c : marked.substr(1))
        if (!is_lower_hex(c)) return false;
    return true;
}

Result<std::string> read_whole_file(const fs::path& path, std::uintmax_t max_bytes) {
    using R = Result<std::string>;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return R::failure(ec.message());
    if (size > max_bytes) return R::failure(larger_than_text(max_bytes));

    errno = 0;
    std::FILE* file = open_file(path, false);
    if (!file) return R::failure(errno_text(errno ? errno : ENOENT));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    bool too_large = false;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        bytes.append(buffer, n);
        // The file may have grown since its size was asked.
        if (bytes.size() > max_bytes) {
            too_large = true;
            break;
        }
        if (n < sizeof buffer) break;
    }
    const bool failed = std::ferror(file) != 0;
    const int err = errno;
    std::fclose(file);
    if (too_large) return R::failure(larger_than_text(max_bytes));
    if (failed) return R::failure(errno_text(err ? err : EIO));
    return bytes;
}

#ifndef _WIN32
Result<FileStamp> file_stamp(const fs::path& path) {
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return Result<FileStamp>::failure(ec.message());
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return Result<FileStamp>::failure(ec.message());
    const auto since_epoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return FileStamp{std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count(), size};
}
#endif  // the Windows version is in win32/file_time.cpp

Result<FileStamp> write_whole_file(const fs::path& path, std::string_view bytes) {
    using R = Result<FileStamp>;
    const fs::path temporary = temporary_sibling(path);
    errno = 0;
    std::FILE* file = open_file(temporary, true);
    if (!file) return R::failure(errno_text(errno ? errno : EACCES));

    std::string error;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0 ||
        sync_to_disk(file) != 0)
        error = errno_text(errno ? errno : EIO);
    if (std::fclose(file) != 0 && error.empty()) error = errno_text(errno ? errno : EIO);

    if (error.empty()) {
        // The rename keeps the time and size, so this is the stamp of the file we put in
        // place, whatever another process writes there a moment later.
        auto stamp = file_stamp(temporary);
        if (!stamp) {
            error = stamp.error();
        } else {
            // std::filesystem::rename replaces an existing target on Windows too (libstdc++
            // calls MoveFileExW with MOVEFILE_REPLACE_EXISTING). There a rename over a file
            // another process holds open is refused (sharing violation): a reader closes
            // within moments, a virus scanner looking at the file we just wrote may take
            // longer. Back off up to about 0.6 s in all; past that the caller keeps what it
            // meant to write and tries again at its next watch.
#ifdef _WIN32
            constexpr int attempts = 7;
#else
            constexpr int attempts = 1;
#endif
            std::error_code ec;
            for (int attempt = 0; attempt < attempts; ++attempt) {
                if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10 << (attempt - 1)));
                fs::rename(temporary, path, ec);
                if (!ec) return *stamp;
            }
            error = ec.message();
        }
    }
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return R::failure(error);
}

std::size_t remove_stray_temporaries(const fs::path& folder) {
    std::size_t removed = 0;
    remove_strays_in(folder, 0, removed);
    return removed;
}

}  // namespace vessik
