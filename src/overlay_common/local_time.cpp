/*
 * Converts between the C time functions and the chrono local types, and formats and parses the
 * game's "YYYY-MM-DD HH:MM:SS" text. Conversions go through to_local_tm, which picks the
 * platform's reentrant localtime, and then from_tm, which rebuilds the calendar fields through
 * make_local_time, so each LocalTime made here is whole seconds with no zone attached. Parsing
 * checks the exact shape first, then the digits, then the calendar, and returns none at the first
 * failure.
 */
#include "overlay_common/local_time.hpp"

#include <ctime>

#include <fmt/format.h>

namespace vessik {

using namespace std::chrono;

namespace {

// localtime_s and localtime_r fill the caller's tm instead of a shared static buffer, so threads
// cannot overwrite each other's result; they report failure differently, as a nonzero error or as
// null.
bool to_local_tm(std::time_t secs, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &secs) == 0;
#else
    return localtime_r(&secs, &out) != nullptr;
#endif
}

LocalTime from_tm(const std::tm& t) {
    // tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1 here.
    const LocalDate d{year{t.tm_year + 1900}, month{static_cast<unsigned>(t.tm_mon + 1)},
                      day{static_cast<unsigned>(t.tm_mday)}};
    // tm_sec may be 60 on a leap second; the game's clock never shows one.
    return make_local_time(d, t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec);
}

// n ASCII digits at s[pos..pos+n); -1 when any is not a digit.
int digits(std::string_view s, size_t pos, size_t n) {
    // Callers check the string's length first, because s[i] is read without a bounds check; at
    // most four digits are read, so v never exceeds 9999.
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

LocalTime local_now() {
    const std::time_t secs = system_clock::to_time_t(system_clock::now());
    std::tm t{};
    // When the conversion fails, the Unix seconds are used as they stand, which gives UTC time
    // labelled as local rather than no time at all.
    if (!to_local_tm(secs, t)) return LocalTime{seconds{secs}};
    return from_tm(t);
}

std::optional<LocalTime> local_time_from_unix(std::int64_t seconds_since_epoch) {
    const auto secs = static_cast<std::time_t>(seconds_since_epoch);
    // Where time_t is narrower than 64 bits, a value that does not survive the cast unchanged is
    // refused instead of wrapping to another moment.
    if (static_cast<std::int64_t>(secs) != seconds_since_epoch) return std::nullopt;
    std::tm t{};
    if (!to_local_tm(secs, t)) return std::nullopt;
    return from_tm(t);
}

// floor rounds toward the past, so a time before the epoch still lands on its own day; truncation
// toward zero would move it to the next day.
LocalDate date_of(LocalTime t) { return LocalDate{floor<days>(t)}; }

LocalTime start_of(LocalDate d) { return LocalTime{local_days{d}.time_since_epoch()}; }

LocalTime make_local_time(LocalDate d, int hour, int minute, int second) {
    return start_of(d) + hours{hour} + minutes{minute} + seconds{second};
}

std::string format_date(LocalDate d) {
    return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(d.year()),
                       static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

std::string format_date_time(LocalTime t) {
    const auto day_start = floor<days>(t);
    // Splits the seconds since local midnight: 3725 s gives 01:02:05.
    const hh_mm_ss<seconds> hms{t - day_start};
    return fmt::format("{} {:02d}:{:02d}:{:02d}", format_date(LocalDate{day_start}),
                       hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

std::string format_hour_minute(LocalTime t) {
    const hh_mm_ss<seconds> hms{t - floor<days>(t)};
    return fmt::format("{:02d}:{:02d}", hms.hours().count(), hms.minutes().count());
}

std::optional<LocalDate> parse_date(std::string_view s) {
    // The shape is checked before any digit is read, so every digits() call below stays inside the
    // ten characters.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    const int y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    // Year 0 is no calendar year the game can write.
    if (y < 1) return std::nullopt;
    // ok() rejects a day the month lacks, such as February 30th, and a month of 0 or 13.
    const LocalDate date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

std::optional<LocalTime> parse_date_time(std::string_view s) {
    if (s.size() != 19 || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
    const auto date = parse_date(s.substr(0, 10));
    if (!date) return std::nullopt;
    const int h = digits(s, 11, 2), mi = digits(s, 14, 2), se = digits(s, 17, 2);
    // Each part must be two digits and in range, so a leap second of 60 is refused even though
    // from_tm accepts one.
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) return std::nullopt;
    return make_local_time(*date, h, mi, se);
}

}  // namespace vessik
