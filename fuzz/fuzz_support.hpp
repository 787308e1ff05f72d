#pragma once
// Shared by the fuzz targets: a failed property aborts with a message (libFuzzer then keeps
// the input as a crash), and the readers' warning lines are swallowed so that a run over
// thousands of malformed lines measures the parsers, not the log.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "overlay_common/logging.hpp"
#include "base/utf8.hpp"

namespace vessik::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond)                                          \
    do {                                                          \
        if (!(cond)) ::vessik::fuzz::fail(#cond, __FILE__, __LINE__); \
    } while (0)

inline void silence_logs() {
    set_log_sink([](const std::string&) {});
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t cp = next_code_point(s, i);
        // U+FFFD written out as its three bytes is valid; any other replacement means a bad byte.
        if (cp == REPLACEMENT_CHARACTER && s.substr(at, 3) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

// The input of the stateful targets is a script: records separated by the byte 0x1F, each
// an operation letter followed by its text, so that seeds stay readable log text. A script
// is cut after MAX_OPERATIONS records: each poll checks everything read so far, and
// thousands of polls would only make a run slow enough to pass for a hang.
inline constexpr std::size_t MAX_OPERATIONS = 256;

inline std::vector<std::string_view> records(std::string_view input) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size() && out.size() < MAX_OPERATIONS; ++i) {
        if (i == input.size() || input[i] == '\x1f') {
            if (i > start) out.push_back(input.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace vessik::fuzz
