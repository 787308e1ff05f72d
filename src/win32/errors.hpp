#pragma once
// Failed Win32 calls, described for a log line.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "overlay_common/logging.hpp"

namespace vessik::win32 {

// The system's text for an error code ("Access is denied."), without the trailing line
// break; "error <code>" when the system has no text for it.
std::string system_error_text(std::uint32_t code);

// "<call> failed (error <code>: <system text>)" for the calling thread's last error.
// Read the last error first: call this straight after the failed call.
std::string describe_failure(std::string_view call);
std::string describe_failure(std::string_view call, std::uint32_t code);

// Logs describe_failure(what, code) as a warning the first time this process sees that
// (what, code) pair, and nothing after: a call that fails on every poll or timer tick says
// so once, and a new way of failing is still heard. Safe from any thread. True when it
// logged. The first form reads the last error itself: call it straight after the failed call.
bool log_failure_once(const Logger& log, std::string_view what) noexcept;
bool log_failure_once(const Logger& log, std::string_view what, std::uint32_t code) noexcept;

// Runs `f` from a window procedure or a timer, which no exception may cross: one that
// escapes is logged as "<what> failed; continuing (<reason>)" and goes no further.
template <typename F>
void run_guarded(const Logger& log, std::string_view what, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        try {
            log.error(std::string(what) + " failed; continuing (" + e.what() + ")");
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace vessik::win32
