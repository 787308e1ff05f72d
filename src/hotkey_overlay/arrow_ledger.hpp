#pragma once
// Arrows shot, estimated from the day log. The game writes no line for a shot but does for
// every other way arrows enter or leave the pack, and dropping the whole stack and taking it
// straight back (an anchor) writes the exact count. Between two anchors:
//   shots = count before + gained since - lost since - count after.
// Exact only at an anchor: a lost pick-up line reads low, a lost drop line high.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hotkey_overlay/panel_row.hpp"
#include "overlay_common/day_log.hpp"
#include "overlay_common/local_time.hpp"

namespace vessik::hotkey {

struct ArrowMove {
    LocalTime when;
    std::int64_t qty = 0;
    std::string verb;   // normalised: "taken", "taken from", "dropped", "given to", ...
    int direction = 0;  // 1 gain, -1 loss, 0 unknown (never used in the shot count)
    bool operator==(const ArrowMove&) const = default;
};

struct Anchor {
    LocalTime when;  // of the pick-up
    std::int64_t count = 0;
    bool operator==(const Anchor&) const = default;
};

struct Segment {
    LocalTime started_at;
    LocalTime ended_at;
    std::int64_t shot = 0;
    bool operator==(const Segment&) const = default;
};

struct ArrowWindow {
    std::int64_t gained = 0;
    std::int64_t lost = 0;
    std::int64_t unknown = 0;
    std::optional<std::int64_t> shot;  // none until a segment has closed
    bool operator==(const ArrowWindow&) const = default;
};

struct ArrowTally {
    ArrowWindow session;
    ArrowWindow today;
    std::optional<Anchor> last_anchor;
    std::int64_t anchors_seen = 0;
    std::int64_t pending_gained = 0;  // after the last anchor
    std::int64_t pending_lost = 0;
};

// A drop and a take of the same quantity at most this far apart form an anchor.
inline constexpr int ANCHOR_MAX_GAP_S = 60;

std::optional<ArrowMove> parse_arrow_line(std::string_view line);
std::vector<ArrowMove> parse_arrow_text(std::string_view text);

struct AnchorSearch {
    std::vector<Anchor> anchors;  // in time order
    std::vector<bool> used;       // per move: part of an anchor's round trip
};
// `moves` in time order.
AnchorSearch find_anchors(const std::vector<ArrowMove>& moves);

// Never negative: a negative result means a missing line or a partial drop.
std::int64_t shots_between(std::int64_t count_before, std::int64_t count_after,
                           std::int64_t gained, std::int64_t lost);

struct SegmentSearch {
    std::vector<Segment> segments;
    std::vector<Anchor> anchors;
    std::vector<bool> used;
};
// `moves` in time order.
SegmentSearch segments_from(const std::vector<ArrowMove>& moves);

// Recomputed from every stored movement. "Today" is the calendar day of each movement's
// own stamp; "session" is everything stamped at or after session_start.
ArrowTally tally(const DatedEvents<ArrowMove>& moves_by_date, LocalTime session_start,
                 LocalTime now);

// The panel's arrow rows: shots, picked up, dropped / banked, and given (only when there
// were any).
std::vector<PanelRow> arrow_rows(const ArrowTally& tally);
// The line under the panel's header: the last anchored count, the movements since, or how
// to start counting.
std::string arrow_footer(const ArrowTally& tally);

}  // namespace vessik::hotkey
