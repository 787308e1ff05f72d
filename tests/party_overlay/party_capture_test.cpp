/*
 * Tests how the party overlay finds and reads the party window: the window origin taken from the
 * client config, per-path timing statistics, the self-test that picks the capture backend, and
 * full polls through capture_and_read. ClientPort plays the client's capture port and counts
 * whole-window and partial captures. FakeProbe shares probe_up with that port, so whatever the
 * probe shows appears in the port's copies. SteppingClock advances on every reading, so each timed
 * poll comes out at a known length. The PartyCapture fixture renders a scenario into the port and
 * writes the matching config. Its CaptureState persists across polls, so each test drives a
 * sequence of polls against it.
 */
#include "party_overlay/party_capture.hpp"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "party_overlay/panel_locator.hpp"
#include "party_scene.hpp"

namespace vessik::party {
namespace {

using imaging::Rgb;
using imaging::RgbImage;
using test::member;

// The stand-in client's window: the rendered client area inside a plain frame.
constexpr int FRAME_SIDE = 8;
// The client area starts FRAME_SIDE px in from the window's left and FRAME_TOP px below its top;
// find_client adds this offset to the window position to give the client origin.
constexpr int FRAME_TOP = 31;
constexpr Rgb FRAME_GREY{96, 96, 100};

// Plays the client's capture port over one in-memory window image; the bool switches inject each
// failure the capture code must handle.
class ClientPort : public screen::CapturePort {
public:
    RgbImage window;  // frame included
    // Screen position of the window's top-left corner; the self-test probe is expected at left +
    // 40, top + 40.
    int left = 100;
    int top = 50;
    // exists and minimised are separate, so a minimised client still reports client_exists() true
    // while find_client() gives nothing.
    bool exists = true;
    bool minimised = false;
    // When false, find_client returns a window with no client_origin, which a poll must refuse as
    // not readable.
    bool origin_readable = true;
    bool print_ok = true;
    bool blit_ok = true;
    int prints = 0;  // whole-window captures: PrintWindow, or a copy of the whole window
    int blits = 0;   // copies of a part of the window (and failed copies)

    // The self-test's probe, as the screen and the window's own context would show it.
    bool probe_up = false;
    // While the probe is up, blit_screen_rect returns solid probe colour only if this is set;
    // clearing it makes the probe never reach the screen.
    bool screen_shows_probe = true;
    // When set, a window-context copy taken while the probe is up reads as solid probe colour, as
    // if the window's own context saw the window on top of it.
    bool window_shows_probe = false;

    // Builds a frame around the client area, 2 * 8 px wider and 31 + 8 px taller; e.g. a 400x300
    // client gives a 416x339 window.
    void show_client(const RgbImage& client_area) {
        window = RgbImage(client_area.width() + 2 * FRAME_SIDE, client_area.height() + FRAME_TOP + FRAME_SIDE,
                          FRAME_GREY);
        imaging::paste(window, client_area, FRAME_SIDE, FRAME_TOP);
    }

    // Returns nothing for a missing or minimised client; otherwise handle 0x42 with the window's
    // size at (left, top).
    std::optional<screen::ClientWindow> find_client() override {
        if (!exists || minimised) return std::nullopt;
        screen::ClientWindow c{0x42, left, top, window.width(), window.height(), std::nullopt};
        if (origin_readable) c.client_origin = std::pair{left + FRAME_SIDE, top + FRAME_TOP};
        return c;
    }
    bool client_exists() override { return exists; }
    // Counts every call, failed ones included, and succeeds only for handle 0x42 at exactly the
    // window's current size.
    std::optional<RgbImage> print_window(screen::WindowHandle hwnd, int w, int h) override {
        ++prints;
        if (!print_ok || hwnd != 0x42 || w != window.width() || h != window.height()) return std::nullopt;
        return window;
    }
    // A copy of the whole window counts as a whole-window capture, as a print does: both
    // are the full path's.
    std::optional<RgbImage> blit_window_rect(screen::WindowHandle, int x, int y, int w, int h) override {
        // A refused copy counts as a blit whatever rectangle was asked for, so a failed
        // whole-window copy never adds to prints.
        if (!blit_ok) {
            ++blits;
            return std::nullopt;
        }
        // A rectangle at (0, 0) with the window's full size counts as a whole-window capture; any
        // other rectangle counts as a partial copy.
        if (x == 0 && y == 0 && w == window.width() && h == window.height())
            ++prints;
        else
            ++blits;
        RgbImage out(w, h);
        // Pasting at (-x, -y) moves window pixel (x, y) to the copy's (0, 0); any part of the
        // rectangle beyond the window keeps RgbImage's default fill.
        imaging::paste(out, window, -x, -y);
        // The probe replaces the whole copy, not just the pixels under it, so the window share is
        // either 0 or 1.
        if (probe_up && window_shows_probe) out = RgbImage(w, h, screen::PROBE_RGB);
        return out;
    }
    // Ignores the position: the screen is either all probe colour or all frame grey.
    std::optional<RgbImage> blit_screen_rect(int, int, int w, int h) override {
        return RgbImage(w, h, probe_up && screen_shows_probe ? screen::PROBE_RGB : FRAME_GREY);
    }
};

// Shows and removes the self-test probe by flipping the port's probe_up, and gives the self-test a
// clock whose pauses cost no real time.
class FakeProbe : public screen::ProbeHost {
public:
    explicit FakeProbe(ClientPort& port) : port_(port) {}
    std::optional<std::pair<int, int>> shown_at;
    bool throws = false;
    int destroyed = 0;
    // pause_s only advances this value, so any waits during the self-test finish at once.
    double now = 50.0;

    // A throwing probe leaves shown_at empty and probe_up false; the "probe throws" case checks
    // both.
    void show_probe(int x, int y, int) override {
        if (throws) throw std::runtime_error("no probe window: access denied");
        shown_at = std::pair{x, y};
        port_.probe_up = true;
    }
    // Counts removals and always lowers probe_up; the tests check that the probe is down after
    // every outcome.
    void destroy_probe() noexcept override {
        ++destroyed;
        port_.probe_up = false;
    }
    double now_s() override { return now; }
    void pause_s(double s) override { now += s; }

private:
    ClientPort& port_;
};

// Every reading of the clock moves it on, so a successful poll lasts `step_s`.
class SteppingClock : public ClockPort {
public:
    double now = 100.0;
    double step_s = 1.0 / 128;  // 7.8125 ms, exact in binary
    // Returns the reading taken before the step. A poll that reads the clock at its start and end
    // therefore measures exactly one step: 1/128 s, or 7.8125 ms.
    double now_s() override {
        const double t = now;
        now += step_s;
        return t;
    }
    // A fixed local time, so nothing under test depends on when the suite runs.
    LocalTime local_now() override { return make_local_time(LocalDate{std::chrono::year{2026} / 12 / 14}, 9, 0, 0); }
};

// Cycles the six names with the index appended, so every name is unique. Each member takes the
// tags of its name, and members with i % 5 == 2 are offline. For example, i = 7 gives k = 1,
// "Ilsabet7", offline, tags {"INT++"}.
std::vector<stand_in::PartyMember> members(int n) {
    static const std::vector<std::string> names = {"Corwen", "Ilsabet", "Thorn Aldric", "Mirela", "Bran", "Quillon"};
    static const std::vector<std::vector<std::string>> tags = {{"RA"}, {"INT++"}, {}, {"MR", "RA"}, {}, {"DEX+"}};
    std::vector<stand_in::PartyMember> out;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i) % names.size();
        out.push_back(member(names[k] + std::to_string(i), i % 5 != 2, tags[k]));
    }
    return out;
}

// Each test starts with an 8-member party shown at scale 1.4 and a fresh CaptureState. State then
// carries from one poll() to the next, as it would between real polls.
class PartyCapture : public ::testing::Test {
public:
    ClientPort port;
    SteppingClock clock;
    // The tag vocabulary the reader matches tag labels against.
    screen::TagVocabulary vocab{test::shipped_tags()};
    Logger log{"party_overlay.capture"};
    GameConfig cfg;
    // When set, the config reader handed to each poll fails with this text instead of returning
    // cfg.
    std::optional<std::string> cfg_error;
    CaptureState state;
    std::vector<std::string> logged;
    stand_in::RenderedScene scene;

    // Collects every log line so tests can count the "ui scale: " reports and read the self-test
    // message.
    void SetUp() override {
        set_log_sink([this](const std::string& line) { logged.push_back(line); });
        show(party(8));
    }
    // Detaches the sink so no later test writes into this fixture's vector after it is destroyed.
    void TearDown() override { set_log_sink({}); }

    static stand_in::Scenario party(int n, stand_in::UnitPoint position = {200, 80}, int width_units = 200) {
        return test::party_scenario(members(n), position, width_units);
    }

    // Puts the scenario on the client and writes the game config the client would.
    void show(const stand_in::Scenario& s, double scale = 1.4) {
        // Re-renders the client and rewrites cfg together, so config and pixels always describe
        // the same party window until a test edits one of them.
        scene = test::render(s, scale);
        port.show_client(scene.image);
        const stand_in::UnitPoint at = s.party->saved_position();
        cfg = {{"PARTY_WINDOW", "OPEN"},
               {"PARTY_WINDOW_POSITION", std::to_string(at.x) + "," + std::to_string(at.y)},
               {"OPTION_UI_SCALE", fmt_scale(scale)}};
    }
    // Truncates to two decimals rather than rounding: 1.4 prints as "1.400000", '.' is at index 1,
    // and the first four characters give "1.40".
    static std::string fmt_scale(double s) {
        std::string t = std::to_string(s);
        return t.substr(0, t.find('.') + 3);
    }

    // The drawn party window in window coordinates.
    Rect drawn_panel() const {
        // The layout rectangle is in client coordinates; adding the frame offset gives window
        // coordinates, where the capture reports its rectangles.
        const Rect p = scene.layout.party;
        return {p.left + FRAME_SIDE, p.top + FRAME_TOP, p.right + FRAME_SIDE, p.bottom + FRAME_TOP};
    }

    // Builds the inputs fresh on each call. The config reader reads cfg and cfg_error only when
    // invoked, so a fault set between polls takes effect on the next one.
    PartyPanelReading poll() {
        const CaptureInputs in{port,
                               [this]() -> Result<GameConfig> {
                                   if (cfg_error) return Result<GameConfig>::failure(*cfg_error);
                                   return cfg;
                               },
                               clock, vocab, log};
        return capture_and_read(state, in);
    }

    // Empty when no poll has been timed yet; otherwise the path of the most recent successful
    // poll.
    std::string_view last_path() const { return state.timings.empty() ? "" : state.timings.back().path; }
    // Counts captured log lines containing "ui scale: ", i.e. how many scale measurements have
    // been reported.
    int scale_logs() const {
        int n = 0;
        for (const std::string& l : logged) n += l.find("ui scale: ") != std::string::npos ? 1 : 0;
        return n;
    }
};

// Each edge may differ from the drawn one by at most one pixel.
void expect_panel_near(const std::optional<Rect>& got, const Rect& drawn) {
    ASSERT_TRUE(got.has_value());
    // The locator's left is one column inside the drawn border.
    EXPECT_NEAR(got->left, drawn.left, 1);
    EXPECT_NEAR(got->top, drawn.top, 1);
    EXPECT_NEAR(got->right, drawn.right, 1);
    EXPECT_NEAR(got->bottom, drawn.bottom, 1);
}

// --- the party window's origin

TEST(PartyOrigin, ScalesThePositionHalvesToEvenFromTheClientOrigin) {
    // Each case names a config, a client origin and the expected screen point. The expected point
    // is the client origin plus the position times the UI scale, rounded half to even. Reference:
    // 22 * 1.4 = 30.8 gives 31, and 8 + 31 = 39; 353 * 1.4 = 494.2 gives 494, and 31 + 494 = 525.
    // Halves: 5 * 1.5 = 7.5 gives 8, and 3 * 1.5 = 4.5 gives 4.
    struct Case {
        const char* name;
        GameConfig cfg;
        Point client;
        std::optional<Point> want;
    };
    const Case cases[] = {
        {"reference", {{"PARTY_WINDOW_POSITION", "22,353"}, {"OPTION_UI_SCALE", "1.4"}}, {8, 31}, Point{39, 525}},
        {"halves to even", {{"PARTY_WINDOW_POSITION", "5,3"}, {"OPTION_UI_SCALE", "1.5"}}, {0, 0}, Point{8, 4}},
        {"blanks in the pair", {{"PARTY_WINDOW_POSITION", " 5 , 3 "}, {"OPTION_UI_SCALE", "1.5"}}, {100, 200},
         Point{108, 204}},
        {"no scale reads as 1.4", {{"PARTY_WINDOW_POSITION", "22,353"}}, {8, 31}, Point{39, 525}},
        {"unreadable scale reads as 1.4", {{"PARTY_WINDOW_POSITION", "22,353"}, {"OPTION_UI_SCALE", "big"}}, {8, 31},
         Point{39, 525}},
        {"no position", {{"OPTION_UI_SCALE", "1.4"}}, {8, 31}, std::nullopt},
        {"unreadable position", {{"PARTY_WINDOW_POSITION", "22;353"}}, {8, 31}, std::nullopt},
        {"half a position", {{"PARTY_WINDOW_POSITION", "22,"}}, {8, 31}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(party_origin(c.cfg, c.client), c.want);
    }
}

// --- statistics

TEST(CaptureStats, CountUpperMedianAndMaximumPerPath) {
    // Builds a state whose timings all carry the window-DC backend, so only path and milliseconds
    // vary.
    auto with = [](std::vector<std::pair<std::string_view, double>> entries) {
        CaptureState s;
        for (auto [path, ms] : entries) s.timings.push_back({screen::BACKEND_WINDOW_DC, path, ms});
        return s;
    };
    // Sorted, 5, 7, 9, 40; the upper median of four is the third value, 9, and the maximum is 40.
    EXPECT_EQ(capture_stats(with({{PATH_FULL, 40}, {PATH_FULL, 5}, {PATH_FULL, 9}, {PATH_FULL, 7}})),
              (std::vector<PathStats>{{PATH_FULL, 4, 9, 40}}));
    // Whole milliseconds; the full path is reported first whatever came first.
    const auto mixed = capture_stats(with({{PATH_REGION, 2.9}, {PATH_FULL, 45.7}, {PATH_REGION, 1.2}}));
    // Milliseconds are truncated: 45.7 gives 45, and 2.9 and 1.2 give 2 and 1, whose upper median
    // is 2.
    EXPECT_EQ(mixed, (std::vector<PathStats>{{PATH_FULL, 1, 45, 45}, {PATH_REGION, 2, 2, 2}}));
    EXPECT_EQ(capture_stats_text(mixed), "full: n 1, median 45 ms, max 45 ms; region: n 2, median 2 ms, max 2 ms");
    EXPECT_TRUE(capture_stats(CaptureState{}).empty());
    EXPECT_EQ(capture_stats_text({}), "");
}

// --- the self-test

TEST(VerifyFastCapture, OutcomesAndTheBackendTheyLeave) {
    // Each case sets one condition and gives the backend, reason and probe visibility the
    // self-test must leave. Only the pass case keeps the window-DC backend; every other case falls
    // back to the print-window one.
    struct Case {
        const char* name;
        std::function<void(ClientPort&, FakeProbe&)> setup;
        std::string_view backend;
        std::string reason;
        bool probe_shown;
    };
    // The probe's exception text is carried into the reason and the log line.
    const std::string threw =
        "couldn't self-test the fast capture (no probe window: access denied) \u2014 using the slower one";
    const Case cases[] = {
        {"pass", [](ClientPort&, FakeProbe&) {}, screen::BACKEND_WINDOW_DC, std::string(screen::REASON_VERIFIED), true},
        {"sees other windows", [](ClientPort& p, FakeProbe&) { p.window_shows_probe = true; },
         screen::BACKEND_PRINT_WINDOW, std::string(screen::REASON_SEES_OTHER_WINDOWS), true},
        {"window context capture fails", [](ClientPort& p, FakeProbe&) { p.blit_ok = false; },
         screen::BACKEND_PRINT_WINDOW, std::string(screen::REASON_SEES_OTHER_WINDOWS), true},
        {"probe never reaches the screen", [](ClientPort& p, FakeProbe&) { p.screen_shows_probe = false; },
         screen::BACKEND_PRINT_WINDOW, std::string(screen::REASON_INCONCLUSIVE), true},
        {"probe throws", [](ClientPort&, FakeProbe& f) { f.throws = true; }, screen::BACKEND_PRINT_WINDOW, threw,
         false},
        {"window too small", [](ClientPort& p, FakeProbe&) { p.window = RgbImage(300, 119); },
         screen::BACKEND_PRINT_WINDOW, std::string(screen::REASON_WINDOW_TOO_SMALL), false},
        {"not running", [](ClientPort& p, FakeProbe&) { p.exists = false; }, screen::BACKEND_PRINT_WINDOW,
         std::string(screen::REASON_GAME_NOT_VISIBLE), false},
        {"minimised", [](ClientPort& p, FakeProbe&) { p.minimised = true; }, screen::BACKEND_PRINT_WINDOW,
         std::string(REASON_GAME_NOT_READABLE), false},
    };
    const Logger log{"party_overlay.capture"};
    std::vector<std::string> logged;
    set_log_sink([&](const std::string& line) { logged.push_back(line); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientPort port;
        // An 800x600 window is large enough for the self-test; the too-small case swaps in
        // 300x119.
        port.window = RgbImage(800, 600, FRAME_GREY);
        FakeProbe probe(port);
        c.setup(port, probe);
        CaptureState state;
        state.backend = screen::BACKEND_WINDOW_DC;  // a failed test must put the slow path back
        logged.clear();
        verify_fast_capture(state, port, probe, log);
        EXPECT_EQ(state.backend, c.backend);
        EXPECT_EQ(state.backend_reason, c.reason);
        EXPECT_EQ(probe.shown_at.has_value(), c.probe_shown);
        if (probe.shown_at) {
            // The probe goes 40 px right and 40 px down from the window's top-left corner.
            EXPECT_EQ(*probe.shown_at, (std::pair{port.left + 40, port.top + 40}));
        }
        EXPECT_FALSE(port.probe_up) << "the probe must come down";
        // Each self-test logs exactly one line, whatever the outcome.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("capture self-test: " + c.reason), std::string::npos) << logged[0];
        // The process-wide backend is the Buff Tracker's.
        EXPECT_EQ(screen::backend(), screen::BACKEND_PRINT_WINDOW);
    }
    set_log_sink({});
}

// In the passing case the window copy shows none of the probe and the screen copy shows all of it,
// and both shares appear in the log to three decimals.
TEST(VerifyFastCapture, LogsBothShares) {
    ClientPort port;
    port.window = RgbImage(800, 600, FRAME_GREY);
    FakeProbe probe(port);
    std::vector<std::string> logged;
    set_log_sink([&](const std::string& line) { logged.push_back(line); });
    CaptureState state;
    verify_fast_capture(state, port, probe, Logger{"party_overlay.capture"});
    set_log_sink({});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("capture self-test: fast capture verified (window 0.000, screen 1.000)"),
              std::string::npos)
        << logged[0];
}

// --- one poll

TEST_F(PartyCapture, FirstPollReadsTheWholeWindowAndMeasuresTheScale) {
    // The state has no backend set here, so the first poll is expected to read the whole window
    // through the print-window backend. It should print once, never blit, and be timed at one
    // clock step.
    const PartyPanelReading r = poll();
    ASSERT_TRUE(r.visible) << r.reason;
    EXPECT_EQ(r.rows.size(), 8u);
    expect_panel_near(r.panel_rect, drawn_panel());
    EXPECT_EQ(r.panel_rect, state.last_rect);
    EXPECT_TRUE(state.scale.measured) << state.scale.reason;
    EXPECT_NEAR(state.scale.scale, 1.4, 0.01);
    EXPECT_EQ(r.notice, "");
    EXPECT_EQ(scale_logs(), 1);
    EXPECT_EQ(port.prints, 1);
    EXPECT_EQ(port.blits, 0);
    ASSERT_EQ(state.timings.size(), 1u);
    EXPECT_EQ(state.timings[0].backend, screen::BACKEND_PRINT_WINDOW);
    EXPECT_EQ(state.timings[0].path, PATH_FULL);
    // Exact equality holds because one step, 1/128 s, is exact in binary.
    EXPECT_EQ(state.timings[0].ms, 7.8125);
}

TEST_F(PartyCapture, ReadsTheSameAtAnotherScale) {
    // At scale 1.0 the panel and rows are found the same way, and the geometry's scale follows the
    // measured one.
    show(party(8), 1.0);
    const PartyPanelReading r = poll();
    ASSERT_TRUE(r.visible) << r.reason;
    EXPECT_EQ(r.rows.size(), 8u);
    expect_panel_near(r.panel_rect, drawn_panel());
    EXPECT_NEAR(state.scale.scale, 1.0, 0.01);
    EXPECT_NEAR(state.geom.scale, state.scale.scale, 1e-12);
}

// With the window-DC backend, the first poll has no known rectangle and reads the whole window.
// The second copies only the region around the last rectangle, giving one print and one blit, and
// must read identical rows.
TEST_F(PartyCapture, TrustedBackendCopiesOnlyThePanelOnceItsPlaceIsKnown) {
    state.backend = screen::BACKEND_WINDOW_DC;
    const PartyPanelReading first = poll();
    ASSERT_TRUE(first.visible) << first.reason;
    EXPECT_EQ(last_path(), PATH_FULL);
    const PartyPanelReading second = poll();
    ASSERT_TRUE(second.visible) << second.reason;
    EXPECT_EQ(last_path(), PATH_REGION);
    EXPECT_EQ(port.prints, 1);
    EXPECT_EQ(port.blits, 1);
    EXPECT_EQ(second.panel_rect, first.panel_rect);
    ASSERT_EQ(second.rows.size(), first.rows.size());
    for (std::size_t i = 0; i < first.rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second.rows[i].name_rect, first.rows[i].name_rect);
        EXPECT_EQ(second.rows[i].online, first.rows[i].online);
        ASSERT_EQ(second.rows[i].tags.size(), first.rows[i].tags.size());
        for (std::size_t t = 0; t < first.rows[i].tags.size(); ++t)
            EXPECT_EQ(second.rows[i].tags[t].label, first.rows[i].tags[t].label);
    }
    EXPECT_EQ(state.timings.back().backend, screen::BACKEND_WINDOW_DC);
}

// After one good poll, each fault must refuse with its reason and leave no rows. The fault also
// decides whether the last rectangle is kept: it is kept when the panel may still be where it was,
// and forgotten when it is known to be gone or not where expected.
TEST_F(PartyCapture, RefusalsSayWhyAndKeepOrForgetThePanelsPlace) {
    struct Case {
        const char* name;
        std::function<void(PartyCapture&)> fault;
        std::string reason;
        bool keeps_rect;
    };
    const Case cases[] = {
        {"client gone", [](PartyCapture& t) { t.port.exists = false; }, "Vessik client not running", false},
        {"config unreadable", [](PartyCapture& t) { t.cfg_error = "config.cfg: no such file"; },
         "client config unreadable", true},
        {"party window closed", [](PartyCapture& t) { t.cfg["PARTY_WINDOW"] = "CLOSED"; }, "party window closed",
         false},
        {"closed in other letters", [](PartyCapture& t) { t.cfg["PARTY_WINDOW"] = "Closed"; },
         "party window closed", false},
        {"no party window key", [](PartyCapture& t) { t.cfg.erase("PARTY_WINDOW"); }, "party window closed", false},
        {"minimised", [](PartyCapture& t) { t.port.minimised = true; }, "client window not readable", true},
        {"client origin unreadable", [](PartyCapture& t) { t.port.origin_readable = false; },
         "client window not readable", true},
        {"never positioned", [](PartyCapture& t) { t.cfg.erase("PARTY_WINDOW_POSITION"); },
         "party window has never been positioned", true},
        {"capture failed", [](PartyCapture& t) { t.port.print_ok = false; }, "capture failed", false},
        {"panel not where the config says", [](PartyCapture& t) { t.cfg["PARTY_WINDOW_POSITION"] = "500,400"; },
         PANEL_NOT_THERE, false},
        {"panel off the picture", [](PartyCapture& t) { t.cfg["PARTY_WINDOW_POSITION"] = "900,900"; },
         PANEL_OFF_EDGE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh state, port and config, then a successful poll records the
        // rectangle that keeps_rect is checked against.
        state = CaptureState{};
        port = ClientPort{};
        cfg_error.reset();
        show(party(8));
        ASSERT_TRUE(poll().visible);
        const std::optional<Rect> before = state.last_rect;
        const std::size_t timings_before = state.timings.size();
        c.fault(*this);
        const PartyPanelReading r = poll();
        EXPECT_FALSE(r.visible);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_TRUE(r.rows.empty());
        if (c.keeps_rect) {
            EXPECT_EQ(state.last_rect, before);
        } else {
            EXPECT_FALSE(state.last_rect.has_value());
        }
        EXPECT_EQ(state.timings.size(), timings_before) << "only successful polls are timed";
    }
}

// Closing the party window forgets its rectangle, so after it reopens the next poll must search
// the whole window again.
TEST_F(PartyCapture, PartyWindowReopenedIsLookedForOnTheWholeWindow) {
    state.backend = screen::BACKEND_WINDOW_DC;
    ASSERT_TRUE(poll().visible);
    cfg["PARTY_WINDOW"] = "closed";
    EXPECT_EQ(poll().reason, "party window closed");
    cfg["PARTY_WINDOW"] = "open";
    const int prints = port.prints;
    const PartyPanelReading r = poll();
    ASSERT_TRUE(r.visible) << r.reason;
    EXPECT_EQ(port.prints, prints + 1);
    EXPECT_EQ(last_path(), PATH_FULL);
}

// The minimised poll must capture nothing at all, and the kept rectangle lets the restored client
// go straight back to the region path.
TEST_F(PartyCapture, MinimisedClientIsReadAgainOnceRestored) {
    state.backend = screen::BACKEND_WINDOW_DC;
    const PartyPanelReading first = poll();
    ASSERT_TRUE(first.visible);
    port.minimised = true;
    const int prints = port.prints;
    const int blits = port.blits;
    EXPECT_EQ(poll().reason, "client window not readable");
    // A minimised window's own context reads black: nothing may be captured from it.
    EXPECT_EQ(port.prints, prints);
    EXPECT_EQ(port.blits, blits);
    port.minimised = false;
    const PartyPanelReading again = poll();
    ASSERT_TRUE(again.visible) << again.reason;
    EXPECT_EQ(again.rows.size(), 8u);
    EXPECT_EQ(again.panel_rect, first.panel_rect);
    EXPECT_EQ(last_path(), PATH_REGION);  // the place was kept
}

TEST_F(PartyCapture, AGrownPanelStaysOnTheRegionPathWhileItFitsTheMargin) {
    state.backend = screen::BACKEND_WINDOW_DC;
    show(party(12));
    ASSERT_TRUE(poll().visible);
    ASSERT_TRUE(poll().visible);
    ASSERT_EQ(last_path(), PATH_REGION);
    const Rect old_rect = *state.last_rect;

    // One row more: the bottom moves by a row pitch, well inside the 40 px margin.
    show(party(13));
    // These checks confirm the fixture itself: one more row moves the bottom down, but by less
    // than the margin.
    ASSERT_LT(drawn_panel().bottom, old_rect.bottom + FAST_PATH_MARGIN_PX) << "fixture: the row must fit";
    ASSERT_GT(drawn_panel().bottom, old_rect.bottom) << "fixture: the window must grow";
    const int prints = port.prints;
    PartyPanelReading r = poll();
    ASSERT_TRUE(r.visible) << r.reason;
    EXPECT_EQ(r.rows.size(), 13u);
    EXPECT_EQ(last_path(), PATH_REGION);
    EXPECT_EQ(port.prints, prints);
    expect_panel_near(r.panel_rect, drawn_panel());

    // Three rows more: the bottom reaches the crop's edge, so the same poll reads the whole window.
    const Rect grown = *state.last_rect;
    show(party(16));
    // Three more rows push the bottom past the margin, so the region copy can no longer hold the
    // panel.
    ASSERT_GE(drawn_panel().bottom, grown.bottom + FAST_PATH_MARGIN_PX) << "fixture: the rows must overflow";
    const int blits = port.blits;
    r = poll();
    ASSERT_TRUE(r.visible) << r.reason;
    EXPECT_EQ(r.rows.size(), 16u);
    // The poll first tries the region copy, one blit, then reads the whole window, one print,
    // within the same poll.
    EXPECT_EQ(port.blits, blits + 1);
    EXPECT_EQ(port.prints, prints + 1);
    EXPECT_EQ(last_path(), PATH_FULL);
    expect_panel_near(r.panel_rect, drawn_panel());
}

// After a change between polls, the panel must still be read in the very next poll. The path used
// shows whether the region copy sufficed.
TEST_F(PartyCapture, AMovedOrUncopiablePanelIsReadInTheSamePoll) {
    struct Case {
        const char* name;
        std::function<void(PartyCapture&)> change;
        std::string_view path;
    };
    const Case cases[] = {
        // A small move stays inside the margin.
        {"window moved a little", [](PartyCapture& t) { t.show(PartyCapture::party(8, {210, 88})); }, PATH_REGION},
        {"window moved far away", [](PartyCapture& t) { t.show(PartyCapture::party(8, {500, 300})); }, PATH_FULL},
        {"region copy fails", [](PartyCapture& t) { t.port.blit_ok = false; }, PATH_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = CaptureState{};
        state.backend = screen::BACKEND_WINDOW_DC;
        port = ClientPort{};
        show(party(8));
        ASSERT_TRUE(poll().visible);
        c.change(*this);
        const int prints = port.prints;
        const PartyPanelReading r = poll();
        ASSERT_TRUE(r.visible) << r.reason;
        EXPECT_EQ(r.rows.size(), 8u);
        // Exactly one extra whole-window capture is expected when the path ends up full, and none
        // when the region copy sufficed.
        EXPECT_EQ(port.prints, prints + (c.path == PATH_FULL ? 1 : 0));
        EXPECT_EQ(last_path(), c.path);
        expect_panel_near(r.panel_rect, drawn_panel());
        EXPECT_EQ(r.panel_rect, state.last_rect);
    }
}

// The first poll measures the scale and resets the counter. Each later poll raises it until
// RESCALE_EVERY_POLLS, where it measures again and resets. A change of panel width also forces a
// measurement, even on the region path.
TEST_F(PartyCapture, ScaleIsMeasuredFirstThenEverySixtiethPollAndOnAWidthChange) {
    state.backend = screen::BACKEND_WINDOW_DC;
    ASSERT_TRUE(poll().visible);
    EXPECT_EQ(scale_logs(), 1);
    EXPECT_EQ(state.polls_since_scale, 0);
    for (int i = 1; i < RESCALE_EVERY_POLLS; ++i) {
        ASSERT_TRUE(poll().visible);
        ASSERT_EQ(state.polls_since_scale, i);
    }
    EXPECT_EQ(scale_logs(), 1);
    ASSERT_TRUE(poll().visible);  // the 60th after the measurement
    EXPECT_EQ(scale_logs(), 2);
    EXPECT_EQ(state.polls_since_scale, 0);
    ASSERT_TRUE(poll().visible);
    EXPECT_EQ(scale_logs(), 2);

    // The panel is 215 units wide instead of 200, which changes its width but keeps it inside the
    // margin.
    show(party(8, {200, 80}, 215));  // a wider window, still inside the margin
    const PartyPanelReading r = poll();
    ASSERT_TRUE(r.visible) << r.reason;
    EXPECT_EQ(last_path(), PATH_REGION);
    EXPECT_EQ(scale_logs(), 3);
    EXPECT_EQ(state.polls_since_scale, 0);
    // Only the width changed, not the scale, so the new measurement still reports 1.40.
    EXPECT_NE(logged.back().find("ui scale: UI scale measured at 1.40"), std::string::npos) << logged.back();
}

// A self-test that sees other windows leaves the print-window backend. Every poll then reads the
// whole window and never makes a partial copy.
TEST_F(PartyCapture, AFailedSelfTestKeepsEveryPollOnTheWholeWindow) {
    FakeProbe probe(port);
    port.window_shows_probe = true;
    verify_fast_capture(state, port, probe, log);
    ASSERT_EQ(state.backend_reason, screen::REASON_SEES_OTHER_WINDOWS);
    const int blits = port.blits;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(poll().visible);
    ASSERT_EQ(state.timings.size(), 5u);
    for (const CaptureTiming& t : state.timings) {
        EXPECT_EQ(t.path, PATH_FULL);
        EXPECT_EQ(t.backend, screen::BACKEND_PRINT_WINDOW);
    }
    EXPECT_EQ(port.blits, blits);
    // Five polls of 7.8125 ms each truncate to 7 ms, so the median and the maximum are both 7.
    EXPECT_EQ(capture_stats(state), (std::vector<PathStats>{{PATH_FULL, 5, 7, 7}}));
}

// Keeps at most STATS_WINDOW timings. After STATS_WINDOW + 3 polls, the first full poll has
// dropped out, leaving only region polls.
TEST_F(PartyCapture, TimingsKeepTheLastWindowOfPolls) {
    state.backend = screen::BACKEND_WINDOW_DC;
    show(party(2));
    for (std::size_t i = 0; i < STATS_WINDOW + 3; ++i) ASSERT_TRUE(poll().visible);
    EXPECT_EQ(state.timings.size(), STATS_WINDOW);
    // The first (full) poll has left the window.
    EXPECT_EQ(capture_stats(state), (std::vector<PathStats>{{PATH_REGION, static_cast<int>(STATS_WINDOW), 7, 7}}));
}

}  // namespace
}  // namespace vessik::party
