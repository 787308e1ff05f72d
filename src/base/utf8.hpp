#pragma once
// UTF-8 text and paths. Settings files, logs and messages carry UTF-8; Windows paths are
// UTF-16. The conversions here never throw: a broken sequence becomes U+FFFD, because a
// stray byte in a user's folder name must not stop a program from starting.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vessik {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the code point starting at text[pos] and advances pos past it. An invalid or
// truncated sequence, an overlong form or an encoded surrogate yields U+FFFD and
// advances one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t code_point);

std::filesystem::path path_from_utf8(std::string_view text);
// The path in its native form (backslashes on Windows) as UTF-8 text, for messages and logs.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace vessik
