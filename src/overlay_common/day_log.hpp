#pragma once
// The game's day logs: one text file per local day and character,
//   "Log YYYY-MM-DD - <character>.txt", lines "[YYYY-MM-DD HH:MM:SS]:  <message>" ending in CR LF.
// The game flushes about every 90 s and a flush may stop in the middle of a line, so a
// follower only ever takes whole lines. Lines stamped just before midnight can sit in the
// next day's file: the time of an event comes from its stamp, never from the file name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "overlay_common/local_time.hpp"
#include "overlay_common/logging.hpp"
#include "base/utf8.hpp"

namespace vessik {

// ---------------------------------------------------------------------------------------
// Names and lines

// The parts of a day-log file name. `date` is the text as written (four, two and two
// digits; not checked against the calendar), `character` the name part as written.
struct DayLogName {
    std::string date;
    std::string character;
};

// "Log ", date, " - ", a name of one or more characters, ".txt", matched ignoring letter
// case over the whole name; none for any other name (hotkeys dumps included).
std::optional<DayLogName> parse_day_log_name(std::string_view file_name);

// Character names compare trimmed and ignoring letter case (ASCII, Latin, Greek and
// Cyrillic capitals): the file may carry the name in another case than the game shows.
bool same_character(std::string_view a, std::string_view b);

// White space (blank, tab, CR, LF, VT, FF) removed from both ends / the end.
std::string_view trim(std::string_view s);
std::string_view trim_right(std::string_view s);

// One log line: the line is trimmed, then "[", a stamp "YYYY-MM-DD HH:MM:SS" that is a real
// date and time, "]:", optional white space, and the message (the rest, possibly empty;
// trailing white space is already gone through the trim). `message` views into `line`.
struct DayLogLine {
    LocalTime stamp;
    std::string_view message;
};
std::optional<DayLogLine> parse_day_log_line(std::string_view line);

// Bytes of a log decoded as ASCII: every byte above 0x7F becomes U+FFFD (UTF-8 encoded).
std::string decode_ascii(std::string_view bytes);

// Splits at line ends, CR LF and a lone CR counting as LF. Views into `text`. A text ending
// in a line end yields a final empty line, which no reader takes.
std::vector<std::string_view> split_lines(std::string_view text);

// ---------------------------------------------------------------------------------------
// File-system seam of the follower (tests drive partial writes and truncations through it)

// The most a follower reads from a log in one look. A day's log is a few hundred
// kilobytes; a bigger one is caught up a piece per poll, never held whole.
inline constexpr std::size_t MAX_LOG_READ_BYTES = std::size_t{1} << 20;

class DayLogFiles {
public:
    virtual ~DayLogFiles() = default;
    // Current size in bytes; none when the file cannot be queried (gone, no access).
    virtual std::optional<std::uint64_t> size(const std::filesystem::path& file) = 0;
    // The bytes from `offset` on, at most `max_bytes` of them, the file opened read-only
    // and unlocked; or a short description of why not.
    virtual Result<std::string> read_from(const std::filesystem::path& file, std::uint64_t offset,
                                          std::size_t max_bytes) = 0;
    // Entry names (UTF-8) of a folder in listing order; none when the folder does not exist
    // or cannot be listed.
    virtual std::optional<std::vector<std::string>> list(const std::filesystem::path& folder) = 0;
};

// The real file system (std::filesystem and std::ifstream).
std::shared_ptr<DayLogFiles> real_day_log_files();

// ---------------------------------------------------------------------------------------
// Line readers the follower feeds

// One reader of the followed text. Everything it keeps is stored per date: the date text
// ("YYYY-MM-DD") of the file the text came from.
class DayLogReader {
public:
    virtual ~DayLogReader() = default;
    // Whole decoded lines (LF-separated, see split_lines) read from the file of `date`.
    // Stores what it finds under that date; returns true when it found anything.
    virtual bool take(const std::string& date, std::string_view text) = 0;
    // Forgets everything stored under `date` (the file shrank, or is read again from 0).
    virtual void drop(const std::string& date) = 0;
    // Forgets everything (the source changed).
    virtual void clear() = 0;
};

// Events of one kind per date, dates kept in the order they were first stored.
template <class Event>
class DatedEvents {
public:
    using Entry = std::pair<std::string, std::vector<Event>>;

    // Appends to the date's list; an empty batch does not create the date.
    void append(const std::string& date, std::vector<Event> events) {
        if (events.empty()) return;
        for (auto& e : entries_) {
            if (e.first == date) {
                for (auto& ev : events) e.second.push_back(std::move(ev));
                return;
            }
        }
        entries_.emplace_back(date, std::move(events));
    }
    void drop(const std::string& date) {
        std::erase_if(entries_, [&](const Entry& e) { return e.first == date; });
    }
    void clear() { entries_.clear(); }
    // The date's events, or none when nothing is stored under it.
    const std::vector<Event>* find(const std::string& date) const {
        for (const auto& e : entries_)
            if (e.first == date) return &e.second;
        return nullptr;
    }
    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

// A reader made of a text parser and a DatedEvents store: what each side stream is.
template <class Event>
class DayLogStream final : public DayLogReader {
public:
    using Parser = std::function<std::vector<Event>(std::string_view text)>;
    explicit DayLogStream(Parser parse) : parse_(std::move(parse)) {}

    bool take(const std::string& date, std::string_view text) override {
        std::vector<Event> found = parse_(text);
        const bool any = !found.empty();
        events_.append(date, std::move(found));
        return any;
    }
    void drop(const std::string& date) override { events_.drop(date); }
    void clear() override { events_.clear(); }
    const DatedEvents<Event>& events() const { return events_; }

private:
    Parser parse_;
    DatedEvents<Event> events_;
};

// ---------------------------------------------------------------------------------------
// The follower of today's file of one character

// Follows today's day log of one character, reading only bytes appended since the last
// look (MAX_LOG_READ_BYTES at most per look), and hands whole lines to its readers (in the order they were added). Not safe for
// concurrent calls. The cast tally builds on it: it adds its cast reader and the side
// streams and reads their stores.
class CastLogTail {
public:
    CastLogTail(std::filesystem::path log_dir, std::string character, LocalTime session_start,
                std::shared_ptr<DayLogFiles> files = real_day_log_files());

    void add_reader(std::shared_ptr<DayLogReader> reader);

    // Acts only when the folder (compared as its text) or the character changed: then both
    // are replaced, every reader is cleared and following starts over with the next poll.
    // session_start is kept. Returns whether anything changed.
    bool set_source(const std::filesystem::path& log_dir, const std::string& character);

    // The session starts again at `now`; stored events stay.
    void reset_session(LocalTime now) { session_start_ = now; }

    // The first entry of the folder, in listing order, that is a day-log name dated exactly
    // `today` ("YYYY-MM-DD") of the configured character; none for an empty folder setting,
    // a missing or unlistable folder, or no such entry.
    std::optional<std::filesystem::path> today_path(const std::string& today) const;

    // One look at the logs; true when anything read may have changed the counts.
    // Never throws; read failures are logged and count as "nothing changed".
    bool poll(LocalTime now);

    const std::filesystem::path& log_dir() const { return log_dir_; }
    const std::string& character() const { return character_; }
    LocalTime session_start() const { return session_start_; }
    const std::optional<std::string>& followed_date() const { return followed_date_; }
    const std::optional<std::filesystem::path>& followed_file() const { return followed_file_; }
    std::uint64_t offset() const { return offset_; }

    // Where the shrink and read-failure lines go ("hotkey_overlay.cast_log" by default).
    void set_logger(Logger logger) { log_ = std::move(logger); }

private:
    bool catch_up(const std::string& date);
    void follow(const std::string& date, std::filesystem::path file);
    void drop_date(const std::string& date);

    std::filesystem::path log_dir_;
    std::string character_;
    LocalTime session_start_;
    std::shared_ptr<DayLogFiles> files_;
    std::vector<std::shared_ptr<DayLogReader>> readers_;
    std::optional<std::string> followed_date_;
    std::optional<std::filesystem::path> followed_file_;
    std::uint64_t offset_ = 0;
    Logger log_{"hotkey_overlay.cast_log"};
};

}  // namespace vessik
