#pragma once
// The short phrase beside the Buff Tracker's "Track mana potions" and "Track healing
// potions" ticks. Nothing is detected here: the phrase is read off the status line the
// tracker itself writes, so it never claims more than the tracker saw.
#include <map>
#include <string>
#include <string_view>

namespace vessik::pack {

// The segments of a status line ("potions: no penalty   ·   healing: off for Ann") that
// the hints read, name -> text with trailing blanks removed. Absent ones are missing; a
// later one replaces an earlier one of the same name.
std::map<std::string, std::string, std::less<>> segments(std::string_view status_line);

// "row found", "row found · penalty running", "row found, can't read it now",
// "row not found — run Set up", or empty (segment off, absent or not understood).
std::string row_hint(std::string_view status_line, std::string_view segment);

}  // namespace vessik::pack
