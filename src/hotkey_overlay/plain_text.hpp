#pragma once
// Small ASCII text helpers for the game's text files (dumps and day logs are ASCII; bytes
// above 0x7F are decoded to U+FFFD before any of these run, so the helpers never meet a
// multi-byte sequence they could split).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vessik::hotkey {

// White space as the game's files use it: blank, tab, the line separators and the ASCII
// information separators FS, GS, RS and US.
constexpr bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || is_upper(c); }
constexpr char lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view trim(std::string_view s);
std::string_view trim_right(std::string_view s);
std::string to_lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
bool iends_with(std::string_view s, std::string_view suffix);

// Runs of non-white-space characters.
std::vector<std::string_view> split_words(std::string_view s);
// Words joined by single blanks.
std::string collapse_spaces(std::string_view s);

// Bytes to text: ASCII kept, every byte above 0x7F becomes U+FFFD (as UTF-8).
std::string decode_ascii(std::string_view bytes);

// A text in single quotes with backslash escapes for quotes, backslashes and control
// characters, so a logged line shows exactly what was read.
std::string quoted(std::string_view s);

// Path text for messages, and paths from UTF-8 settings text (wide on Windows).
std::string path_text(const std::filesystem::path& p);
std::filesystem::path path_from_utf8(std::string_view utf8);

}  // namespace vessik::hotkey
