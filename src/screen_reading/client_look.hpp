#pragma once
// How the game client draws what the screen readers look at: its colours, the ink and
// parchment thresholds, and the party window's row geometry. Every length was measured at
// one reference UI scale and is used at scale s through one rule (scaled() below).
//
// Where two readers settled on different values for what looks like the same thing, both
// are kept here, each named for the reader's own test: their fixtures were tuned on them.
#include <algorithm>
#include <array>

#include "imaging/array_ops.hpp"
#include "imaging/image.hpp"
#include "imaging/rounding.hpp"

namespace vessik::screen {

// --- UI scale ----------------------------------------------------------------------------

inline constexpr double REFERENCE_UI_SCALE = 1.4;

// A reference length at scale s: ref x s / 1.4, rounded to the nearest whole pixel with
// exact halves going to the even neighbour, at least min_px.
inline int scaled(double ref_px, double scale, int min_px = 0) {
    return std::max(min_px, imaging::round_half_even_int(ref_px * scale / REFERENCE_UI_SCALE));
}

// The same length unrounded, for callers that keep fractions (row pitches, positions).
inline double scaled_real(double ref_px, double scale) { return ref_px * scale / REFERENCE_UI_SCALE; }

// The party panel reader's form of the rule, from k = s / 1.4 worked out once: ref x k.
// The two differ in the last bit, and at an exact half (90 at scale 1.75 is 112.5) that bit
// decides which way the pixel rounds, so the party geometry keeps its own.
inline int scaled_by_k(double ref_px, double k, int min_px) {
    return std::max(min_px, imaging::round_half_even_int(ref_px * k));
}

// --- the party window, at the reference scale ----------------------------------------------

inline constexpr int ROW_BAND_PX = 19;           // one member row's band
inline constexpr double REF_ROW_PITCH_PX = 18.2;  // row to row; the inventory list shares it
inline constexpr int NAME_START_X = 24;          // where a name begins; the dot strip before it
// A blank this wide still belongs to one name; a wider one ends it. The own-row reader
// counts the blank columns between two runs of ink, the party reader the step from one
// ink column to the next (one more): see name_end_column() in party_row.hpp.
inline constexpr int NAME_END_MAX_GAP_PX = 14;
inline constexpr int HEADER_HEIGHT_PX = 78;  // outer top edge to the first member row's top
// The header's two full-width divider lines, below the window's outer top edge.
inline constexpr std::array<int, 2> REF_DIVIDER_Y_PX{19, 72};
// Where the dot glyph sits inside a row band (ends exclusive).
inline constexpr imaging::Rect REF_DOT_RECT{2, 1, 18, 18};

// --- colours ------------------------------------------------------------------------------

// Text ink and the parchment under it, told apart at grey (the mean of R, G and B) 150:
// ink below, parchment above. The divider lines are the same dark ink.
inline constexpr double INK_GRAY_MAX = 150.0;
inline constexpr int INK_SUM_MAX = 450;  // the same on R + G + B, exact in integers

// A pixel of text, a tag or a divider: grey below 150.
constexpr bool is_ink(imaging::Rgb p) { return imaging::lum(p) < INK_SUM_MAX; }
// A pixel of a game window's parchment: grey above 150. The panel locator's dividers are
// every pixel that is not parchment (grey 150 itself counts as dark there, not as ink).
constexpr bool is_parchment(imaging::Rgb p) { return imaging::lum(p) > INK_SUM_MAX; }

// The own-row reader's ink, a little darker than the shared threshold: R + G + B below 420.
inline constexpr int TEXT_INK_SUM_MAX = 420;

// An online member's dot is a solid bright red disc (about (237, 32, 41)).
inline constexpr int DOT_MIN_R = 150;          // red at least this
inline constexpr int DOT_MIN_DOMINANCE = 80;   // and above green and above blue each by this
inline constexpr int ONLINE_DOT_MIN_PX = 3;    // solid-red pixels that make a dot online

constexpr bool is_dot_red(imaging::Rgb p) {
    return p.r >= DOT_MIN_R && p.r - p.g >= DOT_MIN_DOMINANCE && p.r - p.b >= DOT_MIN_DOMINANCE;
}

// An offline member's dot is a hollow near-black ring. The own-row reader finds member rows
// by any such pixel in its dot strip (R + G + B below DARK_SUM_MAX); the party reader wants
// DARK_RING_MIN_PX of them below the darker DARK_RING_SUM_MAX inside the dot's box.
inline constexpr int DARK_SUM_MAX = 200;
inline constexpr int DARK_RING_SUM_MAX = 80;
inline constexpr int DARK_RING_MIN_PX = 3;

// An online member's name is near-black; an offline one is a muted brown with no pixel
// darker than about 340: DARK_NAME_MIN_PX pixels below DARK_NAME_SUM_MAX mean online.
inline constexpr int DARK_NAME_SUM_MAX = 260;
inline constexpr int DARK_NAME_MIN_PX = 2;

// The client's own desktop: the dark red of its background gradient, never a border. Near
// the top of the client area the gradient is too dark (red below 20) to pass.
bool is_maroon(imaging::Rgb p);

}  // namespace vessik::screen
