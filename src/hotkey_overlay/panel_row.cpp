/*
 * Builds a panel cell's text from a count and its sub-count: (0, 2) gives a dash then " (2)".
 */
#include "hotkey_overlay/panel_row.hpp"

#include <fmt/format.h>

namespace vessik::hotkey {

std::string format_pair(std::int64_t count, std::int64_t sub) {
    std::string text = count != 0 ? fmt::format("{}", count) : sub != 0 ? "\u2014" : "0";
    if (sub != 0) text += fmt::format(" ({})", sub);
    return text;
}

}  // namespace vessik::hotkey
