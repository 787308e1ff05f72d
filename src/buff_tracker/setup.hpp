#pragma once
// Set up: the three boxes the player drags over the game, and what the tracker learns
// when Set up ends (the UI scale, the party box fitted to one row, the three row pictures).
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "buff_tracker/inventory_reader.hpp"
#include "buff_tracker/placement_frame.hpp"
#include "buff_tracker/settings.hpp"
#include "imaging/image.hpp"
#include "overlay_common/logging.hpp"
#include "screen_reading/capture_view.hpp"
#include "screen_reading/tag_reader.hpp"
#include "screen_reading/ui_scale.hpp"

namespace vessik::buff_tracker {

inline constexpr int DEFAULT_BOX_W = 300;
inline constexpr int DEFAULT_BOX_GAP = 10;

// The three Set up boxes, in the order they are stacked and learned.
enum class BoxKind { mana = 0, heal = 1, party = 2 };

using LocatePanel = std::optional<screen::LocatedPanel> (*)(const imaging::RgbImage& crop, double ui_scale);

// One entry per box: everything that differs between them.
struct BoxSpec {
    BoxKind kind;
    Region Settings::*region;
    imaging::Rgb tint;
    std::string_view caption;
    std::string_view window_title;
    std::string_view measured_as;  // the panel's name in the scale meter's log
    LocatePanel locate;            // the panel the scale is measured from
};
extern const std::array<BoxSpec, 3> BOX_SPECS;
inline const BoxSpec& box_spec(BoxKind kind) { return BOX_SPECS[static_cast<std::size_t>(kind)]; }

// Gives every never-placed box its starting rectangle: the three stacked in the middle of
// a `width` x `height` game window, one row tall at `ui_scale`, mana, healing, party from
// the top.
void place_unplaced_boxes(Settings& settings, int width, int height, double ui_scale);

// What ending Set up works from. `view` may be null (no game window).
struct SetupInputs {
    const screen::ClientView* view = nullptr;
    const Settings* settings = nullptr;
    double ui_scale = screen::REFERENCE_UI_SCALE;  // the current scale before measuring
    const Vocabulary* shipped = nullptr;           // the mana learner's pictures
    screen::TagVocabulary* tags = nullptr;         // the own-row learner's
    std::filesystem::path state_dir;
};

// What ending Set up found; the app takes it into the settings and its pictures.
struct SetupOutcome {
    screen::Calibration calibration;
    double ui_scale = screen::REFERENCE_UI_SCALE;  // measured, else as it was
    std::optional<Region> fitted_party_box;
    std::array<std::optional<imaging::RgbImage>, 2> potion_pictures;  // by potion_row::Kind
    std::optional<imaging::RgbImage> own_picture;
    std::string message;  // the learners' messages joined by "; "
};

// One view serves everything: measure the scale from every box that shows its panel, fit
// the party box to one row, then learn the mana row, the healing row and the own row
// (each only when tracked and placed). Learned pictures are saved as they are learned.
SetupOutcome finish_setup(const SetupInputs& in, const Logger& log);

}  // namespace vessik::buff_tracker
