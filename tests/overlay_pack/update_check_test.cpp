/*
 * Tests the update check from the raw remote text through to the weekly schedule. parse_version
 * and printable_version read the version the page sends, and is_newer compares it with the
 * installed one. due, format_check_stamp and parse_check_stamp time the weekly check.
 * parse_page_base, parse_request_url, names_publisher_page and absolute_link keep requests and
 * opened links on one plain https host. outcome_of turns a FetchReply into an Outcome with words
 * for the user, run_if_due joins the timing, the fetch and the stored stamp, and
 * UpdateCheckThreads runs checks on threads that are joined when it goes away. Replies are built
 * by answered and not_answered instead of coming from a network call, and set_log_sink captures
 * what the code logs.
 */
#include "overlay_pack/update_check.hpp"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "local_times.hpp"
#include "overlay_common/logging.hpp"
#include "scratch_folder.hpp"

namespace vessik::pack {
namespace {

using testing::at;
using Version = std::vector<std::uint64_t>;

// The page base every outcome and link test resolves against; default download and notes links are
// built on this host.
constexpr std::string_view BASE = "https://vazurodo.example";
// The installed version that each remote version is compared with and that the "latest" words
// quote.
constexpr std::string_view LOCAL = "1.0.7";

TEST(UpdateVersion, ParsesTheLeadingRunOfNumbers) {
    struct Case {
        std::string text;
        std::optional<Version> want;
    };
    // parse_version skips leading blanks and tabs and one lower-case v. It then reads digit groups
    // joined by single dots and stops at the first character that does not continue that run.
    // Leading zeros are dropped, so 007.01 gives 7 and 1. A group too large for 64 bits saturates
    // to UINT64_MAX instead of failing. Text that does not reach a digit that way gives nullopt,
    // so an upper-case V, a word, a leading dot or a minus sign is refused.
    const Case cases[] = {
        {"1.0.7", Version{1, 0, 7}},
        {"v1.2", Version{1, 2}},
        {"  v2", Version{2}},
        {"\t1.10.0", Version{1, 10, 0}},
        {"1.0.7 beta", Version{1, 0, 7}},
        {"1.0.7-rc1", Version{1, 0, 7}},
        {"1.2.", Version{1, 2}},  // a dot with no digits after it ends the run
        {"1..2", Version{1}},
        {"007.01", Version{7, 1}},
        {"99999999999999999999999.1", Version{UINT64_MAX, 1}},
        {"", std::nullopt},
        {"v", std::nullopt},
        {"V1.2", std::nullopt},
        {"version 1", std::nullopt},
        {".1", std::nullopt},
        {"-1", std::nullopt},
        {"vv1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_version(c.text), c.want) << "'" << c.text << "'";
}

TEST(UpdateVersion, TheRemoteTextIsCutToPrintableCharactersBeforeUse) {
    struct Case {
        std::string text;
        std::string want;
    };
    // printable_version keeps the leading run of printable ASCII characters, blanks included, and
    // caps it at 32. The run ends at a line break, tab, NUL, DEL or any byte above ASCII. Example:
    // "1.2.3-" plus 40 x's is 46 characters and is cut to 32, leaving 26 x's. Text that starts
    // with a line break gives the empty string.
    const Case cases[] = {
        {"1.2.0", "1.2.0"},
        {"v1.2 beta", "v1.2 beta"},
        {"1.2.0\n2024-05-15 12:00:00,000 overlay_pack.app ERROR forged", "1.2.0"},
        {"1.2.0\r\nforged", "1.2.0"},
        {"1.2\t0", "1.2"},
        {std::string("1.2\0forged", 10), "1.2"},
        {"1.2\x7f", "1.2"},
        {"1.2 \xe2\x80\xae" "0.1", "1.2 "},  // a right-to-left override would turn the text round
        {"\n1.2", ""},
        {"1.2.3-" + std::string(40, 'x'), "1.2.3-" + std::string(26, 'x')},  // 32 characters
        {std::string(32, '9'), std::string(32, '9')},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(printable_version(c.text), c.want) << "'" << c.text << "'";
}

TEST(UpdateVersion, ComparesPaddedWithZeros) {
    struct Case {
        const char* remote;
        const char* local;
        bool newer;
    };
    const Case cases[] = {
        {"v1.2", "1.0.7", true},           {"1.0.7 beta", "1.0.7", false}, {"1.0.8", "1.0.7", true},
        {"1.10.0", "1.9.0", true},         {"1.9.0", "1.10.0", false},     {"1.0", "1.0.0", false},
        {"1.0.0.1", "1.0", true},          {"1", "1.0.0.0", false},        {"0.9.99", "1.0.7", false},
        {"nonsense", "1.0.7", false},      {"2.0", "not a version", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_newer(c.remote, c.local), c.newer) << c.remote << " vs " << c.local;
}

TEST(UpdateDue, WeeklyFromTheLastSuccess) {
    const LocalTime now = at("2024-05-15 12:00:00");
    struct Case {
        std::string stamp;
        bool due;
    };
    // due is true when the stamp is empty or unreadable, or when now is at least seven days after
    // the stamp. It is also true when the stamp lies ahead of now, so a clock set back does not
    // hold the check off. A date that is not a real day, or a time with fractional seconds, counts
    // as unreadable.
    const Case cases[] = {
        {"", true},
        {"garbage", true},
        {"2024-05-08T12:00:01", false},  // one second short of a week
        {"2024-05-08T12:00:00", true},   // exactly seven days
        {"2024-05-01T00:00:00", true},
        {"2024-05-15T11:59:59", false},
        {"2024-05-15T12:00:00", false},
        {"2024-05-15T12:01:00", true},   // a minute in the future: the clock was set back
        {"2024-05-15 11:00:00", false},  // a blank between date and time reads too
        {"2024-02-30T10:00:00", true},   // not a real day
        {"2024-05-15T11:00:00.5", true},
    };
    for (const Case& c : cases) EXPECT_EQ(due(c.stamp, now), c.due) << "'" << c.stamp << "'";
    // The stamp is written with a T and no fractions. It parses back to the same time, so a saved
    // stamp never reads as unreadable and makes the check due again.
    EXPECT_EQ(format_check_stamp(now), "2024-05-15T12:00:00");
    EXPECT_EQ(parse_check_stamp(format_check_stamp(now)), now);
}

TEST(UpdateAddress, OnlyPlainHttpsBasesAreTaken) {
    struct Case {
        std::string base;
        bool ok;
        std::string host;
        std::uint16_t port;
    };
    // parse_page_base takes https in any letter case, a host kept as written, and an optional port
    // from 1 to 65535, defaulting to 443. It refuses any path, even a lone slash, and also a
    // query, a fragment, user info, a blank, an empty port, or a missing scheme.
    const Case cases[] = {
        {"https://vazurodo.example", true, "vazurodo.example", 443},
        {"HTTPS://Vazurodo.Example", true, "Vazurodo.Example", 443},
        {"https://vazurodo.example:8443", true, "vazurodo.example", 8443},
        {"http://vazurodo.example", false, "", 0},
        {"ftp://vazurodo.example", false, "", 0},
        {"https://", false, "", 0},
        {"https://vazurodo.example/", false, "", 0},
        {"https://vazurodo.example/page", false, "", 0},
        {"https://vazurodo.example?x=1", false, "", 0},
        {"https://vazurodo.example#top", false, "", 0},
        {"https://user@vazurodo.example", false, "", 0},
        {"https://vazurodo.example:0", false, "", 0},
        {"https://vazurodo.example:65536", false, "", 0},
        {"https://vazurodo.example:", false, "", 0},
        {"https://vazu rodo.example", false, "", 0},
        {"vazurodo.example", false, "", 0},
    };
    for (const Case& c : cases) {
        const Result<PageBase> got = parse_page_base(c.base);
        // ASSERT stops this case before got is dereferenced when ok differs; the error text is
        // printed to show why.
        ASSERT_EQ(got.ok(), c.ok) << c.base << ": " << got.error();
        if (!c.ok) {
            // Every refusal carries a non-empty error.
            EXPECT_FALSE(got.error().empty()) << c.base;
            continue;
        }
        EXPECT_EQ(got->host, c.host) << c.base;
        EXPECT_EQ(got->port, c.port) << c.base;
    }
}

TEST(UpdateAddress, TheRequestGoesToLatestJsonWithNoQuery) {
    // latest_url appends /latest.json to the base.
    EXPECT_EQ(latest_url(BASE), "https://vazurodo.example/latest.json");
    const Result<RequestTarget> target = parse_request_url(latest_url("https://vazurodo.example:8443"));
    ASSERT_TRUE(target.ok()) << target.error();
    EXPECT_EQ(target->host, "vazurodo.example");
    EXPECT_EQ(target->port, 8443);
    EXPECT_EQ(target->path, "/latest.json");

    // parse_request_url keeps the base's rules for a full address but allows a path. It still
    // refuses plain http, a query, a fragment, user info and a blank anywhere.
    for (const char* refused : {"http://vazurodo.example/latest.json", "https://vazurodo.example/latest.json?v=1",
                                "https://vazurodo.example/latest.json#x", "https://a@b.example/latest.json",
                                "https://vazurodo.example/latest json"})
        EXPECT_FALSE(parse_request_url(refused).ok()) << refused;
}

TEST(UpdateAddress, TheBuildsPageIsNoneOrAPublishersPage) {
    // A build whose page base is empty has no check and nothing to test here.
    if (update_page_base().empty()) return;  // a build without a page offers no check
    EXPECT_TRUE(names_publisher_page(update_page_base())) << update_page_base();
}

TEST(UpdateAddress, OnlyAPlainHttpsBaseOnAResolvableNameIsAPublishersPage) {
    struct Case {
        const char* base;
        bool page;
    };
    // Besides the plain https form, the host must not end in the label "invalid". That rule holds
    // in any letter case, with or without a trailing dot, and for a host that is "invalid" alone.
    // Hosts where "invalid" is only part of a longer label, or not the last label, are accepted. A
    // port does not change the verdict.
    const Case cases[] = {
        {"https://vazurodo.example", true},
        {"https://vazurodo.example:8443", true},
        {"https://invalidation.example", true},
        {"https://vazurodo.notinvalid", true},
        {"https://invalid.example", true},
        {"", false},  // the build named none
        {"https://vessik-vazurodo.invalid", false},
        {"https://vessik-vazurodo.INVALID", false},
        {"https://vessik-vazurodo.invalid.", false},
        {"https://invalid", false},
        {"https://vessik-vazurodo.invalid:8443", false},
        {"http://vazurodo.example", false},
        {"https://vazurodo.example/page", false},
    };
    for (const Case& c : cases) EXPECT_EQ(names_publisher_page(c.base), c.page) << "'" << c.base << "'";
}

TEST(UpdateLinks, OnlyThePagesOwnHostIsOpened) {
    struct Case {
        const char* link;
        const char* want;
    };
    // A link starting with a slash is joined to the base's host. A full https link is kept only
    // when its host and port are exactly the base's, with the default port. Every other link falls
    // back to the base's root with a trailing slash: another host, a host that only begins with
    // the base's name, another port, plain http, another scheme, a relative path or an empty
    // string.
    const Case cases[] = {
        {"/", "https://vazurodo.example/"},
        {"/#whats-new", "https://vazurodo.example/#whats-new"},
        {"/download/pack-1.2.zip", "https://vazurodo.example/download/pack-1.2.zip"},
        {"https://vazurodo.example/notes", "https://vazurodo.example/notes"},
        {"https://vazurodo.example", "https://vazurodo.example"},
        {"https://evil.example/pack.zip", "https://vazurodo.example/"},
        {"https://vazurodo.example.evil.example/x", "https://vazurodo.example/"},
        {"https://vazurodo.example:444/x", "https://vazurodo.example/"},
        {"http://vazurodo.example/x", "https://vazurodo.example/"},
        {"javascript:alert(1)", "https://vazurodo.example/"},
        {"relative/path", "https://vazurodo.example/"},
        {"", "https://vazurodo.example/"},
    };
    for (const Case& c : cases) EXPECT_EQ(absolute_link(c.link, BASE), c.want) << c.link;
}

// Builds a reply the server answered, with status 200 unless one is given.
FetchReply answered(std::string body, int status = 200) {
    FetchReply r;
    r.kind = FetchReply::Kind::answered;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Builds a reply that got no answer: only a kind and the reason text, with no status or body.
FetchReply not_answered(FetchReply::Kind kind, std::string reason) {
    FetchReply r;
    r.kind = kind;
    r.reason = std::move(reason);
    return r;
}

TEST(UpdateOutcome, EachReplyGivesItsKind) {
    struct Case {
        const char* name;
        FetchReply reply;
        OutcomeKind kind;
        std::string error;
    };
    // Any status but 200 is bad_status with "HTTP n", and a redirect is not followed. A timed_out
    // kind is a timeout, and so is an unreachable reply whose reason says it timed out. Other
    // unreachable replies keep their reason. The body must be a JSON object with a version, either
    // a string or a number; the number 2 reads as version 2 and is newer. An equal or older
    // version is current.
    const Case cases[] = {
        {"newer", answered(R"({"version": "v1.2"})"), OutcomeKind::newer, ""},
        {"same with a label", answered(R"({"version": "1.0.7 beta"})"), OutcomeKind::current, ""},
        {"older", answered(R"({"version": "1.0.6"})"), OutcomeKind::current, ""},
        {"version as a number", answered(R"({"version": 2})"), OutcomeKind::newer, ""},
        {"404", answered("not found", 404), OutcomeKind::bad_status, "HTTP 404"},
        {"500", answered("", 500), OutcomeKind::bad_status, "HTTP 500"},
        {"redirect not followed", answered("", 301), OutcomeKind::bad_status, "HTTP 301"},
        {"time-out", not_answered(FetchReply::Kind::timed_out, "no answer in 3 s"), OutcomeKind::timeout,
         "no answer in 3 s"},
        {"time-out by its words", not_answered(FetchReply::Kind::unreachable, "the operation timed out"),
         OutcomeKind::timeout, "the operation timed out"},
        {"unreachable", not_answered(FetchReply::Kind::unreachable, "host not found"), OutcomeKind::unreachable,
         "host not found"},
        {"not json", answered("<html>"), OutcomeKind::malformed, ""},
        {"array", answered(R"(["1.2"])"), OutcomeKind::malformed, "the top level is not an object"},
        {"no version", answered(R"({"date": "2024-01-01"})"), OutcomeKind::malformed, "no version"},
        {"version not a number", answered(R"({"version": "latest"})"), OutcomeKind::malformed,
         "'latest' is not a version number"},
    };
    for (const Case& c : cases) {
        const Outcome out = outcome_of(c.reply, BASE, LOCAL);
        EXPECT_EQ(out.kind, c.kind) << c.name << ": " << out.error;
        // Only newer and current count as ok.
        EXPECT_EQ(out.ok(), c.kind == OutcomeKind::newer || c.kind == OutcomeKind::current) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(out.error, c.error) << c.name;
        }
        if (out.ok()) {
            EXPECT_TRUE(out.error.empty()) << c.name;
        }
        // A failed outcome always explains itself and never carries a version.
        if (!out.ok()) {
            EXPECT_FALSE(out.error.empty()) << c.name;
            EXPECT_TRUE(out.latest.version.empty()) << c.name;
        }
    }
}

TEST(UpdateOutcome, LatestCarriesDefaultsAndFixedLinks) {
    // With only a version in the body, the date is empty, the download link is the base's root and
    // the notes link is the root's #whats-new anchor.
    Outcome out = outcome_of(answered(R"({"version": "1.2.0"})"), BASE, LOCAL);
    ASSERT_EQ(out.kind, OutcomeKind::newer);
    EXPECT_EQ(out.latest.version, "1.2.0");
    EXPECT_EQ(out.latest.date, "");
    EXPECT_EQ(out.latest.download, "https://vazurodo.example/");
    EXPECT_EQ(out.latest.notes, "https://vazurodo.example/#whats-new");

    out = outcome_of(answered(R"({"version": "1.2.0", "date": "2024-06-01",
        "download": "https://other.example/pack.zip", "notes": "/notes#1.2.0"})"),
                     BASE, LOCAL);
    EXPECT_EQ(out.latest.date, "2024-06-01");
    // A download link on another host is replaced by the base's root, while a notes link starting
    // with a slash is joined to the base host.
    EXPECT_EQ(out.latest.download, "https://vazurodo.example/");
    EXPECT_EQ(out.latest.notes, "https://vazurodo.example/notes#1.2.0");
}

TEST(UpdateOutcome, AVersionWithALineBreakCannotForgeALogLine) {
    std::vector<std::string> lines;
    set_log_sink([&](const std::string& line) { lines.push_back(line); });
    // The version is cut to its printable part before it is stored or logged. So the line break
    // and the forged log line after it end up in neither place.
    const Outcome newer = outcome_of(
        answered(R"({"version": "1.3.0\n2024-05-15 12:00:00,000 overlay_pack.app ERROR forged"})"), BASE, LOCAL);
    const Outcome bad = outcome_of(answered(R"({"version": "soon\r\nforged"})"), BASE, LOCAL);
    set_log_sink({});
    EXPECT_EQ(newer.kind, OutcomeKind::newer);
    EXPECT_EQ(newer.latest.version, "1.3.0");
    EXPECT_EQ(newer.words(LOCAL), "1.3.0 is out");
    EXPECT_EQ(bad.kind, OutcomeKind::malformed);
    // The malformed error quotes only the cut text, so the CR LF and what follows stay out.
    EXPECT_EQ(bad.error, "'soon' is not a version number");
    // One log line comes from each of the two outcomes, and neither contains a break or the forged
    // text.
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        EXPECT_EQ(line.find("forged"), std::string::npos) << line;
    }
}

TEST(UpdateOutcome, ABodyCutAtTheCapIsMalformed) {
    // A valid document padded past the cap: what is read stops at 64 KiB, mid-string.
    std::string body = R"({"version": "1.2", "pad": ")" + std::string(70000 - 30, 'x') + R"("})";
    ASSERT_GT(body.size(), MAX_LATEST_BYTES);
    const Outcome cut = outcome_of(answered(body), BASE, LOCAL);
    EXPECT_EQ(cut.kind, OutcomeKind::malformed);
    // The parser's message may quote the body, so the error is kept short rather than repeating
    // the cut text.
    EXPECT_LE(cut.error.size(), 210u) << "the parser's quote of the body is not carried whole";
    body.resize(MAX_LATEST_BYTES);
    // Handing over exactly the capped bytes gives the same malformed result as the longer body.
    EXPECT_EQ(outcome_of(answered(body), BASE, LOCAL).kind, OutcomeKind::malformed);
}

TEST(UpdateOutcome, Words) {
    Outcome newer;
    newer.kind = OutcomeKind::newer;
    newer.latest.version = "v1.2";
    EXPECT_EQ(newer.words(LOCAL), "v1.2 is out");
    newer.latest.version.clear();
    // An empty version still reads as a sentence, with a question mark in its place.
    EXPECT_EQ(newer.words(LOCAL), "? is out");
    Outcome current;
    current.kind = OutcomeKind::current;
    EXPECT_EQ(current.words(LOCAL), "You're on the latest (1.0.7)");
    for (OutcomeKind k : {OutcomeKind::bad_status, OutcomeKind::timeout, OutcomeKind::unreachable,
                          OutcomeKind::malformed}) {
        Outcome failed;
        failed.kind = k;
        // Every failure kind gets the same words, so the user sees no detail of which failure
        // happened.
        EXPECT_EQ(failed.words(LOCAL), "Couldn't reach the page — try later") << kind_name(k);
    }
}

TEST(UpdateRunIfDue, AsksOnlyWhenSwitchedOnAndDueAndStampsOnlySuccess) {
    const LocalTime now = at("2024-05-15 12:00:00");
    Outcome current;
    current.kind = OutcomeKind::current;
    Outcome failed;
    failed.kind = OutcomeKind::bad_status;
    failed.error = "HTTP 404";
    struct Case {
        const char* name;
        bool weekly;
        std::string stamp;
        Outcome answer;
        bool asks;
        std::string stamp_after;
    };
    // run_if_due asks only when the weekly switch is on and due says so, and returns nullopt when
    // it did not ask. It saves a stamp of now only for an ok outcome. A 404 keeps the old stamp,
    // so the check stays due and runs again next time.
    const Case cases[] = {
        {"switched off", false, "", current, false, ""},
        {"not due", true, "2024-05-14T12:00:00", current, false, "2024-05-14T12:00:00"},
        {"never checked", true, "", current, true, "2024-05-15T12:00:00"},
        {"a week old", true, "2024-05-08T12:00:00", current, true, "2024-05-15T12:00:00"},
        {"404 keeps the stamp", true, "2024-05-01T08:00:00", failed, true, "2024-05-01T08:00:00"},
    };
    for (const Case& c : cases) {
        int asked = 0;
        std::string stamp = c.stamp;
        const auto got = run_if_due(
            c.weekly, stamp, now, [&] { ++asked; return c.answer; },
            [&](const std::string& s) { stamp = s; });
        EXPECT_EQ(asked, c.asks ? 1 : 0) << c.name;
        EXPECT_EQ(got.has_value(), c.asks) << c.name;
        if (got) {
            EXPECT_EQ(got->kind, c.answer.kind) << c.name;
        }
        EXPECT_EQ(stamp, c.stamp_after) << c.name;
    }
}

TEST(UpdateRunIfDue, SavesTheStampIntoThePackSettings) {
    testing::ScratchFolder dir;
    const auto file = dir / "settings.json";
    PackSettings settings;
    settings.last_update_check = "";
    std::mutex lock;
    Outcome newer;
    newer.kind = OutcomeKind::newer;
    // This overload reads the switch and the stamp from the settings under the given lock. It
    // writes the new stamp into the settings and into the file, which the reload below confirms.
    const auto got = run_if_due(settings, lock, file, [&] { return newer; }, at("2024-05-15 12:00:00"));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(settings.last_update_check, "2024-05-15T12:00:00");
    EXPECT_EQ(PackSettings::load(file).last_update_check, "2024-05-15T12:00:00");

    // Switched off: no request, nothing written.
    settings.check_updates_weekly = false;
    settings.last_update_check = "";
    // ADD_FAILURE makes any fetch a test failure, proving that no request is made while the switch
    // is off.
    EXPECT_FALSE(run_if_due(settings, lock, file, [&] { ADD_FAILURE() << "asked"; return newer; },
                            at("2024-06-15 12:00:00")));
    EXPECT_EQ(settings.last_update_check, "");
}

// A check still asking the page when the pack quits logs and saves when it ends: the pack
// waits for it instead of leaving it running while the process exits.
TEST(UpdateCheckThreads, EveryCheckHasEndedWhenTheyAreJoined) {
    std::atomic<int> ended{0};
    std::vector<std::string> lines;
    set_log_sink([&](const std::string& line) { lines.push_back(line); });
    {
        // Leaving this scope destroys the threads object, and the counts below show it waited for
        // every check, even the slowest 300 ms one.
        UpdateCheckThreads threads;
        threads.start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ++ended;
        });
        threads.start([&] { ++ended; });
        // A check that throws does not stop the others: its exception is caught and logged.
        threads.start([] { throw std::runtime_error("the page fell over"); });
        threads.start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ++ended;
        });
    }
    set_log_sink({});
    EXPECT_EQ(ended.load(), 3);
    // The only line logged is the one for the throwing check; it quotes the exception's message.
    ASSERT_EQ(lines.size(), 1u) << "a check that throws is logged and the others run on";
    EXPECT_NE(lines[0].find("update check failed (the page fell over)"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace vessik::pack
