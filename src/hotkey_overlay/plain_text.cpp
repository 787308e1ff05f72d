/*
 * Case-insensitive comparison, word splitting and quoting of ASCII text, all built on the
 * per-character helpers of plain_text.hpp; any byte that is not a letter A–Z compares exactly.
 */
#include "hotkey_overlay/plain_text.hpp"

#include <fmt/format.h>

namespace vessik::hotkey {

std::string to_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    // Lengths must match first, since folding maps each byte to exactly one byte.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool iends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    // Each pass skips a run of white space, then takes the run of other characters after it;
    // trailing white space adds no empty word, so "  a  b " gives "a" and "b".
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        const size_t start = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

std::string collapse_spaces(std::string_view s) {
    std::string out;
    for (std::string_view w : split_words(s)) {
        if (!out.empty()) out.push_back(' ');
        out.append(w);
    }
    return out;
}

std::string quoted_text(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control bytes and DEL become two hex digits, so byte 0x01 is written as \x01;
            // bytes above 0x7F pass through unchanged.
            if (u < 0x20 || u == 0x7F)
                out += fmt::format("\\x{:02x}", u);
            else
                out.push_back(c);
        }
    }
    out += "'";
    return out;
}

}  // namespace vessik::hotkey
