/*
 * Measures the game's UI scale from the spacing of a panel's rows. measure_panel asks the locator
 * for the panel at each scale of a sweep, keeps the location with the most rows, converts its row
 * pitch to a scale, then locates again at that scale and accepts the result only if it reproduces
 * itself within MAX_FIXED_POINT_DRIFT. calibrate runs this for each placed box, rejects readings
 * that disagree by more than MAX_PANEL_DISAGREEMENT, and reports their median with a
 * human-readable reason and whether the scale lies in the supported range.
 */
#include "screen_reading/ui_scale.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "imaging/array_ops.hpp"
#include "imaging/rounding.hpp"

namespace vessik::screen {
namespace {

const Logger& default_log() {
    static const Logger log("buff_tracker.ui_scale");
    return log;
}

// A missing panel, too few rows or an out-of-range scale all come back as nullopt.
std::optional<double> scale_of_rows(const std::optional<LocatedPanel>& panel) {
    if (!panel) return std::nullopt;
    return scale_from_pitch(row_pitch(panel->row_centres));
}

}  // namespace

// Centres are copied and sorted because the caller's order is not relied on. Example: centres 10,
// 30, 70, 90 give gaps 20, 40, 20, median 20, steps 1 + 2 + 1 = 4, pitch (90 - 10) / 4 = 20.
std::optional<double> row_pitch(std::span<const int> row_centres) {
    if (row_centres.size() < static_cast<std::size_t>(MIN_ROWS_FOR_PITCH)) return std::nullopt;
    std::vector<int> centres(row_centres.begin(), row_centres.end());
    std::sort(centres.begin(), centres.end());
    std::vector<double> gaps;
    gaps.reserve(centres.size() - 1);
    for (std::size_t i = 1; i < centres.size(); ++i) gaps.push_back(static_cast<double>(centres[i] - centres[i - 1]));
    const double median = imaging::median_of(gaps).value_or(0.0);
    if (median <= 0.0) return std::nullopt;
    // A double gap left by a missed row counts as two steps.
    double steps = 0.0;
    // A gap under half the median rounds to 0 but still counts as one step, so steps is never
    // below the number of gaps and never zero.
    for (double gap : gaps) steps += std::max(1.0, imaging::round_half_even(gap / median));
    return static_cast<double>(centres.back() - centres.front()) / steps;
}

std::optional<double> scale_from_pitch(std::optional<double> pitch) {
    // Written as a negation so that a NaN pitch is rejected too.
    if (!pitch || !(*pitch > 0.0)) return std::nullopt;
    const double scale = *pitch / REF_ROW_PITCH_PX * REFERENCE_UI_SCALE;
    // The negated range test also rejects NaN.
    if (!(scale >= MIN_UI_SCALE && scale <= MAX_UI_SCALE)) return std::nullopt;
    return scale;
}

// The reference scale comes first; since measure_panel replaces its best only on strictly more
// rows, the reference wins any tie.
std::vector<double> sweep_scales() {
    std::vector<double> scales{REFERENCE_UI_SCALE};
    // Tenths counted as whole numbers, so every scale is the double nearest its decimal.
    const int first = imaging::round_half_even_int(MIN_UI_SCALE / SWEEP_STEP);
    const int last = imaging::round_half_even_int(MAX_UI_SCALE / SWEEP_STEP);
    const int reference = imaging::round_half_even_int(REFERENCE_UI_SCALE / SWEEP_STEP);
    for (int tenths = first; tenths <= last; ++tenths)
        if (tenths != reference) scales.push_back(tenths / 10.0);
    return scales;
}

std::optional<double> measure_panel(const imaging::RgbImage& image, const PanelLocator& locator) {
    return measure_panel(image, locator, default_log());
}

std::optional<double> measure_panel(const imaging::RgbImage& image, const PanelLocator& locator, const Logger& log) {
    if (image.empty() || !locator) return std::nullopt;
    std::optional<LocatedPanel> best;
    for (double assumed : sweep_scales()) {
        std::optional<LocatedPanel> found = locator(image, assumed);
        // Ties keep the earlier sweep scale.
        if (found && (!best || found->row_centres.size() > best->row_centres.size())) best = std::move(found);
    }
    const std::optional<double> derived = scale_of_rows(best);
    if (!derived) return std::nullopt;
    // Locating again at the derived scale checks that it is a fixed point: a panel misread at a
    // wrong assumed scale tends to yield a different pitch here.
    const std::optional<double> confirmed = scale_of_rows(locator(image, *derived));
    if (!confirmed) return std::nullopt;
    // Relative drift, e.g. derived 1.40 and re-read 1.43 give 0.0214.
    if (std::abs(*confirmed - *derived) / *derived > MAX_FIXED_POINT_DRIFT) {
        log.info(fmt::format("scale did not settle: swept {:.3f}, re-read {:.3f}", *derived, *confirmed));
        return std::nullopt;
    }
    return confirmed;
}

Calibration calibrate(std::span<const PanelToMeasure> panels) { return calibrate(panels, default_log()); }

Calibration calibrate(std::span<const PanelToMeasure> panels, const Logger& log) {
    Calibration result;
    for (const PanelToMeasure& panel : panels) {
        if (std::optional<double> s = measure_panel(panel.image, panel.locator, log))
            result.panels.push_back({panel.name, *s});
    }
    if (result.panels.empty()) {
        result.reason = REASON_COULD_NOT_MEASURE;
        return result;
    }
    std::vector<double> readings;
    for (const PanelScale& p : result.panels) readings.push_back(p.scale);
    std::sort(readings.begin(), readings.end());
    if (readings.size() >= 2) {
        // Spread is relative to the smallest reading, e.g. 1.2 and 1.3 give 0.083.
        const double spread = (readings.back() - readings.front()) / readings.front();
        if (spread > MAX_PANEL_DISAGREEMENT) {
            std::string listed;
            for (const PanelScale& p : result.panels) {
                if (!listed.empty()) listed += ", ";
                listed += fmt::format("{} {:.2f}", p.name, p.scale);
            }
            result.reason = fmt::format(
                "your two boxes disagree about the UI scale ({}) — one of them isn't on the panel you meant", listed);
            return result;
        }
    }
    // readings is non-empty here, so the median is always present.
    result.scale = *imaging::median_of(readings);
    result.measured = true;
    // Judged at the two decimals the reason shows, so a client at 1.5 that measures 1.504
    // is not told its "1.50" lies outside 1.0-1.5.
    const double shown = imaging::round_half_even(result.scale * 100.0) / 100.0;
    result.supported = shown >= SUPPORTED_MIN_UI_SCALE && shown <= SUPPORTED_MAX_UI_SCALE;
    result.reason = fmt::format("UI scale measured at {:.2f}", result.scale);
    if (result.panels.size() == 1) result.reason += " (only one box placed — nothing to check it against)";
    if (!result.supported)
        result.reason += fmt::format(" — outside the {:.1f}-{:.1f} this build was tested at, so the readout may be wrong",
                                     SUPPORTED_MIN_UI_SCALE, SUPPORTED_MAX_UI_SCALE);
    return result;
}

}  // namespace vessik::screen
