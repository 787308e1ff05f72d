// The hotkey bar's GUI thread. The steady tick, four times a second while the game is in
// front and nothing changed: the settings file's time looked at, the dump folder listed and
// the dump's size and time compared, today's day log polled, the render keys compared and
// no frame composed. The counters prove no picture work happens ("renders" and
// "dump_reads" stay 0). The pictures themselves are measured in bench_hotkey_render.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "hotkey_overlay/app.hpp"
#include "hotkey_overlay/catalog.hpp"
#include "overlay_app/desktop_port.hpp"
#include "overlay_common/logging.hpp"

namespace {

using namespace vessik;
using namespace vessik::hotkey;
namespace fs = std::filesystem;

const fs::path SOURCE_DATA = fs::path(__FILE__).parent_path().parent_path() / "data";

class StillDesktop : public DesktopPort {
public:
    LocalTime local = make_local_time(LocalDate{std::chrono::year{2025} / 3 / 14}, 9, 30, 5);
    double now_s() override { return 1000.0; }
    LocalTime local_now() override { return local; }
    bool overlay_may_show() override { return true; }
    std::optional<GameWindow> game_window() override { return std::nullopt; }
    WorkArea primary_work_area() override { return {0, 0, 1920, 1040}; }
    WorkArea work_area_near(int, int, int, int) override { return {0, 0, 1920, 1040}; }
    double display_scale_near(int, int, int, int) override { return 1.0; }
    std::optional<double> windows_display_scale() override { return 1.0; }
    void open_folder(const fs::path&) override {}
};

// A caster's full bar: 48 bindings of spells and potions.
std::string dump_text() {
    std::vector<std::string> names;
    for (const auto n : POTIONS) names.push_back(std::string(n) + " Potion");
    for (const auto n : WIZARD_SPELLS) names.emplace_back(n);
    for (const auto n : CLERIC_SPELLS) names.emplace_back(n);
    for (const auto n : DRUID_SPELLS) names.emplace_back(n);
    std::string text = "# Hotkeys\r\n";
    for (std::size_t i = 0; i < 48 && i < names.size(); ++i)
        text += "(ABILITY) /bind F" + std::to_string(i + 1) + " -> Action: " + names[i] + "\r\n";
    return text;
}

// A morning of casting in today's log.
std::string day_log_text() {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        const std::string stamp = "[2025-03-14 0" + std::to_string(8 + i / 120) + ":" +
                                  (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + ":00]:  ";
        text += stamp + (i % 7 == 0 ? "The spell fizzles." : i % 2 ? "(Corwen): * bol flas *" : "(Corwen): * pur clar *") +
                "\r\n";
    }
    return text;
}

struct Rig {
    fs::path root = fs::temp_directory_path() / "vessik-bench-hotkey-app";
    StillDesktop desktop;
    std::unique_ptr<HotkeyApp> app;

    Rig() {
        fs::remove_all(root);
        fs::create_directories(root / "state");
        fs::create_directories(root / "logs");
        std::ofstream(root / "logs" / "Hotkeys 2025-03-14 - Corwen.txt", std::ios::binary) << dump_text();
        std::ofstream(root / "logs" / "Log 2025-03-14 - Corwen.txt", std::ios::binary) << day_log_text();
        const std::string settings = R"({"settings_version": 4, "log_dir": ")" + (root / "logs").generic_string() +
                                     R"(", "character": "Corwen", "characters": {"Corwen": {"columns": 8,
                                     "cast_tracker_enabled": true, "arrow_tracker_enabled": true}}})";
        std::ofstream(root / "state" / "settings.json", std::ios::binary) << settings;
        app = std::make_unique<HotkeyApp>(
            AppFolders{SOURCE_DATA / "hotkey_overlay", root / "state", {}, {SOURCE_DATA / "fonts" / "DejaVuSans.ttf"}},
            desktop, [] { return std::optional<ScreenPoint>(ScreenPoint{10, 10}); });
        // The dump read and the grid drawn; the panel follows the dump's class flags (spell
        // rows for a caster) at the next tick, as it is refreshed before the dump is looked at.
        (void)app->tick();
        (void)app->tick();
    }
    ~Rig() {
        app.reset();
        fs::remove_all(root);
    }
};

void BM_SteadyTick(benchmark::State& state) {
    set_log_sink([](const std::string&) {});
    Rig rig;
    const AppCounters before = rig.app->counters();
    for (auto _ : state) benchmark::DoNotOptimize(rig.app->tick());
    const AppCounters& after = rig.app->counters();
    state.counters["grid_renders"] = static_cast<double>(after.grid_renders - before.grid_renders);
    state.counters["panel_renders"] = static_cast<double>(after.panel_renders - before.panel_renders);
    state.counters["dump_reads"] = static_cast<double>(after.dump_reads - before.dump_reads);
    set_log_sink({});
}
BENCHMARK(BM_SteadyTick)->Unit(benchmark::kMicrosecond);

}  // namespace
