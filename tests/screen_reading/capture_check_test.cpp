/*
 * Tests the check that decides whether a window's own device-context copy can be used for capture.
 * decide turns the probe's window-context and screen fractions, and optionally a copy and a render
 * of a probe-free rectangle, into a CheckResult; probe_free_rect picks that rectangle below the
 * probe and probe_fraction counts probe-coloured pixels. verify_backend runs end to end over a
 * FakeCapturePort and a FakeProbe on a fake clock, whose fake screen shows the probe only while it
 * is up. The tests check the reason, the backend chosen, how often the screen is polled, and that
 * the probe comes down even on errors.
 */
#include "screen_reading/capture_check.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "fake_capture_port.hpp"

namespace vessik::screen {
namespace {

// Stands for a fraction that could not be measured; it never compares equal, hence the isnan
// checks below.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct DecideCase {
    double window;
    double screen;
    bool passed;
    std::string_view reason;
};

class DecideTable : public ::testing::TestWithParam<DecideCase> {};

TEST_P(DecideTable, Verdict) {
    const DecideCase& c = GetParam();
    const CheckResult r = decide(c.window, c.screen);
    EXPECT_EQ(r.passed, c.passed);
    EXPECT_EQ(r.reason, c.reason);
    // Both fractions are kept, NaN included.
    EXPECT_TRUE(r.window_dc_fraction == c.window || (std::isnan(r.window_dc_fraction) && std::isnan(c.window)));
    EXPECT_TRUE(r.screen_fraction == c.screen || (std::isnan(r.screen_fraction) && std::isnan(c.screen)));
}

// A pass needs the window fraction at most 0.02 and the screen fraction at least 0.5; a NaN window
// fraction counts as seeing other windows, a NaN screen fraction as inconclusive.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecideTable,
    ::testing::Values(DecideCase{0.0, 1.0, true, REASON_VERIFIED},
                      // A clean window capture with an unseen probe is no pass.
                      DecideCase{0.0, 0.3, false, REASON_INCONCLUSIVE},
                      DecideCase{0.5, 1.0, false, REASON_SEES_OTHER_WINDOWS},
                      DecideCase{NaN, 1.0, false, REASON_SEES_OTHER_WINDOWS},
                      DecideCase{0.0, NaN, false, REASON_INCONCLUSIVE},
                      // The positive control comes first.
                      DecideCase{0.9, 0.1, false, REASON_INCONCLUSIVE},
                      // Both bounds are inclusive.
                      DecideCase{0.02, 0.5, true, REASON_VERIFIED},
                      DecideCase{0.0201, 1.0, false, REASON_SEES_OTHER_WINDOWS},
                      DecideCase{0.0, 0.4999, false, REASON_INCONCLUSIVE}));

// A game picture with no pixel of the probe's colour (green never below 90), every pixel
// unlike its neighbours.
imaging::RgbImage game_picture(int w, int h, int shift = 0) {
    // Red steps by 3 per column and green by 7 per row within 90 to 249, so neighbours differ;
    // shift moves the whole pattern, so a shifted picture serves as a stale copy of the same
    // scene.
    imaging::RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.at(x, y) = {static_cast<std::uint8_t>(((x + shift) * 3 + 1) % 250),
                            static_cast<std::uint8_t>(90 + ((y + shift) * 7) % 160),
                            static_cast<std::uint8_t>(0x80 | ((x + y + 2 * shift) & 0x7f))};
    return img;
}

// Takes the image by value and returns the changed copy, leaving the source intact for other
// cases.
imaging::RgbImage with_each(imaging::RgbImage img, const std::function<void(int, int, imaging::Rgb&)>& change) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) change(x, y, img.at(x, y));
    return img;
}

// The probe's two fractions with the window-context copy of a probe-free rectangle and the
// render of the same rectangle.
TEST(DecideWithTheRender, Verdicts) {
    using Image = std::optional<imaging::RgbImage>;
    const imaging::RgbImage game = game_picture(120, 60);
    const imaging::RgbImage black(120, 60, {0, 0, 0});
    // Mostly near-black, as the top of the client's maroon desktop is: a black copy agrees
    // with most of it within the tolerance.
    const imaging::RgbImage dark = with_each(black, [](int x, int y, imaging::Rgb& p) {
        // Every tenth column is bright and the rest near-black, so a black copy agrees with nine
        // columns in ten.
        p = (x % 10 == 0) ? imaging::Rgb{200, 180, 120} : imaging::Rgb{static_cast<std::uint8_t>(8 + y % 6), 2, 3};
    });
    struct Case {
        const char* name;
        double window;
        double screen;
        Image copy;
        Image render;
        bool passed;
        std::string_view reason;
    };
    // With a render present, a copy must match enough of it (white over 40 of 120 columns still
    // passes), while a black, shifted, failed or wrongly sized copy sees nothing; with no render,
    // an unpainted one or one flat colour, the probe fractions alone decide.
    const Case cases[] = {
        {"clean copy", 0.0, 1.0, game, game, true, REASON_VERIFIED},
        {"copy showing the probe", 0.5, 1.0, game, game, false, REASON_SEES_OTHER_WINDOWS},
        {"black copy (DirectX flip model)", 0.0, 1.0, black, game, false, REASON_SEES_NOTHING},
        {"stale copy", 0.0, 1.0, game_picture(120, 60, 37), game, false, REASON_SEES_NOTHING},
        {"unseen probe", 0.0, 0.3, game, game, false, REASON_INCONCLUSIVE},
        {"copy failed while the render has content", 0.0, 1.0, Image{}, game, false, REASON_SEES_NOTHING},
        {"black copy of a dark scene", 0.0, 1.0, black, dark, false, REASON_SEES_NOTHING},
        {"a game that animates between the looks",
         0.0, 1.0,
         with_each(game, [](int x, int, imaging::Rgb& p) { if (x < 40) p = {255, 255, 255}; }), game, true,
         REASON_VERIFIED},
        {"small differences within the tolerance", 0.0, 1.0,
         with_each(game, [](int, int, imaging::Rgb& p) { p.g = static_cast<std::uint8_t>(p.g - 20); }), game, true,
         REASON_VERIFIED},
        // Wine's PrintWindow of another process paints nothing: no render to judge by.
        {"no render", 0.0, 1.0, game, Image{}, true, REASON_VERIFIED},
        {"no render, black copy", 0.0, 1.0, black, Image{}, true, REASON_VERIFIED},
        {"render left unpainted here", 0.0, 1.0, black, imaging::RgbImage(120, 60, RENDER_FILL), true,
         REASON_VERIFIED},
        {"render of one flat colour", 0.0, 1.0, black, imaging::RgbImage(120, 60, {90, 60, 40}), true,
         REASON_VERIFIED},
        // Only the pixels the render painted are compared.
        {"render painted half, copy agrees there", 0.0, 1.0,
         with_each(game, [](int x, int, imaging::Rgb& p) { if (x < 60) p = {0, 0, 0}; }),
         with_each(game, [](int x, int, imaging::Rgb& p) { if (x < 60) p = RENDER_FILL; }), true, REASON_VERIFIED},
        {"render painted too little to judge by", 0.0, 1.0, black,
         with_each(game, [](int x, int, imaging::Rgb& p) { if (x < 70) p = RENDER_FILL; }), true, REASON_VERIFIED},
        {"copy of another size", 0.0, 1.0, game_picture(60, 60), game, false, REASON_SEES_NOTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional stands for a capture that failed.
        const CheckResult r = decide(c.window, c.screen, c.copy, c.render);
        EXPECT_EQ(r.passed, c.passed);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.window_dc_fraction, c.window);
        EXPECT_EQ(r.screen_fraction, c.screen);
    }

    EXPECT_EQ(decide(0.0, 1.0, game, game).copy_match_fraction, 1.0);
    EXPECT_EQ(decide(0.0, 1.0, black, game).copy_match_fraction, 0.0);
    EXPECT_TRUE(std::isnan(decide(0.0, 1.0, game, Image{}).copy_match_fraction));
    // The black copy matches 0.9 of the dark scene yet fails above, so a high match alone does not
    // pass.
    EXPECT_NEAR(decide(0.0, 1.0, black, dark).copy_match_fraction, 0.9, 1e-9) << "agrees, yet has nothing in it";
}

TEST(ProbeFreeRect, TheClientAreaBelowTheProbe) {
    // A framed window: 8 px borders, the client area 31 px down.
    ClientWindow framed{1, 100, 50, 640, 480, std::pair{108, 81}};
    // Left border 108 - 100 = 8 and top 81 - 50 = 31; the rectangle starts at x 8, width 640 - 16
    // = 624, and at y 120, the probe's bottom edge (40 + 80), height 480 - 120 - 8 = 352, the
    // bottom border taken as wide as a side one.
    EXPECT_EQ(probe_free_rect(framed), (Region{8, 120, 624, 352}));
    // Frameless, or its client origin unknown: the whole width, down to the bottom.
    framed.client_origin.reset();
    // Without a client origin no border is assumed: x 0, width 640, height 480 - 120 = 360.
    EXPECT_EQ(probe_free_rect(framed), (Region{0, 120, 640, 360}));
    // A title bar taller than the probe's bottom edge is left out too.
    EXPECT_EQ(probe_free_rect(ClientWindow{1, 0, 0, 640, 480, std::pair{4, 130}}), (Region{4, 130, 632, 346}));
    // A 121 px window leaves one row below 120; 122 leaves two, the least accepted.
    EXPECT_EQ(probe_free_rect(ClientWindow{1, 0, 0, 640, 121, std::nullopt}), std::nullopt) << "one row is not enough";
    EXPECT_EQ(probe_free_rect(ClientWindow{1, 0, 0, 640, 122, std::nullopt}), (Region{0, 120, 640, 2}));
}

TEST(ProbeFraction, CountsProbeColouredPixels) {
    // A missing or empty image has no fraction, so NaN rather than 0.
    EXPECT_TRUE(std::isnan(probe_fraction(std::optional<imaging::RgbImage>{})));
    EXPECT_TRUE(std::isnan(probe_fraction(imaging::RgbImage{})));
    EXPECT_EQ(probe_fraction(imaging::RgbImage(80, 80, PROBE_RGB)), 1.0);
    // The single-pixel cases pin the edges: red and blue of 181 with green 89 count, while red
    // 180, blue 180 or green 90 does not.
    EXPECT_EQ(probe_fraction(imaging::RgbImage(1, 1, {181, 89, 181})), 1.0);
    EXPECT_EQ(probe_fraction(imaging::RgbImage(1, 1, {180, 0, 255})), 0.0);
    EXPECT_EQ(probe_fraction(imaging::RgbImage(1, 1, {255, 90, 255})), 0.0);
    EXPECT_EQ(probe_fraction(imaging::RgbImage(1, 1, {255, 0, 180})), 0.0);
    imaging::RgbImage quarter(4, 4, {0, 0, 0});
    for (int x = 0; x < 4; ++x) quarter.at(x, 0) = PROBE_RGB;
    // Four of 16 pixels is 0.25.
    EXPECT_EQ(probe_fraction(quarter), 0.25);
}

// The probe as the fake screen and window context see it, on a fake clock.
class FakeProbe : public ProbeHost {
public:
    bool up = false;
    int shown = 0;
    int destroyed = 0;
    int x = 0, y = 0, size = 0;
    // Starts at 100 s so elapsed time reads as clock - 100; pause_s advances it instead of
    // sleeping.
    double clock = 100.0;
    int pauses = 0;
    bool show_throws = false;

    // Position and size are recorded before the throw and up is set only after it, so a failed
    // show leaves the probe down yet still observed.
    void show_probe(int screen_x, int screen_y, int s) override {
        ++shown;
        x = screen_x;
        y = screen_y;
        size = s;
        if (show_throws) throw std::runtime_error("no probe");
        up = true;
    }
    // Counts every teardown, so a test can check the probe was removed once per run.
    void destroy_probe() noexcept override {
        ++destroyed;
        up = false;
    }
    double now_s() override { return clock; }
    void pause_s(double seconds) override {
        ++pauses;
        clock += seconds;
    }
};

class SelfTest : public test::BackendReset {
protected:
    test::FakeCapturePort port;
    FakeProbe probe;
    int screen_looks_until_visible = 0;  // the probe reaches the screen after this many looks
    bool screen_never_shows = false;
    bool window_context_sees_probe = false;

    // Also called mid-test to rewire the fakes, which reruns BackendReset::SetUp as well.
    void SetUp() override {
        BackendReset::SetUp();
        port.window = imaging::RgbImage(640, 480, {40, 40, 40});
        // Shows PROBE_RGB only inside the probe's square while it is up, and only once
        // screen_calls exceeds screen_looks_until_visible: with 5, looks 1 to 5 see grey and the
        // 6th sees the probe.
        port.screen_pixel = [this](int sx, int sy) -> imaging::Rgb {
            const bool on_probe = probe.up && sx >= probe.x && sx < probe.x + probe.size && sy >= probe.y &&
                                  sy < probe.y + probe.size;
            const bool drawn = !screen_never_shows && port.screen_calls > screen_looks_until_visible;
            return on_probe && drawn ? PROBE_RGB : imaging::Rgb{40, 40, 40};
        };
        // Before each window-context copy, with the flag set and the probe up, the probe's 80 px
        // square at window point (40, 40) is painted into the window picture.
        port.before_window_blit = [this] {
            if (window_context_sees_probe && probe.up)
                for (int y = 40; y < 120; ++y)
                    for (int x = 40; x < 120; ++x) port.window.at(x, y) = PROBE_RGB;
        };
    }
};

TEST_F(SelfTest, PassesWhenTheScreenShowsTheProbeAndTheWindowContextDoesNot) {
    const CheckResult r = verify_backend(port, probe);
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.reason, REASON_VERIFIED);
    EXPECT_EQ(r.screen_fraction, 1.0);
    EXPECT_EQ(r.window_dc_fraction, 0.0);
    // A pass switches the backend to the window context.
    EXPECT_EQ(backend(), BACKEND_WINDOW_DC);
    // The probe at window point (40, 40), 80 px square, taken down afterwards.
    EXPECT_EQ(probe.x, port.left + 40);
    EXPECT_EQ(probe.y, port.top + 40);
    EXPECT_EQ(probe.size, 80);
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_FALSE(probe.up);
    EXPECT_EQ(port.screen_calls, 1) << "stops looking as soon as the probe shows";
}

TEST_F(SelfTest, WaitsForTheProbeToReachTheScreen) {
    screen_looks_until_visible = 5;
    const CheckResult r = verify_backend(port, probe);
    EXPECT_TRUE(r.passed);
    // Five grey looks, each followed by a pause, then the sixth sees the probe: 6 calls, 5 pauses.
    EXPECT_EQ(port.screen_calls, 6);
    EXPECT_EQ(probe.pauses, 5);
}

TEST_F(SelfTest, WindowContextThatSeesTheProbeKeepsTheSlowPath) {
    window_context_sees_probe = true;
    const CheckResult r = verify_backend(port, probe);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.reason, REASON_SEES_OTHER_WINDOWS);
    EXPECT_EQ(r.window_dc_fraction, 1.0);
    // A failure leaves the backend on PrintWindow, and the probe is still taken down.
    EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);
    EXPECT_EQ(probe.destroyed, 1);
}

TEST_F(SelfTest, ProbeThatNeverShowsIsInconclusiveAfterTheTimeout) {
    screen_never_shows = true;
    const CheckResult r = verify_backend(port, probe);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.reason, REASON_INCONCLUSIVE);
    EXPECT_EQ(r.screen_fraction, 0.0) << "the last look counts";
    EXPECT_EQ(r.window_dc_fraction, 0.0);
    EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);
    // The fake clock moved by the timeout give or take one poll, and 30 to 36 looks were made in
    // that time.
    EXPECT_NEAR(probe.clock - 100.0, PROBE_TIMEOUT_S, PROBE_POLL_S + 1e-9);
    EXPECT_GE(port.screen_calls, 30);
    EXPECT_LE(port.screen_calls, 36);
}

TEST_F(SelfTest, FailedCapturesAreNeverClean) {
    // With no screen pixel function the fake screen shows the probe-free window; with the blit
    // failing too, the window fraction is NaN and the screen fraction, judged first, makes the
    // result inconclusive.
    port.screen_pixel = nullptr;
    port.window = imaging::RgbImage(640, 480, {40, 40, 40});
    port.blit_fails = true;
    // The screen shows nothing of a probe it never gets (the fake screen shows the window).
    const CheckResult r = verify_backend(port, probe);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.reason, REASON_INCONCLUSIVE);
    EXPECT_TRUE(std::isnan(r.window_dc_fraction));

    // SetUp restores the probe-showing screen; now only the window-context copy fails, and its NaN
    // fraction counts as seeing other windows.
    SetUp();
    port.blit_fails = true;
    const CheckResult w = verify_backend(port, probe);
    EXPECT_EQ(w.reason, REASON_SEES_OTHER_WINDOWS) << "a failed window-context capture";
    EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);
}

// The window's own context as a flip-model game or a stale surface leaves it, while the
// render shows the game: the probe test alone would pass.
TEST_F(SelfTest, AWindowContextThatMissesTheGameKeepsTheSlowPath) {
    struct Case {
        const char* name;
        imaging::RgbImage surface;
    };
    const Case cases[] = {
        {"black", imaging::RgbImage(640, 480, {0, 0, 0})},
        {"stale", game_picture(640, 480, 51)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Port and probe are rebuilt and SetUp rewires the fake screen onto them, so each case
        // starts with fresh counters.
        port = test::FakeCapturePort{};
        probe = FakeProbe{};
        SetUp();
        port.window = game_picture(640, 480);
        // The window-context copy returns this surface while the render still shows the game, so
        // the probe test passes yet the copy match falls below MIN_COPY_MATCH_FRACTION.
        port.window_dc_surface = c.surface;
        const CheckResult r = verify_backend(port, probe);
        EXPECT_FALSE(r.passed);
        EXPECT_EQ(r.reason, REASON_SEES_NOTHING);
        EXPECT_EQ(r.window_dc_fraction, 0.0) << "the probe test alone would pass";
        EXPECT_LT(r.copy_match_fraction, MIN_COPY_MATCH_FRACTION);
        EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);
        EXPECT_EQ(probe.destroyed, 1);
        // The render is taken once per run.
        EXPECT_EQ(port.print_calls, 1);
    }
}

TEST_F(SelfTest, AGameWhoseContextShowsItPassesAndAMissingRenderDoesNotFailIt) {
    port.window = game_picture(640, 480);
    const CheckResult r = verify_backend(port, probe);
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.copy_match_fraction, 1.0);
    EXPECT_EQ(backend(), BACKEND_WINDOW_DC);

    // As under Wine, where PrintWindow of another process paints nothing.
    SetUp();
    port.window = game_picture(640, 480);
    // With the render failing there is nothing to compare the copy with, so the match fraction is
    // NaN and the probe fractions alone give the pass.
    port.print_fails = true;
    const CheckResult w = verify_backend(port, probe);
    EXPECT_TRUE(w.passed);
    EXPECT_EQ(w.reason, REASON_VERIFIED);
    EXPECT_TRUE(std::isnan(w.copy_match_fraction));
}

TEST_F(SelfTest, NoGameWindowOrTooSmallPutsNoProbeUp) {
    // Neither a missing game nor a window under 120 px in either dimension puts a probe up.
    port.running = false;
    EXPECT_EQ(verify_backend(port, probe).reason, REASON_GAME_NOT_VISIBLE);
    port.running = true;
    port.window = imaging::RgbImage(119, 480);
    EXPECT_EQ(verify_backend(port, probe).reason, REASON_WINDOW_TOO_SMALL);
    port.window = imaging::RgbImage(640, 119);
    EXPECT_EQ(verify_backend(port, probe).reason, REASON_WINDOW_TOO_SMALL);
    EXPECT_EQ(probe.shown, 0);
    EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);

    port.window = imaging::RgbImage(120, 120, {40, 40, 40});
    EXPECT_TRUE(verify_backend(port, probe).passed) << "120 px is enough";
}

TEST_F(SelfTest, AnErrorWhileTheProbeIsUpPropagatesAndTheProbeStillGoes) {
    // The throw comes during the window-context copy while the probe is up; it propagates, the
    // probe is destroyed and the backend stays on PrintWindow.
    port.before_window_blit = [] { throw std::runtime_error("device lost"); };
    EXPECT_THROW(verify_backend(port, probe), std::runtime_error);
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_FALSE(probe.up);
    EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);

    // show_probe throws after recording its call; teardown still runs, bringing the count to 2
    // across both runs.
    probe.show_throws = true;
    EXPECT_THROW(verify_backend(port, probe), std::runtime_error);
    EXPECT_EQ(probe.destroyed, 2) << "destroyed even when showing it failed";
}

}  // namespace
}  // namespace vessik::screen
