/*
 * Answers questions about the live desktop: which top-level window has the game's title, where a
 * window sits on screen, which process owns the foreground window, and which process started this
 * one. A process is identified by its id together with its creation time, because ids are reused.
 * overlay_may_show feeds these answers into the portable may_show rule.
 */
#include "win32/client_window.hpp"

#include <tlhelp32.h>

#include <string>

#include "overlay_common/foreground_rule.hpp"
#include "win32/handles.hpp"

namespace vessik::win32 {
namespace {

std::uint64_t filetime_ticks(const FILETIME& t) {
    // FILETIME splits a 64-bit count of 100-nanosecond intervals into two 32-bit halves; the high
    // half is shifted up and the low half ORed in.
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// None when the process cannot be opened (gone, or no query access) or its times cannot be read.
std::optional<std::uint64_t> process_creation_ticks(std::uint32_t pid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    return filetime_ticks(created);
}

}  // namespace

HWND find_window_by_title(std::wstring_view title) noexcept {
    // Copied because FindWindowW needs a null-terminated string, which a string_view does not
    // promise.
    const std::wstring text(title);
    return FindWindowW(nullptr, text.c_str());
}

HWND resolve_toplevel_hwnd(HWND window) noexcept {
    const HWND root = GetAncestor(window, GA_ROOT);
    return root != nullptr ? root : window;
}

std::optional<ScreenRect> window_rect(HWND window) noexcept {
    if (window == nullptr || IsIconic(window)) return std::nullopt;
    RECT r{};
    if (!GetWindowRect(window, &r)) return std::nullopt;
    const ScreenRect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    if (rect.width <= 0 || rect.height <= 0) return std::nullopt;
    return rect;
}

std::optional<ScreenRect> client_window_rect(std::wstring_view title) noexcept {
    return window_rect(find_window_by_title(title));
}

bool is_client_foreground(std::wstring_view title) noexcept {
    const HWND client = find_window_by_title(title);
    return client != nullptr && GetForegroundWindow() == client;
}

std::uint32_t foreground_pid() noexcept {
    const HWND front = GetForegroundWindow();
    if (front == nullptr) return 0;
    DWORD pid = 0;
    GetWindowThreadProcessId(front, &pid);
    return pid;
}

std::uint32_t parent_process_id() noexcept { return parent_process_id(GetCurrentProcessId()); }

std::uint32_t parent_process_id(std::uint32_t pid) noexcept {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // Stays 0 when pid is not in the snapshot, and the function then gives 0.
    std::uint32_t parent = 0;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == pid) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    if (parent == 0) return 0;
    // Process ids are reused: the recorded parent may have ended and its number gone to a
    // later process, whose windows must not count as the parent's.
    const auto child_created = process_creation_ticks(pid);
    const auto parent_created = process_creation_ticks(parent);
    // A parent created at tick 1000 for a child created at 1200 is kept; one created at 1300 is a
    // newer process and gives 0. So does an unreadable time.
    if (!child_created || !parent_created || *parent_created > *child_created) return 0;
    return parent;
}

bool overlay_may_show(std::wstring_view title) noexcept {
    // The snapshot walk is looked up once; each tick only checks that the parent is still
    // the same process (same id, same start time), which costs no snapshot.
    struct Parent {
        std::uint32_t pid = 0;
        std::optional<std::uint64_t> created;
    };
    // Built on the first call only; a parent already gone then stays pid 0 for the rest of the
    // run.
    static const Parent parent = [] {
        Parent p;
        p.pid = parent_process_id();
        if (p.pid != 0) p.created = process_creation_ticks(p.pid);
        return p;
    }();
    std::uint32_t live_parent = 0;
    // An exited parent yields no creation time, which never equals the stored one, so live_parent
    // stays 0.
    if (parent.pid != 0 && parent.created && process_creation_ticks(parent.pid) == parent.created) {
        live_parent = parent.pid;
    }
    return may_show(is_client_foreground(title), foreground_pid(), GetCurrentProcessId(),
                    live_parent);
}

}  // namespace vessik::win32
