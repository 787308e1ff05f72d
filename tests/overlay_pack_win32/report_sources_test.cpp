// The pack report's system sources against real windows: the game window's picture and the
// machine's description.
#include <gtest/gtest.h>

#include "imaging/png_io.hpp"
#include "overlay_pack/win32/report_sources.hpp"
#include "support/child_process.hpp"
#include "support/test_window.hpp"

namespace vessik::pack {
namespace {

using test::TestWindow;

constexpr COLORREF CLIENT_COLOUR = RGB(30, 120, 200);

// A window titled as the game's, painting one colour on WM_PAINT and WM_PRINTCLIENT alike.
void paint_solid(TestWindow& window) {
    // Each test window paints itself: any other message returns false and gets default handling.
    // The lambda holds the window by reference, so the window must outlive it.
    window.on_message = [&window](UINT message, WPARAM wparam, LPARAM) {
        if (message != WM_PAINT && message != WM_PRINTCLIENT) return false;
        RECT all{};
        GetClientRect(window.handle(), &all);
        HBRUSH brush = CreateSolidBrush(CLIENT_COLOUR);
        // WM_PAINT must go through BeginPaint and EndPaint, which validate the window, or WM_PAINT
        // would keep arriving. WM_PRINTCLIENT brings its own device context in wparam.
        if (message == WM_PAINT) {
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(window.handle(), &ps);
            FillRect(dc, &all, brush);
            EndPaint(window.handle(), &ps);
        } else {
            FillRect(reinterpret_cast<HDC>(wparam), &all, brush);
        }
        // One brush per paint, freed each time so repeated paints do not pile up GDI objects.
        DeleteObject(brush);
        return true;
    };
}

TEST(ReportSources, TheGameWindowIsPicturedAtItsSize) {
    TestWindow client;
    paint_solid(client);
    ASSERT_EQ(client.create(test::popup_options(L"Vessik Client", 40, 30, 160, 120)), "");
    // UpdateWindow paints at once; the pump then drains whatever else creation queued before the
    // grab.
    UpdateWindow(client.handle());
    test::pump_messages();

    const auto png = grab_client_png();
    ASSERT_TRUE(png.ok()) << png.error();
    ASSERT_TRUE(png->has_value());
    const std::string& bytes = **png;
    const auto picture = imaging::decode_image_rgb(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(picture.ok()) << picture.error();
    EXPECT_EQ(picture->width(), 160);
    EXPECT_EQ(picture->height(), 120);
    // Point (80, 60) is the centre of the 160 by 120 picture.
    EXPECT_EQ(picture->at(80, 60), (imaging::Rgb{30, 120, 200}));

    const MachineInfo machine = describe_machine();
    ASSERT_TRUE(machine.client_rect.has_value());
    // The expected rectangle is the position plus the size: 40 + 160 = 200 and 30 + 120 = 150.
    EXPECT_EQ(*machine.client_rect, (Rect{40, 30, 200, 150}));
}

TEST(ReportSources, NoGameWindowIsNoPictureAndNoRectangle) {
    const auto png = grab_client_png();
    // With no window titled as the game's, the grab still succeeds, with an empty result.
    ASSERT_TRUE(png.ok()) << png.error();
    EXPECT_FALSE(png->has_value());
    EXPECT_FALSE(describe_machine().client_rect.has_value());
}

TEST(ReportSources, TheMachineIsDescribed) {
    const MachineInfo machine = describe_machine();
    // rfind at position 0 checks only that the text starts with "Windows ".
    EXPECT_EQ(machine.windows.rfind("Windows ", 0), 0u) << machine.windows;
    EXPECT_FALSE(machine.runtime.empty());
    ASSERT_FALSE(machine.monitors.empty());
    for (const MonitorInfo& m : machine.monitors) {
        EXPECT_LT(m.rect[0], m.rect[2]);
        EXPECT_GE(m.dpi, 96);
    }
}

}  // namespace
}  // namespace vessik::pack
