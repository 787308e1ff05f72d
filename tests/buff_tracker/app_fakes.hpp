#pragma once
// Stand-ins for the Buff Tracker app's ports: the game window as a picture, a scripted
// desktop and windows that only record what they were asked to show. Shared by the app's
// tests and its benchmark.
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "buff_tracker/app.hpp"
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

    std::optional<screen::ClientWindow> find_client() override {
        if (!running) return std::nullopt;
        return screen::ClientWindow{0x42, left, top, picture.width(), picture.height()};
    }
    std::optional<imaging::RgbImage> print_window(screen::WindowHandle, int w, int h) override {
        if (!running || w != picture.width() || h != picture.height()) return std::nullopt;
        return picture;
    }
    std::optional<imaging::RgbImage> blit_window_rect(screen::WindowHandle, int x, int y, int w, int h) override {
        if (!running) return std::nullopt;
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
    WorkArea area{0, 0, 1920, 1040};
    std::vector<fs::path> opened;

    double now_s() override { return now; }
    bool overlay_may_show() override { return may_show; }
    std::optional<screen::ClientWindow> game_window() override { return game->find_client(); }
    WorkArea primary_work_area() override { return area; }
    WorkArea work_area_near(int, int, int, int) override { return area; }
    std::optional<double> windows_display_scale() override { return 1.25; }
    void open_folder(const fs::path& folder) override { opened.push_back(folder); }
    LocalTime local_now() override { return make_local_time(LocalDate{std::chrono::year{2026} / 12 / 14}, 9, 30, 5); }
};

class RecordedWindows : public OverlayWindows {
public:
    struct Readout {
        imaging::RgbImage picture;
        int x = 0;
        int y = 0;
        bool grabbable = false;
    };
    std::optional<Readout> readout;  // none: hidden
    std::map<BoxKind, FrameWindow> boxes;
    std::optional<ScreenPoint> done;

    void show_readout(const imaging::RgbImage& picture, int x, int y, bool grabbable) override {
        readout = Readout{picture, x, y, grabbable};
    }
    void hide_readout() override { readout.reset(); }
    void show_box(BoxKind kind, const FrameWindow& where, const imaging::RgbImage&) override { boxes[kind] = where; }
    void hide_box(BoxKind kind) override { boxes.erase(kind); }
    void show_done_button(int x, int y) override { done = ScreenPoint{x, y}; }
    void hide_done_button() override { done.reset(); }
};

}  // namespace vessik::buff_tracker::test
