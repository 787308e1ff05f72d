#pragma once
// When the pack starts an overlay again after it ended on its own. An overlay that exited 0,
// or that the player or the pack stopped, is left alone. One that ended any other way (a
// crash, a non-zero exit) is started again after 2 s, then 10 s, then 60 s; after 3 ends
// within 10 minutes it is kept stopped, and the player is told why. A run of 10 minutes
// with no end starts the back-off anew.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vessik::pack {

inline constexpr std::array<double, 3> RESTART_DELAYS_S = {2.0, 10.0, 60.0};
inline constexpr std::size_t CRASHES_BEFORE_GIVING_UP = 3;
inline constexpr double CRASH_WINDOW_S = 600.0;

struct RestartDecision {
    enum class Kind { leave_alone, restart, give_up } kind = Kind::leave_alone;
    double delay_s = 0.0;  // for restart
};

// One overlay's record of its unexpected ends. Times are monotonic seconds.
class RestartPolicy {
public:
    // The overlay ended at `now`; `stopped_on_purpose` when the player or the pack stopped it.
    RestartDecision ended(std::optional<std::uint32_t> exit_code, bool stopped_on_purpose, double started_at,
                          double now);

    // The player started it again (ticked it, or "Start" after giving up): the record starts anew.
    void reset();

    std::size_t ends_in_window() const { return ends_.size(); }

private:
    std::deque<double> ends_;  // unexpected ends within CRASH_WINDOW_S, oldest first
    std::size_t step_ = 0;     // ends since the last long run: indexes RESTART_DELAYS_S
};

// "<overlay> stopped unexpectedly and was restarted", or "… and was stopped after 3 tries".
std::string crash_notice(std::string_view overlay, RestartDecision::Kind kind);

// The state line of an overlay the pack gave up on.
inline constexpr std::string_view GAVE_UP_LINE = "crashed 3 times — see the report";

}  // namespace vessik::pack
