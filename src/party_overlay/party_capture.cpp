#include "party_overlay/party_capture.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "imaging/rounding.hpp"
#include "party_overlay/panel_locator.hpp"

namespace vessik::party {
namespace {

void record_timing(CaptureState& state, std::string_view path, double ms) {
    state.timings.push_back(CaptureTiming{state.backend, path, ms});
    while (state.timings.size() > STATS_WINDOW) state.timings.pop_front();
}

Rect moved(const Rect& r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// What the capture paths hand on: the picture the panel was found on, where in it, and
// where that picture sits in the window.
struct Located {
    imaging::RgbImage image;
    Rect rect;
    Point image_origin;
    std::string_view path;
};

// The panel's rectangle copied out of the window's own context, grown by the margin so a
// new row or a small move stays inside. None whenever the full render must decide instead.
std::optional<Located> try_region(const CaptureState& state, screen::CapturePort& capture,
                                  const screen::ClientWindow& client, Point hint) {
    if (state.backend != screen::BACKEND_WINDOW_DC || !state.last_rect) return std::nullopt;
    const Rect& last = *state.last_rect;
    const int x0 = std::max(0, last.left - FAST_PATH_MARGIN_PX);
    const int y0 = std::max(0, last.top - FAST_PATH_MARGIN_PX);
    const int x1 = std::min(client.width, last.right + FAST_PATH_MARGIN_PX);
    const int y1 = std::min(client.height, last.bottom + FAST_PATH_MARGIN_PX);
    const int crop_w = x1 - x0;
    const int crop_h = y1 - y0;
    const Point crop_hint{hint.x - x0, hint.y - y0};
    if (crop_w <= MIN_REGION_CROP_PX || crop_h <= MIN_REGION_CROP_PX) return std::nullopt;
    if (crop_hint.x < 0 || crop_hint.y < 0 || crop_hint.x >= crop_w || crop_hint.y >= crop_h) return std::nullopt;

    std::optional<imaging::RgbImage> picture = capture.blit_window_rect(client.hwnd, x0, y0, crop_w, crop_h);
    if (!picture || picture->width() != crop_w || picture->height() != crop_h) return std::nullopt;
    const std::optional<Rect> found = locate_panel_rect(*picture, crop_hint, state.geom);
    // A panel touching the crop's edge may have grown past it.
    if (!found || found->left <= 0 || found->top <= 0 || found->right >= crop_w || found->bottom >= crop_h)
        return std::nullopt;
    return Located{std::move(*picture), *found, {x0, y0}, PATH_REGION};
}

}  // namespace

std::vector<PathStats> capture_stats(const CaptureState& state) {
    std::vector<PathStats> out;
    for (const std::string_view path : {PATH_FULL, PATH_REGION}) {
        std::vector<double> times;
        for (const CaptureTiming& t : state.timings)
            if (t.path == path) times.push_back(t.ms);
        if (times.empty()) continue;
        std::sort(times.begin(), times.end());
        PathStats s;
        s.path = path;
        s.n = static_cast<int>(times.size());
        s.median_ms = static_cast<int>(times[times.size() / 2]);
        s.max_ms = static_cast<int>(times.back());
        out.push_back(s);
    }
    return out;
}

std::string capture_stats_text(const std::vector<PathStats>& stats) {
    std::string text;
    for (const PathStats& s : stats) {
        if (!text.empty()) text += "; ";
        text += fmt::format("{}: n {}, median {} ms, max {} ms", s.path, s.n, s.median_ms, s.max_ms);
    }
    return text;
}

std::optional<Point> party_origin(const GameConfig& cfg, Point client_origin) {
    const std::optional<std::pair<int, int>> position = party_window_position(cfg);
    if (!position) return std::nullopt;
    const double s = ui_scale(cfg);
    return Point{client_origin.x + imaging::round_half_even_int(position->first * s),
                 client_origin.y + imaging::round_half_even_int(position->second * s)};
}

void verify_fast_capture(CaptureState& state, screen::CapturePort& capture, screen::ProbeHost& probe,
                         const Logger& log) {
    // Whatever happens before a pass, the slower capture stays.
    state.backend = screen::BACKEND_PRINT_WINDOW;
    auto refuse = [&](std::string reason) {
        state.backend_reason = std::move(reason);
        log.info(fmt::format("capture self-test: {}", state.backend_reason));
    };

    const std::optional<screen::ClientWindow> client = capture.find_client();
    if (!client) {
        refuse(std::string(capture.client_exists() ? REASON_GAME_NOT_READABLE : screen::REASON_GAME_NOT_VISIBLE));
        return;
    }
    if (client->width <= 0 || client->height <= 0) {
        refuse(std::string(REASON_GAME_NOT_READABLE));
        return;
    }
    const int needed = screen::PROBE_INSET_PX + screen::PROBE_SIZE_PX;
    if (needed > client->width || needed > client->height) {
        refuse(std::string(screen::REASON_WINDOW_TOO_SMALL));
        return;
    }

    screen::ProbeLooks seen;
    try {
        seen = screen::look_at_probe(capture, probe, *client);
    } catch (const std::exception& e) {
        refuse(fmt::format("couldn't self-test the fast capture ({}) \u2014 using the slower one", e.what()));
        return;
    }
    const screen::CheckResult verdict = screen::decide(seen);
    // The process-wide backend belongs to the Buff Tracker's code; the party keeps its own.
    if (verdict.passed) state.backend = screen::BACKEND_WINDOW_DC;
    state.backend_reason = verdict.reason;
    log.info(fmt::format("capture self-test: {} (window {:.3f}, screen {:.3f})", verdict.reason,
                         verdict.window_dc_fraction, verdict.screen_fraction));
}

PartyPanelReading capture_and_read(CaptureState& state, const CaptureInputs& in) {
    const double t0 = in.clock.now_s();

    // A minimised or unmeasurable window still exists: it is refused below, after the
    // config, and keeps the last rectangle.
    const std::optional<screen::ClientWindow> client = in.capture.find_client();
    if (!client && !in.capture.client_exists()) {
        state.last_rect.reset();
        return not_visible(std::string(REASON_CLIENT_NOT_RUNNING));
    }

    const Result<GameConfig> cfg = in.read_config();
    if (!cfg) return not_visible(std::string(REASON_CONFIG_UNREADABLE));
    if (!party_window_open(*cfg)) {
        state.last_rect.reset();
        return not_visible(std::string(REASON_PARTY_WINDOW_CLOSED));
    }

    if (!client || client->width <= 0 || client->height <= 0 || !client->client_origin)
        return not_visible(std::string(REASON_CLIENT_NOT_READABLE));

    const std::optional<Point> origin =
        party_origin(*cfg, Point{client->client_origin->first, client->client_origin->second});
    if (!origin) return not_visible(std::string(REASON_NEVER_POSITIONED));
    // In the coordinates of a whole-window capture.
    const Point hint{origin->x - client->left, origin->y - client->top};

    std::optional<Located> located = try_region(state, in.capture, *client, hint);
    if (!located) {
        // Where the self-test proved the window's own device context immune to windows on
        // top, the whole window is copied from it: as true as PrintWindow and far cheaper
        // (and Wine renders nothing by PrintWindow across processes). PrintWindow stays
        // the fallback.
        std::optional<imaging::RgbImage> frame;
        if (state.backend == screen::BACKEND_WINDOW_DC)
            frame = in.capture.blit_window_rect(client->hwnd, 0, 0, client->width, client->height);
        if (!frame) frame = in.capture.print_window(client->hwnd, client->width, client->height);
        if (!frame) {
            state.last_rect.reset();
            return not_visible(std::string(REASON_CAPTURE_FAILED));
        }
        PanelLocation where = locate_panel(*frame, hint, state.geom);
        if (!where.rect) {
            state.last_rect.reset();
            return not_visible(where.reason.empty() ? std::string(REASON_FRAME_NOT_VISIBLE) : std::move(where.reason));
        }
        located = Located{std::move(*frame), *where.rect, {0, 0}, PATH_FULL};
    }

    const Rect window_rect = moved(located->rect, located->image_origin.x, located->image_origin.y);
    const bool size_changed = !state.last_rect || state.last_rect->width() != window_rect.width() ||
                              state.last_rect->height() != window_rect.height();
    state.last_rect = window_rect;
    ++state.polls_since_scale;

    // The panel was located with the previous geometry; its rows are read with the new one.
    if (size_changed || state.polls_since_scale >= RESCALE_EVERY_POLLS || !state.scale.measured) {
        const std::string before =
            std::exchange(state.scale, measure_ui_scale(imaging::crop(located->image, located->rect))).reason;
        state.geom = Geometry::for_scale(state.scale.measured ? state.scale.scale : REFERENCE_UI_SCALE);
        state.polls_since_scale = 0;
        // An unmeasured scale is measured again at every poll; the log says so once.
        if (state.scale.measured || state.scale.reason != before)
            in.log.info(fmt::format("ui scale: {}", state.scale.reason));
    }

    PartyPanelReading reading = read_panel(located->image, located->rect, in.vocab, MAX_PANEL_ROWS, state.geom);
    reading.panel_rect = window_rect;
    reading.notice = state.scale.measured ? std::string() : state.scale.reason;

    record_timing(state, located->path, (in.clock.now_s() - t0) * 1000.0);
    return reading;
}

}  // namespace vessik::party
