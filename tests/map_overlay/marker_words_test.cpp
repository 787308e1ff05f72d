/*
 * Checks the map overlay's marker logic and its wording. decide_marker chooses between a sextant
 * reading, a hand-set position and a reason text. The caption, head, age, reason, forecast and
 * sync-reply helpers turn the chosen MarkerState or poll result into user-facing strings. The
 * helpers here build readings, polls and hand-set positions with fixed defaults, and every
 * decide_marker call shares one doubling registration and the 900 s staleness limit. The tests are
 * table-driven, and each row's name is streamed into failures so a broken case can be found.
 */
#include "map_overlay/marker_words.hpp"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "local_times.hpp"

namespace vessik::map {
namespace {

using namespace std::chrono_literals;
using testing::at;

// Map pixel = 2 × array cell; the picture is 5286 pixels square.
MapRegistration doubling_registration() {
    // The two affines are inverses (×2 and ×0.5, zero offset), so array cell (c, r) lands on map
    // pixel (2c, 2r) inside a 5286-pixel picture.
    return MapRegistration::from_text(R"({
        "affine_array_colrow_to_new_map_px": [[2, 0, 0], [0, 2, 0]],
        "affine_new_map_px_to_array_colrow": [[0.5, 0, 0], [0, 0.5, 0]],
        "provenance": {"new_map": {"size_px": [5286, 5286]}}})",
                                      "world_map_registration.json");
}

// The defaults give the reading that the placed-point test traces (64 N by 1296 E). The character
// is always Aldric, and log_day is derived from the stamp so the two cannot disagree.
Reading reading_at(std::string_view stamp, int north = 64, int east = 1296, char ns = 'N', char ew = 'E') {
    Reading r;
    r.north = north;
    r.east = east;
    r.ns = ns;
    r.ew = ew;
    r.stamp = at(stamp);
    r.character = "Aldric";
    r.log_day = date_of(r.stamp);
    return r;
}

// A poll carrying a reading and no reason; poll_without below is the reverse, with a reason and no
// reading.
Status poll_with(const Reading& r) {
    Status s;
    s.reading = r;
    return s;
}

Status poll_without(std::string reason) {
    Status s;
    s.reason = std::move(reason);
    return s;
}

// A hand-set position at map pixel (500, 600) with fixed text; only the moment it was set varies,
// which is what the supersede and staleness cases compare readings against.
ManualPosition typed_at(std::string_view set_at) { return {500.0, 600.0, "150 N by 1069 E", at(set_at)}; }

// Seconds after which a marker counts as stale; the grey-out test puts now exactly this far after
// its boundary stamp.
constexpr double STALE_S = 900;

}  // namespace

// Lets gtest print a failing SyncReply as its quoted text and moved flag. It sits outside the
// anonymous namespace, in SyncReply's own namespace, so gtest can find it by argument-dependent
// lookup.
void PrintTo(const SyncReply& r, std::ostream* os) { *os << '"' << r.text << "\" moved=" << r.moved; }

namespace {

// The reasons decide_marker is expected to give when a reading cannot be placed; each quotes the
// reading in the same N/E form as a marker text.
const std::string OFF_MAP_SENTENCE = "reading '10 N by 3000 E' falls outside this map image";
const std::string SOUTH_SENTENCE =
    "reading '80 S by 1230 W' is south or west — that half of the map has never been measured, so it is not guessed";

// The rows follow the rule order, and the first rule that applies wins: no poll yet, then marker
// off, then a hand-set position not older than the reading, then a poll without a reading, then
// placing the reading. Ties go to the hand-set position: a reading stamped the same second keeps
// it, and one second newer supersedes it.
TEST(DecideMarker, FirstMatchingRuleDecides) {
    // If the fixture text failed to parse, every row would fail for that one cause, so this guard
    // stops the test early and prints the reason.
    ASSERT_TRUE(doubling_registration().available()) << doubling_registration().reason.value_or("");
    // One fixed now for all rows, so every marker's now can be compared exactly.
    const LocalTime now = at("2026-12-05 10:05:00");
    const struct {
        const char* name;
        std::optional<Status> status;
        bool show_marker;
        std::optional<ManualPosition> manual;
        // expected
        const char* marker_text;  // nullptr: no marker
        bool typed;
        std::optional<std::string> reason;
        std::optional<LocalTime> reading_stamp;
        // Expected manual_superseded: true only when a newer reading replaces the hand-set
        // position, even if that reading then falls off the map and draws nothing.
        bool superseded;
    } cases[] = {
        {"no poll yet, hand-set, on", std::nullopt, true, typed_at("2026-12-05 10:00:00"), "150 N by 1069 E", true,
         std::nullopt, std::nullopt, false},
        {"no poll yet, hand-set, off", std::nullopt, false, typed_at("2026-12-05 10:00:00"), nullptr, false,
         "looking for the client's log…", std::nullopt, false},
        {"no poll yet, nothing set", std::nullopt, true, std::nullopt, nullptr, false,
         "looking for the client's log…", std::nullopt, false},
        {"marker off keeps the reading's stamp", poll_with(reading_at("2026-12-05 10:04:00")), false,
         typed_at("2026-12-05 10:00:00"), nullptr, false, "marker off", at("2026-12-05 10:04:00"), false},
        {"marker off without a reading", poll_without("no_reading: no sextant reading yet"), false, std::nullopt,
         nullptr, false, "marker off", std::nullopt, false},
        {"reading older than the hand-set one", poll_with(reading_at("2026-12-05 09:59:00")), true,
         typed_at("2026-12-05 10:00:00"), "150 N by 1069 E", true, std::nullopt, at("2026-12-05 09:59:00"), false},
        {"reading stamped the very second the user typed", poll_with(reading_at("2026-12-05 10:00:00")), true,
         typed_at("2026-12-05 10:00:00"), "150 N by 1069 E", true, std::nullopt, at("2026-12-05 10:00:00"), false},
        {"reading one second newer takes over", poll_with(reading_at("2026-12-05 10:00:01")), true,
         typed_at("2026-12-05 10:00:00"), "64 N by 1296 E", false, std::nullopt, at("2026-12-05 10:00:01"), true},
        {"a future stamp (clock change) takes over", poll_with(reading_at("2026-12-06 08:00:00")), true,
         typed_at("2026-12-05 10:00:00"), "64 N by 1296 E", false, std::nullopt, at("2026-12-06 08:00:00"), true},
        {"superseding reading off the map", poll_with(reading_at("2026-12-05 10:01:00", 10, 3000)), true,
         typed_at("2026-12-05 10:00:00"), nullptr, false, OFF_MAP_SENTENCE, at("2026-12-05 10:01:00"), true},
        {"hand-set, poll without a reading", poll_without("no_log_today: no log today"), true,
         typed_at("2026-12-05 10:00:00"), "150 N by 1069 E", true, std::nullopt, std::nullopt, false},
        {"no reading: the poll's reason as it stands", poll_without("no_log_today: no log today"), true,
         std::nullopt, nullptr, false, "no_log_today: no log today", std::nullopt, false},
        {"measured", poll_with(reading_at("2026-12-05 10:04:30")), true, std::nullopt, "64 N by 1296 E", false,
         std::nullopt, at("2026-12-05 10:04:30"), false},
        {"off the map", poll_with(reading_at("2026-12-05 10:04:30", 10, 3000)), true, std::nullopt, nullptr, false,
         OFF_MAP_SENTENCE, at("2026-12-05 10:04:30"), false},
        {"south and west", poll_with(reading_at("2026-12-05 10:04:30", 80, 1230, 'S', 'W')), true, std::nullopt,
         nullptr, false, SOUTH_SENTENCE, at("2026-12-05 10:04:30"), false},
    };
    const MapRegistration registration = doubling_registration();
    for (const auto& c : cases) {
        const MarkerDecision d = decide_marker(c.status, c.show_marker, registration, STALE_S, now, c.manual);
        // reason and reading_stamp are checked for every row, because rows with no marker (marker
        // off, off the map) still expect a stamp.
        EXPECT_EQ(d.reason, c.reason) << c.name;
        EXPECT_EQ(d.reading_stamp, c.reading_stamp) << c.name;
        EXPECT_EQ(d.manual_superseded, c.superseded) << c.name;
        // A mismatch here ends the whole test, since the marker is dereferenced below; rows
        // expecting no marker skip the field checks.
        ASSERT_EQ(d.marker.has_value(), c.marker_text != nullptr) << c.name;
        if (!d.marker) continue;
        EXPECT_EQ(d.marker->text, c.marker_text) << c.name;
        EXPECT_EQ(d.marker->typed, c.typed) << c.name;
        EXPECT_EQ(d.marker->now, now) << c.name;
    }
}

TEST(DecideMarker, MeasuredMarkerCarriesThePlacedPointAndTheReading) {
    const LocalTime now = at("2026-12-05 10:05:00");
    const MarkerDecision d = decide_marker(poll_with(reading_at("2026-12-05 10:04:30")), true,
                                           doubling_registration(), STALE_S, now, std::nullopt);
    // 10:04:30 is 30 s before now, well inside the 900 s limit, so the marker is fresh.
    ASSERT_TRUE(d.marker);
    // 64 N by 1296 E: array row 77, column 1309, doubled.
    EXPECT_EQ(d.marker->map_x, 2618.0);
    EXPECT_EQ(d.marker->map_y, 154.0);
    EXPECT_EQ(d.marker->character, "Aldric");
    EXPECT_EQ(d.marker->stamp, at("2026-12-05 10:04:30"));
    EXPECT_FALSE(d.marker->stale);

    // With no poll at all, the hand-set position is used as given: its map pixels bypass the
    // registration and its character is empty.
    const MarkerDecision typed = decide_marker(std::nullopt, true, doubling_registration(), STALE_S, now,
                                               typed_at("2026-12-05 10:00:00"));
    ASSERT_TRUE(typed.marker);
    EXPECT_EQ(typed.marker->map_x, 500.0);
    EXPECT_EQ(typed.marker->map_y, 600.0);
    EXPECT_EQ(typed.marker->character, "");
    EXPECT_EQ(typed.marker->stamp, at("2026-12-05 10:00:00"));
}

TEST(DecideMarker, UnavailableRegistrationGivesItsReason) {
    // Loading a path that does not exist gives an unavailable registration whose reason starts
    // with no_transform. decide_marker passes that reason through unchanged and still reports the
    // reading's stamp.
    const MapRegistration broken = MapRegistration::load("/nonexistent/world_map_registration.json");
    ASSERT_FALSE(broken.available());
    const LocalTime now = at("2026-12-05 10:05:00");
    const MarkerDecision d =
        decide_marker(poll_with(reading_at("2026-12-05 10:04:30")), true, broken, STALE_S, now, std::nullopt);
    EXPECT_FALSE(d.marker);
    ASSERT_TRUE(d.reason);
    EXPECT_EQ(d.reason, broken.reason);
    EXPECT_TRUE(d.reason->starts_with("no_transform")) << *d.reason;
    EXPECT_EQ(d.reading_stamp, at("2026-12-05 10:04:30"));

    // A hand-set position needs no registration.
    const MarkerDecision typed =
        decide_marker(std::nullopt, true, broken, STALE_S, now, typed_at("2026-12-05 10:00:00"));
    EXPECT_TRUE(typed.marker);
}

TEST(DecideMarker, ReadingsAndHandSetPositionsGreyAfterTheSameLimit) {
    // The comparison is strict. At 10:15:00, a stamp of 10:00:00 is exactly 900 s old and still
    // fresh, while 09:59:59 is 901 s old and stale. A stamp ahead of now counts as fresh.
    const LocalTime now = at("2026-12-05 10:15:00");
    const struct {
        const char* stamp;
        bool stale;
    } cases[] = {{"2026-12-05 10:00:00", false},  // exactly the limit is still fresh
                 {"2026-12-05 09:59:59", true},
                 {"2026-12-05 10:14:00", false},
                 {"2026-12-05 10:20:00", false}};  // ahead of now
    for (const auto& c : cases) {
        // Each stamp is tried both as a reading and as a hand-set position, so the two paths must
        // grey at the same limit.
        const MarkerDecision measured = decide_marker(poll_with(reading_at(c.stamp)), true, doubling_registration(),
                                                      STALE_S, now, std::nullopt);
        ASSERT_TRUE(measured.marker) << c.stamp;
        EXPECT_EQ(measured.marker->stale, c.stale) << c.stamp << " measured";
        const MarkerDecision typed =
            decide_marker(std::nullopt, true, doubling_registration(), STALE_S, now, typed_at(c.stamp));
        ASSERT_TRUE(typed.marker) << c.stamp;
        EXPECT_EQ(typed.marker->stale, c.stale) << c.stamp << " typed";
    }
}

// Builds a MarkerState directly, bypassing decide_marker, so the wording tests set stale and typed
// independently of the stamps. A typed marker always gets an empty character.
MarkerState marker(std::string_view stamp, std::string_view now, bool stale, bool typed = false,
                   std::string character = "Aldric") {
    MarkerState m;
    m.map_x = 2618;
    m.map_y = 154;
    m.text = "64 N by 1296 E";
    m.character = typed ? "" : std::move(character);
    m.stamp = at(stamp);
    m.stale = stale;
    m.now = at(now);
    m.typed = typed;
    return m;
}

// age_s clamps negative ages to 0. age_bucket counts whole minutes below 5400 s (5399 s gives 89),
// then whole hours expressed in minutes: 5400 s and 7199 s share 60, 7200 s gives 120 and 90000 s
// gives 1500.
TEST(MarkerAge, BucketChangesExactlyWhenTheCaptionCan) {
    const struct {
        std::int64_t age_s;
        std::int64_t bucket;
    } cases[] = {{-30, 0}, {0, 0}, {59, 0}, {60, 1}, {5399, 89}, {5400, 60}, {7199, 60}, {7200, 120}, {90000, 1500}};
    for (const auto& c : cases) {
        MarkerState m = marker("2026-12-05 10:00:00", "2026-12-05 10:00:00", false);
        // The stamp stays fixed and only now moves, so the age is exactly c.age_s.
        m.now = m.stamp + std::chrono::seconds(c.age_s);
        EXPECT_EQ(m.age_s(), std::max<std::int64_t>(c.age_s, 0)) << c.age_s;
        EXPECT_EQ(m.age_bucket(), c.bucket) << c.age_s;
    }
}

// A fresh marker from today shows the time to the second, and a stamp from another day shows the
// date and minute. Stale adds the age in brackets and a LAST KNOWN prefix to the note. An empty
// character reads unknown, and a typed marker reads set by hand. The head line separates your
// position, LAST KNOWN, SET BY HAND and SET BY HAND, OLD.
TEST(MarkerWords, CaptionsHeadsAndPuck) {
    // The note and the flush line are the same in every row; only the subtitle, the note's prefix
    // and the head vary.
    const std::string note = "approximate — several tiles";
    const std::string flush = "the game writes its log every ~90 s";
    const struct {
        const char* name;
        MarkerState m;
        MarkerCaption caption;
        const char* head;
    } cases[] = {
        {"live, today", marker("2026-12-05 10:04:30", "2026-12-05 10:05:00", false),
         {"64 N by 1296 E", "Aldric · 10:04:30", note, flush}, "your position"},
        {"stale, today", marker("2026-12-05 09:47:00", "2026-12-05 10:05:00", true),
         {"64 N by 1296 E", "Aldric · 09:47:00 (18 min ago)", "LAST KNOWN · " + note, flush}, "LAST KNOWN"},
        {"stale, yesterday", marker("2026-12-04 21:47:10", "2026-12-05 10:05:00", true),
         {"64 N by 1296 E", "Aldric · 2026-12-04 21:47 (12 hours ago)", "LAST KNOWN · " + note, flush},
         "LAST KNOWN"},
        {"live, from yesterday's clock (just past midnight)", marker("2026-12-04 23:59:50", "2026-12-05 00:00:10",
                                                                      false),
         {"64 N by 1296 E", "Aldric · 2026-12-04 23:59", note, flush}, "your position"},
        {"no character", marker("2026-12-05 10:04:30", "2026-12-05 10:05:00", false, false, ""),
         {"64 N by 1296 E", "unknown · 10:04:30", note, flush}, "your position"},
        {"typed", marker("2026-12-05 10:00:00", "2026-12-05 10:05:00", false, true),
         {"64 N by 1296 E", "set by hand · 10:00:00", note, flush}, "SET BY HAND"},
        {"typed, old", marker("2026-12-03 08:00:00", "2026-12-05 10:05:00", true, true),
         {"64 N by 1296 E", "set by hand · 2026-12-03 08:00 (2 days ago)", "LAST KNOWN · " + note, flush},
         "SET BY HAND, OLD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marker_caption(c.m), c.caption) << c.name;
        EXPECT_EQ(marker_head(c.m), c.head) << c.name;
        // The puck ignores staleness and marker kind and only prefixes ≈ to the text; with no
        // marker it is the empty string.
        EXPECT_EQ(puck_caption(c.m), "≈ 64 N by 1296 E") << c.name;
    }
    EXPECT_EQ(puck_caption(std::nullopt), "");
}

TEST(MarkerWords, AgePhrases) {
    // Below 90 s the phrase is just now; it counts minutes until 5400 s, hours until 48 h, then
    // days. 47 h 59 min stays in hours and rounds to 48, and exactly 48 h switches to days.
    const struct {
        double seconds;
        const char* phrase;
    } cases[] = {
        {-5, "just now"},
        {0, "just now"},
        {89, "just now"},
        {89.9, "just now"},
        {90, "2 min ago"},  // 1.5 min: halves go to the even neighbour
        {150, "2 min ago"},  // 2.5 min
        {210, "4 min ago"},  // 3.5 min
        {1080, "18 min ago"},
        {5369, "89 min ago"},
        {5400, "2 hours ago"},
        {9000, "2 hours ago"},   // 2.5 h
        {12600, "4 hours ago"},  // 3.5 h
        {47 * 3600 + 59 * 60, "48 hours ago"},
        {48 * 3600, "2 days ago"},
        {60 * 3600, "2 days ago"},  // 2.5 days
        {84 * 3600, "4 days ago"},  // 3.5 days
        {400 * 86400, "400 days ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(humanise_age(c.seconds), c.phrase) << c.seconds;
}

// A leading token is dropped only when it contains a letter, uses just lowercase letters, digits
// and underscores, and is followed by a colon, a blank and more text. Anything else passes through
// unchanged, including the south sentence and the empty string.
TEST(MarkerWords, ReasonLosesOnlyALeadingMachineToken) {
    const struct {
        const char* reason;
        const char* shown;
    } cases[] = {
        {"no_log_dir: no Vessik log folder found", "no Vessik log folder found"},
        {"no_transform: cannot read world_map_registration.json (missing)",
         "cannot read world_map_registration.json (missing)"},
        {"abc123: two: colons", "two: colons"},
        {"reading '80 S by 1230 W' is south or west — that half of the map has never been measured, so it is not "
         "guessed",
         "reading '80 S by 1230 W' is south or west — that half of the map has never been measured, so it is not "
         "guessed"},
        {"the log at C: drive: gone", "the log at C: drive: gone"},  // a blank before the colon: not a token
        {"No_log: capital letter", "No_log: capital letter"},
        {"404: digits only", "404: digits only"},
        {"___: no letter", "___: no letter"},
        {"no_reading: ", "no_reading: "},  // nothing after it
        {": nothing before", ": nothing before"},
        {"no_reading:no blank", "no_reading:no blank"},
        {"marker off", "marker off"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(humanise_reason(c.reason), c.shown) << c.reason;
}

// The age is shown in whole seconds rounded down (42.7 s shows 42). While the age is within the
// period, the line adds the time left, rounded half to even: 90 − 42.7 = 47.3 gives 47, and 90 −
// 44.5 = 45.5 gives 46. A negative age reads just now. Past the period only the age is shown, and
// from 180 s it switches to the age phrases.
TEST(MarkerWords, ForecastOfTheNextLogWrite) {
    const LocalMoment now = at("2026-12-05 10:05:00");
    const struct {
        std::chrono::microseconds age;
        const char* line;
    } cases[] = {
        {42s, "log written 42 s ago · next write in ~48 s"},
        {0s, "log written 0 s ago · next write in ~90 s"},
        {-1s, "log written just now"},
        {-1us, "log written just now"},
        {42700ms, "log written 42 s ago · next write in ~47 s"},  // 47.3
        {44500ms, "log written 44 s ago · next write in ~46 s"},  // 45.5: to the even neighbour
        {43500ms, "log written 43 s ago · next write in ~46 s"},  // 46.5
        {90s, "log written 90 s ago · next write in ~0 s"},
        {90s + 1us, "log written 90 s ago"},
        {100s, "log written 100 s ago"},
        {179900ms, "log written 179 s ago"},
        {180s, "log written 3 min ago"},
        {200s, "log written 3 min ago"},
        {7200s, "log written 2 hours ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flush_forecast(now - c.age, now, FLUSH_PERIOD_S), c.line) << c.age.count() << " us";
    // With no known last write there is no line at all, rather than an empty one.
    EXPECT_EQ(flush_forecast(std::nullopt, now, FLUSH_PERIOD_S), std::nullopt);
    // The period is the caller's: a 60 s timer stops predicting after 60 s.
    EXPECT_EQ(flush_forecast(now - 70s, now, 60.0), "log written 70 s ago");
}

// An error wins over everything and says nothing changed. With no stamp, the reply is the
// humanised reason or no reading found. A first stamp, or one newer than the previous, is synced
// and moved. An equal or older stamp is nothing new, with the forecast appended when there is one.
// Ages are measured from now: 10:04 is just now, 09:45 is 20 min and 09:00 is 65 min.
TEST(MarkerWords, SyncReplies) {
    const LocalTime now = at("2026-12-05 10:05:00");
    // The stamp of the reading already applied; rows pass it as previous so the new stamp is
    // compared against it.
    const std::optional<LocalTime> consumed = at("2026-12-05 10:03:00");
    const std::optional<std::string> text = "64 N by 1296 E";
    const std::optional<std::string> forecast = "log written 42 s ago · next write in ~48 s";
    const std::string nothing_new =
        "nothing new yet — the game writes its log about every 90 seconds  ·  the latest is still ";
    const struct {
        const char* name;
        std::optional<LocalTime> previous;
        std::optional<LocalTime> stamp;
        std::optional<std::string> text;
        std::optional<std::string> reason;
        std::optional<std::string> error;
        std::optional<std::string> forecast;
        SyncReply reply;
    } cases[] = {
        {"the poll failed", consumed, at("2026-12-05 10:04:00"), text, std::nullopt, "access denied", forecast,
         {"could not read the log just now (access denied) — nothing changed", false}},
        {"no reading, with a reason", consumed, std::nullopt, std::nullopt, "no_log_today: no log written today",
         std::nullopt, forecast, {"no log written today", false}},
        {"no reading, no reason", consumed, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         {"no reading found", false}},
        {"newer reading", consumed, at("2026-12-05 10:04:00"), text, std::nullopt, std::nullopt, forecast,
         {"synced — 64 N by 1296 E, just now", true}},
        {"first reading consumed", std::nullopt, at("2026-12-05 09:45:00"), text, std::nullopt, std::nullopt,
         std::nullopt, {"synced — 64 N by 1296 E, 20 min ago", true}},
        {"newer reading without text", consumed, at("2026-12-05 10:04:00"), std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, {"synced — a reading, just now", true}},
        {"same reading, forecast", consumed, consumed, text, std::nullopt, std::nullopt, forecast,
         {nothing_new + "64 N by 1296 E, 2 min ago  ·  log written 42 s ago · next write in ~48 s", false}},
        {"same reading, no forecast", consumed, consumed, text, std::nullopt, std::nullopt, std::nullopt,
         {nothing_new + "64 N by 1296 E, 2 min ago", false}},
        {"older reading", consumed, at("2026-12-05 09:00:00"), std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, {nothing_new + "a reading, 65 min ago", false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sync_reply(c.previous, c.stamp, c.text, c.reason, c.error, now, c.forecast), c.reply) << c.name;
}

}  // namespace
}  // namespace vessik::map
