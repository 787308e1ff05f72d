#pragma once
// Finding a process's top-level windows from a test.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace vessik::test {

using WindowFilter = std::function<bool(HWND window, const std::wstring& title, const std::wstring& class_name)>;

// The first top-level window of process `pid` that `accept` takes, or null.
HWND find_top_level(DWORD pid, const WindowFilter& accept);
// The first top-level window of process `pid` with exactly this title, or null.
HWND find_top_level(DWORD pid, std::wstring_view title);

}  // namespace vessik::test
