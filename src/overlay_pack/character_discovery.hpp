#pragma once
// The characters that play on this PC, found from the hotkeys dumps the game writes into
// its log folder ("Hotkeys <date> - <character>.txt", one per "/display hotkeys").
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vessik::pack {

// The character part of a hotkeys-dump file name (matched ignoring letter case, the date
// only shaped as digits), or an empty string for any other name.
std::string hotkeys_dump_character(std::string_view file_name);

// Every character with a hotkeys dump in the folder, once each, in plain character order
// (capitals before lower case). Empty for an empty path, a path that is no folder, or a
// folder that cannot be listed. Never fails.
std::vector<std::string> discover_characters(const std::filesystem::path& log_dir);

}  // namespace vessik::pack
