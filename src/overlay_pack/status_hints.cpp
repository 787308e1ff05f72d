/*
 * Turns the status line into short hints. `segments` splits the line at each middle dot and keeps
 * only pieces that start with a name in SEGMENT_NAMES followed by a colon, mapping name to trimmed
 * text. `row_hint` reparses the whole line on each call, looks one segment up, and returns the
 * phrase of the first PHRASES prefix its text starts with. Example: "potions: no penalty ·
 * healing: off" gives "row found" for "potions" and an empty hint for "healing".
 */
#include "overlay_pack/status_hints.hpp"

#include <array>
#include <utility>

namespace vessik::pack {

namespace {

constexpr std::string_view MIDDLE_DOT = "\xC2\xB7";  // U+00B7, between the line's segments
// Only these segment names are kept; a piece under any other name is skipped.
constexpr std::array<std::string_view, 2> SEGMENT_NAMES{"potions", "healing"};

// Prefixes of a segment's text, first match wins: "no penalty" must come before "penalty".
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> PHRASES{{
    {"off", ""},
    {"nothing to count", "row not found — run Set up"},
    {"can't read", "row found, can't read it now"},
    {"no penalty", "row found"},
    {"penalty", "row found · penalty running"},
}};

// Only space and tab count here; a line's trailing "\r" or "\n" is trimmed separately at the end
// of a segment's text.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr clamps at the end, so a text shorter than the prefix just compares unequal instead of
    // throwing.
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::map<std::string, std::string, std::less<>> segments(std::string_view status_line) {
    std::map<std::string, std::string, std::less<>> found;
    std::string_view rest = status_line;
    while (true) {
        const std::size_t dot = rest.find(MIDDLE_DOT);
        std::string_view piece = rest.substr(0, dot);
        while (!piece.empty() && is_blank(piece.front())) piece.remove_prefix(1);
        for (const std::string_view name : SEGMENT_NAMES) {
            // The colon must follow the name directly: "potions: x" matches, but "potions :" and
            // "potionsX:" do not.
            if (!starts_with(piece, name) || piece.substr(name.size(), 1) != ":") continue;
            std::string_view text = piece.substr(name.size() + 1);
            while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
            while (!text.empty() && (is_blank(text.back()) || text.back() == '\r' || text.back() == '\n'))
                text.remove_suffix(1);
            // operator[] overwrites, so a repeated name keeps the later piece's text.
            found[std::string(name)] = std::string(text);
        }
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + MIDDLE_DOT.size());
    }
    return found;
}

std::string row_hint(std::string_view status_line, std::string_view segment) {
    const auto all = segments(status_line);
    const auto it = all.find(segment);
    if (it == all.end()) return {};
    // The text must start with the prefix; "penalty 3m" gives "row found · penalty running", while
    // text matching no prefix falls through to an empty hint.
    for (const auto& [prefix, phrase] : PHRASES)
        if (starts_with(it->second, prefix)) return std::string(phrase);
    return {};
}

}  // namespace vessik::pack
