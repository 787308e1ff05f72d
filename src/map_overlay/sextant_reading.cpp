/*
 * Turns the game's day logs into a position. search_log_dir picks the folder (the user's choice
 * alone, else the config's redirect, else the game's own folder if it holds day logs), and found()
 * takes the first candidate whose verdict is empty. SextantLogReader::poll lists that folder
 * through its hooks, groups the last FALLBACK_DAYS of day logs by date, newest first, and asks
 * readings_of for each file's readings. readings_of keeps them in cache_ under the file name and
 * stamp. Oversized logs are read only from their end. parse_typed_reading handles text the user
 * types and is separate from the log path.
 */
#include "map_overlay/sextant_reading.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "base/whole_file.hpp"
#include "overlay_common/day_log.hpp"

namespace vessik::map {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr std::string_view EM_DASH = "\xE2\x80\x94";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One to four digits at s[i]; advances i. -1 when there are none or more than four.
int read_number(std::string_view s, size_t& i) {
    const size_t start = i;
    int v = 0;
    while (i < s.size() && is_digit(s[i])) {
        // A fifth digit is refused, not read: "12345" gives -1. This keeps v within four digits.
        if (i - start == 4) return -1;
        v = v * 10 + (s[i] - '0');
        ++i;
    }
    // -1 only when no digit was taken; "0" is a valid 0.
    return i == start ? -1 : v;
}

// One or more blanks or tabs at s[i]; advances i.
bool skip_blanks(std::string_view s, size_t& i) {
    const size_t start = i;
    while (i < s.size() && is_blank(s[i])) ++i;
    // True only if something was skipped, so callers can require a separator.
    return i > start;
}

// Short words for FolderListing.error; any other code falls back to the system message.
std::string error_kind(const std::error_code& ec) {
    if (ec == std::errc::no_such_file_or_directory) return "not found";
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return "access denied";
    if (ec == std::errc::not_a_directory) return "not a folder";
    return ec.message();
}

std::string reading_text(int north, char ns, int east, char ew) {
    return fmt::format("{} {} by {} {}", north, ns, east, ew);
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The log file's modification time in seconds since the epoch (values above 10^12 are
// nanoseconds).
double mtime_seconds(std::int64_t mtime) {
    // A stamp of 1'700'000'000 stays 1.7e9 seconds; 1'700'000'000'000'000'000 is above 10^12, so
    // it is divided by 1e9 and gives the same 1.7e9 seconds.
    return mtime > 1'000'000'000'000LL ? static_cast<double>(mtime) / 1e9 : static_cast<double>(mtime);
}

}  // namespace

// ---------------------------------------------------------------------------------------

std::string Reading::text() const { return reading_text(north, ns, east, ew); }

std::int64_t Reading::age_s(LocalTime now) const { return (now - stamp).count(); }

bool Reading::is_stale(LocalTime now, double limit_s) const {
    // Strict comparison: an age of 900 against a limit of 900 is still fresh, and so is a negative
    // age.
    return static_cast<double>(age_s(now)) > limit_s;
}

std::string TypedReading::text() const { return reading_text(north, ns, east, ew); }

std::optional<fs::path> LogDirSearch::found() const {
    // Candidates are checked in the order tried. An override whose folder is missing leaves none
    // ok, so the result is empty.
    for (const auto& c : candidates)
        if (c.ok()) return c.path;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------

std::optional<Reading> parse_line(std::string_view line, std::string_view character,
                                  std::optional<LocalDate> log_day) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // Cheapest refusals first: nearly every line of a day log is something else.
    if (line.size() < 22 + 7 || line[0] != '[' || line[20] != ']' || line[21] != ':') return std::nullopt;
    // The game's layout is fixed: '[' at 0, the 19-character stamp at 1 to 19, "]:" at 20 and 21,
    // so the reading starts at 22.
    size_t i = 22;
    skip_blanks(line, i);
    if (i >= line.size() || !is_digit(line[i])) return std::nullopt;
    const int north = read_number(line, i);
    // A blank is required after the number, so "64N by 1296E" is refused.
    if (north < 0 || !skip_blanks(line, i)) return std::nullopt;
    if (i >= line.size() || (line[i] != 'N' && line[i] != 'S')) return std::nullopt;
    const char ns = line[i++];
    if (!skip_blanks(line, i)) return std::nullopt;
    // Only lowercase "by", as the game writes it; typed text accepts any case.
    if (line.substr(i, 2) != "by") return std::nullopt;
    i += 2;
    if (!skip_blanks(line, i)) return std::nullopt;
    const int east = read_number(line, i);
    if (east < 0 || !skip_blanks(line, i)) return std::nullopt;
    if (i >= line.size() || (line[i] != 'E' && line[i] != 'W')) return std::nullopt;
    const char ew = line[i++];
    // Trailing blanks are allowed, but any other text after E or W refuses the line.
    skip_blanks(line, i);
    if (i != line.size()) return std::nullopt;
    // The stamp is parsed last, after the cheaper shape checks have passed.
    const auto stamp = parse_date_time(line.substr(1, 19));
    if (!stamp) return std::nullopt;
    // Without log_day the reading's day is the stamp's own date.
    return Reading{north, east, ns, ew, *stamp, std::string(character), log_day ? *log_day : date_of(*stamp)};
}

std::vector<Reading> scan_text(std::string_view text, std::string_view character,
                               std::optional<LocalDate> log_day) {
    std::vector<Reading> out;
    size_t start = 0;
    // "<=" lets a last line without a line end be parsed. "\r\n" ends a line at '\r' and leaves an
    // empty line before '\n', which parse_line refuses.
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        if (auto r = parse_line(text.substr(start, end - start), character, log_day))
            out.push_back(std::move(*r));
        // Stops at the text's end, where start = end + 1 would step past it.
        if (end == text.size()) break;
        start = end + 1;
    }
    return out;
}

std::optional<TypedReading> parse_typed_reading(std::string_view raw) {
    // Scanned by hand: std::regex recurses once per character, and a long paste into the
    // box overflowed the stack.
    const std::string_view text = trim(raw);
    // ASCII-only uppercasing, which is enough for N, S, E, W, B and Y.
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    // Consumes one character if it matches a or b in any case and returns it in upper case.
    // Otherwise it returns 0 and leaves i where it was.
    auto letter = [&](size_t& i, char a, char b) -> char {
        if (i >= text.size()) return 0;
        const char c = upper(text[i]);
        if (c != a && c != b) return 0;
        ++i;
        return c;
    };

    // Full form, ignoring case: an optional "[...]:" prefix, north, N or S, "by", east, E or W,
    // with blanks or tabs allowed between every two parts.
    size_t i = 0;
    bool full = true;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        // A '[' without a following ':' after its ']' makes full false. The loose form then starts
        // at '[' and fails too.
        full = close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == ':';
        i = full ? close + 2 : 0;
    }
    if (full) {
        skip_blanks(text, i);
        const int north = read_number(text, i);
        skip_blanks(text, i);
        // Each part is read only if the one before it matched, so one miss carries through to the
        // end: "150 n BY 1069 e" gives 150 N by 1069 E, while "150 x by 1069 e" leaves ew at 0.
        const char ns = north < 0 ? 0 : letter(i, 'N', 'S');
        skip_blanks(text, i);
        const bool by = ns && letter(i, 'B', 'B') && letter(i, 'Y', 'Y');
        skip_blanks(text, i);
        const int east = by ? read_number(text, i) : -1;
        skip_blanks(text, i);
        const char ew = east < 0 ? 0 : letter(i, 'E', 'W');
        skip_blanks(text, i);
        if (ew && i == text.size()) return TypedReading{north, east, ns, ew};
    }

    // Loose form: two numbers, north then east, apart by blanks or tabs and at most one comma.
    i = 0;
    const int north = read_number(text, i);
    if (north < 0) return std::nullopt;
    const size_t gap = i;
    int commas = 0;
    while (i < text.size() && (is_blank(text[i]) || text[i] == ',')) commas += text[i++] == ',';
    if (i == gap || commas > 1) return std::nullopt;
    const int east = read_number(text, i);
    if (east < 0 || i != text.size()) return std::nullopt;
    // Bare numbers are read as north and east.
    return TypedReading{north, east, 'N', 'E'};
}

// ---------------------------------------------------------------------------------------

FolderListing list_regular_files(const fs::path& folder) {
    FolderListing out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // The iterator can open a path that is not a directory by itself, so the path is checked again
    // and reported as "not a folder".
    if (!ec && !is_folder(folder)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        out.error = error_kind(ec);
        return out;
    }
    // An increment error ends the loop. The names gathered so far are then cleared below, so a
    // listing is complete or empty.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        // An entry whose type cannot be read is skipped, not reported.
        if (it->is_regular_file(type_ec)) out.names.push_back(path_to_utf8(it->path().filename()));
    }
    if (ec) {
        out.names.clear();
        out.error = error_kind(ec);
        return out;
    }
    out.ok = true;
    return out;
}

// The line grammar is pure ASCII, so the bytes are used as they stand: replacing invalid
// UTF-8 would change no match and cost a pass over every file.
Result<std::string> read_file_text(const fs::path& file, std::uintmax_t max_bytes) {
    using R = Result<std::string>;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);  // a folder is an error too
    if (ec) return R::failure(ec.message());
    // A file within the limit is read whole.
    if (size <= max_bytes) return read_whole_file(file, max_bytes);

    // errno is cleared first so a leftover value is not reported as the open's failure.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return R::failure(errno ? std::generic_category().message(errno) : "cannot open the file");
    // Only the last max_bytes are read: a 5 MiB file with the 4 MiB limit is read from its 1 MiB
    // mark.
    in.seekg(static_cast<std::streamoff>(size - max_bytes), std::ios::beg);
    std::string tail(static_cast<std::size_t>(max_bytes), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (in.bad()) return R::failure("read error");
    // gcount shortens the buffer if the file shrank between the size call and the read.
    tail.resize(static_cast<std::size_t>(in.gcount()));
    // The piece may start inside a line: begin after the first line end.
    std::size_t start = tail.find_first_of("\r\n");
    // A piece with no line end at all holds no whole line, so all of it is dropped and an empty
    // text is returned.
    if (start == std::string::npos)
        start = tail.size();
    else
        start += (tail[start] == '\r' && start + 1 < tail.size() && tail[start + 1] == '\n') ? 2 : 1;
    tail.erase(0, start);
    return tail;
}

std::optional<FileStamp> stat_file(const fs::path& file) {
    // Nanoseconds also on Windows, so two writes of equal size within one second still
    // count as a change.
    auto stamp = file_stamp(file);
    if (!stamp) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(stamp->size), stamp->modified_ns};
}

LocalDate local_today() { return date_of(local_now()); }

// ---------------------------------------------------------------------------------------

LogDirSearch search_log_dir(const fs::path& override_dir, const Environment& env) {
    LogDirSearch search;
    if (!override_dir.empty()) {
        // An override ends the search here, whether or not its folder exists.
        search.candidates.push_back({std::string(LABEL_CHOSEN), override_dir,
                                     is_folder(override_dir) ? "" : "that folder is not on this PC"});
        return search;
    }

    const MapGameOptions opts = read_map_game_options(env);
    search.log_text_on = opts.log_text_on();
    if (opts.bootstrap_read) search.options_config = opts.options_config;

    LogDirCandidate first{std::string(LABEL_CONFIG), std::nullopt, ""};
    if (!opts.bootstrap_read) {
        // Shows where the config was expected, so the player can look there.
        first.path = opts.bootstrap_path;
        first.verdict = "your game's config file is not there";
    } else if (!opts.redirect_on) {
        first.verdict = "your game's config does not redirect its logs";
    } else if (opts.redirect_folder.empty()) {
        first.verdict = "your game's config redirects its logs but names no folder";
    } else {
        // The folder the game was told to use is trusted on existence alone.
        first.path = path_from_utf8(opts.redirect_folder) / "Logs";
        if (!is_folder(*first.path)) first.verdict = "that folder is not on this PC";
    }
    search.candidates.push_back(first);
    // The game's own folder is tried only when the config route fails.
    if (first.ok()) return search;

    // The default place must prove itself by holding day logs.
    LogDirCandidate own{std::string(LABEL_GAME_FOLDER), game_dir(env) / "Logs", ""};
    const FolderListing listing = list_regular_files(*own.path);
    // A listing error counts the same as a folder without day logs.
    const bool has_logs = listing.ok && std::any_of(listing.names.begin(), listing.names.end(), [](const std::string& n) {
                              return parse_day_log_name(n).has_value();
                          });
    if (!has_logs) own.verdict = fmt::format("no {} files in it", LOG_FILE_SHAPE);
    search.candidates.push_back(std::move(own));
    return search;
}

std::optional<fs::path> resolve_log_dir(const fs::path& override_dir, const Environment& env) {
    return search_log_dir(override_dir, env).found();
}

// ---------------------------------------------------------------------------------------

SextantLogReader::SextantLogReader(std::optional<fs::path> log_dir, SextantHooks hooks)
    : log_dir_(std::move(log_dir)), hooks_(std::move(hooks)) {
    if (!hooks_.list_folder) hooks_.list_folder = list_regular_files;
    // Wrapped so the default MAX_SEXTANT_READ_BYTES limit applies.
    if (!hooks_.read_text) hooks_.read_text = [](const fs::path& file) { return read_file_text(file); };
    if (!hooks_.stat) hooks_.stat = stat_file;
    if (!hooks_.today) hooks_.today = local_today;
}

std::vector<Reading> SextantLogReader::readings_of(const std::string& name, const std::string& character,
                                                   LocalDate day) {
    // Only poll calls this, after it has checked that log_dir_ is set.
    const fs::path file = *log_dir_ / path_from_utf8(name);
    const std::optional<FileStamp> stamp = hooks_.stat(file);
    if (stamp) {
        const auto it = cache_.find(name);
        // The cache is keyed by file name alone. It is reused while size and mtime match, whatever
        // character or day is passed.
        if (it != cache_.end() && it->second.stamp == *stamp) return it->second.readings;
    }
    const Result<std::string> text = hooks_.read_text(file);
    if (!text) {
        // A failed read drops the entry, so the next poll reads the file again.
        cache_.erase(name);
        return {};
    }
    std::vector<Reading> readings = scan_text(*text, character, day);
    // Without a stamp the file is read again next poll: one passing error must not pin an
    // old position.
    if (stamp)
        cache_[name] = CacheEntry{*stamp, readings};
    else
        cache_.erase(name);
    return readings;
}

Status SextantLogReader::poll() {
    Status status;
    if (!log_dir_) {
        status.reason = fmt::format("{}: no Vessik log folder found", NO_LOG_DIR);
        return status;
    }
    const fs::path& folder = *log_dir_;
    status.log_dir = folder;
    const std::string folder_text = path_to_utf8(folder);

    const FolderListing listing = hooks_.list_folder(folder);
    if (!listing.ok) {
        status.reason = fmt::format("{}: {} unreadable ({})", NO_LOG_DIR, folder_text, listing.error);
        return status;
    }

    struct LogFile {
        std::string name;
        std::string character;
    };
    // Dates newest first; files of a date in listing order.
    std::map<LocalDate, std::vector<LogFile>, std::greater<>> by_date;
    bool any = false;
    const LocalDate today = hooks_.today();
    // Files dated earlier than today minus FALLBACK_DAYS are left out; a file exactly at the
    // cutoff is kept.
    const local_days cutoff = local_days{today} - days{FALLBACK_DAYS};
    for (const auto& name : listing.names) {
        const auto parsed = parse_day_log_name(name);
        if (!parsed) continue;
        const auto date = parse_date(parsed->date);
        if (!date) continue;
        // any is set before the cutoff test. A folder holding only old logs therefore gets the
        // no-log-today reason rather than no_log_dir.
        any = true;
        if (local_days{*date} < cutoff) continue;
        by_date[*date].push_back({name, parsed->character});
    }
    if (!any) {
        status.reason = fmt::format("{}: no {} files in {}", NO_LOG_DIR, LOG_FILE_SHAPE, folder_text);
        return status;
    }

    // last_write comes only from today's files.
    const auto today_files = by_date.find(today);
    if (today_files != by_date.end()) {
        std::optional<double> newest;
        for (const auto& f : today_files->second) {
            if (const auto st = hooks_.stat(folder / path_from_utf8(f.name))) {
                const double s = mtime_seconds(st->mtime);
                if (!newest || s > *newest) newest = s;
            }
        }
        // The range check keeps the cast to int64 from overflowing on an absurd modification time.
        if (newest && *newest > -9.2e18 && *newest < 9.2e18)
            status.last_write = local_time_from_unix(static_cast<std::int64_t>(std::floor(*newest)));
    }

    // Takes the latest stamp across every character's file of one date; on equal stamps the first
    // one found is kept.
    auto best_of = [&](LocalDate date, const std::vector<LogFile>& files) {
        std::optional<Reading> best;
        for (const auto& f : files)
            for (auto& r : readings_of(f.name, f.character, date))
                if (!best || r.stamp > best->stamp) best = std::move(r);
        return best;
    };

    // Dates run newest first, and the first date with any reading decides the result.
    for (auto it = by_date.begin(); it != by_date.end(); ++it) {
        std::optional<Reading> best = best_of(it->first, it->second);
        if (!best) continue;
        // Lines stamped just before midnight can land in the next day's file, so the day
        // before may hold the later reading.
        const auto older = std::next(it);
        // The day before is compared only when it is exactly one day older.
        if (older != by_date.end() && local_days{older->first} == local_days{it->first} - days{1}) {
            std::optional<Reading> previous = best_of(older->first, older->second);
            if (previous && previous->stamp > best->stamp) best = std::move(previous);
        }
        status.reading = std::move(best);
        return status;
    }

    // The reason token depends on whether a file for today was listed: NO_LOG_TODAY when none was,
    // NO_READING when today's files hold no reading.
    if (today_files == by_date.end()) {
        status.last_write.reset();
        status.reason = fmt::format("{}: no log for {} yet {} use a sextant in game", NO_LOG_TODAY,
                                    format_date(today), EM_DASH);
    } else {
        status.reason = fmt::format("{}: no sextant reading in the last {} days of logs {} use a sextant in game",
                                    NO_READING, FALLBACK_DAYS, EM_DASH);
    }
    return status;
}

}  // namespace vessik::map
