/*
 * Turns Win32 error codes into log text and limits repeated failure warnings to one per distinct
 * call and code, through a process-wide set guarded by a mutex.
 */
#include "win32/errors.hpp"

#include <windows.h>

#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "win32/text.hpp"

namespace vessik::win32 {

std::string system_error_text(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD len = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (len > 0 && buffer != nullptr) text.assign(buffer, len);
    if (buffer != nullptr) LocalFree(buffer);
    // System messages end with a line break, so "Access is denied." followed by CR LF is trimmed
    // back to the sentence alone.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) return fmt::format("error {}", code);
    return to_utf8(text);
}

std::string describe_failure(std::string_view call) {
    return describe_failure(call, GetLastError());
}

std::string describe_failure(std::string_view call, std::uint32_t code) {
    return fmt::format("{} failed (error {}: {})", call, code, system_error_text(code));
}

bool log_failure_once(const Logger& log, std::string_view what) noexcept {
    const std::uint32_t code = GetLastError();
    return log_failure_once(log, what, code);
}

bool log_failure_once(const Logger& log, std::string_view what, std::uint32_t code) noexcept {
    static std::mutex guard;
    // Grows by one entry per new (what, code) pair and is never cleared, so each pair is logged at
    // most once for the process's life.
    static std::set<std::pair<std::string, std::uint32_t>> seen;
    try {
        {
            const std::lock_guard lock(guard);
            if (!seen.emplace(std::string(what), code).second) return false;
        }
        // Logged outside the lock: the sink may be slow and must not hold up other threads.
        log.warning(describe_failure(what, code));
        return true;
    } catch (...) {
        // Callers sit on failure paths of noexcept code; a log line is not worth a crash.
        return false;
    }
}

}  // namespace vessik::win32
