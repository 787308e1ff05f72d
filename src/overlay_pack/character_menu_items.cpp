/*
 * Builds the character menu lines. The current name is added when missing, then the list is
 * ordered by `before` (case-folded first, plain byte order on ties) and deduplicated, and only
 * items equal to the current name are checked. An empty result becomes the single disabled
 * NO_CHARACTERS_LINE item. character_menu_items_in feeds discover_characters' names straight into
 * it.
 */
#include "overlay_pack/character_menu_items.hpp"

#include <algorithm>

#include "overlay_pack/character_discovery.hpp"

namespace vessik::pack {
namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Ignoring case, then plain order, so two names that differ only in case keep one order.
bool before(const std::string& a, const std::string& b) {
    const auto folded = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lower_ascii(x) < lower_ascii(y); });
    const auto folded_back = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) { return lower_ascii(x) < lower_ascii(y); });
    // When exactly one direction compares less, the folded order decides; when neither does, the
    // names are equal ignoring case and plain order breaks the tie, e.g. "Bo" before "bo" since
    // 'B' < 'b'.
    if (folded != folded_back) return folded;
    return a < b;
}

}  // namespace

std::vector<CharacterMenuItem> character_menu_items(std::vector<std::string> names, std::string_view current) {
    // An empty current name adds nothing and leaves every item unchecked.
    if (!current.empty() && std::find(names.begin(), names.end(), current) == names.end()) {
        names.emplace_back(current);
    }
    std::sort(names.begin(), names.end(), before);
    // Equal strings sit next to each other after this sort, so duplicate input names collapse to
    // one item.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<CharacterMenuItem> items;
    if (names.empty()) {
        items.push_back({std::string(NO_CHARACTERS_LINE), false, false});
        return items;
    }
    items.reserve(names.size());
    for (std::string& name : names) {
        const bool checked = name == current;
        // The name is moved out; `names` is not read again.
        items.push_back({std::move(name), checked, true});
    }
    return items;
}

std::vector<CharacterMenuItem> character_menu_items_in(const std::filesystem::path& log_dir,
                                                       std::string_view current) {
    return character_menu_items(discover_characters(log_dir), current);
}

}  // namespace vessik::pack
