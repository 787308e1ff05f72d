#pragma once
// Small ASCII helpers for the game's text files, beside the trimming and decoding of
// overlay_common/day_log.hpp. Dumps and day logs are ASCII (bytes above 0x7F are decoded to
// U+FFFD first), so letter-case folding is ASCII only.
#include <string>
#include <string_view>
#include <vector>

namespace vessik::hotkey {

// Blank, tab, LF, VT, FF, CR: the white space that trim() of day_log.hpp removes.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || is_upper(c); }
constexpr char lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string to_lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
bool iends_with(std::string_view s, std::string_view suffix);

// Runs of non-white-space characters.
std::vector<std::string_view> split_words(std::string_view s);
// Words joined by single blanks.
std::string collapse_spaces(std::string_view s);

// A text in single quotes with backslash escapes for quotes, backslashes and control
// characters, so a logged line shows exactly what was read.
std::string quoted_text(std::string_view s);

}  // namespace vessik::hotkey
