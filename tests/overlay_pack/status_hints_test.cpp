/*
 * Checks two functions that read the pack's one-line status text, where segments are separated by
 * " · ". segments splits the line into a map from segment name to text, and only the potions and
 * healing names come out. row_hint turns one named segment into the short phrase shown for its
 * settings row. Each test is a table of inputs and expected results checked in a loop, and each
 * failure message names the input line.
 */
#include "overlay_pack/status_hints.hpp"

#include <gtest/gtest.h>

namespace vessik::pack {
namespace {

using Segments = std::map<std::string, std::string, std::less<>>;

TEST(Segments, PotionsAndHealingOutOfTheStatusLine) {
    struct Case {
        const char* line;
        Segments found;
    };
    // Segments with other names, such as buffs or a bare scale, are dropped. So is a segment whose
    // text does not start with the name followed at once by a colon. That is why the sixth line
    // yields an empty map.
    const Case cases[] = {
        {"", {}},
        {"potions: no penalty   ·   healing: nothing to count in that box",
         {{"potions", "no penalty"}, {"healing", "nothing to count in that box"}}},
        {"buffs: RA, MR   ·   potions: penalty (--)   ·   scale 1.40",
         {{"potions", "penalty (--)"}}},
        // Blanks after the dot and after the colon are skipped; trailing blanks removed.
        {"potions:off for Ann   ·healing:   can't read — window hidden   ", {{"potions", "off for Ann"},
                                                                             {"healing", "can't read — window hidden"}}},
        // A later segment of the same name wins.
        {"potions: no penalty   ·   potions: penalty (-)", {{"potions", "penalty (-)"}}},
        // Only at a segment's start, and only with the colon right after the name.
        {"mana potions: no penalty   ·   healing : no penalty   ·   healings: x", {}},
        {"settings file unreadable (gone)   ·   potions: no penalty", {{"potions", "no penalty"}}},
    };
    // An empty line gives an empty map, not an error.
    for (const Case& c : cases) EXPECT_EQ(segments(c.line), c.found) << c.line;
}

TEST(RowHint, PhraseOfTheFirstMatchingPrefix) {
    const char* line =
        "potions: no penalty   ·   healing: nothing to count in that box";
    struct Case {
        const char* line;
        const char* segment;
        const char* hint;
    };
    // The phrase depends only on how the named segment's text begins. "no penalty" or "penalty"
    // means the row was found, "nothing to count" means it was not, and "can't read" means it was
    // found but cannot be read now. Text that is off, or still learning the row, gives an empty
    // hint. So does a segment that is missing from the line.
    const Case cases[] = {
        {line, "potions", "row found"},
        {line, "healing", "row not found — run Set up"},
        {"potions: penalty (---)", "potions", "row found · penalty running"},
        {"potions: can't read — the game window is minimised", "potions", "row found, can't read it now"},
        {"potions: off for Ann", "potions", ""},
        {"healing: off for this character", "healing", ""},
        {"potions: learning the row", "potions", ""},
        {"potions: penalty (-)", "healing", ""},
        {"", "potions", ""},
        {"", "healing", ""},
    };
    // Asking for the healing hint of a line that has only a potions segment falls through to the
    // empty hint.
    for (const Case& c : cases) EXPECT_EQ(row_hint(c.line, c.segment), c.hint) << c.line << " / " << c.segment;
}

}  // namespace
}  // namespace vessik::pack
