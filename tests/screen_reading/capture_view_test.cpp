/*
 * Tests how captured pixels are obtained from a client window, using an in-memory fake window so
 * that call counters show every capture. The pure parts come first: clipping a box to a 640 by 480
 * window, and cropping a frame with that same clip. Then come the process-wide backend switch and
 * the view that open_client_view returns. On print_window the view renders the whole client once
 * when it opens and cuts every rectangle from that frame. On window_dc it captures nothing when it
 * opens and blits each requested rectangle. BackendReset puts print_window back around every test,
 * so no test inherits another's backend.
 */
#include "screen_reading/capture_view.hpp"

#include <climits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "fake_capture_port.hpp"

namespace vessik::screen {
namespace {

using test::BackendReset;
using test::FakeCapturePort;

// One row of the clip table: the box as given, and what clip_region should return for it; `what`
// is printed beside any failure.
struct ClipCase {
    const char* what;
    Region box;
    std::optional<Region> expected;  // on a 640 x 480 window
};

class ClipRegionTable : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipRegionTable, OneBoxOnTheWindow) {
    const ClipCase& c = GetParam();
    EXPECT_EQ(clip_region(c.box, 640, 480), c.expected) << c.what;
}

// The rows fix the rule: a box is kept only when at least three quarters of its width and of its
// height lie on the window, and it is then clamped to the window. At x 560 a 100-wide box ends at
// 660 and keeps 80 columns, so its width becomes 80. At 570 only 70 columns remain and it is
// refused. At 565 exactly 75 remain and it is kept, so the bound is inclusive. A 1-pixel width is
// refused while a 2 by 2 box in the corner is kept, and the INT_MAX rows must be refused without
// the edge arithmetic overflowing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipRegionTable,
    ::testing::Values(
        ClipCase{"inside", {10, 20, 100, 100}, Region{10, 20, 100, 100}},
        ClipCase{"20 px past the right edge: 80 % on the window", {560, 10, 100, 100}, Region{560, 10, 80, 100}},
        ClipCase{"30 px past the right edge: 70 %", {570, 10, 100, 100}, std::nullopt},
        ClipCase{"exactly three quarters on the window", {565, 10, 100, 100}, Region{565, 10, 75, 100}},
        ClipCase{"past the left and top edges", {-10, -5, 100, 100}, Region{0, 0, 90, 95}},
        ClipCase{"past the bottom edge by 26 %", {0, 406, 100, 100}, std::nullopt},
        ClipCase{"width 0: not set", {10, 10, 0, 100}, std::nullopt},
        ClipCase{"height 0: not set", {10, 10, 100, 0}, std::nullopt},
        ClipCase{"negative size: not set", {10, 10, -50, 100}, std::nullopt},
        ClipCase{"wholly off the window", {700, 10, 100, 100}, std::nullopt},
        ClipCase{"one pixel wide", {10, 10, 1, 100}, std::nullopt},
        ClipCase{"two pixels each way", {638, 478, 2, 2}, Region{638, 478, 2, 2}},
        ClipCase{"far off the window without overflow", {INT_MAX - 10, 0, 100, 100}, std::nullopt},
        ClipCase{"huge box covering the window", {-1, -1, INT_MAX, INT_MAX}, std::nullopt}));

// crop_region clips in the same way before cutting, so the 100-wide box yields its 80 on-window
// columns. A refused box gives nothing, and so does an empty frame that has no pixels to cut.
TEST(CropRegion, CutsTheClippedBoxOutOfTheFrame) {
    const imaging::RgbImage frame = test::patterned(640, 480);
    const auto crop = crop_region(frame, {560, 10, 100, 100});
    ASSERT_TRUE(crop);
    EXPECT_EQ(*crop, imaging::crop(frame, imaging::Rect::from_size(560, 10, 80, 100)));
    EXPECT_FALSE(crop_region(frame, {570, 10, 100, 100}));
    EXPECT_FALSE(crop_region(imaging::RgbImage{}, {0, 0, 10, 10}));
}

using Backend = BackendReset;

// The backend is process-wide state chosen by name. A name outside the two known ones throws
// std::invalid_argument quoting that name.
TEST_F(Backend, StartsSlowAndRefusesUnknownNames) {
    EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);
    set_backend("window_dc");
    EXPECT_EQ(backend(), BACKEND_WINDOW_DC);
    try {
        set_backend("bitblt");
        FAIL() << "an unknown backend was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unknown capture backend bitblt");
    }
    EXPECT_EQ(backend(), BACKEND_WINDOW_DC) << "a refused name changes nothing";
    set_backend("print_window");
    EXPECT_EQ(backend(), BACKEND_PRINT_WINDOW);
}

// Each View test gets a fresh fake port. window_part cuts the expected pixels straight from the
// fake's own picture, so the expected side never passes through the code under test.
class View : public BackendReset {
protected:
    FakeCapturePort port;
    imaging::RgbImage window_part(int x, int y, int w, int h) const {
        return imaging::crop(port.window, imaging::Rect::from_size(x, y, w, h));
    }
};

// The window is looked up first: with none found, even window_dc, which captures nothing when a
// view opens, returns no view.
TEST_F(View, NoWindowOrMinimisedOrFailedRenderGivesNoView) {
    port.running = false;
    EXPECT_FALSE(open_client_view(port));
    set_backend(BACKEND_WINDOW_DC);
    EXPECT_FALSE(open_client_view(port)) << "not even on the fast path";
    set_backend(BACKEND_PRINT_WINDOW);
    port.running = true;
    port.print_fails = true;
    EXPECT_FALSE(open_client_view(port)) << "a failed render is no view, never a black one";
}

// On print_window, opening renders the client once and keeps the result as the frame. rect and
// region then crop that frame, so the counters stay at one render and no blits.
TEST_F(View, SlowPathRendersOnceAndCutsEveryRectangleFromTheFrame) {
    auto view = open_client_view(port);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->ok());
    EXPECT_EQ(view->backend(), BACKEND_PRINT_WINDOW);
    EXPECT_EQ(view->width(), 640);
    EXPECT_EQ(view->height(), 480);
    ASSERT_TRUE(view->frame());
    EXPECT_EQ(port.print_calls, 1);

    EXPECT_EQ(view->rect(5, 6, 30, 40), window_part(5, 6, 30, 40));
    EXPECT_EQ(view->region({560, 10, 100, 100}), window_part(560, 10, 80, 100));
    EXPECT_EQ(port.print_calls, 1);
    EXPECT_EQ(port.blit_calls, 0);
}

// On window_dc the view holds no frame, and each rect or region costs exactly one blit. The region
// past the right edge still comes back 80 wide, without the black columns the fake would give from
// past the edge.
TEST_F(View, FastPathCapturesOnlyWhatIsAskedAndNothingBeforehand) {
    set_backend(BACKEND_WINDOW_DC);
    auto view = open_client_view(port);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->ok());
    EXPECT_EQ(view->backend(), BACKEND_WINDOW_DC);
    EXPECT_FALSE(view->frame());
    EXPECT_EQ(port.print_calls + port.blit_calls, 0) << "opening a fast view captures nothing";

    EXPECT_EQ(view->rect(5, 6, 30, 40), window_part(5, 6, 30, 40));
    EXPECT_EQ(port.blit_calls, 1);
    EXPECT_EQ(view->region({560, 10, 100, 100}), window_part(560, 10, 80, 100));
    EXPECT_EQ(port.blit_calls, 2);
    EXPECT_EQ(port.print_calls, 0);
}

// The clamp matters most on the fast path, where BitBlt past the edge returns black.
TEST_F(View, RectanglesPastTheEdgeAreClampedAndWhollyOffIsNone) {
    // rect only clamps and does not apply the three-quarter rule. At 600,450 a 100 by 100 box
    // keeps 40 by 30 pixels, which is 40 % of its width.
    for (std::string_view b : {BACKEND_PRINT_WINDOW, BACKEND_WINDOW_DC}) {
        SCOPED_TRACE(std::string(b));
        set_backend(b);
        auto view = open_client_view(port);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->rect(600, 450, 100, 100), window_part(600, 450, 40, 30));
        EXPECT_EQ(view->rect(-20, -10, 50, 50), window_part(0, 0, 30, 40));
        const int blits = port.blit_calls;
        EXPECT_FALSE(view->rect(640, 0, 50, 50)) << "wholly off the window: none, not black";
        EXPECT_FALSE(view->rect(639, 0, 50, 50)) << "1 px left on the window";
        EXPECT_FALSE(view->rect(10, 10, 0, 10));
        // None of the refused rectangles above, including the one that leaves a single column on
        // the window, triggers a blit.
        EXPECT_EQ(port.blit_calls, blits) << "nothing captured for a refused rectangle";
    }
}

// region_fits, and a region that is refused, read only the view's size. The capture counters taken
// after opening therefore do not move on either backend.
TEST_F(View, RegionFitsIsGeometryOnly) {
    for (std::string_view b : {BACKEND_PRINT_WINDOW, BACKEND_WINDOW_DC}) {
        set_backend(b);
        auto view = open_client_view(port);
        ASSERT_TRUE(view);
        const int captures = port.print_calls + port.blit_calls;
        EXPECT_TRUE(view->region_fits({560, 10, 100, 100}));
        EXPECT_FALSE(view->region_fits({570, 10, 100, 100}));
        EXPECT_FALSE(view->region_fits({0, 0, 0, 0}));
        EXPECT_FALSE(view->region({570, 10, 100, 100}));
        EXPECT_EQ(port.print_calls + port.blit_calls, captures);
    }
}

TEST_F(View, FailedFastCaptureIsNone) {
    set_backend(BACKEND_WINDOW_DC);
    auto view = open_client_view(port);
    ASSERT_TRUE(view);
    port.blit_fails = true;
    EXPECT_FALSE(view->rect(0, 0, 10, 10));
    EXPECT_FALSE(view->region({0, 0, 10, 10}));
}

// capture_client always renders the whole window through print_window, one call and no blits, even
// while window_dc is selected. The counters are reset on each pass because both iterations share
// one port.
TEST_F(View, CaptureClientRendersTheWholeWindowWhateverTheBackend) {
    for (std::string_view b : {BACKEND_PRINT_WINDOW, BACKEND_WINDOW_DC}) {
        SCOPED_TRACE(std::string(b));
        set_backend(b);
        port.print_calls = port.blit_calls = 0;
        const auto whole = capture_client(port);
        ASSERT_TRUE(whole);
        EXPECT_EQ(*whole, port.window);
        EXPECT_EQ(port.print_calls, 1);
        EXPECT_EQ(port.blit_calls, 0);
    }
    port.running = false;
    EXPECT_FALSE(capture_client(port));
}

}  // namespace
}  // namespace vessik::screen
