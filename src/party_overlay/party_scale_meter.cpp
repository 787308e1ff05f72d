/*
 * Measures the client's UI scale from a cropped party panel with two separate meters and
 * reconciles them. Long horizontal lines near the panel's top become a scale through their rows
 * against the reference divider rows. The pitch of the text rows below the lower divider gives a
 * second scale. measure_ui_scale runs both, gives up when they disagree too far, and lets
 * pick_scale_value choose. It then checks the choice against the client's range and the tested
 * band. Every failure still returns a ScaleReading with measured false, a reason and whatever
 * meters read.
 */
#include "party_overlay/party_scale_meter.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "overlay_common/logging.hpp"
#include "screen_reading/client_look.hpp"
#include "screen_reading/ui_scale.hpp"

namespace vessik::party {
namespace {

using imaging::RgbImage;

using screen::REF_DIVIDER_Y_PX;
// Where the row-pitch scan starts when no divider fixed it: 0.6 of the header height, truncated
// toward zero.
constexpr int DEFAULT_PITCH_FROM_Y = static_cast<int>(0.6 * screen::HEADER_HEIGHT_PX);
// Readings that differ by exactly one divider pixel must compare as equal, not as a hair
// more: 1.4 against 71/72 x 1.4 is 1/71 apart in exact arithmetic.
constexpr double ONE_PIXEL_TOLERANCE = 1e-9;

const Logger& reader_log() {
    static const Logger log("party_overlay.reader");
    return log;
}

bool in_client_range(double s) { return s >= screen::MIN_UI_SCALE && s <= screen::MAX_UI_SCALE; }

// A line's row becomes a scale in proportion to its row at the reference scale: a line at row 36
// whose reference row is 72 reads half of REFERENCE_UI_SCALE.
double divider_reading(int y, int ref_y) { return static_cast<double>(y) / ref_y * REFERENCE_UI_SCALE; }

std::string reference_text() { return fmt::format("{:.1f}", REFERENCE_UI_SCALE); }

ScaleReading unmeasured(std::string reason, std::vector<std::pair<std::string, double>> meters = {}) {
    ScaleReading r;
    r.meters = std::move(meters);
    r.reason = std::move(reason);
    return r;
}

}  // namespace

std::vector<int> header_divider_rows(const RgbImage& panel) {
    std::vector<int> rows;
    if (panel.empty()) return rows;
    // For a panel 200 px high and 100 px wide, rows 0 to 59 are searched and a row needs an
    // unbroken run of 85 ink pixels; max(1, …) keeps a tiny panel searching at least one row.
    const int search = std::max(1, static_cast<int>(DIVIDER_SEARCH_FRACTION * panel.height()));
    const int need = std::max(1, static_cast<int>(0.85 * panel.width()));
    bool previous = false;
    for (int y = 0; y < std::min(search, panel.height()); ++y) {
        const imaging::Rgb* row = panel.row(y);
        int best = 0;
        int run = 0;
        for (int x = 0; x < panel.width(); ++x) {
            run = screen::is_ink(row[x]) ? run + 1 : 0;
            best = std::max(best, run);
        }
        const bool divider = best >= need;
        // Qualifying rows 10, 11 and 12 leave the single entry 12; a non-divider row between two
        // lines makes them count twice.
        if (divider && previous) {
            rows.back() = y;  // a thick line counts once, at its lowest row
        } else if (divider) {
            rows.push_back(y);
        }
        previous = divider;
    }
    return rows;
}

std::vector<double> ink_row_centres(const RgbImage& panel, int from_y) {
    std::vector<double> centres;
    int run_start = -1;
    // Records the middle of the run ending at `last` when it spans at least
    // MIN_INK_ROWS_PER_TEXT_ROW rows: ink on rows 40 to 44 gives 42, a two-row speck gives
    // nothing. Calling it with no open run only resets.
    auto close_run = [&](int last) {
        if (run_start >= 0 && last - run_start + 1 >= MIN_INK_ROWS_PER_TEXT_ROW)
            centres.push_back((run_start + last) / 2.0);
        run_start = -1;
    };
    for (int y = std::max(0, from_y); y < panel.height(); ++y) {
        const imaging::Rgb* row = panel.row(y);
        bool ink = false;
        for (int x = 0; x < panel.width() && !ink; ++x) ink = screen::is_ink(row[x]);
        if (ink) {
            if (run_start < 0) run_start = y;
        } else {
            close_run(y - 1);
        }
    }
    // Flushes a run that reaches the bottom edge, which no ink-free row closed.
    close_run(panel.height() - 1);
    return centres;
}

ScalePick pick_scale_value(std::optional<double> divider_scale, std::optional<double> pitch_scale,
                           std::optional<int> divider_y2) {
    if (!divider_scale && !pitch_scale) return {REFERENCE_UI_SCALE, {}};
    if (!divider_scale) return {*pitch_scale, METER_PITCH};
    if (!pitch_scale) return {*divider_scale, METER_DIVIDERS};
    if (!divider_y2 || *divider_y2 <= 0) return {(*divider_scale + *pitch_scale) / 2.0, "both (one divider line)"};
    // The relative gap between the meters is weighed against one pixel at the lower divider. With
    // divider_y2 72 and dividers at 1.40, a pitch of 1.41 is 0.0071 apart, under 1/72 ≈ 0.0139, so
    // the pitch decides. A pitch of 1.42 is 0.0143 apart, over it, so the dividers decide.
    const double apart = std::abs(*pitch_scale - *divider_scale) / *divider_scale;
    if (apart > 1.0 / *divider_y2 + ONE_PIXEL_TOLERANCE) return {*divider_scale, METER_DIVIDERS};
    return {*pitch_scale, METER_PITCH};
}

ScaleReading measure_ui_scale(const RgbImage& panel) {
    const std::string ref = reference_text();
    if (panel.empty() || panel.height() < MIN_PANEL_HEIGHT_TO_MEASURE)
        return unmeasured("couldn't measure the UI scale \u2014 no panel pixels");

    // Meter one: the header's divider lines.
    const std::vector<int> dividers = header_divider_rows(panel);
    std::optional<double> divider;
    std::optional<int> rows_from;
    std::optional<int> divider_y2;
    if (dividers.size() >= 2) {
        const double s1 = divider_reading(dividers[0], REF_DIVIDER_Y_PX[0]);
        const double s2 = divider_reading(dividers[1], REF_DIVIDER_Y_PX[1]);
        // Two lines count only when their own readings agree within DIVIDER_METER_MAX_SPREAD of
        // the lower one's; the lower line then gives the value, and the pitch scan starts just
        // below it.
        if (std::abs(s1 - s2) / s2 <= DIVIDER_METER_MAX_SPREAD) {
            divider = s2;
            rows_from = dividers[1] + 1;
        }
        // Set even when the spread check failed; pick_scale_value then sees no divider value and
        // uses the pitch alone.
        divider_y2 = dividers[1];
    } else if (dividers.size() == 1) {
        // A lone line is taken as the lower divider if that reading lies in the client's range,
        // else as the upper; only the lower reading moves the pitch scan's start.
        const double as_lower = divider_reading(dividers[0], REF_DIVIDER_Y_PX[1]);
        const double as_upper = divider_reading(dividers[0], REF_DIVIDER_Y_PX[0]);
        if (in_client_range(as_lower)) {
            divider = as_lower;
            rows_from = dividers[0] + 1;
        } else if (in_client_range(as_upper)) {
            divider = as_upper;
        }
    }

    // Meter two: the pitch of the member rows below the header.
    const std::vector<double> centres = ink_row_centres(panel, rows_from.value_or(DEFAULT_PITCH_FROM_Y));
    std::vector<int> whole;
    whole.reserve(centres.size());
    // Centres are truncated to whole rows before the pitch is taken: 42.5 becomes 42.
    for (double c : centres) whole.push_back(static_cast<int>(c));
    const std::optional<double> pitch = screen::scale_from_pitch(screen::row_pitch(whole));

    // One line could be either divider: the pitch says which.
    if (dividers.size() == 1 && pitch) {
        const double as_lower = divider_reading(dividers[0], REF_DIVIDER_Y_PX[1]);
        const double as_upper = divider_reading(dividers[0], REF_DIVIDER_Y_PX[0]);
        divider = std::abs(as_lower - *pitch) <= std::abs(as_upper - *pitch) ? as_lower : as_upper;
    }

    std::vector<std::pair<std::string, double>> meters;
    if (divider) meters.emplace_back(dividers.size() >= 2 ? METER_DIVIDERS : METER_ONE_DIVIDER, *divider);
    if (pitch) meters.emplace_back(METER_PITCH, *pitch);
    if (meters.empty())
        return unmeasured(fmt::format("couldn't measure the UI scale from the party window \u2014 reading it as {}", ref));

    if (meters.size() == 2) {
        const double lo = std::min(meters[0].second, meters[1].second);
        const double hi = std::max(meters[0].second, meters[1].second);
        if ((hi - lo) / lo > screen::MAX_PANEL_DISAGREEMENT) {
            std::string listed;
            for (const auto& [name, value] : meters)
                listed += fmt::format("{}{} {:.2f}", listed.empty() ? "" : ", ", name, value);
            return unmeasured(
                fmt::format("the two UI-scale meters disagree ({}) \u2014 reading it as {}", listed, ref),
                std::move(meters));
        }
    }

    // divider_y2 is passed only for two lines, so a lone line's reading is averaged with the pitch
    // rather than weighed against a pixel.
    const ScalePick pick = pick_scale_value(divider, pitch, dividers.size() >= 2 ? divider_y2 : std::nullopt);
    if (divider && pitch)
        reader_log().info(fmt::format("UI scale: pitch {:.4f} vs dividers {:.4f} \u2014 {} decides ({:.4f})", *pitch,
                                      *divider, pick.decided_by, pick.scale));
    // The range check follows the pick, so a chosen or averaged value outside it is still refused,
    // with the meters kept.
    if (!in_client_range(pick.scale))
        return unmeasured(fmt::format("measured UI scale {:.2f} is outside the client's own range \u2014 reading it as {}",
                                      pick.scale, ref),
                          std::move(meters));

    ScaleReading r;
    r.scale = pick.scale;
    r.measured = true;
    // The tested band is widened by SUPPORTED_BAND_TOLERANCE at each end; a value outside it is
    // still returned as measured, only flagged in the reason.
    r.supported = pick.scale >= screen::SUPPORTED_MIN_UI_SCALE - SUPPORTED_BAND_TOLERANCE &&
                  pick.scale <= screen::SUPPORTED_MAX_UI_SCALE + SUPPORTED_BAND_TOLERANCE;
    r.reason = fmt::format("UI scale measured at {:.2f}", pick.scale);
    if (meters.size() == 1) r.reason += " (one meter only)";
    if (!r.supported)
        r.reason += fmt::format(" \u2014 outside the {:.1f}-{:.1f} this build was tested at",
                                screen::SUPPORTED_MIN_UI_SCALE, screen::SUPPORTED_MAX_UI_SCALE);
    r.meters = std::move(meters);
    return r;
}

}  // namespace vessik::party
