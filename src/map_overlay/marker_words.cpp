/*
 * Decides whether a poll, the marker switch and an optional hand-set position give a marker or a
 * reason, and puts markers, ages, the log forecast and Sync replies into words. decide_marker
 * chooses between typed_marker and measured. measured places a reading through the registration
 * and gives a refusal reason when it cannot. The caption functions read only a MarkerState, whose
 * now is the one time behind its staleness. Every rounded age goes through round_half_even.
 */
#include "map_overlay/marker_words.hpp"

#include <algorithm>
#include <cmath>

namespace vessik::map {

namespace {

// Halves go to the even neighbour, so 1.5 min and 2.5 min both read "2 min ago".
std::int64_t round_half_even(double x) {
    const double low = std::floor(x);
    const double rest = x - low;
    auto n = static_cast<std::int64_t>(low);
    // For 2.5, low is 2 and n is even, so the result stays 2. For 1.5, n is 1 (odd), so it becomes
    // 2. For −0.5, n is −1, giving 0.
    if (rest > 0.5 || (rest == 0.5 && n % 2 != 0)) ++n;
    return n;
}

std::int64_t seconds_between(LocalTime from, LocalTime to) {
    // duration_cast truncates any part finer than a second toward zero.
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

std::string plural(std::int64_t n, std::string_view one, std::string_view many) {
    // plural(2, …, "hours ago") gives "2 hours ago".
    return n == 1 ? "1 " + std::string(one) : std::to_string(n) + " " + std::string(many);
}

MarkerState typed_marker(const ManualPosition& manual, double stale_after_s, LocalTime now) {
    MarkerState m;
    m.map_x = manual.map_x;
    m.map_y = manual.map_y;
    m.text = manual.text;
    // The age and the caption count from the moment of typing.
    m.stamp = manual.set_at;
    // A hand-set position ages and greys exactly like a reading.
    m.stale = static_cast<double>(seconds_between(manual.set_at, now)) > stale_after_s;
    m.now = now;
    m.typed = true;
    return m;
}

// The one copy of placing a measured reading, so an off-map or south-west reading is
// refused in the same words whether or not it replaced a hand-set position.
MarkerDecision measured(const Reading& reading, const MapRegistration& registration, double stale_after_s,
                        LocalTime now, bool superseded) {
    // The stamp and the superseded flag are set before any refusal, so a reading that cannot be
    // placed still reports them.
    MarkerDecision d;
    d.reading_stamp = reading.stamp;
    d.manual_superseded = superseded;
    if (!registration.available()) {
        // The registration's own reason is used when it has one.
        d.reason = registration.reason.value_or(std::string(NO_TRANSFORM));
        return d;
    }
    const Placement placed = registration.reading_to_map(reading.north, reading.east, reading.ns, reading.ew);
    if (!placed.ok()) {
        // The failure is worded with the reading's text.
        d.reason = refusal_sentence(placed.reason, reading.text());
        return d;
    }
    MarkerState m;
    m.map_x = placed.point->x;
    m.map_y = placed.point->y;
    m.text = reading.text();
    m.character = reading.character;
    m.stamp = reading.stamp;
    m.stale = reading.is_stale(now, stale_after_s);
    m.now = now;
    m.typed = false;
    d.marker = std::move(m);
    return d;
}

// True only for a string of lowercase ASCII letters, digits and underscores with at least one
// letter: "no_log" passes, "42" and "Error" do not.
bool is_token(std::string_view s) {
    bool letter = false;
    for (const char c : s) {
        if (c >= 'a' && c <= 'z')
            letter = true;
        else if (!((c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return letter;
}

}  // namespace

// A stamp in the future gives 0, not a negative age.
std::int64_t MarkerState::age_s() const { return std::max<std::int64_t>(0, seconds_between(stamp, now)); }

std::int64_t MarkerState::age_bucket() const {
    const std::int64_t s = age_s();
    // 3599 s gives 59; 5400 s gives 1 × 60 = 60; 7300 s gives 2 × 60 = 120.
    return s < 5400 ? s / 60 : s / 3600 * 60;
}

MarkerDecision decide_marker(const std::optional<Status>& status, bool show_marker,
                             const MapRegistration& registration, double stale_after_s, LocalTime now,
                             const std::optional<ManualPosition>& manual) {
    MarkerDecision d;
    if (!status) {
        // Before the first poll a hand-set position is still shown, if the marker is on.
        if (manual && show_marker)
            d.marker = typed_marker(*manual, stale_after_s, now);
        else
            d.reason = std::string(STARTING_REASON);
        return d;
    }
    const std::optional<Reading>& reading = status->reading;
    if (!show_marker) {
        // The stamp still goes out, so "Sync location" can tell new from old with the marker off.
        d.reason = std::string(MARKER_OFF_REASON);
        if (reading) d.reading_stamp = reading->stamp;
        return d;
    }
    if (manual) {
        // Only a reading newer than the moment the user typed takes over; one stamped in the
        // future (a clock change) therefore takes over at once.
        if (!reading || reading->stamp <= manual->set_at) {
            d.marker = typed_marker(*manual, stale_after_s, now);
            if (reading) d.reading_stamp = reading->stamp;
            return d;
        }
        // The reading is newer than the typed position, so it is placed and flagged as replacing
        // it.
        return measured(*reading, registration, stale_after_s, now, true);
    }
    if (!reading) {
        // With no reading and nothing typed, the poll's own reason explains the absence.
        d.reason = status->reason;
        return d;
    }
    return measured(*reading, registration, stale_after_s, now, false);
}

std::string_view marker_head(const MarkerState& marker) {
    if (marker.typed) return marker.stale ? TYPED_STALE_HEAD : TYPED_HEAD;
    return marker.stale ? STALE_HEAD : LIVE_HEAD;
}

std::string caption_time(const MarkerState& marker) {
    const std::string full = format_date_time(marker.stamp);  // "YYYY-MM-DD HH:MM:SS"
    // Relies on the fixed "YYYY-MM-DD HH:MM:SS" layout: from 11 on is "HH:MM:SS", and the first 16
    // characters are "YYYY-MM-DD HH:MM".
    std::string out = date_of(marker.stamp) == date_of(marker.now) ? full.substr(11) : full.substr(0, 16);
    if (marker.stale) out += " (" + humanise_age(static_cast<double>(marker.age_s())) + ")";
    return out;
}

MarkerCaption marker_caption(const MarkerState& marker) {
    const std::string time = caption_time(marker);
    std::string source;
    if (marker.typed)
        source = "set by hand · " + time;
    else
        source = (marker.character.empty() ? std::string("unknown") : marker.character) + " · " + time;
    std::string caveat = marker.stale ? std::string(STALE_HEAD) + " · " + std::string(ACCURACY_NOTE)
                                      : std::string(ACCURACY_NOTE);
    return {marker.text, std::move(source), std::move(caveat), std::string(FLUSH_NOTE)};
}

std::string puck_caption(const std::optional<MarkerState>& marker) {
    if (!marker) return {};
    // The caption's first line is the reading text.
    return std::string(PUCK_APPROX_SIGN) + " " + marker_caption(*marker)[0];
}

std::string humanise_age(double seconds) {
    // Beyond a million years the words stop mattering; the bound keeps the rounding exact.
    const double s = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 3.2e13);
    // NaN and negative ages arrive here as 0 and read "just now".
    if (s < 90) return "just now";
    const double minutes = s / 60;
    // 5370 s is 89.5 min, rounded to 90: "90 min ago". 5400 s is 90 min, so it moves on to hours.
    if (minutes < 90) return std::to_string(round_half_even(minutes)) + " min ago";
    const double hours = minutes / 60;
    // 5400 s is 1.5 h, which rounds to 2 hours; 48 h and beyond is counted in days.
    if (hours < 48) return plural(round_half_even(hours), "hour ago", "hours ago");
    const double days = hours / 24;
    return plural(round_half_even(days), "day ago", "days ago");
}

std::string humanise_reason(std::string_view reason) {
    const auto colon = reason.find(": ");
    // With no ": ", or one at the very start, the reason is returned unchanged.
    if (colon == std::string_view::npos || colon == 0) return std::string(reason);
    const std::string_view token = reason.substr(0, colon);
    const std::string_view rest = reason.substr(colon + 2);
    // "no_log: folder missing" gives "folder missing". A capitalised or empty token, or nothing
    // after ": ", keeps the whole reason.
    if (rest.empty() || !is_token(token)) return std::string(reason);
    return std::string(rest);
}

std::optional<std::string> flush_forecast(const std::optional<LocalMoment>& last_write, LocalMoment now,
                                          double period_s) {
    if (!last_write) return std::nullopt;
    // Counted in microseconds, LocalMoment's unit.
    const std::int64_t age_us = (now - *last_write).count();
    // A write stamped after now is worded as just happened.
    if (age_us < 0) return "log written just now";
    const double age = static_cast<double>(age_us) / 1e6;
    // Whole seconds, truncated.
    const std::string whole = std::to_string(age_us / 1'000'000);
    // With a period of 90 and an age of 100 s, the write is due, so no countdown is given: "log
    // written 100 s ago".
    if (age > period_s && age < 2 * period_s) return "log written " + whole + " s ago";
    // Past two periods without a write the timer is not running: report the age alone.
    if (age >= 2 * period_s) return "log written " + humanise_age(age);
    // An age of 30 s with a period of 90 gives "log written 30 s ago · next write in ~60 s".
    return "log written " + whole + " s ago · next write in ~" + std::to_string(round_half_even(period_s - age)) +
           " s";
}

SyncReply sync_reply(const std::optional<LocalTime>& previous_stamp, const std::optional<LocalTime>& reading_stamp,
                     const std::optional<std::string>& reading_text, const std::optional<std::string>& reason,
                     const std::optional<std::string>& error, LocalTime now,
                     const std::optional<std::string>& forecast) {
    // A failed poll outranks everything else and says that nothing changed.
    if (error && !error->empty()) return {"could not read the log just now (" + *error + ") — nothing changed", false};
    if (!reading_stamp) {
        // With no reading, the reason is shown without its token prefix.
        if (reason && !reason->empty()) return {humanise_reason(*reason), false};
        return {"no reading found", false};
    }
    const std::string text = reading_text && !reading_text->empty() ? *reading_text : std::string("a reading");
    const std::string age = humanise_age(static_cast<double>(seconds_between(*reading_stamp, now)));
    // moved is true only for the first reading, or for one newer than the last consumed.
    if (!previous_stamp || *reading_stamp > *previous_stamp) return {"synced — " + text + ", " + age, true};
    // Says the game's own write delay, so a sync that found nothing new never reads as failed.
    std::string reply = "nothing new yet — the game writes its log about every 90 seconds  ·  the latest is still " +
                        text + ", " + age;
    if (forecast && !forecast->empty()) reply += "  ·  " + *forecast;
    return {std::move(reply), false};
}

}  // namespace vessik::map
