/*
 * Derives each party row's buff badges: expected_slots marks the three fixed slots present from
 * the row's matched tags, and missing_badges lists the absent ones for an online row.
 */
#include "party_overlay/party_slots.hpp"

namespace vessik::party {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::array<SlotBadge, 3> expected_slots(const PartyRow& row) {
    std::array<SlotBadge, 3> slots{SlotBadge{std::string(SLOT_RA)}, SlotBadge{std::string(SLOT_MR)},
                                   SlotBadge{std::string(SLOT_STAT)}};
    for (const TagMatch& tag : row.tags) {
        if (tag.label == SLOT_RA) slots[0].present = true;
        if (tag.label == SLOT_MR) slots[1].present = true;
        // Any label ending in _greater or _lesser fills the stat slot, so one stat buff of either
        // strength is enough; more matching tags just set the same flag.
        if (ends_with(tag.label, "_greater") || ends_with(tag.label, "_lesser")) slots[2].present = true;
    }
    return slots;
}

std::vector<std::string> missing_badges(const PartyRow& row) {
    std::vector<std::string> missing;
    if (!row.online) return missing;  // an offline member cannot be buffed: red there is noise
    for (const SlotBadge& slot : expected_slots(row))
        if (!slot.present) missing.push_back(slot.label);
    return missing;
}

}  // namespace vessik::party
