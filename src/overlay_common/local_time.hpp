#pragma once
// Local wall-clock dates and times, as the game writes them in its logs: no time zone,
// whole seconds. Built on the C++20 calendar types so that comparisons and differences
// ("at most 2 s apart", "one day earlier") are plain chrono arithmetic.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vessik {

using LocalTime = std::chrono::local_seconds;    // a local date and time to the second
using LocalDate = std::chrono::year_month_day;  // a local calendar day

// The current local time, truncated to the second.
LocalTime local_now();

// A moment given as seconds since the Unix epoch, in the local time zone; none when the
// platform cannot convert it (out of range).
std::optional<LocalTime> local_time_from_unix(std::int64_t seconds);

LocalDate date_of(LocalTime t);
LocalTime start_of(LocalDate d);
// The time of day of `d` at h:m:s; the parts are not checked.
LocalTime make_local_time(LocalDate d, int hour, int minute, int second);

// "YYYY-MM-DD"
std::string format_date(LocalDate d);
// "YYYY-MM-DD HH:MM:SS"
std::string format_date_time(LocalTime t);
// "HH:MM"
std::string format_hour_minute(LocalTime t);

// Exactly "YYYY-MM-DD" (ASCII digits) naming a real calendar day; none otherwise.
std::optional<LocalDate> parse_date(std::string_view text);
// Exactly "YYYY-MM-DD HH:MM:SS" naming a real date and a time 00:00:00..23:59:59.
std::optional<LocalTime> parse_date_time(std::string_view text);

}  // namespace vessik
