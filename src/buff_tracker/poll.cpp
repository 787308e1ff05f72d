/*
 * Runs one poll cycle. TrackerReads::read opens a single client view, reads each potion box
 * through read_potion_box and then the party box, and returns the three results as one Readings.
 * search_crop cuts the padded area each read searches. The row positions each read finds are kept
 * as hints for the next cycle until forget_hints drops them.
 */
#include "buff_tracker/poll.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vessik::buff_tracker {
namespace {

screen::Region to_screen_region(const Region& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

double poll_wait_s(double poll_interval_s) {
    // NaN or infinity from the settings file gives the shortest wait instead of reaching the
    // clamp.
    if (!std::isfinite(poll_interval_s)) return MIN_POLL_S;
    return std::clamp(poll_interval_s, MIN_POLL_S, MAX_POLL_S);
}

Readings Readings::failed(std::string_view reason) {
    Readings r;
    // Each potion reading and the buffs reading carry the same reason, so the status line shows
    // one cause.
    for (PotionReading& potion : r.potions) potion = PotionReading::not_read(ReadState::NO_FRAME, std::string(reason));
    r.buffs = own_row::BuffReading::not_found(reason);
    return r;
}

std::string heal_not_learned(std::string_view character) {
    // Without a character name the message stays generic instead of formatting an empty name.
    if (character.empty()) return "your healing row hasn't been learned yet — run Set up";
    return fmt::format("Set up needed for {} — your healing row hasn't been learned", character);
}

std::string own_not_learned(std::string_view character) {
    if (character.empty()) return "your row hasn't been learned yet — run Set up";
    return fmt::format("Set up needed for {} — your row hasn't been learned", character);
}

std::optional<SearchCrop> search_crop(const screen::ClientView* view, const Region& box) {
    if (view == nullptr || !view->ok() || !box.is_set()) return std::nullopt;
    // The box itself must lie on the window; its padding may not, and is clamped instead.
    if (!view->region_fits(to_screen_region(box))) return std::nullopt;
    // Example: box (50, 300, 400, 20) in a 1000 x 800 view gives columns 0 to 650 and rows 80 to
    // 540, with the band at 220 to 240.
    const int left = std::max(0, box.x - SEARCH_PAD_X_PX);
    const int top = std::max(0, box.y - SEARCH_PAD_PX);
    const int right = std::min(view->width(), box.x + box.w + SEARCH_PAD_X_PX);
    const int bottom = std::min(view->height(), box.y + box.h + SEARCH_PAD_PX);
    // A crop narrower or shorter than 2 px is refused.
    if (right - left < 2 || bottom - top < 2) return std::nullopt;
    std::optional<imaging::RgbImage> image = view->rect(left, top, right - left, bottom - top);
    if (!image) return std::nullopt;
    // The band runs from the box's top edge to its bottom edge, both included: a row centred
    // exactly on the lower edge is still one the user pointed at.
    return SearchCrop{std::move(*image), box.y - top, box.y + box.h - top};
}

PotionReading read_potion_box(const screen::ClientView* view, const PotionInputs& in, double ui_scale,
                              std::vector<int>& hints) {
    if (!in.shown) return PotionReading::not_read(ReadState::NO_REGION, std::string(REASON_OFF));
    if (!in.box.is_set()) return PotionReading::not_read(ReadState::NO_REGION, std::string(REASON_NOT_SET_UP));
    // The order matters: a switched-off row reports off even when nothing is set up or visible.
    if (view == nullptr) return PotionReading::not_read(ReadState::NO_FRAME, std::string(REASON_NO_VIEW));
    const std::optional<SearchCrop> crop = search_crop(view, in.box);
    if (!crop) return PotionReading::not_read(ReadState::NO_REGION, std::string(REASON_BOX_OFF_WINDOW));
    if (in.vocabulary == nullptr) return PotionReading::not_read(ReadState::NO_REGION, in.not_learned);
    PotionReading reading = read_region(crop->image, *in.vocabulary, ui_scale, hints);
    // Only a finished read replaces the hints; each refusal above leaves the previous ones in
    // place.
    hints = reading.row_ys;
    return reading;
}

TrackerReads::TrackerReads(screen::CapturePort& capture, const std::filesystem::path& tag_dir)
    : capture_(capture), tags_(tag_dir) {}

void TrackerReads::forget_hints() {
    for (auto& hints : potion_hints_) hints.clear();
    own_hint_.reset();
}

Readings TrackerReads::read(const PollInputs& in) {
    // One view serves the three reads and is never kept.
    const std::optional<screen::ClientView> opened = screen::open_client_view(capture_);
    // A view that opened but is not ok is treated the same as no view.
    const screen::ClientView* view = opened && opened->ok() ? &*opened : nullptr;

    Readings fresh;
    for (const PotionTrack& track : POTION_TRACKS) {
        const std::size_t i = index_of(track.kind);
        // Each track keeps its own hints slot, indexed by its kind.
        fresh.potions[i] = read_potion_box(view, in.potions[i], in.ui_scale, potion_hints_[i]);
    }

    // Own party row: read even with the buffs hidden, so the status line can say what it sees.
    if (!in.party_box.is_set()) {
        fresh.buffs = own_row::BuffReading::not_found(REASON_NOT_SET_UP);
    } else if (view == nullptr) {
        fresh.buffs = own_row::BuffReading::not_found(REASON_NO_VIEW);
    } else if (auto crop = search_crop(view, in.party_box); !crop) {
        fresh.buffs = own_row::BuffReading::not_found(REASON_BOX_OFF_WINDOW);
    } else if (!in.own_picture) {
        fresh.buffs = own_row::BuffReading::not_found(own_not_learned(in.character));
    } else {
        fresh.buffs = own_row::read_own_row(crop->image, *in.own_picture, tags_, in.ui_scale, own_hint_);
        // The own-row hint is replaced by this read's row_y.
        own_hint_ = fresh.buffs.row_y;
    }
    return fresh;
}

}  // namespace vessik::buff_tracker
