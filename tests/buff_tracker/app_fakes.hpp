#pragma once
// Stand-ins for the Buff Tracker app's ports: the game window as a picture and a scripted
// desktop. Shared by the app's tests and its benchmark.
#include <filesystem>
#include <optional>
#include <vector>

#include "buff_tracker/app.hpp"
#include "fake_monitors.hpp"
#include "imaging/image.hpp"
#include "screen_reading/capture_view.hpp"

namespace vessik::buff_tracker::test {

namespace fs = std::filesystem;

// The game window: the scene's picture, served the way the window-context capture does.
class SceneCapturePort : public screen::CapturePort {
public:
    imaging::RgbImage picture;
    bool running = true;  // false: minimised or gone
    int left = 40;
    int top = 30;
    int captures = 0;  // pictures taken of the window

    std::optional<screen::ClientWindow> find_client() override {
        if (!running) return std::nullopt;
        return screen::ClientWindow{0x42, left, top, picture.width(), picture.height()};
    }
    std::optional<imaging::RgbImage> print_window(screen::WindowHandle, int w, int h) override {
        if (!running || w != picture.width() || h != picture.height()) return std::nullopt;
        ++captures;
        return picture;
    }
    std::optional<imaging::RgbImage> blit_window_rect(screen::WindowHandle, int x, int y, int w, int h) override {
        if (!running) return std::nullopt;
        ++captures;
        imaging::RgbImage out(w, h);
        imaging::paste(out, picture, -x, -y);
        return out;
    }
    std::optional<imaging::RgbImage> blit_screen_rect(int, int, int, int) override { return std::nullopt; }
};

class ScriptedDesktop : public DesktopPort {
public:
    SceneCapturePort* game = nullptr;
    double now = 1000.0;
    bool may_show = true;
    // One 1920 x 1080 monitor unless a test lays out more (FakeMonitors::three()).
    vessik::testing::FakeMonitors monitors = vessik::testing::FakeMonitors::one({0, 0, 1920, 1040});
    std::vector<fs::path> opened;

    double now_s() override { return now; }
    LocalTime local_now() override { return make_local_time(LocalDate{std::chrono::year{2026} / 12 / 14}, 9, 30, 5); }
    bool overlay_may_show() override { return may_show; }
    std::optional<GameWindow> game_window() override {
        const auto client = game->find_client();
        if (!client) return std::nullopt;
        return GameWindow{client->left, client->top, client->width, client->height};
    }
    WorkArea primary_work_area() override { return monitors.primary_work_area(); }
    WorkArea work_area_near(int x, int y, int w, int h) override { return monitors.work_area_near(x, y, w, h); }
    double display_scale_near(int x, int y, int w, int h) override { return monitors.scale_near(x, y, w, h); }
    std::optional<double> windows_display_scale() override { return 1.25; }
    void open_folder(const fs::path& folder) override { opened.push_back(folder); }
};

}  // namespace vessik::buff_tracker::test
