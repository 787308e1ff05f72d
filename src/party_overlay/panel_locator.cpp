#include "party_overlay/panel_locator.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "imaging/array_ops.hpp"
#include "imaging/rounding.hpp"
#include "screen_reading/client_look.hpp"

namespace vessik::party {
namespace {

using imaging::RgbImage;

using screen::is_maroon;
using screen::is_parchment;
// The locator's dividers and seams: every pixel that is not parchment.
constexpr bool is_dark(imaging::Rgb p) { return !is_parchment(p); }

// The reference gap between the header's divider lines, and the lower line's depth.
constexpr int DIVIDER_GAP_REF = screen::REF_DIVIDER_Y_PX[1] - screen::REF_DIVIDER_Y_PX[0];
constexpr int LOWER_DIVIDER_REF = screen::REF_DIVIDER_Y_PX[1];

bool off_panel(int parchment, int total) {
    return static_cast<double>(parchment) < PANEL_COLUMN_MIN_FRACTION * static_cast<double>(total);
}

// Walks from `from` by `step` and returns the column of the first off-panel run nearest
// the probe, or none when the walk leaves the image first.
std::optional<int> side_edge(const std::vector<int>& parchment, int total, int from, int step) {
    int run = 0;
    const int width = static_cast<int>(parchment.size());
    for (int x = from; x >= 0 && x < width; x += step) {
        run = off_panel(parchment[static_cast<std::size_t>(x)], total) ? run + 1 : 0;
        if (run == PANEL_EDGE_RUN) return x - step * (PANEL_EDGE_RUN - 1);
    }
    return std::nullopt;
}

int longest_dark_run(const imaging::Rgb* row, int first_column, int end_column) {
    int best = 0;
    int run = 0;
    for (int x = first_column; x < end_column; ++x) {
        run = is_dark(row[x]) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// The header's divider rows across columns c0 .. c1, counted by share (a cursor sprite
// over a line must not split it), merged into their lowest rows.
std::vector<int> full_width_dark_rows(const RgbImage& image, int c0, int c1, int y0, int y1) {
    std::vector<int> rows;
    bool previous = false;
    for (int y = y0; y < y1; ++y) {
        const imaging::Rgb* row = image.row(y);
        int dark = 0;
        for (int x = c0; x < c1; ++x) dark += is_dark(row[x]) ? 1 : 0;
        const bool line = dark >= std::max(1, static_cast<int>((c1 - c0) * DIVIDER_MIN_WIDTH_FRACTION));
        if (line && previous) {
            rows.back() = y;
        } else if (line) {
            rows.push_back(y);
        }
        previous = line;
    }
    return rows;
}

// None when columns c0 .. c1 carry the party header's two divider lines; otherwise the side
// on which the located area runs on into a neighbouring window (the side away from the
// longest dark line, which is the party window's own).
std::optional<const char*> merged_neighbour_side(const RgbImage& image, int c0, int c1, int probe_y,
                                                 const Geometry& geom) {
    const int reach = 2 * std::max(1, geom.probe_offset.y);
    const int y0 = std::max(0, probe_y - reach);
    const int y1 = std::min(probe_y + reach, image.height());
    const std::vector<int> lines = full_width_dark_rows(image, c0, c1, y0, y1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const double kp = static_cast<double>(lines[j] - lines[i]) / DIVIDER_GAP_REF;
            if (kp >= DIVIDER_PAIR_MIN_K && kp <= DIVIDER_PAIR_MAX_K) return std::nullopt;
        }
    }
    int best_len = 0;
    int best_left = c0;
    for (int y = y0; y < y1; ++y) {
        const imaging::Rgb* row = image.row(y);
        int run = 0;
        for (int x = c0; x < c1; ++x) {
            run = is_dark(row[x]) ? run + 1 : 0;
            if (run > best_len) {
                best_len = run;
                best_left = x - run + 1;
            }
        }
    }
    const int best_right = best_left + best_len;
    return best_left - c0 >= c1 - best_right ? "left" : "right";
}

}  // namespace

std::string panel_side_reason(const char* side) {
    return fmt::format("couldn't find the {} side of your party window \u2014 leave a small gap between it and the "
                       "window beside it",
                       side);
}

std::optional<int> divider_anchored_top(const RgbImage& image, int first_column, int end_column, int probe_y,
                                        const Geometry& geom) {
    first_column = std::max(first_column, 0);
    end_column = std::min(end_column, image.width());
    if (end_column <= first_column) return std::nullopt;
    // At least one dark pixel: a line one column wide is still a line, a blank row is not.
    const int need = std::max(1, static_cast<int>((end_column - first_column) * DIVIDER_MIN_WIDTH_FRACTION));
    const int reach = 2 * std::max(1, geom.probe_offset.y);
    const int y0 = std::max(0, probe_y - reach);
    const int y1 = std::min(probe_y + reach, image.height());

    std::vector<int> dividers;
    bool previous = false;
    for (int y = y0; y < y1; ++y) {
        const bool divider = longest_dark_run(image.row(y), first_column, end_column) >= need;
        if (divider && previous) {
            dividers.back() = y;  // a thick line counts once, at its lowest row
        } else if (divider) {
            dividers.push_back(y);
        }
        previous = divider;
    }

    std::optional<int> top;
    for (std::size_t i = 0; i < dividers.size(); ++i) {
        for (std::size_t j = i + 1; j < dividers.size(); ++j) {
            const double kp = static_cast<double>(dividers[j] - dividers[i]) / DIVIDER_GAP_REF;
            if (kp < DIVIDER_PAIR_MIN_K || kp > DIVIDER_PAIR_MAX_K) continue;
            const int candidate = dividers[j] - imaging::round_half_even_int(LOWER_DIVIDER_REF * kp);
            if (candidate >= 0 && candidate < probe_y) top = candidate;
        }
    }
    return top;
}

PanelLocation locate_panel(const RgbImage& image, Point origin_hint, const Geometry& geom) {
    const int w = image.width();
    const int h = image.height();
    const int px = origin_hint.x + geom.probe_offset.x;
    const int py = origin_hint.y + geom.probe_offset.y;
    if (!image.contains(px, py)) return {std::nullopt, PANEL_OFF_EDGE};
    if (is_maroon(image.at(px, py))) return {std::nullopt, PANEL_NOT_THERE};

    // Parchment share of every column over a band of rows around the probe.
    const int half = geom.probe_band_half_height();
    const int band_top = std::max(0, py - half);
    const int band_bottom = std::min(h, py + half);
    const int band_rows = band_bottom - band_top;
    std::vector<int> parchment(static_cast<std::size_t>(w), 0);
    for (int y = band_top; y < band_bottom; ++y) {
        const imaging::Rgb* row = image.row(y);
        for (int x = 0; x < w; ++x) parchment[static_cast<std::size_t>(x)] += is_parchment(row[x]) ? 1 : 0;
    }
    if (off_panel(parchment[static_cast<std::size_t>(px)], band_rows)) return {std::nullopt, PANEL_NOT_THERE};

    const std::optional<int> left = side_edge(parchment, band_rows, px, -1);
    const std::optional<int> right = side_edge(parchment, band_rows, px, +1);
    if (!left) return {std::nullopt, panel_side_reason("left")};
    if (!right) return {std::nullopt, panel_side_reason("right")};
    const int c0 = *left + 1;
    const int c1 = *right;

    // Bottom: the first run of off-panel rows below the probe.
    const int bottom_run = geom.bottom_edge_run();
    int bottom = h;
    int run = 0;
    for (int y = py; y < h; ++y) {
        const imaging::Rgb* row = image.row(y);
        int count = 0;
        for (int x = c0; x < c1; ++x) count += is_parchment(row[x]) ? 1 : 0;
        run = off_panel(count, c1 - c0) ? run + 1 : 0;
        if (run == bottom_run) {
            bottom = y - bottom_run + 1;
            break;
        }
    }

    // Top: straight up to the desktop above the title bar. Near the top of the client the
    // desktop is too dark to tell from the title bar's shadow, so the header's divider lines
    // stand in.
    std::optional<int> top;
    run = 0;
    for (int step = 1; step <= TOP_WALK_LIMIT && py - step >= 0; ++step) {
        const int y = py - step;
        run = is_maroon(image.at(px, y)) ? run + 1 : 0;
        if (run == MAROON_RUN) {
            top = y + MAROON_RUN;  // one below the run's lowest pixel
            break;
        }
    }
    if (!top) top = divider_anchored_top(image, c0, c1, py, geom);
    if (!top) return {std::nullopt, PANEL_NO_TOP};

    // Two windows that touch read as one parchment area whose far edge is the neighbour's
    // (its seam, its icon column, its far side). Only the party window carries both header
    // lines across its whole width, so an area without them is not the party window.
    if (auto merged_side = merged_neighbour_side(image, c0, c1, py, geom))
        return {std::nullopt, panel_side_reason(*merged_side)};
    return {Rect{c0, *top, c1, bottom}, {}};
}

std::optional<Rect> locate_panel_rect(const RgbImage& image, Point origin_hint, const Geometry& geom) {
    return locate_panel(image, origin_hint, geom).rect;
}

std::string locate_failure_reason(const RgbImage& image, Point origin_hint, const Geometry& geom) {
    return locate_panel(image, origin_hint, geom).reason;
}

}  // namespace vessik::party
