#pragma once
// Failed Win32 calls, described for a log line.
#include <cstdint>
#include <string>
#include <string_view>

namespace vessik::win32 {

// The system's text for an error code ("Access is denied."), without the trailing line
// break; "error <code>" when the system has no text for it.
std::string system_error_text(std::uint32_t code);

// "<call> failed (error <code>: <system text>)" for the calling thread's last error.
// Read the last error first: call this straight after the failed call.
std::string describe_failure(std::string_view call);
std::string describe_failure(std::string_view call, std::uint32_t code);

}  // namespace vessik::win32
