// Modification times on Windows, to 100 ns: the C runtime's stat behind std::filesystem
// keeps whole seconds only.
#include <windows.h>

#include <system_error>

#include "overlay_common/watched_file.hpp"

namespace vessik {

FileTime file_modified_ns(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD err = GetLastError();
        return {std::nullopt, std::system_category().message(static_cast<int>(err))};
    }
    ULARGE_INTEGER ticks{};
    ticks.LowPart = data.ftLastWriteTime.dwLowDateTime;
    ticks.HighPart = data.ftLastWriteTime.dwHighDateTime;
    // FILETIME counts 100 ns ticks from 1601-01-01; shift to 1970 like the other builds.
    constexpr long long ticks_1601_to_1970 = 116444736000000000LL;
    const long long since_1970 = static_cast<long long>(ticks.QuadPart) - ticks_1601_to_1970;
    return {since_1970 * 100, {}};
}

}  // namespace vessik
