#pragma once
// Stand-ins for the party overlay app's ports: the game window drawn by the stand-in
// client's renderer from a scenario, its config.cfg as the client writes it, and a
// scripted desktop. Shared by the app's tests and its benchmark.
#include <optional>
#include <stdexcept>
#include <string>

#include "fake_monitors.hpp"
#include "overlay_app/desktop_port.hpp"
#include "overlay_common/game_config.hpp"
#include "party_overlay/app.hpp"
#include "screen_reading/capture_view.hpp"
#include "stand_in_client/scene/game_files.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace vessik::party::test {

// The client window: the scenario's picture at its UI scale, frameless, its client area
// at (left, top) on screen.
class ScenarioClient : public screen::CapturePort {
public:
    stand_in::Scenario scenario;
    imaging::RgbImage picture;
    int left = 40;
    int top = 30;
    bool running = true;
    bool minimised = false;
    bool config_readable = true;
    bool throw_on_capture = false;
    int full_captures = 0;
    int region_captures = 0;

    explicit ScenarioClient(stand_in::Scenario s) { show(std::move(s)); }

    // The client draws a new scenario (members joining, tags changing, the window moved).
    void show(stand_in::Scenario s) {
        scenario = std::move(s);
        picture = stand_in::render_scene(scenario, scenario.ui_scale, stand_in::source_tree_font());
    }

    Result<GameConfig> read_config() const {
        if (!config_readable) return Result<GameConfig>::failure("config.cfg: cannot be read");
        return parse_config(stand_in::config_text(scenario, ""));
    }

    std::optional<screen::ClientWindow> find_client() override {
        if (!running || minimised) return std::nullopt;
        return screen::ClientWindow{0x42, left, top, picture.width(), picture.height(), std::pair{left, top}};
    }
    bool client_exists() override { return running; }
    std::optional<imaging::RgbImage> print_window(screen::WindowHandle, int w, int h) override {
        if (throw_on_capture) throw std::runtime_error("the capture broke");
        if (!running || minimised || w != picture.width() || h != picture.height()) return std::nullopt;
        ++full_captures;
        return picture;
    }
    std::optional<imaging::RgbImage> blit_window_rect(screen::WindowHandle, int x, int y, int w, int h) override {
        if (throw_on_capture) throw std::runtime_error("the capture broke");
        if (!running || minimised) return std::nullopt;
        ++region_captures;
        imaging::RgbImage out(w, h);
        imaging::paste(out, picture, -x, -y);
        return out;
    }
    std::optional<imaging::RgbImage> blit_screen_rect(int, int, int, int) override { return std::nullopt; }
};

class ScriptedDesktop : public DesktopPort {
public:
    double now = 1000.0;
    bool may_show = true;
    // One 1920 x 1080 monitor unless a test lays out more (FakeMonitors::three()).
    std::optional<GameWindow> game;  // none: no game window
    vessik::testing::FakeMonitors monitors = vessik::testing::FakeMonitors::one({0, 0, 1920, 1040});

    double now_s() override { return now += 0.001; }
    LocalTime local_now() override { return make_local_time(LocalDate{std::chrono::year{2026} / 12 / 14}, 9, 30, 5); }
    bool overlay_may_show() override { return may_show; }
    std::optional<GameWindow> game_window() override { return game; }
    WorkArea primary_work_area() override { return monitors.primary_work_area(); }
    WorkArea work_area_near(int x, int y, int w, int h) override { return monitors.work_area_near(x, y, w, h); }
    double display_scale_near(int x, int y, int w, int h) override { return monitors.scale_near(x, y, w, h); }
    std::optional<double> windows_display_scale() override { return 1.0; }
    void open_folder(const std::filesystem::path&) override {}
};

inline stand_in::PartyMember member(std::string name, bool online = true, std::vector<std::string> tags = {}) {
    return stand_in::PartyMember{std::move(name), online, std::move(tags)};
}

// A client holding only a party window with these members.
inline stand_in::Scenario party_client(std::vector<stand_in::PartyMember> members, double ui_scale = 1.4) {
    stand_in::Scenario s;
    s.ui_scale = ui_scale;
    s.client = {900, 700, 0, 0};
    stand_in::PartyWindow party;
    party.position = {300, 60};
    party.width = 200;
    party.members = std::move(members);
    s.party = party;
    s.inventory.reset();
    return s;
}

}  // namespace vessik::party::test
