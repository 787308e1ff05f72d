/*
 * Declares LiveDesktop, the final DesktopPort whose every override answers from the running
 * system: clock, windows, monitors, display scale and shell.
 */
#pragma once
// The desktop and clock ports over the live system.
#include "overlay_app/desktop_port.hpp"

namespace vessik::win32 {

class LiveDesktop final : public DesktopPort {
public:
    double now_s() override;
    LocalTime local_now() override;
    bool overlay_may_show() override;
    std::optional<GameWindow> game_window() override;
    WorkArea primary_work_area() override;
    WorkArea work_area_near(int x, int y, int w, int h) override;
    double display_scale_near(int x, int y, int w, int h) override;
    std::optional<double> windows_display_scale() override;
    void open_folder(const std::filesystem::path& folder) override;
};

}  // namespace vessik::win32
