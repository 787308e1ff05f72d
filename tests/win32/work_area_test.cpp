/*
 * Tests the work-area and display-scale helpers against fake monitor calls. TwoMonitors supplies
 * static functions in place of SystemParametersInfo, MonitorFromRect, GetMonitorInfo, the
 * per-monitor DPI query and the system DPI, and calls() bundles them into a MonitorEntryPoints.
 * Its static flags info_fails and dpi_fails make the fakes fail. Because the flags are shared
 * between tests, the tests set the ones they depend on first. A last test runs the same functions
 * against this machine's real monitor.
 */
#include "win32/work_area.hpp"

#include <gtest/gtest.h>

namespace vessik::win32 {
namespace {

// Two stand-in monitors side by side: the primary (0,0)-(1366,768) with a 40 px taskbar,
// and a second one to its right, (1366,0)-(3286,1080) with a 48 px taskbar.
struct TwoMonitors {
    // Each work area is the full monitor minus a bottom taskbar: 768 - 40 = 728 on the primary and
    // 1080 - 48 = 1032 on the second.
    static inline const RECT PRIMARY_WORK{0, 0, 1366, 728};
    static inline const RECT SECOND_FULL{1366, 0, 3286, 1080};
    static inline const RECT SECOND_WORK{1366, 0, 3286, 1032};
    // The handles are made-up non-null values that only the fakes below compare.
    static inline const HMONITOR PRIMARY = reinterpret_cast<HMONITOR>(1);
    static inline const HMONITOR SECOND = reinterpret_cast<HMONITOR>(2);
    static inline bool info_fails = false;

    // Only SPI_GETWORKAREA is answered, always with the primary's work area; any other action
    // fails.
    static BOOL WINAPI spi(UINT action, UINT, PVOID value, UINT) {
        if (action != SPI_GETWORKAREA) return FALSE;
        *static_cast<RECT*>(value) = PRIMARY_WORK;
        return TRUE;
    }
    // Nearest by the rectangle's centre, which is what matters for these cases.
    static HMONITOR WINAPI from_rect(LPCRECT r, DWORD flags) {
        // The fake also checks its caller. It must ask for the nearest monitor and pass a
        // non-empty rectangle, so a zero-sized input has to be widened before this call.
        EXPECT_EQ(flags, static_cast<DWORD>(MONITOR_DEFAULTTONEAREST));
        EXPECT_GT(r->right, r->left);
        EXPECT_GT(r->bottom, r->top);
        // The sum is taken in long long so that edges near INT_MAX cannot overflow. For example,
        // left 3200 and right 3400 give centre 3300, which is at or past 1366, so the second
        // monitor is chosen.
        const long long centre = (static_cast<long long>(r->left) + r->right) / 2;
        return centre >= SECOND_FULL.left ? SECOND : PRIMARY;
    }
    static BOOL WINAPI info(HMONITOR monitor, LPMONITORINFO out) {
        if (info_fails) return FALSE;
        // Only rcWork is filled; the rest of MONITORINFO is left as the caller had it.
        out->rcWork = monitor == SECOND ? SECOND_WORK : PRIMARY_WORK;
        return TRUE;
    }
    // The primary at 100 %, the second at 150 %; the system's DPI (125 %) tells the fallback apart.
    static inline bool dpi_fails = false;
    // 96 DPI gives a scale of 1.0 and 144 gives 1.5. Checking the type also makes sure the caller
    // asks for the effective DPI.
    static HRESULT WINAPI dpi(HMONITOR monitor, int type, UINT* x, UINT* y) {
        EXPECT_EQ(type, EFFECTIVE_DPI_TYPE);
        if (dpi_fails) return E_INVALIDARG;
        *x = *y = monitor == SECOND ? 144 : 96;
        return S_OK;
    }
    // 120 / 96 = 1.25, which differs from both monitors, so a fallback to the system DPI is
    // visible in the result.
    static UINT WINAPI system_dpi() { return 120; }
    static MonitorEntryPoints calls() { return {spi, from_rect, info, dpi, system_dpi}; }
};

TEST(WorkArea, RectangleStaysOnTheMonitorItIsOn) {
    TwoMonitors::info_fails = false;
    const MonitorEntryPoints calls = TwoMonitors::calls();
    // Worked case: x 3200 with width 200 ends at 3400, past 3286, so x becomes 3286 - 200 = 3086.
    // Likewise y 1000 with height 100 ends at 1100, past 1032, so y becomes 932. A rectangle wider
    // than its work area is pinned to the left edge.
    struct Case {
        const char* what;
        int x, y, w, h;
        ScreenPoint expected;
    } cases[] = {
        {"wholly inside the second monitor: not moved", 2000, 300, 200, 100, {2000, 300}},
        {"half off the second monitor's far edge: back onto it", 3200, 300, 200, 100, {3086, 300}},
        {"below the second monitor's taskbar", 2000, 1000, 200, 100, {2000, 932}},
        {"off the primary's left edge", -50, 10, 200, 100, {0, 10}},
        {"wider than the primary", 100, 10, 2000, 100, {0, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keep_on_screen(c.x, c.y, c.w, c.h, calls), c.expected);
    }
}

TEST(WorkArea, EmptyRectangleStillFindsItsMonitor) {
    TwoMonitors::info_fails = false;
    EXPECT_EQ(nearest_work_area(2000, 300, 0, 0, TwoMonitors::calls()),
              (WorkArea{1366, 0, 3286, 1032}));
}

TEST(WorkArea, FallsBackToPrimaryThenToTheDefaultArea) {
    MonitorEntryPoints calls = TwoMonitors::calls();
    // A failing GetMonitorInfo gives the primary's work area from SPI_GETWORKAREA, and so does a
    // missing MonitorFromRect. With SystemParametersInfo gone as well, only FALLBACK_WORK_AREA
    // remains.
    TwoMonitors::info_fails = true;
    EXPECT_EQ(nearest_work_area(2000, 300, 200, 100, calls), (WorkArea{0, 0, 1366, 728}));
    TwoMonitors::info_fails = false;
    calls.monitor_from_rect = nullptr;
    EXPECT_EQ(nearest_work_area(2000, 300, 200, 100, calls), (WorkArea{0, 0, 1366, 728}));
    calls.system_parameters_info = nullptr;
    EXPECT_EQ(nearest_work_area(2000, 300, 200, 100, calls), FALLBACK_WORK_AREA);
    EXPECT_EQ(primary_work_area(MonitorEntryPoints{}), FALLBACK_WORK_AREA);
}

TEST(WorkArea, ExtremePositionsFromAFileDoNotOverflow) {
    TwoMonitors::info_fails = false;
    // Here x + w would exceed INT_MAX, so the helper must not overflow. The answer is the second
    // monitor's top-left, because a 2000 by 2000 rectangle is larger than its 1920 by 1032 work
    // area both ways.
    EXPECT_EQ(keep_on_screen(2147483000, 2147483000, 2000, 2000, TwoMonitors::calls()),
              (ScreenPoint{1366, 0}));
}

TEST(WorkArea, TheDisplayScaleIsThatOfTheMonitorTheRectangleIsOn) {
    TwoMonitors::info_fails = false;
    TwoMonitors::dpi_fails = false;
    MonitorEntryPoints calls = TwoMonitors::calls();
    struct Case {
        const char* what;
        int x, y, w, h;
        double scale;
    } cases[] = {
        {"on the primary", 100, 100, 200, 38, 1.0},
        {"on the second monitor", 2000, 100, 200, 38, 1.5},
        {"an empty rectangle on the second monitor", 2000, 100, 0, 0, 1.5},
        {"far right of both: the nearest", 9000, 100, 200, 38, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exact comparison works because 96/96 and 144/96 are exact in binary floating point.
        EXPECT_EQ(display_scale_near(c.x, c.y, c.w, c.h, calls), c.scale);
    }

    // A monitor that cannot say gives the system's scale; with nothing to ask, 100 %.
    TwoMonitors::dpi_fails = true;
    // A failing or missing per-monitor query both fall back to the system DPI, 120, which gives
    // 1.25. With no system DPI call either, the scale is 1.0.
    EXPECT_EQ(display_scale_near(2000, 100, 200, 38, calls), 1.25);
    TwoMonitors::dpi_fails = false;
    calls.get_dpi_for_monitor = nullptr;
    EXPECT_EQ(display_scale_near(2000, 100, 200, 38, calls), 1.25);
    calls.get_dpi_for_system = nullptr;
    EXPECT_EQ(display_scale_near(2000, 100, 200, 38, calls), 1.0);
}

// Against this machine's one monitor.
TEST(WorkAreaOnThisSystem, PlacesOnTheRealMonitor) {
    // This test assumes a single monitor. A point 5000 px beyond the primary's bottom-right still
    // resolves to the primary and is pulled back to right - 200, bottom - 100.
    const WorkArea primary = primary_work_area();
    ASSERT_GT(primary.right, primary.left);
    ASSERT_GT(primary.bottom, primary.top);
    EXPECT_EQ(get_work_area(), primary);
    EXPECT_EQ(nearest_work_area(primary.left + 10, primary.top + 10, 50, 50), primary);
    EXPECT_EQ(nearest_work_area(primary.right + 5000, primary.bottom + 5000, 50, 50), primary);

    EXPECT_EQ(keep_on_screen(primary.left + 10, primary.top + 20, 200, 100),
              (ScreenPoint{primary.left + 10, primary.top + 20}));
    EXPECT_EQ(keep_on_screen(primary.right + 500, primary.bottom + 500, 200, 100),
              (ScreenPoint{primary.right - 200, primary.bottom - 100}));
    EXPECT_EQ(keep_on_screen(primary.left - 300, primary.top - 300, 200, 100),
              (ScreenPoint{primary.left, primary.top}));
    // The live monitor's scale: whatever this machine runs at, a scale Windows can have.
    const double scale = display_scale_near(primary.left + 10, primary.top + 10, 50, 50);
    // The bounds only check that the scale is plausible; any real setting between 100 % and 500 %
    // passes.
    EXPECT_GE(scale, 1.0);
    EXPECT_LE(scale, 5.0);
}

}  // namespace
}  // namespace vessik::win32
