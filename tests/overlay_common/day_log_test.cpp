/*
 * Checks the day log pieces and the follower built on them. parse_day_log_name takes apart "Log
 * YYYY-MM-DD - character.txt" names, and same_character compares character names.
 * parse_day_log_line checks the "[date time]:" stamp on each line, and split_lines and
 * decode_ascii cut and clean text. CastLogTail picks the set character's file for the current date
 * in a folder and keeps a byte offset into it. Each poll reads only newly appended complete lines
 * and hands them to every registered DayLogReader under the file's date. It handles shrinking
 * files, midnight roll-over, read failures and huge files read at most MAX_LOG_READ_BYTES at a
 * time. Injected DayLogFiles stand between the follower and the disk so failures can be forced and
 * calls counted.
 */
#include "overlay_common/day_log.hpp"

#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.hpp"
#include "counting_day_log_files.hpp"
#include "local_times.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

using testing::at;

// ---------------------------------------------------------------------------------------
// Names and lines

TEST(DayLogName, GrammarIsWholeNameIgnoringCase) {
    // date and character are checked only for cases where ok is true.
    struct Case {
        const char* name;
        bool ok;
        const char* date;
        const char* character;
    };
    // The word "Log" and the ".txt" ending match in any case. The separators must be exactly one
    // space and " - ". The date is checked for digit shape only, so 2024-13-45 passes. The
    // character is the non-empty rest, taken verbatim, including inner " - " and spaces at either
    // end.
    const Case cases[] = {
        {"Log 2024-05-01 - Corwen.txt", true, "2024-05-01", "Corwen"},
        {"log 2024-05-01 - corwen.TXT", true, "2024-05-01", "corwen"},
        {"Log 2024-05-01 - Sir Corwen - the Bold.txt", true, "2024-05-01", "Sir Corwen - the Bold"},
        {"Log 2024-05-01 -  Corwen .txt", true, "2024-05-01", " Corwen "},
        {"Log 2024-13-45 - Corwen.txt", true, "2024-13-45", "Corwen"},  // shape only here
        {"Log 2024-05-01 - .txt", false, "", ""},
        {"Log 2024-5-01 - Corwen.txt", false, "", ""},
        {"Log 2024-05-01 -Corwen.txt", false, "", ""},
        {"Log 2024-05-01 - Corwen.txt.bak", false, "", ""},
        {"Log  2024-05-01 - Corwen.txt", false, "", ""},
        {"Hotkeys 2024-05-01 - Corwen.txt", false, "", ""},
        {"Log 2024-05-01 - Corwen.log", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_day_log_name(c.name);
        // ASSERT stops the test on a presence mismatch, so dereferencing parsed below only happens
        // when a value exists.
        ASSERT_EQ(parsed.has_value(), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(parsed->date, c.date) << c.name;
        EXPECT_EQ(parsed->character, c.character) << c.name;
    }
}

TEST(DayLogName, CharactersCompareTrimmedIgnoringCase) {
    // Names compare after trimming outer whitespace and ignoring case, including for non-ASCII
    // letters. Inner spaces still count, and an empty name matches nothing.
    EXPECT_TRUE(same_character(" Corwen ", "corwen"));
    EXPECT_TRUE(same_character("CORWEN", "Corwen\t"));
    EXPECT_TRUE(same_character("\xC3\x89lodie", "\xC3\xA9LODIE"));  // Élodie / éLODIE
    EXPECT_FALSE(same_character("Corwen", "Corwen2"));
    EXPECT_FALSE(same_character("Cor wen", "Corwen"));
    EXPECT_FALSE(same_character("", "Corwen"));
}

TEST(DayLogLine, StampMustBeARealDateAndTime) {
    struct Case {
        const char* line;
        bool ok;
        const char* stamp;
        const char* message;
    };
    // Leading whitespace before the bracket is allowed. After the colon the message is trimmed at
    // both ends, including tabs and CR LF. The date must exist (leap years, month lengths), hours
    // run 0–23, minutes and seconds 0–59, and every field has exactly two digits apart from the
    // four-digit year.
    const Case cases[] = {
        {"[2024-05-01 20:14:03]:  Taken:  5 Arrows\r\n", true, "2024-05-01 20:14:03", "Taken:  5 Arrows"},
        {"  [2024-05-01 20:14:03]:The spell fizzles.  ", true, "2024-05-01 20:14:03", "The spell fizzles."},
        {"[2024-05-01 20:14:03]:\t(Corwen): * bol flas *", true, "2024-05-01 20:14:03", "(Corwen): * bol flas *"},
        {"[2024-05-01 20:14:03]:", true, "2024-05-01 20:14:03", ""},
        {"[2024-02-29 23:59:59]: leap day", true, "2024-02-29 23:59:59", "leap day"},
        {"[2023-02-29 12:00:00]: not a leap year", false, "", ""},
        {"[2024-13-01 12:00:00]: month 13", false, "", ""},
        {"[2024-04-31 12:00:00]: April 31", false, "", ""},
        {"[2024-05-01 24:00:00]: hour 24", false, "", ""},
        {"[2024-05-01 12:60:00]: minute 60", false, "", ""},
        {"[2024-05-01 12:00:60]: second 60", false, "", ""},
        {"[2024-05-01 2:00:00]: short hour", false, "", ""},
        {"[2024-05-01T12:00:00]: T separator", false, "", ""},
        {"[2024-05-01 12:00:00] missing colon", false, "", ""},
        {"2024-05-01 12:00:00: no brackets", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_day_log_line(c.line);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.line;
        if (!c.ok) continue;
        // Formatting the parsed stamp must reproduce the exact text between the brackets.
        EXPECT_EQ(format_date_time(parsed->stamp), c.stamp) << c.line;
        EXPECT_EQ(parsed->message, c.message) << c.line;
    }
}

TEST(DayLogText, LineEndsAndDecoding) {
    const std::vector<std::string_view> expected{"a", "b", "", "c", ""};
    // CR LF, a lone CR and a lone LF each end a line. So "a\r\nb\r\rc\n" gives a, b, an empty line
    // between the two CRs, c, and an empty piece after the final LF.
    EXPECT_EQ(split_lines("a\r\nb\r\rc\n"), expected);
    EXPECT_EQ(split_lines("no end"), std::vector<std::string_view>{"no end"});
    // A byte above ASCII is replaced by a fixed three-byte sequence, while ASCII passes through
    // unchanged.
    EXPECT_EQ(decode_ascii("caf\xE9!"), "caf\xEF\xBF\xBD!");
    EXPECT_EQ(decode_ascii("plain"), "plain");
}

// ---------------------------------------------------------------------------------------
// The follower, on real files

// Keeps every non-empty line per date, as the tally's readers do with their events.
class RecordingReader final : public DayLogReader {
public:
    // Stores each non-empty line under its date, counts calls, and keeps each raw text as given.
    // It returns true only when the text held at least one non-empty line.
    bool take(const std::string& date, std::string_view text) override {
        bool any = false;
        for (auto line : split_lines(text)) {
            if (line.empty()) continue;
            lines[date].emplace_back(line);
            any = true;
        }
        ++takes;
        texts.emplace_back(text);
        return any;
    }
    // drop forgets one date's lines and clear forgets all of them, matching what the follower asks
    // of its readers on a shrink or a source change.
    void drop(const std::string& date) override { lines.erase(date); }
    void clear() override { lines.clear(); }

    std::map<std::string, std::vector<std::string>> lines;
    std::vector<std::string> texts;
    int takes = 0;
};

using TempFolder = testing::ScratchFolder;

// Captures every log line while it lives and puts back the default sink when destroyed. Declared
// first in a test, it outlives the follower and sees all of that follower's messages.
class LogRecords {
public:
    LogRecords() {
        set_log_sink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogRecords() { set_log_sink({}); }
    std::vector<std::string> lines;
};

constexpr const char* TODAY_FILE = "Log 2024-05-01 - Corwen.txt";

struct Follower {
    TempFolder dir;
    std::shared_ptr<RecordingReader> reader = std::make_shared<RecordingReader>();
    // The lowercase "corwen" still follows files named for "Corwen". The session starts at 08:00
    // on 2024-05-01.
    CastLogTail tail{dir.path(), "corwen", at("2024-05-01 08:00:00")};
    Follower() { tail.add_reader(reader); }
    // operator[] adds an empty entry for an unseen date, so asking about a date never throws.
    const std::vector<std::string>& on(const std::string& date) { return reader->lines[date]; }
};

TEST(CastLogTail, TodayPathPicksTheCharactersFileOfExactlyToday) {
    TempFolder dir;
    dir.write("Log 2024-05-01 - Mirela.txt", "");
    dir.write("Log 2024-04-30 - Corwen.txt", "");
    dir.write("Hotkeys 2024-05-01 - Corwen.txt", "");
    dir.write("log 2024-05-01 - CORWEN.TXT", "");
    // Only the upper-case file matches: the other files are for another character, another date or
    // a different prefix. The padded "  Corwen " is trimmed and compared without case. An empty
    // folder path or a missing folder yields no file.
    CastLogTail tail(dir.path(), "  Corwen ", at("2024-05-01 08:00:00"));
    const auto found = tail.today_path("2024-05-01");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename(), "log 2024-05-01 - CORWEN.TXT");
    EXPECT_FALSE(tail.today_path("2024-05-02"));

    CastLogTail no_setting("", "Corwen", at("2024-05-01 08:00:00"));
    EXPECT_FALSE(no_setting.today_path("2024-05-01"));
    CastLogTail missing(dir.path() / "gone", "Corwen", at("2024-05-01 08:00:00"));
    EXPECT_FALSE(missing.today_path("2024-05-01"));
}

TEST(CastLogTail, FileCreatedDuringTheDayIsReadFromItsFirstByte) {
    Follower f;
    // With no file yet the poll reports no change, but the followed date is already set from the
    // poll time.
    EXPECT_FALSE(f.tail.poll(at("2024-05-01 09:00:00")));
    EXPECT_FALSE(f.tail.followed_file());
    EXPECT_EQ(f.tail.followed_date(), "2024-05-01");
    EXPECT_FALSE(f.tail.poll(at("2024-05-01 09:00:01")));

    // A file that appears later is read from byte 0, so a line stamped 08:59, before the first
    // poll, is still taken.
    f.dir.write(TODAY_FILE, "[2024-05-01 08:59:00]: first\r\n[2024-05-01 09:00:30]: second\r\n");
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:01:00")));
    EXPECT_EQ(f.on("2024-05-01"), (std::vector<std::string>{"[2024-05-01 08:59:00]: first",
                                                            "[2024-05-01 09:00:30]: second"}));
    EXPECT_FALSE(f.tail.poll(at("2024-05-01 09:01:01")));  // nothing new
}

TEST(CastLogTail, UnfinishedLastLineIsTakenOnceWhenComplete) {
    Follower f;
    f.dir.write(TODAY_FILE, "[2024-05-01 09:00:00]: one\r\n[2024-05-01 09:00:01]: tw");
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:00:05")));
    EXPECT_EQ(f.on("2024-05-01"), (std::vector<std::string>{"[2024-05-01 09:00:00]: one"}));
    // The offset stops at the end of the last complete line and leaves the partial "tw" for later.
    const auto offset = f.tail.offset();

    f.dir.append(TODAY_FILE, "o");  // still no line end
    EXPECT_FALSE(f.tail.poll(at("2024-05-01 09:00:06")));
    EXPECT_EQ(f.tail.offset(), offset);

    f.dir.append(TODAY_FILE, "\r\n");
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:00:07")));
    EXPECT_EQ(f.on("2024-05-01"), (std::vector<std::string>{"[2024-05-01 09:00:00]: one",
                                                            "[2024-05-01 09:00:01]: two"}));
    EXPECT_FALSE(f.tail.poll(at("2024-05-01 09:00:08")));
    EXPECT_EQ(f.on("2024-05-01").size(), 2u);
}

TEST(CastLogTail, ChunkEndingBetweenCrAndLfGivesOneEmptyLineAfter) {
    Follower f;
    f.dir.write(TODAY_FILE, "[2024-05-01 09:00:00]: one\r");
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:00:05")));
    // 26 bytes of text plus the CR make 27: the lone CR already counts as a line end, and the text
    // handed on ends in LF instead.
    EXPECT_EQ(f.tail.offset(), 27u);
    f.dir.append(TODAY_FILE, "\n[2024-05-01 09:00:01]: two\r\n");
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:00:06")));
    ASSERT_EQ(f.reader->texts.size(), 2u);
    EXPECT_EQ(f.reader->texts[0], "[2024-05-01 09:00:00]: one\n");
    // The LF left over from the CR LF pair arrives as a line of its own that is empty, which the
    // reader skips.
    EXPECT_EQ(f.reader->texts[1], "\n[2024-05-01 09:00:01]: two\n");
    EXPECT_EQ(f.on("2024-05-01").size(), 2u);
}

TEST(CastLogTail, ShrunkFileIsReadAgainWithoutCountingTwice) {
    LogRecords records;
    Follower f;
    f.dir.write(TODAY_FILE, "[2024-05-01 09:00:00]: one\r\n[2024-05-01 09:00:01]: two\r\n");
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:00:05")));
    EXPECT_EQ(f.on("2024-05-01").size(), 2u);

    // The new 28-byte file is smaller than the 56-byte offset, so the date's rows are dropped and
    // the file is read again from byte 0. The log line below gives both sizes.
    f.dir.write(TODAY_FILE, "[2024-05-01 09:10:00]: new\r\n");
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:10:05")));
    EXPECT_EQ(f.on("2024-05-01"), (std::vector<std::string>{"[2024-05-01 09:10:00]: new"}));
    ASSERT_EQ(records.lines.size(), 1u);
    EXPECT_TRUE(records.lines[0].ends_with(
        " hotkey_overlay.cast_log INFO Log 2024-05-01 - Corwen.txt shrank (28 < 56) \xE2\x80\x94 "
        "re-reading from the start"))
        << records.lines[0];

    // Emptied: the dropped rows must be reported as a change even though nothing is read.
    f.dir.write(TODAY_FILE, "");
    // Returns true because the dropped rows are a change, and the offset goes back to 0.
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:20:00")));
    EXPECT_TRUE(f.on("2024-05-01").empty());
    EXPECT_EQ(f.tail.offset(), 0u);
}

TEST(CastLogTail, MidnightTakesTheOldFilesLastLinesThenMovesOn) {
    Follower f;
    f.dir.write("Log 2024-04-30 - Corwen.txt", "[2024-04-30 23:58:00]: late\r\n");
    EXPECT_TRUE(f.tail.poll(at("2024-04-30 23:59:00")));
    f.dir.append("Log 2024-04-30 - Corwen.txt", "[2024-04-30 23:59:30]: last\r\n");
    f.dir.write(TODAY_FILE, "[2024-04-30 23:59:50]: stamped yesterday\r\n");

    // The rest of yesterday's file is read first, under 2024-04-30, before switching to today's
    // file. Lines go under their file's date, not their stamp's, so "stamped yesterday" lands on
    // 2024-05-01.
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 00:00:10")));
    EXPECT_EQ(f.on("2024-04-30"), (std::vector<std::string>{"[2024-04-30 23:58:00]: late",
                                                            "[2024-04-30 23:59:30]: last"}));
    EXPECT_EQ(f.on("2024-05-01"), (std::vector<std::string>{"[2024-04-30 23:59:50]: stamped yesterday"}));
    EXPECT_EQ(f.tail.followed_date(), "2024-05-01");
    EXPECT_EQ(f.tail.followed_file()->filename(), TODAY_FILE);
}

TEST(CastLogTail, RollOverWithoutANewFileStillReportsAChange) {
    Follower f;
    f.dir.write("Log 2024-04-30 - Corwen.txt", "[2024-04-30 23:58:00]: late\r\n");
    EXPECT_TRUE(f.tail.poll(at("2024-04-30 23:59:00")));
    // The date change alone counts as a change, even with no file to follow for the new day.
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 00:00:10")));
    EXPECT_FALSE(f.tail.followed_file());
    EXPECT_FALSE(f.tail.poll(at("2024-05-01 00:00:20")));
    EXPECT_EQ(f.on("2024-04-30").size(), 1u);  // yesterday's lines stay stored
}

TEST(CastLogTail, OtherCharactersAndOtherDatesAreNeverFollowed) {
    Follower f;
    f.dir.write("Log 2024-05-01 - Mirela.txt", "[2024-05-01 09:00:00]: hers\r\n");
    f.dir.write("Log 2024-05-02 - Corwen.txt", "[2024-05-02 09:00:00]: tomorrow\r\n");
    // Another character's file and tomorrow's file are both skipped.
    EXPECT_FALSE(f.tail.poll(at("2024-05-01 09:00:05")));
    EXPECT_TRUE(f.reader->lines.empty());
}

TEST(CastLogTail, BytesAboveAsciiAreReplaced) {
    Follower f;
    f.dir.write(TODAY_FILE, "[2024-05-01 09:00:00]: caf\xE9\r\n");
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:00:05")));
    EXPECT_EQ(f.on("2024-05-01"), (std::vector<std::string>{"[2024-05-01 09:00:00]: caf\xEF\xBF\xBD"}));
}

TEST(CastLogTail, VanishedFileYieldsNoChangeAndKeepsWhatWasRead) {
    Follower f;
    const fs::path file = f.dir.write(TODAY_FILE, "[2024-05-01 09:00:00]: one\r\n");
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:00:05")));
    fs::remove(file);
    // A file that disappears yields false and leaves its rows stored.
    EXPECT_FALSE(f.tail.poll(at("2024-05-01 09:00:06")));
    EXPECT_EQ(f.on("2024-05-01").size(), 1u);
}

TEST(CastLogTail, ChangingTheSourceDropsEverythingAndStartsOver) {
    Follower f;
    f.dir.write(TODAY_FILE, "[2024-05-01 09:00:00]: his\r\n");
    f.dir.write("Log 2024-05-01 - Mirela.txt", "[2024-05-01 09:00:00]: hers\r\n");
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:00:05")));

    // The same folder with the same character in another case is no change, and nothing is
    // dropped.
    EXPECT_FALSE(f.tail.set_source(f.dir.path(), "corwen"));
    EXPECT_EQ(f.on("2024-05-01").size(), 1u);

    // A different character returns true, clears every reader and forgets the followed date, but
    // keeps the session start.
    EXPECT_TRUE(f.tail.set_source(f.dir.path(), "Mirela"));
    EXPECT_TRUE(f.reader->lines.empty());
    EXPECT_FALSE(f.tail.followed_date());
    EXPECT_EQ(f.tail.session_start(), at("2024-05-01 08:00:00"));
    EXPECT_TRUE(f.tail.poll(at("2024-05-01 09:00:06")));
    EXPECT_EQ(f.on("2024-05-01"), (std::vector<std::string>{"[2024-05-01 09:00:00]: hers"}));
}

// A file system whose reads fail, to see the follower survive one bad tick.
class FailingReads final : public DayLogFiles {
public:
    // Size queries and folder listings go to the real file system; only reads can be made to fail.
    std::optional<std::uint64_t> size(const fs::path& file) override { return real->size(file); }
    Result<std::string> read_from(const fs::path& file, std::uint64_t offset, std::size_t max_bytes) override {
        if (fail) return Result<std::string>::failure("sharing violation");
        return real->read_from(file, offset, max_bytes);
    }
    std::optional<std::vector<std::string>> list(const fs::path& folder) override {
        return real->list(folder);
    }
    std::shared_ptr<DayLogFiles> real = real_day_log_files();
    bool fail = true;
};

TEST(CastLogTail, ReadFailureIsLoggedAndRetriedNextTick) {
    LogRecords records;
    TempFolder dir;
    const fs::path file = dir.write(TODAY_FILE, "[2024-05-01 09:00:00]: one\r\n");
    auto files = std::make_shared<FailingReads>();
    auto reader = std::make_shared<RecordingReader>();
    CastLogTail tail(dir.path(), "Corwen", at("2024-05-01 08:00:00"), files);
    tail.add_reader(reader);

    // The failed read leaves the offset at 0 and logs one warning, so the next tick reads the same
    // bytes again.
    EXPECT_FALSE(tail.poll(at("2024-05-01 09:00:05")));
    EXPECT_EQ(tail.offset(), 0u);
    ASSERT_EQ(records.lines.size(), 1u);
    EXPECT_TRUE(records.lines[0].ends_with(" hotkey_overlay.cast_log WARNING cannot read " +
                                           path_to_utf8(file) + " this tick: sharing violation"));

    files->fail = false;
    EXPECT_TRUE(tail.poll(at("2024-05-01 09:00:06")));
    EXPECT_EQ(reader->lines["2024-05-01"].size(), 1u);
}

TEST(CastLogTail, PollWithNothingAppendedQueriesTheSizeAndReadsNothing) {
    TempFolder dir;
    dir.write(TODAY_FILE, "[2024-05-01 09:00:00]: one\r\n[2024-05-01 09:00:01]: two\r\n");
    auto files = std::make_shared<testing::CountingFiles>();
    CastLogTail tail(dir.path(), "Corwen", at("2024-05-01 08:00:00"), files);
    tail.add_reader(std::make_shared<RecordingReader>());
    EXPECT_TRUE(tail.poll(at("2024-05-01 09:00:05")));

    files->size_queries = files->reads = files->listings = 0;
    EXPECT_FALSE(tail.poll(at("2024-05-01 09:00:06")));
    EXPECT_FALSE(tail.poll(at("2024-05-01 09:00:07")));
    // Each idle poll costs exactly one size query, with no read and no folder listing. Only new
    // bytes cause a read.
    EXPECT_EQ(files->size_queries, 2);
    EXPECT_EQ(files->reads, 0);
    EXPECT_EQ(files->listings, 0);

    dir.append(TODAY_FILE, "[2024-05-01 09:00:08]: three\r\n");
    EXPECT_TRUE(tail.poll(at("2024-05-01 09:00:09")));
    EXPECT_EQ(files->reads, 1);
}

TEST(CastLogTail, AHugeLogIsFollowedAPieceAtATimeAndNothingIsLost) {
    LogRecords records;
    TempFolder dir;
    // 100 MB, nearly all of it a sparse run without a line end, between two real lines.
    const fs::path file = dir.write(TODAY_FILE, "[2024-05-01 09:00:00]: first\r\n");
    // resize_file fills from the first line up to 100 000 000 bytes with zero bytes, giving a long
    // run with no line end.
    constexpr std::uint64_t hole_end = 100'000'000;
    fs::resize_file(file, hole_end);
    dir.append(TODAY_FILE, "\r\n[2024-05-01 09:00:01]: last\r\n");
    const std::uint64_t size = fs::file_size(file);

    auto files = std::make_shared<testing::CountingFiles>();
    auto reader = std::make_shared<RecordingReader>();
    CastLogTail tail(dir.path(), "Corwen", at("2024-05-01 08:00:00"), files);
    tail.add_reader(reader);
    EXPECT_TRUE(tail.poll(at("2024-05-01 09:00:05")));
    // The first poll reads exactly MAX_LOG_READ_BYTES, which is enough for the first line only.
    EXPECT_EQ(files->bytes_read, MAX_LOG_READ_BYTES);
    EXPECT_EQ(reader->lines["2024-05-01"], (std::vector<std::string>{"[2024-05-01 09:00:00]: first"}));

    int polls = 1;
    // The cap of 200 polls keeps a stuck offset from looping forever.
    while (tail.offset() < size && polls < 200) {
        const std::uint64_t before = files->bytes_read;
        tail.poll(at("2024-05-01 09:00:06"));
        EXPECT_LE(files->bytes_read - before, MAX_LOG_READ_BYTES);
        ++polls;
    }
    EXPECT_EQ(tail.offset(), size);
    // Each poll moves forward by up to one full piece, so the run needs about hole_end /
    // MAX_LOG_READ_BYTES polls, plus up to two more for the real lines.
    EXPECT_LE(polls, static_cast<int>(hole_end / MAX_LOG_READ_BYTES) + 2);
    std::vector<std::string> log_lines;  // the tail of the run of zero bytes comes as a line of its own
    for (const auto& line : reader->lines["2024-05-01"])
        if (parse_day_log_line(line)) log_lines.push_back(line);
    EXPECT_EQ(log_lines, (std::vector<std::string>{"[2024-05-01 09:00:00]: first", "[2024-05-01 09:00:01]: last"}));
    EXPECT_FALSE(records.lines.empty());  // the skipped pieces are said in the log
}

TEST(CastLogTail, FixtureWithCrLfAndAnUnfinishedTail) {
    TempFolder dir;
    // VESSIK_TEST_FIXTURES names the fixture folder. Binary mode keeps the CR bytes as they are on
    // disk.
    std::ifstream in(fs::path(VESSIK_TEST_FIXTURES) / "game_files" / TODAY_FILE, std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dir.write(TODAY_FILE, bytes);
    auto reader = std::make_shared<RecordingReader>();
    CastLogTail tail(dir.path(), "Corwen", at("2024-05-01 08:00:00"));
    tail.add_reader(reader);
    EXPECT_TRUE(tail.poll(at("2024-05-01 21:00:00")));
    const auto& lines = reader->lines["2024-05-01"];
    ASSERT_FALSE(lines.empty());
    // The fixture's last line was cut mid-write by a flush.
    EXPECT_EQ(tail.offset(), bytes.rfind('\n') + 1);
    // No stored line keeps a CR from its CR LF ending.
    for (const auto& line : lines) EXPECT_EQ(line.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace vessik
