// One poll cycle of the Buff Tracker (one view, the mana, healing and own-row reads on the
// hint path) on the slow capture path, whose view holds the whole window's picture; and the
// idle tick, which draws the readout and writes nothing. The capture alone is measured
// beside it, so the reads' share is the difference.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <span>
#include <stdexcept>

#include "app_fakes.hpp"
#include "buff_tracker/app.hpp"
#include "base/whole_file.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vessik;
using namespace vessik::buff_tracker;

std::string box_json(const imaging::Rect& window, int row_top) {
    return "{\"x\": " + std::to_string(window.left + 4) + ", \"y\": " + std::to_string(row_top) +
           ", \"w\": " + std::to_string(window.right - window.left - 8) + ", \"h\": 19}";
}

struct Fixture {
    fs::path dir;
    test::SceneCapturePort capture;
    test::ScriptedDesktop desktop;
    std::unique_ptr<BuffTrackerApp> app;
};

// The stand-in client's default scene at 1.4, set up through the settings file as the pack
// does it, then polled until every read runs on its hints.
Fixture& fixture() {
    static Fixture f = [] {
        auto scenario = stand_in::load_scenario(stand_in::source_tree_scenario("default.json"));
        if (!scenario) throw std::runtime_error("bench fixture: " + scenario.error());
        const auto scene = stand_in::render_scene_with_layout(*scenario, 1.4, stand_in::source_tree_font());
        Fixture out;
        out.dir = fs::temp_directory_path() / "vessik_bench_buff_tracker_app";
        fs::remove_all(out.dir);
        fs::create_directories(out.dir);
        out.capture.picture = scene.image;
        out.desktop.game = &out.capture;
        const auto& l = scene.layout;
        const std::string settings = "{\"character\": \"Corwen\", \"setup_mode\": true, \"potion_region\": " +
                                     box_json(l.lists[0], l.inventory_rows[0].top) +
                                     ", \"heal_region\": " + box_json(l.lists[0], l.inventory_rows[1].top) +
                                     ", \"party_region\": " + box_json(l.party, l.party_rows[0].top) + "}";
        if (!write_whole_file(out.dir / "settings.json", settings).ok()) throw std::runtime_error("bench settings");
        return out;
    }();
    if (!f.app) {
        const fs::path data = stand_in::source_tree_data_dir();
        f.app = std::make_unique<BuffTrackerApp>(
            AppFolders{data / "buff_tracker", data / "party_overlay" / "party_tag_templates", f.dir, fs::path()},
                                                 f.capture, f.desktop, imaging::Font::builtin(12));
        f.app->done();
        for (int i = 0; i < 3; ++i) f.app->poll_once();
        const Readings r = f.app->latest_readings();
        const PotionReading& mana = r.potion(potion_row::Kind::mana);
        const PotionReading& heal = r.potion(potion_row::Kind::heal);
        if (!mana.usable() || !heal.usable() || !r.buffs.found)
            throw std::runtime_error("bench fixture: " + mana.reason + " / " + heal.reason + " / " + r.buffs.reason);
    }
    return f;
}

void BM_PollCycleHintPath(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) f.app->poll_once();
}
BENCHMARK(BM_PollCycleHintPath)->Unit(benchmark::kMillisecond);

// What the slow path's view costs by itself: the whole window's picture.
void BM_PollCaptureAlone(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(screen::open_client_view(f.capture));
}
BENCHMARK(BM_PollCaptureAlone)->Unit(benchmark::kMillisecond);

// A tick whose status line did not change: the readout is drawn and placed, no file written.
void BM_IdleTick(benchmark::State& state) {
    Fixture& f = fixture();
    f.app->tick();
    const auto written = fs::last_write_time(f.app->status_path());
    for (auto _ : state) benchmark::DoNotOptimize(f.app->tick());
    if (fs::last_write_time(f.app->status_path()) != written) state.SkipWithError("the idle tick wrote status.txt");
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

}  // namespace
