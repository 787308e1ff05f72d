/*
 * Checks how the tags read on a party row fill the three expected slots, RA, MR and a stat slot,
 * and which badges are reported missing. The missing list follows SLOT_ORDER, whatever order the
 * tags came in. An offline row still has its slots filled but reports nothing missing.
 */
#include "party_overlay/party_slots.hpp"

#include <gtest/gtest.h>

namespace vessik::party {
namespace {

// Only the label and the online flag vary between cases; every tag's other fields get the same
// fixed values.
PartyRow row_with(bool online, std::vector<std::string> labels) {
    PartyRow row;
    row.online = online;
    for (auto& label : labels) row.tags.push_back(TagMatch{std::move(label), {}, 0.9, std::nullopt});
    return row;
}

TEST(PartySlots, PresenceAndMissingPerRow) {
    struct Case {
        const char* what;
        bool online;
        std::vector<std::string> labels;
        std::array<bool, 3> present;  // RA, MR, Stat
        std::vector<std::string> missing;
    };
    // Each label here ending in _greater or _lesser fills the stat slot, even MR_lesser, and
    // several of them fill it once. RA and MR must match the whole label, so RAx fills nothing. A
    // curse or an unknown tag fills no slot.
    const Case cases[] = {
        {"nothing read", true, {}, {false, false, false}, {"RA", "MR", "Stat"}},
        {"a lesser stat buff fills the stat slot", true, {"INT_lesser"}, {false, false, true}, {"RA", "MR"}},
        {"fully buffed", true, {"DEX_greater", "MR", "RA"}, {true, true, true}, {}},
        {"missing names keep slot order, not tag order", true, {"STR_greater"}, {false, false, true}, {"RA", "MR"}},
        {"an unknown tag fills no slot", true, {"unknown", "MR"}, {false, true, false}, {"RA", "Stat"}},
        {"a curse is no stat buff", true, {"weakness_curse", "RA"}, {true, false, false}, {"MR", "Stat"}},
        {"two stat buffs fill one slot", true, {"INT_greater", "DEX_lesser", "RA", "MR"}, {true, true, true}, {}},
        {"offline: slots still known, none drawn red", false, {"MR"}, {false, true, false}, {}},
        {"offline without tags", false, {}, {false, false, false}, {}},
        {"labels match whole, not by prefix", true, {"RAx", "MR_lesser"}, {false, false, true}, {"RA", "MR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PartyRow row = row_with(c.online, c.labels);
        const auto slots = expected_slots(row);
        // Slots come back in SLOT_ORDER whatever the tag order.
        for (std::size_t i = 0; i < SLOT_ORDER.size(); ++i) {
            EXPECT_EQ(slots[i].label, SLOT_ORDER[i]);
            EXPECT_EQ(slots[i].present, c.present[i]) << slots[i].label;
        }
        EXPECT_EQ(missing_badges(row), c.missing);
    }
}

}  // namespace
}  // namespace vessik::party
