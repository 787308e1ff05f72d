/*
 * Tracks one overlay's unexpected ends with a deque of timestamps and a step counter. ended prunes
 * ends older than the window, resets the step after a long run, records the end, then either gives
 * up or returns the next delay. reset clears both, and crash_notice turns a decision into the
 * player's message.
 */
#include "overlay_pack/restart_policy.hpp"

#include <algorithm>

namespace vessik::pack {

RestartDecision RestartPolicy::ended(std::optional<std::uint32_t> exit_code, bool stopped_on_purpose,
                                     double started_at, double now) {
    // An absent exit code is not equal to 0, so an unknown exit counts as unexpected.
    if (stopped_on_purpose || exit_code == std::optional<std::uint32_t>(0)) return {};
    while (!ends_.empty() && now - ends_.front() >= CRASH_WINDOW_S) ends_.pop_front();
    // A long, healthy run before this end: the back-off starts again from its first step.
    if (now - started_at >= CRASH_WINDOW_S) step_ = 0;
    ends_.push_back(now);
    if (ends_.size() >= CRASHES_BEFORE_GIVING_UP) return {RestartDecision::Kind::give_up, 0.0};
    // The step is clamped to the last entry, so any step past the third waits 60 s.
    const double delay = RESTART_DELAYS_S[std::min(step_, RESTART_DELAYS_S.size() - 1)];
    ++step_;
    return {RestartDecision::Kind::restart, delay};
}

void RestartPolicy::reset() {
    ends_.clear();
    step_ = 0;
}

std::string crash_notice(std::string_view overlay, RestartDecision::Kind kind) {
    std::string text(overlay);
    text += kind == RestartDecision::Kind::give_up ? " stopped unexpectedly and was stopped after 3 tries"
                                                   : " stopped unexpectedly and was restarted";
    return text;
}

}  // namespace vessik::pack
