/*
 * Turns a log folder's listing into character names. Each entry's file name is converted to UTF-8
 * and matched against the hotkeys-dump shape by hotkeys_dump_character. discover_characters keeps
 * the non-empty matches, sorts them byte-wise and drops exact duplicates. Any listing error, even
 * part-way through, gives an empty result rather than a partial one.
 */
#include "overlay_pack/character_discovery.hpp"

#include <algorithm>
#include <system_error>

#include "base/utf8.hpp"

namespace vessik::pack {

namespace fs = std::filesystem;

namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only ASCII A–Z are folded; bytes of multi-byte UTF-8 letters pass unchanged, so
               // non-ASCII letters must match exactly.
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

std::string hotkeys_dump_character(std::string_view name) {
    // "Hotkeys " + "YYYY-MM-DD" + " - " + name + ".txt"
    constexpr size_t prefix = 8 + 10 + 3;
    // The shortest accepted name is 21 + 1 + 4 = 26 bytes, so the character part has at least one
    // byte, and the fixed substr calls below stay in bounds.
    if (name.size() < prefix + 1 + 4) return {};
    if (!iequals_ascii(name.substr(0, 8), "hotkeys ")) return {};
    for (size_t i = 0; i < 10; ++i) {
        const char c = name[8 + i];
        const bool dash = (i == 4 || i == 7);
        // Offsets 4 and 7 of the date must be dashes and the other eight digits; only the shape is
        // checked, so a month of 13 still passes.
        if (dash ? c != '-' : (c < '0' || c > '9')) return {};
    }
    if (name.substr(18, 3) != " - ") return {};
    if (!iequals_ascii(name.substr(name.size() - 4), ".txt")) return {};
    // Example: "Hotkeys 0000-00-00 - Xy.txt" is 27 bytes, so the character is substr(21, 27 - 21 -
    // 4 = 2), "Xy".
    const std::string_view character = name.substr(prefix, name.size() - prefix - 4);
    if (character.find_first_of("\r\n") != std::string_view::npos) return {};
    return std::string(character);
}

std::vector<std::string> discover_characters(const fs::path& log_dir) {
    std::vector<std::string> names;
    if (log_dir.empty()) return names;
    std::error_code ec;
    if (!fs::is_directory(log_dir, ec)) return names;
    fs::directory_iterator it(log_dir, ec);
    if (ec) return names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        // A failed increment discards the names gathered so far.
        if (ec) return {};
        std::string character = hotkeys_dump_character(path_to_utf8(it->path().filename()));
        if (!character.empty()) names.push_back(std::move(character));
    }
    // Checked once more because a failing increment can also end the loop.
    if (ec) return {};
    // UTF-8 byte order is code point order.
    std::sort(names.begin(), names.end());
    // Removes the same character dumped several times; names differing only in case stay separate.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace vessik::pack
