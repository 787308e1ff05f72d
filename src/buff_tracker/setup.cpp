/*
 * Places the three Set up boxes on first use and, when Set up ends, turns one client view into a
 * UI scale, a one-row party box and learned row pictures. BOX_SPECS drives both halves, and its
 * order sets the stacking. finish_setup measures the scale first because the party fit and every
 * learner use it. It only reads the settings and returns its findings in SetupOutcome for the app
 * to apply.
 */
#include "buff_tracker/setup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "buff_tracker/own_row.hpp"
#include "buff_tracker/own_row_store.hpp"
#include "buff_tracker/poll.hpp"
#include "buff_tracker/potion_row.hpp"
#include "buff_tracker/status.hpp"
#include "imaging/rounding.hpp"

namespace vessik::buff_tracker {

// box_spec indexes this by BoxKind's value, so the entries must stay in mana, heal, party order;
// only the party box measures its scale from the own-row panel.
const std::array<BoxSpec, 3> BOX_SPECS{{
    {BoxKind::mana, &Settings::potion_region, POTION_TINT, POTION_CAPTION, "VessikBuffTracker mana box", "potion box",
     locate_panel_for_scale},
    {BoxKind::heal, &Settings::heal_region, HEAL_TINT, HEAL_CAPTION, "VessikBuffTracker healing box", "healing box",
     locate_panel_for_scale},
    {BoxKind::party, &Settings::party_region, PARTY_TINT, PARTY_CAPTION, "VessikBuffTracker party box", "party box",
     own_row::locate_panel},
}};

// Worked: if min_height_px gives 20 in a 1000 x 600 window, the stack is 80 px, x is 350 and the
// boxes start at y 260, 290 and 320; a window narrower than 300 px puts x at 0.
void place_unplaced_boxes(Settings& s, int width, int height, double ui_scale) {
    const int h = min_height_px(ui_scale);
    const int stack = 3 * h + 2 * DEFAULT_BOX_GAP;
    const int x = std::max(0, (width - DEFAULT_BOX_W) / 2);
    int y = std::max(0, (height - stack) / 2);
    for (const BoxSpec& spec : BOX_SPECS) {
        Region& box = s.*spec.region;
        // Only a box with no width counts as unplaced; y still advances past a placed box, so each
        // box keeps its own slot.
        if (box.w <= 0) box = Region{x, y, DEFAULT_BOX_W, h};
        y += h + DEFAULT_BOX_GAP;
    }
}

SetupOutcome finish_setup(const SetupInputs& in, const Logger& log) {
    const Settings& s = *in.settings;
    SetupOutcome out;

    // The UI scale, from every box that shows its panel.
    std::vector<screen::PanelToMeasure> panels;
    for (const BoxSpec& spec : BOX_SPECS) {
        // A box that yields no search crop is left out of the measurement.
        if (auto crop = search_crop(in.view, s.*spec.region))
            panels.push_back({std::string(spec.measured_as), std::move(crop->image), spec.locate});
    }
    out.calibration = screen::calibrate(panels, log);
    // When nothing could be measured, the scale in force before Set up is kept.
    out.ui_scale = out.calibration.measured ? out.calibration.scale : in.ui_scale;
    log.info("Set up: " + out.calibration.reason);
    const double scale = out.ui_scale;

    // The party box is a row pointer: fit it to one row at the measured scale.
    Region party = s.party_region;
    const int least = min_height_px(scale);
    // Only a box taller than one row is shrunk, about its centre: y 100, h 41 and a 20 px row give
    // centre 120.5, so y becomes round_half_even(110.5) = 110 and h 20; near the top, y is clamped
    // at 0.
    if (party.is_set() && party.h > least) {
        const double centre = party.y + party.h / 2.0;
        party.h = least;
        party.y = std::max(0, static_cast<int>(imaging::round_half_even(centre - least / 2.0)));
        out.fitted_party_box = party;
        log.info(fmt::format("Set up: party box fitted to one row at scale {:.2f} ({} px)", scale, least));
    }

    // Learn from the same view: mana, healing, own row. Each learner gets its box's search
    // crop (empty when there is none) and the box's band.
    std::vector<std::string> messages;
    // Shared by all learners: with no crop it passes a static empty image and no band, so each
    // learner decides what a missing box means; non-empty messages are collected.
    const auto learn = [&](const Region& box, const auto& learner) {
        static const imaging::RgbImage no_crop;
        const std::optional<SearchCrop> crop = search_crop(in.view, box);
        std::optional<potion_row::Band> band;
        if (crop) band = potion_row::Band{crop->band_top, crop->band_bottom};
        LearnResult learned = learner(crop ? crop->image : no_crop, band);
        if (!learned.message.empty()) messages.push_back(learned.message);
        return std::move(learned.picture);
    };
    for (const PotionTrack& track : POTION_TRACKS) {
        const Region& box = s.*track.box;
        if (!(s.*track.shown) || !box.is_set()) continue;
        // The shipped pictures show mana-potion names: never offered to the healing learner.
        static const Vocabulary none;
        const Vocabulary& vocabulary = track.kind == potion_row::Kind::mana ? *in.shipped : none;
        out.potion_pictures[index_of(track.kind)] =
            learn(box, [&](const imaging::RgbImage& crop, std::optional<potion_row::Band> band) {
                return potion_row::learn_from_region(crop, band, vocabulary, scale, in.state_dir, s.character,
                                                     track.kind);
            });
    }
    // Uses the fitted box, so the own row is learned from the same one-row band that Set up hands
    // back.
    if (party.is_set()) {
        out.own_picture = learn(party, [&](const imaging::RgbImage& crop, std::optional<own_row::Band> band) {
            return own_row::learn_from_region(crop, band, *in.tags, scale, in.state_dir, s.character);
        });
    }
    out.message = joined(messages, "; ");
    return out;
}

}  // namespace vessik::buff_tracker
