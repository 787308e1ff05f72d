#pragma once
// The party overlay's reading of the game: finds the client window, reads the game's
// config to learn where the party window should be, captures the window's pixels and hands
// them to the panel reader. Sends nothing to the game.
//
// Two things make it more than a screenshot loop: the client's UI scale is measured off the
// panel itself (on a size change, every RESCALE_EVERY_POLLS polls, and while unmeasured);
// and once a start-up self-test has shown that this machine's window device context is
// immune to windows on top, a poll copies only the panel's rectangle (about 2 ms) instead of
// rendering the whole client (about 45 ms).
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "overlay_app/desktop_port.hpp"
#include "overlay_common/game_config.hpp"
#include "overlay_common/logging.hpp"
#include "party_overlay/party_geometry.hpp"
#include "party_overlay/party_panel_reader.hpp"
#include "party_overlay/party_scale_meter.hpp"
#include "screen_reading/capture_check.hpp"
#include "screen_reading/capture_view.hpp"
#include "screen_reading/tag_reader.hpp"

namespace vessik::party {

inline constexpr int RESCALE_EVERY_POLLS = 60;
inline constexpr int FAST_PATH_MARGIN_PX = 40;
inline constexpr std::size_t STATS_WINDOW = 200;
// A crop no larger than this either way is not worth a copy.
inline constexpr int MIN_REGION_CROP_PX = 20;

inline constexpr std::string_view PATH_FULL = "full";
inline constexpr std::string_view PATH_REGION = "region";

inline constexpr std::string_view REASON_NOT_SELF_TESTED = "not self-tested yet — using the slower capture";
inline constexpr std::string_view REASON_GAME_NOT_READABLE = "game window not readable — using the slower capture";

inline constexpr std::string_view REASON_CLIENT_NOT_RUNNING = "Vessik client not running";
inline constexpr std::string_view REASON_CONFIG_UNREADABLE = "client config unreadable";
inline constexpr std::string_view REASON_PARTY_WINDOW_CLOSED = "party window closed";
inline constexpr std::string_view REASON_CLIENT_NOT_READABLE = "client window not readable";
inline constexpr std::string_view REASON_NEVER_POSITIONED = "party window has never been positioned";
inline constexpr std::string_view REASON_CAPTURE_FAILED = "capture failed";
inline constexpr std::string_view REASON_FRAME_NOT_VISIBLE = "party frame not visible";

struct CaptureTiming {
    std::string_view backend;  // BACKEND_PRINT_WINDOW or BACKEND_WINDOW_DC
    std::string_view path;     // PATH_FULL or PATH_REGION
    double ms = 0.0;
};

// Everything that lasts between polls. Written by the poll thread only, once the self-test
// (GUI thread, before the poll thread exists) has set the backend.
struct CaptureState {
    std::string_view backend = screen::BACKEND_PRINT_WINDOW;
    std::string backend_reason{REASON_NOT_SELF_TESTED};
    std::optional<Rect> last_rect;  // relative to the client window's outer top-left corner
    ScaleReading scale;
    Geometry geom = reference_geometry();
    int polls_since_scale = 0;
    std::deque<CaptureTiming> timings;  // the last STATS_WINDOW successful polls
};

// Per path with entries: count, upper median (index count / 2 of the sorted times, whole
// part) and maximum, in milliseconds.
struct PathStats {
    std::string_view path;
    int n = 0;
    int median_ms = 0;
    int max_ms = 0;
    friend bool operator==(const PathStats&, const PathStats&) = default;
};
std::vector<PathStats> capture_stats(const CaptureState& state);
// "full: n 4, median 9 ms, max 40 ms; region: ..."; empty when there are none.
std::string capture_stats_text(const std::vector<PathStats>& stats);

// The party window's expected top-left corner on screen: the client area's origin plus
// PARTY_WINDOW_POSITION times the game's UI scale (halves to even); none without a position.
std::optional<Point> party_origin(const GameConfig& cfg, Point client_origin);

// The start-up self-test, with the party overlay's own probe window: sets backend and
// backend_reason. GUI thread, before polling starts.
void verify_fast_capture(CaptureState& state, screen::CapturePort& capture, screen::ProbeHost& probe,
                         const Logger& log);

// What one poll needs from outside: the capture, the game's config, a monotonic clock.
struct CaptureInputs {
    screen::CapturePort& capture;
    std::function<Result<GameConfig>()> read_config;  // the live config.cfg
    ClockPort& clock;
    screen::TagVocabulary& vocab;
    const Logger& log;
};

// One poll. Every foreseen failure is a not-visible reading with its reason; the poll loop
// catches anything unforeseen.
PartyPanelReading capture_and_read(CaptureState& state, const CaptureInputs& in);

}  // namespace vessik::party
