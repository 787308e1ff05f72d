/*
 * Builds the fonts folder from GetWindowsDirectoryW and uses the fixed C:\Windows\Fonts whenever
 * the call fails or would overflow MAX_PATH.
 */
#include "win32/system_fonts.hpp"

#include <windows.h>

namespace vessik::win32 {

std::filesystem::path system_fonts_dir() {
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::filesystem::path(L"C:\\Windows\\Fonts");
    return std::filesystem::path(std::wstring_view(buffer, length)) / L"Fonts";
}

}  // namespace vessik::win32
