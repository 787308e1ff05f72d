#include "screen_reading/capture_check.hpp"

#include <cmath>
#include <cstddef>

namespace vessik::screen {
namespace {

// Destroys the probe when the looks end, by return or by error.
class ProbeUp {
public:
    explicit ProbeUp(ProbeHost& host) : host_(host) {}
    ~ProbeUp() { host_.destroy_probe(); }
    ProbeUp(const ProbeUp&) = delete;
    ProbeUp& operator=(const ProbeUp&) = delete;

private:
    ProbeHost& host_;
};

}  // namespace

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

ProbeFractions look_at_probe(CapturePort& capture, ProbeHost& probe, const ClientWindow& client) {
    ProbeFractions seen;
    const int screen_x = client.left + PROBE_INSET_PX;
    const int screen_y = client.top + PROBE_INSET_PX;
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
    seen.window_dc_fraction = probe_fraction(
        capture.blit_window_rect(client.hwnd, PROBE_INSET_PX, PROBE_INSET_PX, PROBE_SIZE_PX, PROBE_SIZE_PX));
    return seen;
}

CheckResult verify_backend(CapturePort& capture, ProbeHost& probe) {
    const std::optional<ClientWindow> client = capture.find_client();
    if (!client || client->width <= 0 || client->height <= 0) {
        CheckResult r;
        r.reason = REASON_GAME_NOT_VISIBLE;
        return r;
    }
    if (PROBE_INSET_PX + PROBE_SIZE_PX > client->width || PROBE_INSET_PX + PROBE_SIZE_PX > client->height) {
        CheckResult r;
        r.reason = REASON_WINDOW_TOO_SMALL;
        return r;
    }
    const ProbeFractions seen = look_at_probe(capture, probe, *client);
    CheckResult result = decide(seen.window_dc_fraction, seen.screen_fraction);
    if (result.passed) set_backend(BACKEND_WINDOW_DC);
    return result;
}

}  // namespace vessik::screen
