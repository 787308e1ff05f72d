// The system's measures at a window's DPI: the plain answer at the system DPI, twice it at
// twice the DPI, whether this Windows has the ...ForDpi calls or the fallback scales.
#include <windows.h>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "win32/display_scaling.hpp"

namespace vessik::win32 {
namespace {

// The calls as this Windows has them, and as a Windows before 10 1607 would (no ...ForDpi
// calls, only the system DPI to scale from).
struct Entry {
    const char* name;
    DpiEntryPoints calls;
};

std::vector<Entry> entry_sets() {
    DpiEntryPoints old = system_dpi_entry_points();
    old.get_system_metrics_for_dpi = nullptr;
    old.system_parameters_info_for_dpi = nullptr;
    old.adjust_window_rect_ex_for_dpi = nullptr;
    return {{"this Windows", system_dpi_entry_points()}, {"without the ForDpi calls", old}};
}

// Windows scales each measure from its 96-DPI size and rounds; twice a rounded value may be
// a pixel off.
void expect_twice(int at_double, int plain, const char* what) {
    EXPECT_LE(std::abs(at_double - 2 * plain), 1) << what << ": " << at_double << " at twice the DPI, " << plain
                                                  << " at the system DPI";
}

TEST(SystemMetric, PlainAtTheSystemDpiAndTwiceAtTwiceIt) {
    ASSERT_NE(system_dpi_entry_points().get_system_metrics_for_dpi, nullptr)
        << "Windows 10 1607 and Wine both have GetSystemMetricsForDpi";
    const UINT system = system_dpi();
    ASSERT_GE(system, 96u);
    for (const Entry& e : entry_sets()) {
        SCOPED_TRACE(e.name);
        for (const int index : {SM_CXVSCROLL, SM_CYHSCROLL, SM_CXSMICON}) {
            SCOPED_TRACE(index);
            const int plain = GetSystemMetrics(index);
            ASSERT_GT(plain, 0);
            EXPECT_EQ(system_metric(index, system, e.calls), plain);
            expect_twice(system_metric(index, 2 * system, e.calls), plain, "the metric");
        }
    }
}

TEST(NonclientMetrics, PlainAtTheSystemDpiAndTwiceAtTwiceIt) {
    NONCLIENTMETRICSW plain{};
    plain.cbSize = sizeof plain;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof plain, &plain, 0));
    ASSERT_NE(plain.lfMessageFont.lfHeight, 0);
    const UINT system = system_dpi();
    for (const Entry& e : entry_sets()) {
        SCOPED_TRACE(e.name);
        const auto same = nonclient_metrics(system, e.calls);
        ASSERT_TRUE(same);
        EXPECT_EQ(same->lfMessageFont.lfHeight, plain.lfMessageFont.lfHeight);
        EXPECT_EQ(same->iScrollWidth, plain.iScrollWidth);
        EXPECT_STREQ(same->lfMessageFont.lfFaceName, plain.lfMessageFont.lfFaceName);

        const auto twice = nonclient_metrics(2 * system, e.calls);
        ASSERT_TRUE(twice);
        expect_twice(twice->lfMessageFont.lfHeight, plain.lfMessageFont.lfHeight, "the message font's height");
        expect_twice(twice->iScrollWidth, plain.iScrollWidth, "the scroll bar's width");
        EXPECT_STREQ(twice->lfMessageFont.lfFaceName, plain.lfMessageFont.lfFaceName);
    }
}

TEST(AdjustWindowRect, TheFrameAtTheSystemDpiAndTwiceAtTwiceIt) {
    constexpr DWORD STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    constexpr DWORD EX_STYLE = WS_EX_TOPMOST;
    RECT plain{0, 0, 380, 300};
    ASSERT_TRUE(AdjustWindowRectEx(&plain, STYLE, FALSE, EX_STYLE));
    const UINT system = system_dpi();
    for (const Entry& e : entry_sets()) {
        SCOPED_TRACE(e.name);
        RECT same{0, 0, 380, 300};
        ASSERT_TRUE(adjust_window_rect(same, STYLE, EX_STYLE, system, e.calls));
        EXPECT_EQ(same.left, plain.left);
        EXPECT_EQ(same.top, plain.top);
        EXPECT_EQ(same.right, plain.right);
        EXPECT_EQ(same.bottom, plain.bottom);

        RECT twice{0, 0, 380, 300};
        ASSERT_TRUE(adjust_window_rect(twice, STYLE, EX_STYLE, 2 * system, e.calls));
        if (e.calls.adjust_window_rect_ex_for_dpi != nullptr && test::running_under_wine()) {
            // Wine scales the caption but adds only a pixel to the borders, not twice them.
            EXPECT_LT(twice.left, plain.left);
            EXPECT_GT(twice.right, plain.right);
            EXPECT_GT(twice.bottom, plain.bottom);
            EXPECT_LE(twice.top, plain.top * 3 / 2) << "the caption grows";
            continue;
        }
        // The caption is a font height plus padding, so allow a pixel more there.
        expect_twice(twice.left, plain.left, "the left border");
        expect_twice(twice.right - 380, plain.right - 380, "the right border");
        expect_twice(twice.bottom - 300, plain.bottom - 300, "the bottom border");
        EXPECT_LE(std::abs(twice.top - 2 * plain.top), 2) << twice.top << " vs " << plain.top;
    }
}

TEST(SystemDpi, WhatThePlainCallsAnswerAt) {
    const HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    const int logical = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(system_dpi(), static_cast<UINT>(logical));
    EXPECT_EQ(system_dpi(DpiEntryPoints{}), static_cast<UINT>(logical)) << "the screen's, where Windows cannot say";
}

}  // namespace
}  // namespace vessik::win32
