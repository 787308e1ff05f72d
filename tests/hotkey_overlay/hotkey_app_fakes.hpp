#pragma once
// Stand-ins for the hotkey bar app's ports: a scripted desktop and pointer, a scratch state
// folder and log folder, and the pack's side of the settings file.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "hotkey_overlay/app.hpp"
#include "fake_monitors.hpp"
#include "overlay_app/desktop_port.hpp"
#include "test_support.hpp"

namespace vessik::hotkey::test {

class ScriptedDesktop : public DesktopPort {
public:
    double now = 1000.0;
    bool may_show = true;
    // One 1920 x 1080 monitor unless a test lays out more (FakeMonitors::three()).
    std::optional<GameWindow> game;  // none: no game window
    vessik::testing::FakeMonitors monitors = vessik::testing::FakeMonitors::one({0, 0, 1920, 1040});
    LocalTime local = make_local_time(LocalDate{std::chrono::year{2025} / 3 / 14}, 9, 30, 5);

    double now_s() override { return now += 0.001; }
    LocalTime local_now() override { return local; }
    bool overlay_may_show() override { return may_show; }
    std::optional<GameWindow> game_window() override { return game; }
    WorkArea primary_work_area() override { return monitors.primary_work_area(); }
    WorkArea work_area_near(int x, int y, int w, int h) override { return monitors.work_area_near(x, y, w, h); }
    double display_scale_near(int x, int y, int w, int h) override { return monitors.scale_near(x, y, w, h); }
    std::optional<double> windows_display_scale() override { return 1.0; }
    void open_folder(const std::filesystem::path&) override {}
};

inline std::filesystem::path shipped_data() { return std::filesystem::path(VESSIK_DATA_DIR) / "hotkey_overlay"; }
inline std::filesystem::path shipped_font() { return std::filesystem::path(VESSIK_DATA_DIR) / "fonts" / "DejaVuSans.ttf"; }

// "Hotkeys <date> - <character>.txt" with these bind lines.
inline std::string dump_text(const std::vector<std::string>& binds) {
    std::string out = "# Hotkeys\r\n";
    for (const std::string& b : binds) out += b + "\r\n";
    return out;
}

inline const std::vector<std::string> CASTER_BINDS = {
    "(ABILITY) /bind F1 -> Action: Magic Arrow",
    "(ABILITY) /bind F2 -> Action: Greater Heal Potion",
    "(ABILITY) /bind F3 -> Action: Fireball",
    "(TEXT) /bind CTRL 9 -> /Hiding",
};

// One app over a scratch state folder and log folder, with the pack's hand on the file.
class AppRig {
public:
    ScratchDir state;
    ScratchDir logs;
    ScriptedDesktop desktop;
    std::optional<ScreenPoint> pointer;
    std::unique_ptr<HotkeyApp> app;

    // The settings the pack would have written before the bar starts.
    explicit AppRig(const std::string& character = "Corwen", bool with_folder = true) {
        {
            SettingsStore pack = load_settings(settings_path());
            (void)pack.edit([&](Settings& s) {
                s.character = character;
                s.log_dir = with_folder ? logs.path().string() : "";
            });
        }
        app = std::make_unique<HotkeyApp>(AppFolders{shipped_data(), state.path(), {}, {shipped_font()}}, desktop,
                                          [this] { return pointer; });
    }

    std::filesystem::path settings_path() const { return state / std::string(SETTINGS_FILE_NAME); }

    // The pack changes the file, as another process would.
    template <class Change>
    void pack_edit(Change&& change) {
        SettingsStore pack = load_settings(settings_path());
        ASSERT_TRUE(pack.edit(std::forward<Change>(change)).ok());
    }
    Settings on_disk() const { return load_settings(settings_path()).values(); }

    std::filesystem::path write_dump(const std::vector<std::string>& binds, std::string_view date = "2025-03-14",
                                     std::string_view character = "Corwen") {
        return logs.write("Hotkeys " + std::string(date) + " - " + std::string(character) + ".txt", dump_text(binds));
    }
};

}  // namespace vessik::hotkey::test
