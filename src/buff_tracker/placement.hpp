#pragma once
// Where the readout and the Done button go, and how often the tick runs.
#include <optional>

#include "buff_tracker/inventory_reader.hpp"
#include "buff_tracker/settings.hpp"
#include "overlay_app/desktop_port.hpp"
#include "overlay_common/display.hpp"

namespace vessik::buff_tracker {

inline constexpr int FIRST_TICK_MS = 100;
inline constexpr int FAST_TICK_MIN_MS = 60;
inline constexpr int IDLE_TICK_MIN_MS = 200;
inline constexpr int DONE_GAP_PX = 12;        // Done button right of the readout
inline constexpr int DONE_NO_PICTURE_W = 40;  // the readout's width before it has a picture

// The next tick's delay: fast while a tile flashes or during Set up, else half the poll
// interval, never below 200 ms.
int tick_interval_ms(const PotionReading& mana, const PotionReading& heal, bool setup_mode, double poll_interval_s);

// The readout glyphs' top-left on the screen: the game window's top-left (else the primary
// work area's) plus the stored offsets.
ScreenPoint readout_origin(const Settings& settings, const std::optional<GameWindow>& game, const WorkArea& primary);

// The readout window for a w x h picture whose glyphs start at `origin`: during Set up the
// drag plate's padding goes round the glyphs, which stay put; then kept inside `area`.
ScreenPoint readout_window_spot(ScreenPoint origin, int w, int h, bool setup_mode, DesktopPort& desktop);

// The Done button's top-left: right of the readout's glyphs, at their origin.
ScreenPoint done_button_spot(ScreenPoint origin, std::optional<int> picture_width);

}  // namespace vessik::buff_tracker
