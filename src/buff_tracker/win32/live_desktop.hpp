/*
 * Declares the DesktopPort the tracker runs against on a live system; it keeps no state of its
 * own, so every answer is fetched from Windows or shared helpers when asked.
 */
#pragma once
// The Buff Tracker's desktop port over the live system.
#include "buff_tracker/app.hpp"

namespace vessik::buff_tracker {

class LiveDesktop final : public DesktopPort {
public:
    double now_s() override;
    bool overlay_may_show() override;
    std::optional<screen::ClientWindow> game_window() override;
    WorkArea primary_work_area() override;
    WorkArea work_area_near(int x, int y, int w, int h) override;
    std::optional<double> windows_display_scale() override;
    void open_folder(const std::filesystem::path& folder) override;
    LocalTime local_now() override;
};

}  // namespace vessik::buff_tracker
