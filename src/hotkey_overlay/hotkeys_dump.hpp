#pragma once
// The game's hotkeys dump ("/display hotkeys" writes "Hotkeys <date> - <character>.txt" into
// its log folder): finding the newest one of a character and reading it into bindings.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vessik::hotkey {

// One bound key, in file order.
struct HotkeyBinding {
    std::string key_label;     // as written, trimmed: "F1" or "CTRL 9"
    std::string binding_type;  // "ABILITY" or "TEXT"
    std::string payload;       // trimmed; "Action:" removed from an ABILITY payload
    bool operator==(const HotkeyBinding&) const = default;
};

// A dump is a few kilobytes; a larger file is not one and is refused unread.
inline constexpr std::uintmax_t MAX_HOTKEYS_DUMP_BYTES = std::uintmax_t{4} << 20;

struct NewestDump {
    std::optional<std::filesystem::path> path;  // none: no dump of that character
    std::string error;  // the folder exists but could not be listed; try again next tick
};

// Parts of a dump file name, or none when the name is not one.
struct DumpName {
    std::string date;       // "YYYY-MM-DD", never validated as a calendar date
    std::string character;  // as written in the name, untrimmed
};
std::optional<DumpName> parse_dump_name(std::string_view file_name);

// The dump of `character` with the greatest date in `log_dir` (first listed on a tie).
// An empty or missing folder gives no dump and no error.
NewestDump find_newest_dump(const std::filesystem::path& log_dir, std::string_view character);

// Reads and parses a dump. A last line without a line end (the game may still be writing)
// is dropped with a warning. A failure ("cannot read <path>: <reason>") means the dump is
// to be treated as absent this time, never as an empty list.
Result<std::vector<HotkeyBinding>> parse_hotkey_file(const std::filesystem::path& path);

// Never fails: a line of any other shape is skipped with a warning.
std::vector<HotkeyBinding> parse_hotkey_text(std::string_view text);

// "CTRL 9" -> "Ctrl+9"; any other label unchanged.
std::string normalize_key_label(std::string_view raw);

}  // namespace vessik::hotkey
