#pragma once
// Finds the game's party window on a capture of the client window, starting from the
// corner where the game's config says the window is. The capture's origin is the client
// window's outer top-left corner; so is the hint's.
//
// The client paints its own desktop as a dark red gradient and every game window sits on
// it as parchment under a grey title bar, so the locator works outwards from a probe point
// inside the panel's body: its columns from the parchment share around the probe row, its
// bottom from the rows below, its top from the first run of desktop pixels above (or, for
// a window pushed into the gradient's near-black top, from the header's two divider lines).
//
// It never guesses: when something is not where it should be, it answers with a sentence
// a player can act on.
#include <optional>
#include <string>

#include "imaging/image.hpp"
#include "party_overlay/party_geometry.hpp"

namespace vessik::party {

inline constexpr double PANEL_COLUMN_MIN_FRACTION = 0.3;  // below: a column or row is off the panel
inline constexpr int PANEL_EDGE_RUN = 2;                  // off-panel columns that make a side edge
inline constexpr int MAROON_RUN = 3;                      // desktop pixels that end the upward walk
inline constexpr int TOP_WALK_LIMIT = 2000;
inline constexpr double DIVIDER_MIN_WIDTH_FRACTION = 0.85;
inline constexpr double DIVIDER_PAIR_MIN_K = 0.6;
inline constexpr double DIVIDER_PAIR_MAX_K = 1.6;

inline constexpr const char* PANEL_OFF_EDGE = "the party window is off the edge of the game picture";
inline constexpr const char* PANEL_NOT_THERE =
    "the party window is not where the game says it is \u2014 open it, or move it and let the game save its position";
inline constexpr const char* PANEL_NO_TOP =
    "couldn't find the top of your party window \u2014 move it down a little, away from the top edge of the game "
    "window";
// {side} is "left" or "right".
std::string panel_side_reason(const char* side);

// One run of the locator: the panel's rectangle, or the sentence that says why not.
struct PanelLocation {
    std::optional<Rect> rect;
    std::string reason;  // empty when found
};
PanelLocation locate_panel(const imaging::RgbImage& image, Point origin_hint, const Geometry& geom = reference_geometry());

// The two faces of the one locator above.
std::optional<Rect> locate_panel_rect(const imaging::RgbImage& image, Point origin_hint,
                                      const Geometry& geom = reference_geometry());
std::string locate_failure_reason(const imaging::RgbImage& image, Point origin_hint,
                                  const Geometry& geom = reference_geometry());

// The panel's outer top edge from its header's two divider lines, for a window whose
// upward walk met no desktop pixels. The panel owns the image columns first_column ..
// end_column (exclusive); `probe_y` is the probe row. None when no pair of dark full-width lines fits the header.
std::optional<int> divider_anchored_top(const imaging::RgbImage& image, int first_column, int end_column, int probe_y,
                                        const Geometry& geom);

}  // namespace vessik::party
