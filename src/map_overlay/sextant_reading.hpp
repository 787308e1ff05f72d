#pragma once
// "You are here" comes from the sextant readings the game writes into its day logs
// ("[2024-05-01 20:14:03]:  64 N by 1296 E"), never from the screen. This finds the log
// folder, reads the last fourteen days of every character's logs and returns the newest
// reading, or a reason naming the step that failed. It only reads the game's files.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "overlay_common/game_config.hpp"
#include "overlay_common/local_time.hpp"

namespace vessik::map {

inline constexpr int FALLBACK_DAYS = 14;
inline constexpr double STALE_AFTER_S = 900;
inline constexpr double FLUSH_PERIOD_S = 90.0;

inline constexpr std::string_view NO_LOG_DIR = "no_log_dir";
inline constexpr std::string_view NO_LOG_TODAY = "no_log_today";
inline constexpr std::string_view NO_READING = "no_reading";

inline constexpr std::string_view LOG_TEXT_KEY = "OPTION_LOG_TEXT";
inline constexpr std::string_view LOG_TEXT_MENU_PATH = "Options -> Log Text -> Enabled";
inline constexpr std::string_view SPLIT_MENU_ITEM = "Split per character";
inline constexpr std::string_view LOG_FILE_SHAPE = "'Log <date> - <name>.txt'";

// Labels of the places the folder search looks.
inline constexpr std::string_view LABEL_CHOSEN = "the folder you chose";
inline constexpr std::string_view LABEL_CONFIG = "the folder your game's config points at";
inline constexpr std::string_view LABEL_GAME_FOLDER = "the game's own folder";

// One sextant reading found in a day log.
struct Reading {
    int north = 0;
    int east = 0;
    char ns = 'N';
    char ew = 'E';
    LocalTime stamp{};      // the time in the line's brackets
    std::string character;  // the name part of the file name; may be empty
    LocalDate log_day{};    // the file's date; says only which file the line was in

    // "64 N by 1296 E"
    std::string text() const;
    // Seconds from the stamp to now; negative when the stamp lies ahead (kept as is).
    std::int64_t age_s(LocalTime now) const;
    // Older than the limit; an age equal to the limit, or negative, is fresh.
    bool is_stale(LocalTime now, double limit_s) const;
    bool is_stale(LocalTime now) const { return is_stale(now, STALE_AFTER_S); }
    bool operator==(const Reading&) const = default;
};

// A reading the user typed: no stamp and no character, so it never passes for a measured one.
struct TypedReading {
    int north = 0;
    int east = 0;
    char ns = 'N';
    char ew = 'E';
    std::string text() const;
    bool operator==(const TypedReading&) const = default;
};

// The result of one poll: exactly one of reading and reason is set.
struct Status {
    std::optional<Reading> reading;
    std::string reason;  // "<token>: <words>"; empty when there is a reading
    std::optional<std::filesystem::path> log_dir;
    std::optional<LocalTime> last_write;  // newest modification among today's files
    bool ok() const { return reading.has_value(); }
};

// One place the folder search looked.
struct LogDirCandidate {
    std::string label;
    std::optional<std::filesystem::path> path;
    std::string verdict;  // empty when this is the answer; otherwise advice for a player
    bool ok() const { return verdict.empty(); }
};

struct LogDirSearch {
    std::vector<LogDirCandidate> candidates;  // in the order tried
    std::optional<bool> log_text_on;          // the game's text logging switch, when stated
    std::optional<std::filesystem::path> options_config;  // where log_text_on was read
    std::optional<std::filesystem::path> found() const;
};

// Never fails. A non-empty override is the only candidate: the app never silently follows
// another folder than the one the user chose.
LogDirSearch search_log_dir(const std::filesystem::path& override_dir,
                            const Environment& env = process_environment());
// found() of search_log_dir.
std::optional<std::filesystem::path> resolve_log_dir(const std::filesystem::path& override_dir,
                                                     const Environment& env = process_environment());

// A sextant line exactly as the game writes it; none for anything else, including another
// player saying the same words in chat. log_day defaults to the stamp's date.
std::optional<Reading> parse_line(std::string_view line, std::string_view character,
                                  std::optional<LocalDate> log_day = std::nullopt);
// Every reading of a text, in line order.
std::vector<Reading> scan_text(std::string_view text, std::string_view character,
                               std::optional<LocalDate> log_day = std::nullopt);
// "150 N by 1069 E" in any letter case and spacing, a pasted log line, or two bare numbers
// ("150 1069", "150,1069") read as north and east.
std::optional<TypedReading> parse_typed_reading(std::string_view text);

// File size and modification time as the reader's cache keys them. mtime counts
// nanoseconds when above 10^12, seconds otherwise.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    bool operator==(const FileStamp&) const = default;
};

// Names of a folder's regular files, or the kind of failure ("access denied", ...).
struct FolderListing {
    bool ok = false;
    std::vector<std::string> names;  // UTF-8, in listing order
    std::string error;
};

// Every file-system and calendar access of the reader; empty members use the real ones.
struct SextantHooks {
    std::function<FolderListing(const std::filesystem::path&)> list_folder;
    std::function<Result<std::string>(const std::filesystem::path&)> read_text;
    std::function<std::optional<FileStamp>(const std::filesystem::path&)> stat;
    std::function<LocalDate()> today;
};

// Reads one log folder. Not safe for concurrent calls (the cache changes during poll).
class SextantLogReader {
public:
    explicit SextantLogReader(std::optional<std::filesystem::path> log_dir, SextantHooks hooks = {});

    Status poll();
    const std::optional<std::filesystem::path>& log_dir() const { return log_dir_; }

private:
    struct CacheEntry {
        FileStamp stamp;
        std::vector<Reading> readings;
    };
    std::vector<Reading> readings_of(const std::string& name, const std::string& character,
                                     LocalDate day);

    std::optional<std::filesystem::path> log_dir_;
    SextantHooks hooks_;
    std::map<std::string, CacheEntry> cache_;
};

// The most of one log the reader reads. A day's log is a few hundred kilobytes; of a larger
// one only the end is read, from its first line start on: lines come in time order, so
// the newest reading is there.
inline constexpr std::uintmax_t MAX_SEXTANT_READ_BYTES = std::uintmax_t{4} << 20;

// The real hooks.
FolderListing list_regular_files(const std::filesystem::path& folder);
Result<std::string> read_file_text(const std::filesystem::path& file,
                                   std::uintmax_t max_bytes = MAX_SEXTANT_READ_BYTES);
std::optional<FileStamp> stat_file(const std::filesystem::path& file);
LocalDate local_today();

}  // namespace vessik::map
