// File stamps on Windows, to 100 ns: the C runtime's stat behind std::filesystem keeps
// whole seconds only. One call gives the time and the size together.
#include <windows.h>

#include <cerrno>
#include <system_error>

#include "base/whole_file.hpp"

namespace vessik {

Result<FileStamp> file_stamp(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD err = GetLastError();
        return Result<FileStamp>::failure(std::system_category().message(static_cast<int>(err)));
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Result<FileStamp>::failure(std::generic_category().message(EISDIR));
    ULARGE_INTEGER ticks{};
    ticks.LowPart = data.ftLastWriteTime.dwLowDateTime;
    ticks.HighPart = data.ftLastWriteTime.dwHighDateTime;
    // FILETIME counts 100 ns ticks from 1601-01-01; shift to 1970 like the other builds.
    constexpr long long ticks_1601_to_1970 = 116444736000000000LL;
    const long long since_1970 = static_cast<long long>(ticks.QuadPart) - ticks_1601_to_1970;
    ULARGE_INTEGER size{};
    size.LowPart = data.nFileSizeLow;
    size.HighPart = data.nFileSizeHigh;
    return FileStamp{since_1970 * 100, static_cast<std::uintmax_t>(size.QuadPart)};
}

}  // namespace vessik
