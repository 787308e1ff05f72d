#pragma once
// The client's UI scale, measured off the party panel's own pixels with two meters: the
// header's two divider lines (19 and 72 px below the outer top edge at scale 1.4) and the
// pitch of the member rows (18.2 px at 1.4). The dividers resolve the scale over about
// 72 px and are never far off; the pitch spans the whole list and is finer, so it decides
// unless it strays more than one divider pixel from the dividers. The two are never
// averaged: the coarse meter's error would leak into the fine one.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.hpp"
#include "party_overlay/party_geometry.hpp"

namespace vessik::party {

inline constexpr double SUPPORTED_BAND_TOLERANCE = 0.03;  // widening of the tested 1.0-1.5 band
inline constexpr double DIVIDER_SEARCH_FRACTION = 0.3;    // of the panel's height, from its top
inline constexpr double DIVIDER_METER_MAX_SPREAD = 0.25;  // between the two lines' own readings
inline constexpr int MIN_PANEL_HEIGHT_TO_MEASURE = 20;
inline constexpr int MIN_INK_ROWS_PER_TEXT_ROW = 3;

inline constexpr const char* METER_DIVIDERS = "header dividers";
inline constexpr const char* METER_ONE_DIVIDER = "header divider (one line)";
inline constexpr const char* METER_PITCH = "row pitch";

struct ScaleReading {
    double scale = REFERENCE_UI_SCALE;  // means nothing unless measured
    bool measured = false;
    std::vector<std::pair<std::string, double>> meters;  // (meter name, scale), as read
    bool supported = true;
    std::string reason = "not measured";
};

// `panel` is the picture inside the located panel rectangle.
ScaleReading measure_ui_scale(const imaging::RgbImage& panel);

// Rows in the panel's top three tenths whose longest run of dark pixels spans 85 % of its
// width, a thick line counted once at its lowest row.
std::vector<int> header_divider_rows(const imaging::RgbImage& panel);

// The centre of every run of at least three rows holding ink, from `from_y` down.
std::vector<double> ink_row_centres(const imaging::RgbImage& panel, int from_y);

struct ScalePick {
    double scale = REFERENCE_UI_SCALE;
    std::string decided_by;  // "row pitch", "header dividers" or "both (one divider line)"
};
// The value of the meters that read. `divider_y2` is the lower divider's row when both
// lines were found; without it the single line's reading is averaged with the pitch.
// With neither meter: the reference scale, decided by nothing.
ScalePick pick_scale_value(std::optional<double> divider_scale, std::optional<double> pitch_scale,
                           std::optional<int> divider_y2);

}  // namespace vessik::party
