#pragma once
// One poll, the user's switches and an optional hand-set position become either a marker
// to draw or the reason there is none; and every sentence that puts the marker into words.
// Pure: the caller reads the clock once and passes the time in, so the marker's colour and
// the age beside it can never disagree.
//
// A stale reading is never worded as current: its caption gives the day and the age, its
// head says "LAST KNOWN", and the accuracy caveat travels with every description.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "map_overlay/map_registration.hpp"
#include "map_overlay/sextant_reading.hpp"
#include "overlay_common/local_time.hpp"

namespace vessik::map {

// A local wall-clock time finer than a second: the log files' modification times carry a
// fraction, and the forecast of the next write counts from them.
using LocalMoment = std::chrono::local_time<std::chrono::microseconds>;

inline constexpr std::string_view STARTING_REASON = "looking for the client's log…";
inline constexpr std::string_view MARKER_OFF_REASON = "marker off";
inline constexpr std::string_view LIVE_HEAD = "your position";
inline constexpr std::string_view STALE_HEAD = "LAST KNOWN";
inline constexpr std::string_view TYPED_HEAD = "SET BY HAND";
inline constexpr std::string_view TYPED_STALE_HEAD = "SET BY HAND, OLD";
inline constexpr std::string_view NO_MARKER_HEAD = "no reading yet";
inline constexpr std::string_view FLUSH_NOTE = "the game writes its log every ~90 s";
inline constexpr std::string_view PUCK_APPROX_SIGN = "≈";

// A position the user set by hand; never measured.
struct ManualPosition {
    double map_x = 0.0;
    double map_y = 0.0;
    std::string text;  // the reading as the input was understood, "150 N by 1069 E"
    LocalTime set_at{};  // when the user typed it, not a reading's stamp
    bool operator==(const ManualPosition&) const = default;
};

// Everything the marker needs.
struct MarkerState {
    double map_x = 0.0;  // the tip, in map pixels
    double map_y = 0.0;
    std::string text;
    std::string character;  // empty for a typed position
    LocalTime stamp{};      // the reading's stamp, or set_at for a typed position
    bool stale = false;
    LocalTime now{};  // the one clock read behind both the staleness and the caption
    bool typed = false;

    // Seconds from the stamp to now, negative ones taken as 0.
    std::int64_t age_s() const;
    // The age at the resolution the caption shows: whole minutes under 5400 s, whole hours
    // (as minutes) from then on. A redraw keyed on it happens exactly when the words change.
    std::int64_t age_bucket() const;
    bool operator==(const MarkerState&) const = default;
};

struct MarkerDecision {
    std::optional<MarkerState> marker;
    std::optional<std::string> reason;  // why there is no marker
    std::optional<LocalTime> reading_stamp;  // the stamp of the poll's reading
    bool manual_superseded = false;          // a real reading has just replaced the hand-set one
    bool operator==(const MarkerDecision&) const = default;
};

// status: the latest poll, none before the first one finishes. stale_after_s is
// stale_after_minutes × 60.
MarkerDecision decide_marker(const std::optional<Status>& status, bool show_marker,
                             const MapRegistration& registration, double stale_after_s, LocalTime now,
                             const std::optional<ManualPosition>& manual);

// The status bar's head for a marker: LIVE_HEAD, STALE_HEAD, TYPED_HEAD or TYPED_STALE_HEAD.
std::string_view marker_head(const MarkerState& marker);

// "HH:MM:SS" for a stamp of today (by now), "YYYY-MM-DD HH:MM" otherwise; a stale marker
// adds " (<age phrase>)".
std::string caption_time(const MarkerState& marker);

// The hover caption, always four lines: the reading; "set by hand · <time>" or
// "<character> · <time>"; the accuracy note, after "LAST KNOWN · " when stale; FLUSH_NOTE.
// Only the first two may be shortened to fit; the caveats are shown whole.
using MarkerCaption = std::array<std::string, 4>;
MarkerCaption marker_caption(const MarkerState& marker);

// "≈ <reading>"; empty without a marker.
std::string puck_caption(const std::optional<MarkerState>& marker);

// "just now", "<m> min ago", "1 hour ago", "<n> hours ago", "1 day ago", "<n> days ago".
std::string humanise_age(double seconds);

// The reason without its leading "<token>: ", when it has one.
std::string humanise_reason(std::string_view reason);

// The forecast of the game's next log write, from the newest write of today's logs; none
// without one. period_s is FLUSH_PERIOD_S; it has no default so no caller forgets it.
std::optional<std::string> flush_forecast(const std::optional<LocalMoment>& last_write, LocalMoment now,
                                          double period_s);

struct SyncReply {
    std::string text;
    bool moved = false;
    bool operator==(const SyncReply&) const = default;
};
// The reply of "Sync location". previous_stamp is the newest reading stamp the window has
// consumed (not the marker's, which can be absent for other reasons); error is set when the
// poll itself failed.
SyncReply sync_reply(const std::optional<LocalTime>& previous_stamp, const std::optional<LocalTime>& reading_stamp,
                     const std::optional<std::string>& reading_text, const std::optional<std::string>& reason,
                     const std::optional<std::string>& error, LocalTime now,
                     const std::optional<std::string>& forecast);

}  // namespace vessik::map
