#pragma once
// What a program asks of the desktop, as two small ports. The Win32 shell gives the live
// answers (src/win32/live_desktop); tests give scripted ones.
#include <filesystem>
#include <optional>

#include "overlay_common/display.hpp"
#include "overlay_common/local_time.hpp"

namespace vessik {

// The one source of time for everything a program decides: countdowns, flashing, the age
// of a reading, report names. Nothing in a program's core reads the system clock itself.
class ClockPort {
public:
    virtual ~ClockPort() = default;
    // A monotonic clock in seconds.
    virtual double now_s() = 0;
    virtual LocalTime local_now() = 0;
};

// The system's clocks, for programs and tools that need no scripted time.
ClockPort& system_clock_port();

// The game window's screen rectangle, frame included.
struct GameWindow {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const GameWindow&, const GameWindow&) = default;
};

class DesktopPort : public ClockPort {
public:
    // The overlay visibility rule: the game, this process or its parent in front.
    virtual bool overlay_may_show() = 0;
    // None when the game window is missing or minimised.
    virtual std::optional<GameWindow> game_window() = 0;
    virtual WorkArea primary_work_area() = 0;
    // The work area of the monitor a screen rectangle is on (or nearest to). Monitors left
    // of or above the primary one have negative coordinates.
    virtual WorkArea work_area_near(int x, int y, int w, int h) = 0;
    // The display scale of that same monitor (1.5 at 150 %); the system's where a monitor
    // cannot say, 1.0 where nothing can.
    virtual double display_scale_near(int x, int y, int w, int h) = 0;
    // Windows' display scale for the system (DPI / 96), none when it cannot be asked.
    virtual std::optional<double> windows_display_scale() = 0;
    // Opens a folder for the player; failures are the port's to log and swallow.
    virtual void open_folder(const std::filesystem::path& folder) = 0;
};

// The work area of the monitor the game window is on; the primary work area while there is
// no game window. For the windows a player may anchor to the game's monitor instead of the
// primary one.
WorkArea game_monitor_work_area(DesktopPort& desktop);

}  // namespace vessik
