/*
 * Builds the one status line from the settings, the latest readings, the calibration and the
 * capture self-test. Optional notices come first: a settings error, a Set up message and a Set up
 * reminder, each followed by the separator. Then come one segment per potion track in
 * POTION_TRACKS order, the buffs, the scale and the capture note, joined by STATUS_SEPARATOR. Each
 * potion segment starts with its track's status word, which is how the pack finds it.
 */
#include "buff_tracker/status.hpp"

#include <fmt/format.h>

#include "buff_tracker/readout_cluster.hpp"
#include "imaging/rounding.hpp"

namespace vessik::buff_tracker {
namespace {

constexpr std::string_view UNREAD_TAIL_ADVICE =
    "but there is more on your row the pictures can't read — is your UI font DejaVu Sans, size Base? (Fonts menu)";

// An untracked potion wins over any reading. For a tracked one, OK with zero or fewer marks reads
// as no penalty, and every state other than ROW_NOT_FOUND and OK shows the reading's reason.
std::string potion_segment(std::string_view word, bool shown, std::string_view character,
                           const PotionReading& reading) {
    if (!shown) return fmt::format("{} off for {}", word, character.empty() ? "this character" : character);
    switch (reading.state) {
    case ReadState::ROW_NOT_FOUND:
        return fmt::format("{} nothing to count in that box", word);
    case ReadState::OK:
        if (reading.marks <= 0) return fmt::format("{} no penalty", word);
        return fmt::format("{} penalty ({})", word, mark_text(reading.marks));
    default:
        return fmt::format("{} can't read — {}", word, reading.reason);
    }
}

std::string buffs_segment(const own_row::BuffReading& buffs) {
    // A row found with no tags reads "none active"; the font advice is added only when part of the
    // row stayed unread.
    if (!buffs.found) return "buffs: can't read — " + buffs.reason;
    const std::string labels = buffs.tags.empty() ? std::string("none active") : joined(buffs.tags, ", ");
    if (buffs.unread_tail) return fmt::format("buffs: read {}, {}", labels, UNREAD_TAIL_ADVICE);
    return "buffs: " + labels;
}

// Scales are judged at the two decimals they are shown with: 1.504 reads "1.50" and is
// inside the tested range.
bool outside_tested_range(double scale) {
    // Rounding first keeps this judgement consistent with the two-decimal scale printed beside it.
    const double shown = imaging::round_half_even(scale * 100.0) / 100.0;
    return shown < screen::SUPPORTED_MIN_UI_SCALE || shown > screen::SUPPORTED_MAX_UI_SCALE;
}

// A calibration that ran but measured nothing explains itself first. Otherwise a stored 0 means
// never measured, so the reference scale is shown as assumed. Only then is a stored scale checked
// against the tested range.
std::string scale_note(const Settings& settings, const std::optional<screen::Calibration>& calibration) {
    if (calibration && !calibration->measured) return "scale: " + calibration->reason;
    if (settings.ui_scale == 0.0) {
        const std::string whom = settings.character.empty() ? std::string() : " for " + settings.character;
        return fmt::format("scale: {:.2f} (assumed — run Set up{})", screen::REFERENCE_UI_SCALE, whom);
    }
    if (outside_tested_range(settings.ui_scale)) {
        return fmt::format("scale: {:.2f} (measured, but outside the {:.1f}-{:.1f} this build was tested at)",
                           settings.ui_scale, screen::SUPPORTED_MIN_UI_SCALE, screen::SUPPORTED_MAX_UI_SCALE);
    }
    return fmt::format("scale: {:.2f} (measured)", settings.ui_scale);
}

// No result yet means the capture check has not run.
std::string capture_note(const std::optional<screen::CheckResult>& self_test) {
    if (!self_test) return "capture: starting up";
    if (self_test->passed) return "capture: fast";
    return "capture: slower — " + self_test->reason;
}

}  // namespace

// The separator goes in only once the output holds text, so empty leading parts add nothing and no
// separator trails.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

std::string setup_needed_text(const Settings& s, bool own_learned, bool mana_learned, bool heal_learned) {
    // The own-row picture is always required; the mana and healing pictures only while those
    // potions are shown.
    const bool needed = !own_learned || (!mana_learned && s.show_potions) || (!heal_learned && s.show_heals);
    if (!needed) return {};
    return s.character.empty() ? std::string("not set up yet") : "Set up needed for " + s.character;
}

std::string status_line(const StatusInputs& in) {
    const Settings& s = *in.settings;
    const Readings& r = *in.readings;
    std::string line;
    if (!in.settings_error.empty()) line += in.settings_error + std::string(STATUS_SEPARATOR);
    if (!in.setup_message.empty()) line += "Set up: " + in.setup_message + std::string(STATUS_SEPARATOR);
    if (!in.setup_needed.empty()) line += in.setup_needed + std::string(STATUS_SEPARATOR);
    std::vector<std::string> segments;
    for (const PotionTrack& track : POTION_TRACKS)
        segments.push_back(potion_segment(track.status_word, s.*track.shown, s.character, r.potion(track.kind)));
    segments.push_back(buffs_segment(r.buffs));
    segments.push_back(scale_note(s, in.calibration));
    segments.push_back(capture_note(in.self_test));
    return line + joined(segments, STATUS_SEPARATOR);
}

}  // namespace vessik::buff_tracker
