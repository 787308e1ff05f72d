/*
 * Exercises sextant readings from end to end: single log lines and user-typed text are parsed into
 * readings, and a poller picks the newest reading from a folder of per-day, per-character log
 * files. The poller is driven through hooks supplied by an in-memory folder, so tests can control
 * listing, reading, status queries and the current day, and can count reads to check its cache.
 * Each poll returns a status that holds either a reading or a prefixed reason, plus the folder and
 * the latest write time of today's files. Finding the log folder is tested on real scratch folders
 * with a fake environment, and reading only the tail of a huge file is tested on a real sparse
 * file.
 */
#include "map_overlay/sextant_reading.hpp"

#include <atomic>
#include <fstream>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "base/utf8.hpp"

#include "scratch_folder.hpp"
#include "local_times.hpp"

namespace vessik::map {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

using testing::at;
// `value()` throws on text `parse_date` rejects, so a mistyped date literal fails the test instead
// of passing silently.
LocalDate day(const char* text) { return parse_date(text).value(); }

// ---------------------------------------------------------------------------------------
// The logged line

TEST(SextantLine, OnlyTheGamesOwnWordingIsAReading) {
    // Rejected cases give only `line` and `ok`, so the numbers and letters are zero-initialised
    // and never compared.
    struct Case {
        const char* line;
        bool ok;
        int north, east;
        char ns, ew;
    };
    // Accepted: a tab, no space or two spaces after the colon, a trailing CR LF, leading zeros
    // (0150 becomes 150) and up to four digits. Rejected: a chat-style speaker prefix, lowercase
    // letters, "By", five digits, a letter joined to its number, trailing text, an impossible
    // month or hour, a leading space, and a missing colon.
    const Case cases[] = {
        {"[2024-05-01 20:14:03]: 64 N by 1296 E", true, 64, 1296, 'N', 'E'},
        {"[2024-05-01 20:14:03]:\t64 N by 1296 E\r\n", true, 64, 1296, 'N', 'E'},
        {"[2024-05-01 20:14:03]:64 N by 1296 E", true, 64, 1296, 'N', 'E'},
        {"[2024-05-01 20:14:03]:  9999 S\tby  0 W \t", true, 9999, 0, 'S', 'W'},
        {"[2024-05-01 20:14:03]:  0150 N by 1069 E", true, 150, 1069, 'N', 'E'},
        {"[2024-05-01 20:14:03]: (Mirela): 64 N by 1296 E", false},
        {"[2024-05-01 20:14:03]: 64 n by 1296 e", false},
        {"[2024-05-01 20:14:03]: 64 N By 1296 E", false},
        {"[2024-05-01 20:14:03]: 12345 N by 1296 E", false},
        {"[2024-05-01 20:14:03]: 64 N by 12960 E", false},
        {"[2024-05-01 20:14:03]: 64N by 1296 E", false},
        {"[2024-05-01 20:14:03]: 64 N by 1296E", false},
        {"[2024-05-01 20:14:03]: 64 N by 1296 E.", false},
        {"[2024-05-01 20:14:03]: 64 N by 1296 E x", false},
        {"[2024-13-01 20:14:03]: 64 N by 1296 E", false},
        {"[2024-05-01 25:14:03]: 64 N by 1296 E", false},
        {" [2024-05-01 20:14:03]: 64 N by 1296 E", false},
        {"[2024-05-01 20:14:03] 64 N by 1296 E", false},
    };
    for (const auto& c : cases) {
        // The log day is passed in as the day after the stamp, to show that it comes from the
        // caller and not from the bracketed stamp.
        const auto r = parse_line(c.line, "Corwen", day("2024-05-02"));
        ASSERT_EQ(r.has_value(), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(r->north, c.north) << c.line;
        EXPECT_EQ(r->east, c.east) << c.line;
        EXPECT_EQ(r->ns, c.ns) << c.line;
        EXPECT_EQ(r->ew, c.ew) << c.line;
        // Every accepted variant yields the same stamp, so whitespace handling never shifts the
        // time field.
        EXPECT_EQ(r->stamp, at("2024-05-01 20:14:03"));
        EXPECT_EQ(r->character, "Corwen");
        EXPECT_EQ(r->log_day, day("2024-05-02"));
    }
    // With no log day given, it falls back to the stamp's own date, 2024-05-01, unlike the
    // 2024-05-02 passed above.
    EXPECT_EQ(parse_line("[2024-05-01 20:14:03]: 64 N by 1296 E", "")->log_day, day("2024-05-01"));
}

TEST(SextantLine, ReadingTextAgeAndStaleness) {
    // Dereferenced directly because this exact line is accepted in the table above.
    const Reading r = *parse_line("[2024-05-01 20:14:03]: 64 N by 1296 E", "Corwen");
    EXPECT_EQ(r.text(), "64 N by 1296 E");
    // 20:29:03 minus 20:14:03 is 900 seconds. The next two checks show that the default limit
    // behaves as 900 seconds with a strict comparison: 900 is fresh and 901 is stale.
    EXPECT_EQ(r.age_s(at("2024-05-01 20:29:03")), 900);
    EXPECT_FALSE(r.is_stale(at("2024-05-01 20:29:03")));  // equal to the limit: fresh
    EXPECT_TRUE(r.is_stale(at("2024-05-01 20:29:04")));
    // A stamp later than "now" gives a negative age, and a negative age never counts as stale.
    EXPECT_EQ(r.age_s(at("2024-05-01 20:14:00")), -3);     // ahead of now: kept negative
    EXPECT_FALSE(r.is_stale(at("2024-05-01 20:14:00")));
    // A custom limit can be fractional: 61 seconds of age is over 60.5, so the reading is stale.
    EXPECT_TRUE(r.is_stale(at("2024-05-01 20:15:04"), 60.5));
}

// Opened in binary so the fixture's CR LF endings reach the scanner unchanged.
TEST(SextantLine, ScanFixtureDayLog) {
    std::ifstream in(fs::path(VESSIK_TEST_FIXTURES) / "game_files" / "Log 2024-05-01 - Corwen.txt",
                     std::ios::binary);
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto readings = scan_text(text, "Corwen", day("2024-05-01"));
    // Not the chat line, not the month-13 stamp, not the line cut off by a flush.
    ASSERT_EQ(readings.size(), 2u);
    // The results come out in file order, so the later stamp is last.
    EXPECT_EQ(readings[0].text(), "150 N by 1069 E");
    EXPECT_EQ(readings[1].text(), "64 N by 1296 E");
    EXPECT_EQ(readings[1].stamp, at("2024-05-01 20:14:03"));
}

// Typed text is more lenient than a logged line. Letters may be any case, spaces may be missing, a
// bracketed stamp prefix is skipped, and a bare pair of numbers separated by a space, comma or tab
// defaults to N and E.
TEST(TypedReading, WordingsTheUserMayTypeOrPaste) {
    struct Case {
        const char* text;
        std::optional<TypedReading> expected;
    };
    // A long paste must not exhaust the stack (a pattern matcher that recurses per character
    // did).
    const std::string long_prefix = "[" + std::string(200000, 'x') + "]: 64 N by 1296 E";
    const std::string long_gap = "64" + std::string(200000, ' ') + "N by 1296 E";
    // Rejected here: a semicolon separator, five digits, a missing east letter after "by", a
    // chat-style speaker prefix, a plain word, and empty text.
    const Case cases[] = {
        {long_prefix.c_str(), TypedReading{64, 1296, 'N', 'E'}},
        {long_gap.c_str(), TypedReading{64, 1296, 'N', 'E'}},
        {"150 N by 1069 E", TypedReading{150, 1069, 'N', 'E'}},
        {"  150n by1069e ", TypedReading{150, 1069, 'N', 'E'}},
        {"150NBY1069E", TypedReading{150, 1069, 'N', 'E'}},
        {"12 s by 34 w", TypedReading{12, 34, 'S', 'W'}},
        {"[2024-05-01 20:14:03]:  64 N by 1296 E", TypedReading{64, 1296, 'N', 'E'}},
        {"150 1069", TypedReading{150, 1069, 'N', 'E'}},
        {"150,1069", TypedReading{150, 1069, 'N', 'E'}},
        {"150 , 1069", TypedReading{150, 1069, 'N', 'E'}},
        {"150\t1069", TypedReading{150, 1069, 'N', 'E'}},
        {"150;1069", std::nullopt},
        {"12345 1069", std::nullopt},
        {"150 N by 1069", std::nullopt},
        {"(Mirela): 150 N by 1069 E", std::nullopt},
        {"Britain", std::nullopt},
        {"", std::nullopt},
    };
    // The comparison works on whole optionals, so a wrong letter or number fails just like a
    // missing result.
    for (const auto& c : cases) EXPECT_EQ(parse_typed_reading(c.text), c.expected) << c.text;
    // `text()` gives the canonical "N by E" wording, the same form the logged readings use.
    EXPECT_EQ(TypedReading(12, 34, 'S', 'W').text(), "12 S by 34 W");
}

// ---------------------------------------------------------------------------------------
// The reader over an in-memory folder

struct FakeFolder {
    // An empty `stamp` stands for a failed status query. `readable` set to false makes `read_text`
    // fail for that file only.
    struct File {
        std::string text;
        std::optional<FileStamp> stamp;
        bool readable = true;
    };
    // Kept as a vector, not a map, because the reader breaks equal stamps by the order it meets
    // files in the listing.
    std::vector<std::pair<std::string, File>> files;  // listing order
    LocalDate today = day("2024-05-01");
    bool listable = true;
    // Counts `read_text` calls per file name, failed ones included. The cache tests depend on
    // these counts.
    std::map<std::string, int> reads;

    // The stamp is built before `text` is moved from. Its size equals the text length, so
    // rewriting a file with text of the same length and the same mtime looks unchanged to the
    // reader.
    void put(const std::string& name, std::string text, std::int64_t mtime = 1714594443) {
        const FileStamp stamp{text.size(), mtime};
        for (auto& [n, f] : files)
            if (n == name) {
                // Replacing in place keeps the listing position. The brace assignment also resets
                // `readable` to true.
                f = {std::move(text), stamp};
                return;
            }
        files.push_back({name, {std::move(text), stamp}});
    }
    // Throws for an unknown name, so any hook asking about a file that was never listed fails the
    // test loudly.
    File& file(const std::string& name) {
        for (auto& [n, f] : files)
            if (n == name) return f;
        throw std::logic_error("no such fake file");
    }

    // Every hook captures `this`, so the folder must outlive any reader built from these hooks.
    SextantHooks hooks() {
        SextantHooks h;
        // The path is ignored. When `listable` is false the listing carries only an error, and
        // `ok` stays unset.
        h.list_folder = [this](const fs::path&) {
            FolderListing out;
            if (!listable) {
                out.error = "access denied";
                return out;
            }
            out.ok = true;
            for (const auto& [n, f] : files) out.names.push_back(n);
            return out;
        };
        // Looks the file up by file name alone, and counts the attempt before checking whether it
        // is readable.
        h.read_text = [this](const fs::path& p) -> Result<std::string> {
            const std::string name = path_to_utf8(p.filename());
            ++reads[name];
            const File& f = file(name);
            if (!f.readable) return Result<std::string>::failure("sharing violation");
            return f.text;
        };
        h.stat = [this](const fs::path& p) { return file(path_to_utf8(p.filename())).stamp; };
        h.today = [this] { return today; };
        return h;
    }
};

// Builds a line in the game's form, two spaces after the colon and CR LF at the end, which
// `parse_line` accepts.
std::string line(const char* stamp, const char* message) {
    return std::string("[") + stamp + "]:  " + message + "\r\n";
}

TEST(SextantLogReader, ReasonsWhenThereIsNoReading) {
    // With no folder at all, the reason carries the `no_log_dir` prefix and no path.
    EXPECT_EQ(SextantLogReader(std::nullopt).poll().reason, "no_log_dir: no Vessik log folder found");

    FakeFolder folder;
    folder.listable = false;
    const fs::path dir = "/logs";
    // A folder that cannot be listed reports its path and the listing error, and still records
    // `log_dir`.
    const Status unreadable = SextantLogReader(dir, folder.hooks()).poll();
    EXPECT_EQ(unreadable.reason, "no_log_dir: " + path_to_utf8(dir) + " unreadable (access denied)");
    EXPECT_EQ(unreadable.log_dir, dir);

    folder.listable = true;
    // Neither a differently named file nor a log whose name holds an impossible date (February 30)
    // counts as a log file.
    folder.put("Hotkeys 2024-05-01 - Corwen.txt", "");
    folder.put("Log 2024-02-30 - Corwen.txt", line("2024-02-28 10:00:00", "1 N by 1 E"));
    EXPECT_EQ(SextantLogReader(dir, folder.hooks()).poll().reason,
              "no_log_dir: no 'Log <date> - <name>.txt' files in " + path_to_utf8(dir));

    // Files, but all older than fourteen days.
    folder.put("Log 2024-04-16 - Corwen.txt", line("2024-04-16 10:00:00", "1 N by 1 E"));
    const Status old = SextantLogReader(dir, folder.hooks()).poll();
    // With no file for today, there is no `last_write` to report.
    EXPECT_EQ(old.reason, "no_log_today: no log for 2024-05-01 yet \xE2\x80\x94 use a sextant in game");
    EXPECT_FALSE(old.ok());
    EXPECT_EQ(old.last_write, std::nullopt);

    // Today's file exists but holds no reading.
    folder.put("Log 2024-05-01 - Corwen.txt", line("2024-05-01 10:00:00", "You see: a rabbit"));
    // Today's file exists, so `last_write` comes from its mtime, the default one `put` uses.
    const Status none = SextantLogReader(dir, folder.hooks()).poll();
    EXPECT_EQ(none.reason,
              "no_reading: no sextant reading in the last 14 days of logs \xE2\x80\x94 use a sextant in game");
    EXPECT_EQ(none.last_write, local_time_from_unix(1714594443));
}

// 2024-04-17 is exactly fourteen days before the fake today, and its reading is still returned
// with an empty reason.
TEST(SextantLogReader, FourteenDaysBackIsStillTaken) {
    FakeFolder folder;
    folder.put("Log 2024-04-17 - Corwen.txt", line("2024-04-17 10:00:00", "7 N by 8 E"));
    const Status s = SextantLogReader("/logs", folder.hooks()).poll();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.reading->text(), "7 N by 8 E");
    EXPECT_TRUE(s.reason.empty());
}

// The file name is matched without regard to case ("log", ".TXT"), and the character name is kept
// as the name spells it.
TEST(SextantLogReader, LatestStampAcrossCharactersWins) {
    FakeFolder folder;
    folder.put("Log 2024-05-01 - Corwen.txt",
               line("2024-05-01 10:00:00", "1 N by 1 E") + line("2024-05-01 12:00:00", "2 N by 2 E"));
    folder.put("log 2024-05-01 - mirela.TXT",
               line("2024-05-01 11:00:00", "3 N by 3 E") + line("2024-05-01 12:00:05", "4 S by 4 W"));
    folder.put("Log 2024-05-01 - Tamsin.txt", line("2024-05-01 12:00:05", "5 N by 5 E"));
    const Status s = SextantLogReader("/logs", folder.hooks()).poll();
    ASSERT_TRUE(s.ok());
    // Two files tie at 12:00:05. The lowercase file comes earlier in the listing, so its reading
    // wins.
    EXPECT_EQ(s.reading->text(), "4 S by 4 W");  // equal stamps: the first one met
    EXPECT_EQ(s.reading->character, "mirela");
    EXPECT_EQ(s.reading->log_day, day("2024-05-01"));
    EXPECT_EQ(s.log_dir, fs::path("/logs"));
}

// A reading stamped just before midnight can sit in the next day's file, so the day before the
// newest date is also scanned.
TEST(SextantLogReader, PreviousDayIsConsultedAcrossMidnight) {
    FakeFolder folder;
    // Stamped before midnight, written into the next day's file.
    folder.put("Log 2024-05-01 - Corwen.txt", line("2024-04-30 23:59:50", "10 N by 10 E"));
    folder.put("Log 2024-04-30 - Corwen.txt", line("2024-04-30 23:00:00", "9 N by 9 E"));
    Status s = SextantLogReader("/logs", folder.hooks()).poll();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.reading->text(), "10 N by 10 E");
    EXPECT_EQ(s.reading->log_day, day("2024-05-01"));
    // 23:59:50 to 00:00:10 of the next day is 20 seconds.
    EXPECT_EQ(s.reading->age_s(at("2024-05-01 00:00:10")), 20);

    // The newest date's best reading is older than the day before's: the later one wins.
    folder.put("Log 2024-04-30 - Corwen.txt", line("2024-04-30 23:59:55", "11 N by 11 E"));
    s = SextantLogReader("/logs", folder.hooks()).poll();
    EXPECT_EQ(s.reading->text(), "11 N by 11 E");

    // Equal stamps: the day before must be strictly later to win.
    folder.put("Log 2024-04-30 - Corwen.txt", line("2024-04-30 23:59:50", "11 N by 11 E"));
    s = SextantLogReader("/logs", folder.hooks()).poll();
    EXPECT_EQ(s.reading->text(), "10 N by 10 E");

    // A gap of more than a day: the older date is not looked at.
    folder.files.clear();
    // 05-01 and 04-29 are not adjacent, so 04-29 is skipped even though its 09:00 stamp is later
    // than 08:00.
    folder.put("Log 2024-05-01 - Corwen.txt", line("2024-04-29 08:00:00", "10 N by 10 E"));
    folder.put("Log 2024-04-29 - Corwen.txt", line("2024-04-29 09:00:00", "12 N by 12 E"));
    s = SextantLogReader("/logs", folder.hooks()).poll();
    EXPECT_EQ(s.reading->text(), "10 N by 10 E");
}

// Today's files hold no reading, but they still set `last_write`. The expected value shows that
// the nanosecond mtime is reduced to whole seconds and that the later of the two files is chosen.
TEST(SextantLogReader, YesterdaysReadingWithTodaysLastWrite) {
    FakeFolder folder;
    folder.put("Log 2024-05-01 - Corwen.txt", line("2024-05-01 09:00:00", "You see: a rabbit"),
               1714554000'123456789LL);  // nanoseconds
    folder.put("Log 2024-05-01 - Mirela.txt", "", 1714550000);  // seconds
    folder.put("Log 2024-04-30 - Corwen.txt", line("2024-04-30 18:00:00", "64 N by 1296 E"));
    const Status s = SextantLogReader("/logs", folder.hooks()).poll();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.reading->text(), "64 N by 1296 E");
    // A reading from the previous evening is well past the default limit by the next morning.
    EXPECT_TRUE(s.reading->is_stale(at("2024-05-01 09:00:00")));
    EXPECT_EQ(s.last_write, local_time_from_unix(1714554000));
}

TEST(SextantLogReader, UnchangedFilesComeFromTheCache) {
    FakeFolder folder;
    const std::string name = "Log 2024-05-01 - Corwen.txt";
    folder.put(name, line("2024-05-01 10:00:00", "1 N by 1 E"));
    SextantLogReader reader("/logs", folder.hooks());
    EXPECT_EQ(reader.poll().reading->text(), "1 N by 1 E");
    EXPECT_EQ(reader.poll().reading->text(), "1 N by 1 E");
    // The second poll sees the same stamp and uses the cached result, so the file is read only
    // once.
    EXPECT_EQ(folder.reads[name], 1);

    // Same size, new modification time: read again.
    folder.put(name, line("2024-05-01 10:00:01", "2 N by 2 E"), 1714594444);
    EXPECT_EQ(reader.poll().reading->text(), "2 N by 2 E");
    EXPECT_EQ(folder.reads[name], 2);

    // A failed status query is never cached.
    folder.file(name).stamp.reset();
    reader.poll();
    reader.poll();
    EXPECT_EQ(folder.reads[name], 4);

    // A passing status failure must not leave the old position cached under its old key.
    folder.put(name, line("2024-05-01 10:00:00", "1 N by 1 E"), 1714594443);
    EXPECT_EQ(reader.poll().reading->text(), "1 N by 1 E");
    // New content with the same size and mtime, read during a status failure. Once the stamp
    // returns, the old entry under that key must not bring back "1 N by 1 E".
    folder.put(name, line("2024-05-01 10:00:09", "8 N by 8 E"), 1714594443);
    folder.file(name).stamp.reset();
    EXPECT_EQ(reader.poll().reading->text(), "8 N by 8 E");
    folder.file(name).stamp = FileStamp{folder.file(name).text.size(), 1714594443};
    EXPECT_EQ(reader.poll().reading->text(), "8 N by 8 E");

    // An unreadable file gives nothing and is tried again next time.
    folder.put(name, line("2024-05-01 10:00:02", "3 N by 3 E"), 1714594445);
    folder.file(name).readable = false;
    EXPECT_EQ(reader.poll().reason,
              "no_reading: no sextant reading in the last 14 days of logs \xE2\x80\x94 use a sextant in game");
    folder.file(name).readable = true;
    EXPECT_EQ(reader.poll().reading->text(), "3 N by 3 E");
}

// Five files for each of fourteen days makes 70 files. The chat-style lines are not readings, so
// no date stops the walk early.
TEST(SextantLogReader, PollOverUnchangedFilesReadsNone) {
    // Fourteen days of five characters; only the oldest day has a reading, so every file is
    // walked on every poll.
    FakeFolder folder;
    for (int back = 0; back < 14; ++back) {
        // Counts back from the fake today through `local_days`, so month boundaries are handled by
        // the calendar arithmetic.
        const std::string date = format_date(LocalDate{local_days{folder.today} - days{back}});
        for (const char* character : {"Corwen", "Mirela", "Tamsin", "Oswin", "Ysolde"})
            folder.put("Log " + date + " - " + character + ".txt",
                       line((date + " 12:00:00").c_str(), back == 13 ? "5 N by 5 E" : "(Mirela): 6 N by 6 E"));
    }
    SextantLogReader reader("/logs", folder.hooks());
    EXPECT_EQ(reader.poll().reading->text(), "5 N by 5 E");
    // The first poll reads each file exactly once.
    EXPECT_EQ(folder.reads.size(), 70u);

    folder.reads.clear();
    EXPECT_EQ(reader.poll().reading->text(), "5 N by 5 E");
    // On a second poll every stamp is unchanged, so no file is read at all.
    EXPECT_TRUE(folder.reads.empty());
}

// The two newest adjacent dates already hold readings, so the older 04-28 file is never read.
// `reads[...]` defaults to zero when the file was never touched.
TEST(SextantLogReader, OlderDatesAreNotQueriedWhileRecentReadingsExist) {
    FakeFolder folder;
    folder.put("Log 2024-05-01 - Corwen.txt", line("2024-05-01 10:00:00", "1 N by 1 E"));
    folder.put("Log 2024-04-30 - Corwen.txt", line("2024-04-30 10:00:00", "2 N by 2 E"));
    folder.put("Log 2024-04-28 - Corwen.txt", line("2024-04-28 10:00:00", "3 N by 3 E"));
    SextantLogReader("/logs", folder.hooks()).poll();
    EXPECT_EQ(folder.reads["Log 2024-04-28 - Corwen.txt"], 0);
}

// ---------------------------------------------------------------------------------------
// Finding the folder, on real folders

class GameFolders {
public:
    // Builds a scratch root whose `local` folder stands in for LOCALAPPDATA. The search receives
    // this environment, not the process's own.
    GameFolders() : root_(scratch_.path()) {
        fs::create_directories(root_ / "local");
        env_ = {{"LOCALAPPDATA", path_to_utf8(root_ / "local")}};
    }
    const Environment& env() const { return env_; }
    fs::path game() const { return root_ / "local" / "Vessik_BE"; }
    fs::path moved() const { return root_ / "moved"; }
    void write(const fs::path& file, const std::string& text) const { testing::write_text(file, text); }

private:
    testing::ScratchFolder scratch_;
    fs::path root_;
    Environment env_;
};

// A folder the user chose is the only candidate, even while the game's own folder holds a log. A
// missing choice yields no folder, and so the reader reports that no folder was found.
TEST(LogDirSearch, ChosenFolderIsTheOnlyCandidate) {
    GameFolders g;
    g.write(g.game() / "Logs" / "Log 2024-05-01 - Corwen.txt", "");
    const fs::path missing = g.moved() / "nowhere";
    const LogDirSearch s = search_log_dir(missing, g.env());
    ASSERT_EQ(s.candidates.size(), 1u);
    EXPECT_EQ(s.candidates[0].label, "the folder you chose");
    EXPECT_EQ(s.candidates[0].path, missing);
    EXPECT_EQ(s.candidates[0].verdict, "that folder is not on this PC");
    EXPECT_EQ(s.found(), std::nullopt);
    EXPECT_EQ(s.log_text_on, std::nullopt);
    EXPECT_EQ(s.options_config, std::nullopt);
    EXPECT_EQ(SextantLogReader(resolve_log_dir(missing, g.env())).poll().reason,
              "no_log_dir: no Vessik log folder found");

    fs::create_directories(g.moved());
    // Once the chosen folder exists, it is resolved as is, even though it holds no log files.
    EXPECT_EQ(resolve_log_dir(g.moved(), g.env()), g.moved());
}

// Each case writes the game's config, with '@' replaced by the path of the moved folder. The
// config candidate always comes first, and the game's own Logs folder comes second unless the
// redirect is accepted.
TEST(LogDirSearch, ConfigVerdictsThenTheGamesOwnFolder) {
    struct Case {
        const char* bootstrap;  // null: no config file
        bool moved_logs_exist;
        bool own_logs;
        const char* config_verdict;
        bool accepted_redirect;
    };
    // A USE_OPTIONAL_PATH value of 2 does not redirect. "yes " and " @ " are accepted, which shows
    // that values are trimmed, and the redirect is accepted even when its Logs folder is empty.
    const Case cases[] = {
        {nullptr, false, false, "your game's config file is not there", false},
        {"OPTION_LOG_TEXT=1\r\n", false, true, "your game's config does not redirect its logs", false},
        {"USE_OPTIONAL_PATH=2\r\nOPTIONAL_PATH=@\r\n", true, false, "your game's config does not redirect its logs", false},
        {"USE_OPTIONAL_PATH=1\r\nOPTIONAL_PATH= \r\n", false, false,
         "your game's config redirects its logs but names no folder", false},
        {"USE_OPTIONAL_PATH=1\r\nOPTIONAL_PATH=@\r\n", false, true, "that folder is not on this PC", false},
        {"USE_OPTIONAL_PATH=yes \r\nOPTIONAL_PATH= @ \r\n", true, false, "", true},
    };
    for (const auto& c : cases) {
        GameFolders g;
        SCOPED_TRACE(c.bootstrap ? c.bootstrap : "(no config)");
        if (c.bootstrap) {
            std::string text = c.bootstrap;
            if (const auto at_sign = text.find('@'); at_sign != std::string::npos)
                text.replace(at_sign, 1, path_to_utf8(g.moved()));
            g.write(g.game() / "config.cfg", text);
        }
        if (c.moved_logs_exist) fs::create_directories(g.moved() / "Logs");  // empty: still accepted
        if (c.own_logs) g.write(g.game() / "Logs" / "log 2024-05-01 - corwen.TXT", "");

        // An empty chosen path means the user made no choice, so the config and then the game
        // folder are searched.
        const LogDirSearch s = search_log_dir("", g.env());
        ASSERT_FALSE(s.candidates.empty());
        EXPECT_EQ(s.candidates[0].label, "the folder your game's config points at");
        EXPECT_EQ(s.candidates[0].verdict, c.config_verdict);
        if (c.accepted_redirect) {
            ASSERT_EQ(s.candidates.size(), 1u);
            EXPECT_EQ(s.found(), g.moved() / "Logs");
            continue;
        }
        if (!c.bootstrap) {
            EXPECT_EQ(s.candidates[0].path, g.game() / "config.cfg");
        }
        ASSERT_EQ(s.candidates.size(), 2u);
        EXPECT_EQ(s.candidates[1].label, "the game's own folder");
        EXPECT_EQ(s.candidates[1].path, g.game() / "Logs");
        EXPECT_EQ(s.candidates[1].verdict, c.own_logs ? "" : "no 'Log <date> - <name>.txt' files in it");
        EXPECT_EQ(s.found(), c.own_logs ? std::optional(g.game() / "Logs") : std::nullopt);
    }
}

// The logging switch is read from whichever config the search consulted last. Once the redirected
// folder has its own config, that file decides, and it accepts "Yes" as true.
TEST(LogDirSearch, LoggingSwitchComesFromTheConsultedConfig) {
    GameFolders g;
    EXPECT_EQ(search_log_dir("", g.env()).log_text_on, std::nullopt);

    g.write(g.game() / "config.cfg", "OPTION_LOG_TEXT=0\r\nUSE_OPTIONAL_PATH=1\r\nOPTIONAL_PATH=" +
                                         path_to_utf8(g.moved()) + "\r\n");
    LogDirSearch s = search_log_dir("", g.env());
    EXPECT_EQ(s.log_text_on, false);
    EXPECT_EQ(s.options_config, g.game() / "config.cfg");

    g.write(g.moved() / "config.cfg", "OPTION_LOG_TEXT=Yes\r\n");
    s = search_log_dir("", g.env());
    EXPECT_EQ(s.log_text_on, true);
    EXPECT_EQ(s.options_config, g.moved() / "config.cfg");

    // The redirected config lacks the option, and the game config's 0 is not used as a fallback,
    // so the switch is unknown.
    g.write(g.moved() / "config.cfg", "UI_FONT=x\r\n");
    EXPECT_EQ(search_log_dir("", g.env()).log_text_on, std::nullopt);
}

// The redirect's Logs folder is resolved even though it is empty, and the poll then names that
// folder in a no-files reason.
TEST(LogDirSearch, RedirectFolderWithoutLogsIsAcceptedAndThePollSaysSo) {
    GameFolders g;
    g.write(g.game() / "config.cfg", "USE_OPTIONAL_PATH=1\r\nOPTIONAL_PATH=" + path_to_utf8(g.moved()) + "\r\n");
    fs::create_directories(g.moved() / "Logs");
    const auto dir = resolve_log_dir("", g.env());
    ASSERT_EQ(dir, g.moved() / "Logs");
    EXPECT_EQ(SextantLogReader(dir).poll().reason,
              "no_log_dir: no 'Log <date> - <name>.txt' files in " + path_to_utf8(*dir));
}

// Goes through the default hooks on real files, using the real local date for the file name and
// stamp.
TEST(SextantLogReader, RealFilesThroughTheDefaultHooks) {
    GameFolders g;
    const fs::path logs = g.moved();
    const std::string today = format_date(local_today());
    g.write(logs / ("Log " + today + " - Corwen.txt"), "[" + today + " 00:00:01]:  64 N by 1296 E\r\n");
    SextantLogReader reader(logs);
    const Status s = reader.poll();
    ASSERT_TRUE(s.ok()) << s.reason;
    EXPECT_EQ(s.reading->text(), "64 N by 1296 E");
    EXPECT_EQ(s.reading->character, "Corwen");
    ASSERT_TRUE(s.last_write);
    // Allows an hour between the real mtime and now, so clock and file-system differences do not
    // fail the test.
    EXPECT_LE(std::chrono::abs(*s.last_write - local_now()), std::chrono::seconds(3600));
}

// After the first line, 50 MB of sparse bytes follow with no line end. The default limit reads
// only the end of the file and drops everything before the first complete line, including the
// partial "tail of a long line".
TEST(SextantLogReader, OfAHugeLogOnlyTheEndIsReadFromALineStart) {
    testing::ScratchFolder dir;
    const fs::path file = dir / "Log 2024-05-01 - Corwen.txt";
    testing::write_text(file, line("2024-05-01 10:00:00", "1 N by 1 E"));
    fs::resize_file(file, 50'000'000);  // sparse: no line end for 50 MB
    {
        std::ofstream(file, std::ios::binary | std::ios::app)
            << "tail of a long line\r\n" << line("2024-05-01 12:00:00", "2 N by 2 E");
    }
    const auto text = read_file_text(file);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_LE(text->size(), MAX_SEXTANT_READ_BYTES);
    EXPECT_EQ(*text, line("2024-05-01 12:00:00", "2 N by 2 E"));

    // A limit equal to the file size returns the whole file. A missing file gives a failed result.
    const auto small = read_file_text(file, fs::file_size(file));
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small->size(), fs::file_size(file));
    EXPECT_FALSE(read_file_text(dir / "missing.txt").ok());
}

}  // namespace
}  // namespace vessik::map
