#pragma once
// The game's UI scale, measured off the user's own screen from the row pitch of a list
// panel: the client draws one line height per UI scale, and the inventory and party lists
// share it, so two panels can cross-check each other.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/image.hpp"
#include "overlay_common/logging.hpp"
#include "screen_reading/client_look.hpp"

namespace vessik::screen {

inline constexpr double MIN_UI_SCALE = 0.5;       // the game's own range
inline constexpr double MAX_UI_SCALE = 2.0;
inline constexpr double SUPPORTED_MIN_UI_SCALE = 1.0;  // what the readers are known to work in
inline constexpr double SUPPORTED_MAX_UI_SCALE = 1.5;
inline constexpr double SWEEP_STEP = 0.1;
inline constexpr int MIN_ROWS_FOR_PITCH = 3;
inline constexpr double MAX_PANEL_DISAGREEMENT = 0.08;
inline constexpr double MAX_FIXED_POINT_DRIFT = 0.08;

inline constexpr std::string_view REASON_NOT_MEASURED_YET = "not measured yet";
inline constexpr std::string_view REASON_COULD_NOT_MEASURE =
    "couldn't measure your UI scale — leaving it at the standard 1.4";

// What a panel locator found in a picture: the panel's columns and the y centres of its
// rows, top to bottom, in picture coordinates.
struct LocatedPanel {
    int left = 0;
    int right = 0;
    std::vector<int> row_centres;
};

// Finds a panel in a picture at an assumed UI scale, or nothing.
using PanelLocator = std::function<std::optional<LocatedPanel>(const imaging::RgbImage&, double scale)>;

// The pitch as a span over whole row steps (a missed row costs precision, never accuracy);
// none for fewer than MIN_ROWS_FOR_PITCH centres or a median gap of 0.
std::optional<double> row_pitch(std::span<const int> row_centres);

// pitch / 18.2 x 1.4; none for no pitch, a pitch of 0 or less, or a scale outside 0.5-2.0
// (a refusal, not a clamp: such a pitch did not measure a list row).
std::optional<double> scale_from_pitch(std::optional<double> pitch);

// 1.4 first (a tie resolves to the reference), then 0.5 ... 2.0 in steps of 0.1 without
// 1.4: sixteen scales.
std::vector<double> sweep_scales();

// One panel's scale: the sweep picks the assumption that enumerates the most rows, the
// scale comes from their pitch and must survive a second read at itself. None for an empty
// picture or when nothing settles; a scale that drifts is logged.
std::optional<double> measure_panel(const imaging::RgbImage& image, const PanelLocator& locator);
std::optional<double> measure_panel(const imaging::RgbImage& image, const PanelLocator& locator, const Logger& log);

struct PanelScale {
    std::string name;
    double scale = 0.0;
    friend bool operator==(const PanelScale&, const PanelScale&) = default;
};

struct Calibration {
    double scale = REFERENCE_UI_SCALE;  // meaningless unless measured
    bool measured = false;
    std::vector<PanelScale> panels;
    bool supported = true;
    std::string reason{REASON_NOT_MEASURED_YET};
};

// One box to measure: its name ("potion box", ...), its search crop (empty when there is
// none) and the locator of the panel it should show.
struct PanelToMeasure {
    std::string name;
    imaging::RgbImage image;
    PanelLocator locator;
};

Calibration calibrate(std::span<const PanelToMeasure> panels);
Calibration calibrate(std::span<const PanelToMeasure> panels, const Logger& log);

}  // namespace vessik::screen
