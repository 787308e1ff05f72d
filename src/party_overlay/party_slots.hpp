#pragma once
// The rebuff worklist: which of a member's three expected buffs the reader did not find on
// their row. Every member is expected to carry reflective armor, magic reflection and one
// stat buff (which one is class-dependent, so the stat buffs share a slot). A red badge
// means the reader did not match the tag, not that the member is surely unbuffed.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "party_overlay/party_panel_reader.hpp"

namespace vessik::party {

inline constexpr std::string_view SLOT_RA = "RA";
inline constexpr std::string_view SLOT_MR = "MR";
inline constexpr std::string_view SLOT_STAT = "Stat";
inline constexpr std::array<std::string_view, 3> SLOT_ORDER{SLOT_RA, SLOT_MR, SLOT_STAT};

struct SlotBadge {
    std::string label;
    bool present = false;
    friend bool operator==(const SlotBadge&, const SlotBadge&) = default;
};

// The three slots in SLOT_ORDER, online or not. A lesser stat buff fills the stat slot.
std::array<SlotBadge, 3> expected_slots(const PartyRow& row);
// The labels drawn red: none for an offline row (it cannot be buffed), else the absent
// slots in slot order.
std::vector<std::string> missing_badges(const PartyRow& row);

}  // namespace vessik::party
