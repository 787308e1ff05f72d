#include "screen_reading/capture_check.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "fake_capture_port.hpp"

namespace vessik::screen {
namespace {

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

TEST(ProbeFraction, CountsProbeColouredPixels) {
    EXPECT_TRUE(std::isnan(probe_fraction(std::optional<imaging::RgbImage>{})));
    EXPECT_TRUE(std::isnan(probe_fraction(imaging::RgbImage{})));
    EXPECT_EQ(probe_fraction(imaging::RgbImage(80, 80, PROBE_RGB)), 1.0);
    EXPECT_EQ(probe_fraction(imaging::RgbImage(1, 1, {181, 89, 181})), 1.0);
    EXPECT_EQ(probe_fraction(imaging::RgbImage(1, 1, {180, 0, 255})), 0.0);
    EXPECT_EQ(probe_fraction(imaging::RgbImage(1, 1, {255, 90, 255})), 0.0);
    EXPECT_EQ(probe_fraction(imaging::RgbImage(1, 1, {255, 0, 180})), 0.0);
    imaging::RgbImage quarter(4, 4, {0, 0, 0});
    for (int x = 0; x < 4; ++x) quarter.at(x, 0) = PROBE_RGB;
    EXPECT_EQ(probe_fraction(quarter), 0.25);
}

// The probe as the fake screen and window context see it, on a fake clock.
class FakeProbe : public ProbeHost {
public:
    bool up = false;
    int shown = 0;
    int destroyed = 0;
    int x = 0, y = 0, size = 0;
    double clock = 100.0;
    int pauses = 0;
    bool show_throws = false;

    void show_probe(int screen_x, int screen_y, int s) override {
        ++shown;
        x = screen_x;
        y = screen_y;
        size = s;
        if (show_throws) throw std::runtime_error("no probe");
        up = true;
    }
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

    void SetUp() override {
        BackendReset::SetUp();
        port.window = imaging::RgbImage(640, 480, {40, 40, 40});
        port.screen_pixel = [this](int sx, int sy) -> imaging::Rgb {
            const bool on_probe = probe.up && sx >= probe.x && sx < probe.x + probe.size && sy >= probe.y &&
                                  sy < probe.y + probe.size;
            const bool drawn = !screen_never_shows && port.screen_calls > screen_looks_until_visible;
            return on_probe && drawn ? PROBE_RGB : imaging::Rgb{40, 40, 40};
        };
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
    EXPECT_EQ(port.screen_calls, 6);
    EXPECT_EQ(probe.pauses, 5);
}

TEST_F(SelfTest, WindowContextThatSeesTheProbeKeepsTheSlowPath) {
    window_context_sees_probe = true;
    const CheckResult r = verify_backend(port, probe);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.reason, REASON_SEES_OTHER_WINDOWS);
    EXPECT_EQ(r.window_dc_fraction, 1.0);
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
    EXPECT_NEAR(probe.clock - 100.0, PROBE_TIMEOUT_S, PROBE_POLL_S + 1e-9);
    EXPECT_GE(port.screen_calls, 30);
    EXPECT_LE(port.screen_calls, 36);
}

TEST_F(SelfTest, FailedCapturesAreNeverClean) {
    port.screen_pixel = nullptr;
    port.window = imaging::RgbImage(640, 480, {40, 40, 40});
    port.blit_fails = true;
    // The screen shows nothing of a probe it never gets (the fake screen shows the window).
    const CheckResult r = verify_backend(port, probe);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.reason, REASON_INCONCLUSIVE);
    EXPECT_TRUE(std::isnan(r.window_dc_fraction));

    SetUp();
    port.blit_fails = true;
    const CheckResult w = verify_backend(port, probe);
    EXPECT_EQ(w.reason, REASON_SEES_OTHER_WINDOWS) << "a failed window-context capture";
    EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);
}

TEST_F(SelfTest, NoGameWindowOrTooSmallPutsNoProbeUp) {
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
    port.before_window_blit = [] { throw std::runtime_error("device lost"); };
    EXPECT_THROW(verify_backend(port, probe), std::runtime_error);
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_FALSE(probe.up);
    EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);

    probe.show_throws = true;
    EXPECT_THROW(verify_backend(port, probe), std::runtime_error);
    EXPECT_EQ(probe.destroyed, 2) << "destroyed even when showing it failed";
}

}  // namespace
}  // namespace vessik::screen
