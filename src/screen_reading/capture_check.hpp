#pragma once
// The start-up self-test that decides whether the fast capture (BitBlt out of the game
// window's own device context) can be trusted on this machine.
//
// It asserts two things at the same moment: the window-context capture of a probe's
// rectangle shows (almost) no probe colour, AND a screen capture of the same rectangle does
// show it. An unseen probe is inconclusive, never proof of immunity.
//
// A window that presents through DirectX flip model leaves nothing in its own context: the
// copy is black (or whatever was drawn there last), which would pass the probe test. So a
// probe-free rectangle of the window-context copy must also agree with the whole-window
// render, wherever that render painted something.
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/image.hpp"
#include "screen_reading/capture_view.hpp"

namespace vessik::screen {

inline constexpr imaging::Rgb PROBE_RGB{255, 0, 255};
inline constexpr int PROBE_INSET_PX = 40;  // from the game window's top-left, both axes
inline constexpr int PROBE_SIZE_PX = 80;
inline constexpr double PROBE_TIMEOUT_S = 1.0;
inline constexpr double PROBE_POLL_S = 0.03;
inline constexpr double MAX_CLEAN_FRACTION = 0.02;
inline constexpr double MIN_VISIBLE_FRACTION = 0.5;
// A copy pixel agrees with the render's when no channel differs by more than this.
inline constexpr int COPY_CHANNEL_TOLERANCE = 24;
// The least share of the render's painted pixels the copy must agree with: a game that
// animates between the two looks still agrees on most of its picture, a stale one does not.
inline constexpr double MIN_COPY_MATCH_FRACTION = 0.5;
// The least share of the compared rectangle the render must have painted to count.
inline constexpr double MIN_PAINTED_FRACTION = 0.5;

inline constexpr std::string_view REASON_GAME_NOT_VISIBLE = "game not visible — using the slower capture";
inline constexpr std::string_view REASON_WINDOW_TOO_SMALL = "game window too small to self-test the capture";
inline constexpr std::string_view REASON_INCONCLUSIVE = "couldn't self-test the fast capture — using the slower one";
inline constexpr std::string_view REASON_SEES_OTHER_WINDOWS =
    "fast capture sees other windows here — using the slower one";
inline constexpr std::string_view REASON_SEES_NOTHING = "fast capture sees nothing here — using the slower one";
inline constexpr std::string_view REASON_VERIFIED = "fast capture verified";

struct CheckResult {
    bool passed = false;
    std::string reason;
    double window_dc_fraction = std::numeric_limits<double>::quiet_NaN();
    double screen_fraction = std::numeric_limits<double>::quiet_NaN();
    // Share of the render's painted pixels the window-context copy agrees with; NaN when
    // the render had nothing to judge by, or the verdict came before the comparison.
    double copy_match_fraction = std::numeric_limits<double>::quiet_NaN();
};

// Share of pixels with red above 180, green below 90 and blue above 180. A missing (or
// empty) image is NaN, never 0: 0 would read as "clean" for a capture that never happened.
double probe_fraction(const std::optional<imaging::RgbImage>& image);
double probe_fraction(const imaging::RgbImage& image);

// The verdict, positive control first. NaN fails both bounds; both bounds are inclusive.
CheckResult decide(double window_fraction, double screen_fraction);

// How the window-context copy of a probe-free rectangle compares with the whole-window
// render of the same rectangle.
struct CopyComparison {
    // The render painted enough of the rectangle in more than one colour to judge by. A
    // missing render, one left at RENDER_FILL (Wine's PrintWindow of another process), or
    // one flat colour (a render that failed quietly looks just like that) proves nothing,
    // and must not fail a copy that may be good.
    bool render_has_content = false;
    // The copy failed, or is black at every pixel the render painted.
    bool copy_blank = false;
    // Share of the render's painted pixels the copy agrees with; NaN without content.
    double match_fraction = std::numeric_limits<double>::quiet_NaN();
};
CopyComparison compare_copy(const std::optional<imaging::RgbImage>& window_copy,
                            const std::optional<imaging::RgbImage>& render);

// The whole verdict: decide()'s two steps, then a copy that is blank or disagrees with a
// render that has content sees nothing ("fast capture sees nothing here").
CheckResult decide(double window_fraction, double screen_fraction, const std::optional<imaging::RgbImage>& window_copy,
                   const std::optional<imaging::RgbImage>& render);

// The rectangle whose copy is compared, in window coordinates: the client area below the
// probe (the frame on the right and bottom taken as wide as on the left), so the probe is
// never in it. None when less than 2 px of it remains either way.
std::optional<Region> probe_free_rect(const ClientWindow& client);

// The probe window the self-test puts up over the game.
class ProbeHost {
public:
    virtual ~ProbeHost() = default;
    // Shows a frameless, topmost, click-through, never-activated square of PROBE_RGB at
    // the screen position, drawn before it returns. May throw.
    virtual void show_probe(int screen_x, int screen_y, int size) = 0;
    // Removes it; called whatever happened, and never fails.
    virtual void destroy_probe() noexcept = 0;
    // A monotonic clock, and a pause during which the probe may still draw.
    virtual double now_s() = 0;
    virtual void pause_s(double seconds) = 0;
};

// What the self-test saw: the screen until it shows the probe or PROBE_TIMEOUT_S passes (the
// last look counts), then the window's own context over the probe, then the
// probe_free_rect() of the window's own context and of the whole-window render. The probe
// is destroyed on every path; an error inside propagates to the caller.
struct ProbeLooks {
    double window_dc_fraction = std::numeric_limits<double>::quiet_NaN();
    double screen_fraction = std::numeric_limits<double>::quiet_NaN();
    std::optional<imaging::RgbImage> window_copy;
    std::optional<imaging::RgbImage> render;
};
ProbeLooks look_at_probe(CapturePort& capture, ProbeHost& probe, const ClientWindow& client);
CheckResult decide(const ProbeLooks& looks);

// The whole self-test on the given ports; on a pass it switches the capture backend to
// window_dc. Errors while the probe is up are not caught here (the probe is still
// destroyed): the caller keeps the slow path and records REASON_INCONCLUSIVE.
CheckResult verify_backend(CapturePort& capture, ProbeHost& probe);

}  // namespace vessik::screen
