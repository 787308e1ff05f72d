#pragma once
// A row of the cast tracker panel's table: a label and the texts of its session and today
// columns.
#include <cstdint>
#include <string>

namespace vessik::hotkey {

struct PanelRow {
    std::string label;
    std::string session;
    std::string today;
    bool operator==(const PanelRow&) const = default;
};

// A count with its sub-count (fizzles beside a spell, crits beside an ability):
// "12 (3)", "— (2)" for zero with a sub-count, "0" for zero without, "7" without a sub-count.
std::string format_pair(std::int64_t count, std::int64_t sub);

}  // namespace vessik::hotkey
