/*
 * Walks every top-level window with EnumWindows, passing a Search record through the LPARAM. The
 * callback skips windows of other processes, hands each remaining window's title and class name to
 * the filter, and stops at the first one the filter accepts.
 */
#include "support/window_search.hpp"

namespace vessik::test {

HWND find_top_level(DWORD pid, const WindowFilter& accept) {
    struct Search {
        DWORD pid;
        const WindowFilter* accept;
        HWND found;
    } search{pid, &accept, nullptr};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->pid) return TRUE;
            wchar_t title[256] = {};
            wchar_t class_name[256] = {};
            // Titles and class names longer than 255 characters are cut, so the filter sees at
            // most that many.
            GetWindowTextW(window, title, 256);
            GetClassNameW(window, class_name, 256);
            if (!(*s->accept)(window, title, class_name)) return TRUE;
            s->found = window;
            // Returning FALSE ends EnumWindows, so the first accepted window in enumeration order
            // wins; if none is accepted, found stays null.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND find_top_level(DWORD pid, std::wstring_view title) {
    return find_top_level(pid, [title](HWND, const std::wstring& t, const std::wstring&) { return t == title; });
}

}  // namespace vessik::test
