/*
 * Names crash dumps after the program and the UTC second they were made, and parses such names
 * back into times. That parse lists a folder's dumps newest first. Pruning and counting recent
 * crashes both work from that list, so files whose names do not match the exact pattern are never
 * removed or counted.
 */
#include "overlay_common/crash_files.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// True only for a non-empty run of ASCII digits; number() assumes its input has passed this check.
bool digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view text) {
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

}  // namespace

std::string crash_dump_name(std::string_view program, system_clock::time_point utc) {
    // Flooring to days and subtracting leaves the time of day: 3725 seconds past midnight gives
    // hours 1, minutes 2, seconds 5, printed as 010205.
    const std::chrono::sys_seconds seconds = std::chrono::floor<std::chrono::seconds>(utc);
    const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{seconds - day};
    return fmt::format("{}-{:04}{:02}{:02}-{:02}{:02}{:02}{}", program, static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), CRASH_SUFFIX);
}

std::optional<system_clock::time_point> crash_dump_time(std::string_view program, std::string_view file_name) {
    // <program>-YYYYMMDD-HHMMSS.dmp
    constexpr std::size_t STAMP = 15;
    // This length check keeps every substr below in range: the program name, a dash, 15 stamp
    // characters, then the suffix.
    if (file_name.size() != program.size() + 1 + STAMP + CRASH_SUFFIX.size()) return std::nullopt;
    if (!file_name.starts_with(program) || file_name[program.size()] != '-' || !file_name.ends_with(CRASH_SUFFIX))
        return std::nullopt;
    const std::string_view stamp = file_name.substr(program.size() + 1, STAMP);
    // The stamp is eight digits, a dash at index 8, then six digits.
    if (stamp[8] != '-' || !digits(stamp.substr(0, 8)) || !digits(stamp.substr(9))) return std::nullopt;
    const int year = number(stamp.substr(0, 4));
    const int month = number(stamp.substr(4, 2));
    const int day = number(stamp.substr(6, 2));
    const int hour = number(stamp.substr(9, 2));
    const int minute = number(stamp.substr(11, 2));
    const int second = number(stamp.substr(13, 2));
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // year_month_day::ok rejects impossible dates, such as month 13 or day 31 in a 30-day month.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

std::vector<fs::path> crash_dumps(const fs::path& folder, std::string_view program) {
    std::vector<std::pair<system_clock::time_point, fs::path>> found;
    std::error_code ec;
    // An error while opening or advancing the iterator ends the scan quietly, and the dumps found
    // so far are still returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        if (const auto when = crash_dump_time(program, name)) found.emplace_back(*when, it->path());
    }
    // Newest first; dumps with equal times keep no defined order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> paths;
    for (auto& [when, path] : found) paths.push_back(std::move(path));
    return paths;
}

std::size_t keep_newest_crash_dumps(const fs::path& folder, std::string_view program, std::size_t keep) {
    const std::vector<fs::path> dumps = crash_dumps(folder, program);
    std::size_t removed = 0;
    // The first keep entries are the newest and stay. A keep of zero removes every dump, and
    // removals that fail are skipped without being counted.
    for (std::size_t i = keep; i < dumps.size(); ++i) {
        std::error_code ec;
        if (fs::remove(dumps[i], ec)) ++removed;
    }
    return removed;
}

std::size_t crashes_within(const fs::path& folder, std::string_view program, system_clock::time_point now,
                           std::chrono::hours span) {
    std::size_t count = 0;
    for (const fs::path& dump : crash_dumps(folder, program)) {
        const auto when = crash_dump_time(program, path_to_utf8(dump.filename()));
        // Dumps stamped after now are ignored. The window is half-open, so a dump exactly span old
        // does not count.
        if (when && *when <= now && now - *when < span) ++count;
    }
    return count;
}

}  // namespace vessik
