#pragma once
// The lines of the character pop-up menu: the characters with a hotkeys dump in the log
// folder plus the current one when it has none yet, sorted ignoring letter case, the current
// one checked; or, with no names at all, one disabled line telling how to make a dump.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vessik::pack {

inline constexpr std::string_view NO_CHARACTERS_LINE =
    "(no characters found — type /display hotkeys in game)";

struct CharacterMenuItem {
    std::string text;
    bool checked = false;
    bool enabled = true;  // false only for the no-characters line
    friend bool operator==(const CharacterMenuItem&, const CharacterMenuItem&) = default;
};

std::vector<CharacterMenuItem> character_menu_items(std::vector<std::string> names, std::string_view current);
// The names from the hotkeys dumps in `log_dir` (none when it is empty or not a folder).
std::vector<CharacterMenuItem> character_menu_items_in(const std::filesystem::path& log_dir,
                                                       std::string_view current);

}  // namespace vessik::pack
