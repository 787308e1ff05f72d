/*
 * Computes where the readout window and its Done button go on screen and how long the next tick
 * waits. readout_origin gives the glyph point that both readout_window_spot and done_button_spot
 * start from.
 */
#include "buff_tracker/placement.hpp"

#include <algorithm>
#include <cmath>

#include "buff_tracker/poll.hpp"
#include "buff_tracker/readout_cluster.hpp"

namespace vessik::buff_tracker {

int tick_interval_ms(const PotionReading& mana, const PotionReading& heal, bool setup_mode, double poll_interval_s) {
    // A tile counts as flashing only when its reading is OK and carries at least one mark.
    const bool flashing = (mana.state == ReadState::OK && mana.marks > 0) || (heal.state == ReadState::OK && heal.marks > 0);
    if (flashing || setup_mode) {
        return std::max(FAST_TICK_MIN_MS, static_cast<int>(std::floor(FLASH_PERIOD_S * 1000.0 / 8.0)));
    }
    // A non-finite interval becomes 0, so the delay drops to IDLE_TICK_MIN_MS. A negative interval
    // also ends at that floor.
    const double interval = std::isfinite(poll_interval_s) ? std::min(poll_interval_s, MAX_POLL_S) : 0.0;
    return std::max(IDLE_TICK_MIN_MS, static_cast<int>(std::floor(interval * 1000.0 / 2.0)));
}

ScreenPoint readout_origin(const Settings& s, const std::optional<GameWindow>& game, const WorkArea& primary) {
    if (game) return {game->left + s.cluster_x, game->top + s.cluster_y};
    return {primary.left + s.cluster_x, primary.top + s.cluster_y};
}

ScreenPoint readout_window_spot(ScreenPoint origin, int w, int h, bool setup_mode, DesktopPort& desktop) {
    const int pad = setup_mode ? DRAG_PLATE_PAD_PX : 0;
    const int x = origin.x - pad;
    const int y = origin.y - pad;
    return clamp_to_area(x, y, w, h, desktop.work_area_near(x, y, w, h));
}

ScreenPoint done_button_spot(ScreenPoint origin, std::optional<int> picture_width) {
    // Example: origin (100, 50) with no picture yet gives (100 + 40 + 12, 50) = (152, 50).
    return {origin.x + picture_width.value_or(DONE_NO_PICTURE_W) + DONE_GAP_PX, origin.y};
}

}  // namespace vessik::buff_tracker
