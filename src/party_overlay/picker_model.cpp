/*
 * Holds the member picker's logic apart from any window: scale steps and row sizes, name pictures
 * built from a panel crop, which members are listed and what each row offers. It also holds the
 * actions on the SettingsStore and PartyIdentityStore. Each action makes at most one
 * settings.edit. saved() turns that edit's Status into a PickerOutcome, telling the caller whether
 * to redraw the panel and rebuild the list.
 */
#include "party_overlay/picker_model.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "imaging/resample.hpp"
#include "party_overlay/party_glyphs.hpp"
#include "party_overlay/party_render.hpp"

namespace vessik::party {
namespace {

// Round half to even, whatever the caller's rounding mode is.
long round_half_even(double v) {
    // Splits v into floor and remainder so only an exact .5 goes to the even neighbour: 2.5 gives
    // 2, 3.5 gives 4, and -2.5 (floor -3, odd) gives -2.
    const double down = std::floor(v);
    const double diff = v - down;
    if (diff > 0.5) return static_cast<long>(down) + 1;
    if (diff < 0.5) return static_cast<long>(down);
    const auto d = static_cast<long>(down);
    return d % 2 == 0 ? d : d + 1;
}

PickerOutcome saved(const Status& status, bool panel_redraw, bool rebuild_list) {
    PickerOutcome outcome;
    outcome.panel_redraw = panel_redraw;
    outcome.rebuild_list = rebuild_list;
    if (!status) outcome.save_error = status.error();
    return outcome;
}

}  // namespace

double clamp_scale(double s) {
    // Checked first because NaN fails every comparison below and would fall through to the
    // smallest step.
    if (std::isnan(s)) return NAME_SCALE;
    // Beyond the ends (infinities too, whose distances would all be equal).
    if (s >= NAME_SCALE_STEPS.back()) return NAME_SCALE_STEPS.back();
    if (s <= NAME_SCALE_STEPS.front()) return NAME_SCALE_STEPS.front();
    double best = NAME_SCALE_STEPS.front();
    double best_distance = std::abs(s - best);
    // 1.375 lies halfway between 1.25 and 1.5 and gives 1.25; 2.2 gives 2.0.
    for (const double step : NAME_SCALE_STEPS) {
        // Ascending, and only a strictly nearer step replaces: a tie keeps the smaller.
        if (const double d = std::abs(s - step); d < best_distance) {
            best = step;
            best_distance = d;
        }
    }
    return best;
}

double step_scale(double s, int direction) {
    const double current = clamp_scale(s);
    // clamp_scale returns an element of NAME_SCALE_STEPS itself, so this exact-equality find
    // succeeds; stepping up from 3.0 or down from 1.0 stays put.
    const auto at = std::find(NAME_SCALE_STEPS.begin(), NAME_SCALE_STEPS.end(), current);
    auto i = static_cast<std::ptrdiff_t>(at - NAME_SCALE_STEPS.begin());
    if (direction > 0) i = std::min<std::ptrdiff_t>(i + 1, std::ssize(NAME_SCALE_STEPS) - 1);
    if (direction < 0) i = std::max<std::ptrdiff_t>(i - 1, 0);
    return NAME_SCALE_STEPS[static_cast<std::size_t>(i)];
}

// Scale 1.5 gives 31.5, rounded to the even 32, plus 8 makes 40; scale 2.5 gives 52.5, rounded to
// 52, so 60.
int row_height(double scale) { return static_cast<int>(round_half_even(NAME_BAND_PX * scale)) + ROW_PAD_V_PX; }

imaging::RgbaImage member_name_image(const imaging::RgbImage& crop, [[maybe_unused]] bool online, double scale) {
    imaging::RgbaImage glyphs = render_glyphs(crop, true, false);
    for (imaging::Rgba& p : glyphs.pixels())
        p.a = static_cast<std::uint8_t>(std::pow(p.a / 255.0, NAME_GAMMA) * 255.0);
    if (scale != 1.0 && !glyphs.empty()) {
        // Sizes round half to even and stay at least 1 px, so a tiny glyph image never resizes to
        // zero.
        const int w = std::max(1, static_cast<int>(round_half_even(glyphs.width() * scale)));
        const int h = std::max(1, static_cast<int>(round_half_even(glyphs.height() * scale)));
        glyphs = imaging::resize(glyphs, w, h, imaging::Filter::lanczos);
    }
    return clip_to_width(std::move(glyphs));
}

imaging::RgbaImage clip_to_width(imaging::RgbaImage image, int max_w, int fade_px) {
    if (image.width() <= max_w) return image;
    // A negative width counts as zero, and the fade is held within the clipped width so its
    // columns never start before column 0.
    max_w = std::max(max_w, 0);
    imaging::RgbaImage clipped = imaging::crop(image, imaging::Rect::from_size(0, 0, max_w, image.height()));
    const int n = std::clamp(fade_px, 0, max_w);
    if (n == 0) return clipped;
    // An evenly spaced ramp from 1.0 to 0.0 with both ends included, stepped from 1.0 the
    // way linspace does, its last value exactly 0.
    std::vector<double> ramp(static_cast<std::size_t>(n), 1.0);
    if (n > 1) {
        const double step = -1.0 / (n - 1);
        // With n = 5 the ramp is 1, 0.75, 0.5, 0.25, 0; a single fade column keeps alpha factor
        // 1.0.
        for (int i = 0; i < n; ++i) ramp[static_cast<std::size_t>(i)] = 1.0 + i * step;
        ramp.back() = 0.0;
    }
    for (int y = 0; y < clipped.height(); ++y) {
        imaging::Rgba* row = clipped.row(y);
        for (int i = 0; i < n; ++i) {
            imaging::Rgba& p = row[max_w - n + i];
            p.a = static_cast<std::uint8_t>(p.a * ramp[static_cast<std::size_t>(i)]);
        }
    }
    return clipped;
}

imaging::RgbImage name_on_background(const imaging::RgbaImage& name) { return imaging::flatten(name, BACKGROUND); }

std::string placeholder_name(std::string_view member_id) {
    return "(member " + std::string(member_id.substr(0, 6)) + ")";
}

DotState dot_state(const OnlineMap& online, const std::string& member_id) {
    const auto found = online.find(member_id);
    // An id the last reading never saw is not_seen, kept apart from one seen offline.
    if (found == online.end()) return DotState::not_seen;
    return found->second ? DotState::online : DotState::offline;
}

DotLook dot_look(DotState state) {
    switch (state) {
    case DotState::online:
        return {"●", {0xdc, 0x28, 0x2d}};
    case DotState::offline:
        return {"⚪", {0x8a, 0x8a, 0x8a}};
    case DotState::not_seen:
        break;
    }
    return {"◌", {0x5f, 0x5f, 0x5f}};
}

std::vector<std::string> listed_members(const std::vector<std::string>& known_ids, const OnlineMap& online,
                                        bool hide_offline) {
    std::vector<std::string> listed;
    for (const std::string& id : known_ids)
        if (!hide_offline || dot_state(online, id) == DotState::online) listed.push_back(id);
    std::sort(listed.begin(), listed.end());
    return listed;
}

bool offers_forget(const OnlineMap& online, const std::string& member_id) { return !online.contains(member_id); }

std::vector<PickerRow> picker_rows(const Settings& settings, const std::vector<std::string>& known_ids,
                                   const OnlineMap& online) {
    std::vector<PickerRow> rows;
    for (std::string& id : listed_members(known_ids, online, settings.hide_offline)) {
        PickerRow row;
        row.ticked = settings.shows_member(id);
        row.dot = dot_state(online, id);
        row.forget_offered = offers_forget(online, id);
        row.member_id = std::move(id);
        rows.push_back(std::move(row));
    }
    return rows;
}

PickerOutcome set_member_ticked(SettingsStore& settings, const PartyIdentityStore& store,
                                const std::string& member_id, bool ticked) {
    const std::vector<std::string> known = store.known_ids();
    const Status status = settings.edit([&](Settings& s) {
        // An empty map means everyone is shown, so every known id is first written as ticked.
        // Without this, the first untick would leave a one-entry map, and shows_member would hide
        // every other member.
        if (s.ticked_members.empty())
            for (const std::string& id : known) s.ticked_members[id] = true;
        s.ticked_members[member_id] = ticked;
    });
    return saved(status, true, false);
}

PickerOutcome set_everyone_ticked(SettingsStore& settings, const PartyIdentityStore& store, bool ticked) {
    const std::vector<std::string> known = store.known_ids();
    const Status status = settings.edit([&](Settings& s) {
        // Only known ids are written; once the map is non-empty, an id added to the store later is
        // absent from it and so not shown until ticked.
        for (const std::string& id : known) s.ticked_members[id] = ticked;
    });
    return saved(status, true, false);
}

PickerOutcome forget_member(SettingsStore& settings, PartyIdentityStore& store, const std::string& member_id) {
    // The store forgets before the settings save, so a failed save still leaves the member gone
    // from the store.
    store.forget(member_id);
    const Status status = settings.edit([&](Settings& s) { s.ticked_members.erase(member_id); });
    return saved(status, true, true);
}

PickerOutcome forget_not_seen(SettingsStore& settings, PartyIdentityStore& store, const OnlineMap& online) {
    std::vector<std::string> gone;
    // Ids are gathered first, then forgotten, and all their map entries dropped in one edit so the
    // settings are saved once.
    for (const std::string& id : store.known_ids())
        if (!online.contains(id)) gone.push_back(id);
    for (const std::string& id : gone) store.forget(id);
    const Status status = settings.edit([&](Settings& s) {
        for (const std::string& id : gone) s.ticked_members.erase(id);
    });
    return saved(status, true, true);
}

PickerOutcome rescrape(SettingsStore& settings, PartyIdentityStore& store) {
    for (const std::string& id : store.known_ids()) store.forget(id);
    const Status status = settings.edit([](Settings& s) { s.ticked_members.clear(); });
    return saved(status, true, true);
}

PickerOutcome set_hide_offline(SettingsStore& settings, bool hide_offline) {
    const Status status = settings.edit([&](Settings& s) { s.hide_offline = hide_offline; });
    return saved(status, true, true);
}

PickerOutcome step_name_scale(SettingsStore& settings, double& scale, int direction) {
    const double next = step_scale(scale, direction);
    // At an end the step returns the clamped value: scale is normalised, but nothing is saved and
    // the outcome is empty.
    if (next == clamp_scale(scale)) {
        scale = next;
        return {};
    }
    scale = next;
    const Status status = settings.edit([&](Settings& s) { s.picker_name_scale = next; });
    // The panel does not use this value, so only the list is rebuilt.
    return saved(status, false, true);
}

}  // namespace vessik::party
