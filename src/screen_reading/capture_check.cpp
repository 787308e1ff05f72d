/*
 * Decides whether copying straight out of the game window's device context can be trusted, by
 * putting a coloured probe square over the game and comparing captures. look_at_probe() puts the
 * probe up, polls the screen until the probe shows or time runs out, then reads the same square
 * from the window's context and a probe-free rectangle both from that context and from a
 * whole-window render. decide() turns those looks into a verdict in a fixed order: screen
 * visibility first, then probe leakage into the window copy, then agreement between copy and
 * render. verify_backend() guards against a missing or tiny window, runs the test, and switches
 * the backend only on a pass.
 */
#include "screen_reading/capture_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <span>

namespace vessik::screen {
namespace {

// Destroys the probe when the looks end, by return or by error.
class ProbeUp {
public:
    // Holds only a reference, so the host must outlive the guard; its destructor is the single
    // place the probe is removed.
    explicit ProbeUp(ProbeHost& host) : host_(host) {}
    ~ProbeUp() { host_.destroy_probe(); }
    ProbeUp(const ProbeUp&) = delete;
    ProbeUp& operator=(const ProbeUp&) = delete;

private:
    ProbeHost& host_;
};

}  // namespace

// An 80×80 capture has 6400 pixels, so 3200 probe-coloured hits give 0.5, just meeting
// MIN_VISIBLE_FRACTION; an empty image returns NaN before the division by zero.
double probe_fraction(const imaging::RgbImage& image) {
    if (image.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::size_t hits = 0;
    for (const imaging::Rgb p : image.pixels())
        if (p.r > 180 && p.g < 90 && p.b > 180) ++hits;
    return static_cast<double>(hits) / static_cast<double>(image.pixels().size());
}

double probe_fraction(const std::optional<imaging::RgbImage>& image) {
    if (!image) return std::numeric_limits<double>::quiet_NaN();
    return probe_fraction(*image);
}

// Screen visibility is tested before leakage, so an unseen probe reads as inconclusive rather than
// as a window that sees others. For example, window 0.01 with screen 0.6 is verified, while window
// 0.03 with screen 0.6 sees other windows.
CheckResult decide(double window_fraction, double screen_fraction) {
    CheckResult result;
    result.window_dc_fraction = window_fraction;
    result.screen_fraction = screen_fraction;
    // Comparisons with NaN are false, so a capture that never happened fails both tests.
    if (!(screen_fraction >= MIN_VISIBLE_FRACTION)) {
        result.reason = REASON_INCONCLUSIVE;
    } else if (!(window_fraction <= MAX_CLEAN_FRACTION)) {
        result.reason = REASON_SEES_OTHER_WINDOWS;
    } else {
        result.passed = true;
        result.reason = REASON_VERIFIED;
    }
    return result;
}

// The first pass skips RENDER_FILL pixels and notes whether two painted colours differ. If 40 of
// 100 pixels are painted, 0.4 falls below MIN_PAINTED_FRACTION and nothing is judged. When two
// colours exist, painted is at least 2, so the later division is defined.
CopyComparison compare_copy(const std::optional<imaging::RgbImage>& window_copy,
                            const std::optional<imaging::RgbImage>& render) {
    CopyComparison result;
    if (!render || render->empty()) return result;
    std::size_t painted = 0;
    bool two_colours = false;
    std::optional<imaging::Rgb> first;
    for (const imaging::Rgb p : render->pixels()) {
        if (p == RENDER_FILL) continue;
        ++painted;
        if (!first) first = p;
        else if (p != *first) two_colours = true;
    }
    const double painted_share = static_cast<double>(painted) / static_cast<double>(render->pixels().size());
    if (!two_colours || painted_share < MIN_PAINTED_FRACTION) return result;
    result.render_has_content = true;

    // A size mismatch counts as a blank copy with zero agreement, which also keeps seen[i] within
    // bounds below.
    if (!window_copy || window_copy->width() != render->width() || window_copy->height() != render->height()) {
        result.copy_blank = true;
        result.match_fraction = 0.0;
        return result;
    }
    constexpr imaging::Rgb BLACK{0, 0, 0};
    std::size_t agree = 0;
    bool all_black = true;
    const std::span<const imaging::Rgb> seen = window_copy->pixels();
    const std::span<const imaging::Rgb> rendered = render->pixels();
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        const imaging::Rgb want = rendered[i];
        if (want == RENDER_FILL) continue;
        const imaging::Rgb got = seen[i];
        if (got != BLACK) all_black = false;
        if (std::abs(got.r - want.r) <= COPY_CHANNEL_TOLERANCE && std::abs(got.g - want.g) <= COPY_CHANNEL_TOLERANCE &&
            std::abs(got.b - want.b) <= COPY_CHANNEL_TOLERANCE)
            ++agree;
    }
    result.copy_blank = all_black;
    result.match_fraction = static_cast<double>(agree) / static_cast<double>(painted);
    return result;
}

// The copy comparison runs only after both probe bounds pass, so copy_match_fraction stays NaN on
// earlier refusals.
CheckResult decide(double window_fraction, double screen_fraction, const std::optional<imaging::RgbImage>& window_copy,
                   const std::optional<imaging::RgbImage>& render) {
    CheckResult result = decide(window_fraction, screen_fraction);
    if (!result.passed) return result;
    const CopyComparison copy = compare_copy(window_copy, render);
    result.copy_match_fraction = copy.match_fraction;
    // A dark scene may agree with a black copy almost everywhere: a copy with nothing at
    // all in it is refused whatever the share.
    if (copy.render_has_content && (copy.copy_blank || !(copy.match_fraction >= MIN_COPY_MATCH_FRACTION))) {
        result.passed = false;
        result.reason = REASON_SEES_NOTHING;
    }
    return result;
}

CheckResult decide(const ProbeLooks& looks) {
    return decide(looks.window_dc_fraction, looks.screen_fraction, looks.window_copy, looks.render);
}

// The frame is the client origin's offset from the window's top-left, clamped at 0. With width
// 800, height 600, frame_x 8 and frame_y 31, top is max(120, 31) = 120, giving {8, 120, 784, 472}.
std::optional<Region> probe_free_rect(const ClientWindow& client) {
    int frame_x = 0, frame_y = 0;
    if (client.client_origin) {
        frame_x = std::max(0, client.client_origin->first - client.left);
        frame_y = std::max(0, client.client_origin->second - client.top);
    }
    const int top = std::max(PROBE_INSET_PX + PROBE_SIZE_PX, frame_y);
    const Region r{frame_x, top, client.width - 2 * frame_x, client.height - frame_x - top};
    if (r.w < 2 || r.h < 2) return std::nullopt;
    return r;
}

ProbeLooks look_at_probe(CapturePort& capture, ProbeHost& probe, const ClientWindow& client) {
    ProbeLooks seen;
    const int screen_x = client.left + PROBE_INSET_PX;
    const int screen_y = client.top + PROBE_INSET_PX;
    // The guard is made before show_probe(), so a throw from show_probe() still destroys the
    // probe.
    ProbeUp up(probe);
    probe.show_probe(screen_x, screen_y, PROBE_SIZE_PX);

    const double started = probe.now_s();
    while (true) {
        seen.screen_fraction =
            probe_fraction(capture.blit_screen_rect(screen_x, screen_y, PROBE_SIZE_PX, PROBE_SIZE_PX));
        if (seen.screen_fraction >= MIN_VISIBLE_FRACTION) break;
        if (probe.now_s() - started >= PROBE_TIMEOUT_S) break;
        probe.pause_s(PROBE_POLL_S);
    }
    // The window context is read at window-relative (40, 40), the same square the probe covers on
    // screen.
    seen.window_dc_fraction = probe_fraction(
        capture.blit_window_rect(client.hwnd, PROBE_INSET_PX, PROBE_INSET_PX, PROBE_SIZE_PX, PROBE_SIZE_PX));

    // Copy and render back to back, so a game that animates changes little between them.
    if (const std::optional<Region> r = probe_free_rect(client)) {
        seen.window_copy = capture.blit_window_rect(client.hwnd, r->x, r->y, r->w, r->h);
        // The render is cropped to the same rectangle as the copy, so pixel indices line up in
        // compare_copy().
        if (std::optional<imaging::RgbImage> whole = capture.print_window(client.hwnd, client.width, client.height))
            seen.render = imaging::crop(*whole, imaging::Rect::from_size(r->x, r->y, r->w, r->h));
    }
    return seen;
}

CheckResult verify_backend(CapturePort& capture, ProbeHost& probe) {
    const std::optional<ClientWindow> client = capture.find_client();
    if (!client || client->width <= 0 || client->height <= 0) {
        CheckResult r;
        r.reason = REASON_GAME_NOT_VISIBLE;
        return r;
    }
    // The probe needs 40 + 80 = 120 px in each direction; a window 119 px wide or high is refused
    // before the probe appears.
    if (PROBE_INSET_PX + PROBE_SIZE_PX > client->width || PROBE_INSET_PX + PROBE_SIZE_PX > client->height) {
        CheckResult r;
        r.reason = REASON_WINDOW_TOO_SMALL;
        return r;
    }
    CheckResult result = decide(look_at_probe(capture, probe, *client));
    if (result.passed) set_backend(BACKEND_WINDOW_DC);
    return result;
}

}  // namespace vessik::screen
