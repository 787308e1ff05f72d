// The world map's GUI thread. The steady tick, four times a second while nothing changed:
// the published reading consumed and the render key compared with the last one, no frame
// composed (the "composed" counter stays 0). And one step of a pan drag: the pointer moves,
// the view follows and the frame is composed again over a 2400 x 2400 map.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "../tests/map_overlay/map_app_fakes.hpp"
#include "map_overlay/app.hpp"

namespace {

using namespace vessik;
using namespace vessik::map;
using namespace vessik::map::test;

constexpr int MAP_PX = 2400;

// A map with a grid, the identity registration stretched over it and 30 pins on screen.
MapAssets big_map() {
    MapAssets assets;
    imaging::RgbImage picture(MAP_PX, MAP_PX, imaging::Rgb{60, 90, 120});
    for (int y = 0; y < MAP_PX; y += 50)
        for (int x = 0; x < MAP_PX; ++x) picture.at(x, y) = imaging::Rgb{200, 200, 180};
    assets.source = MapSource::from_image(std::move(picture));
    assets.registration = MapRegistration::from_text(R"({
        "affine_array_colrow_to_new_map_px": [[1, 0, 0], [0, 1, 0]],
        "affine_new_map_px_to_array_colrow": [[1, 0, 0], [0, 1, 0]],
        "provenance": {"new_map": {"size_px": [2400, 2400]}}})",
                                                     "world_map_registration.json");
    return assets;
}

std::string settings_text() {
    std::string pins;
    for (int i = 0; i < 30; ++i) {
        if (i > 0) pins += ",";
        pins += "{\"pin_id\": \"pin" + std::to_string(i) + "\", \"name\": \"Pin " + std::to_string(i) +
                "\", \"map_x\": " + std::to_string(800 + (i * 137) % 800) + ", \"map_y\": " +
                std::to_string(900 + (i * 89) % 600) + "}";
    }
    return R"({"window_x": 100, "window_y": 100, "window_w": 900, "window_h": 720,
        "center_x": 1200, "center_y": 1200, "zoom": 1.0, "pins": [)" +
           pins + "]}";
}

struct Rig {
    std::filesystem::path state = std::filesystem::temp_directory_path() / "vessik-bench-map-app";
    FakeDesktop desktop;
    FakeUi ui;
    FakeLogFolder logs;
    std::unique_ptr<MapApp> app;

    Rig() {
        std::filesystem::remove_all(state);
        std::filesystem::create_directories(state);
        std::ofstream(state / "settings.json", std::ios::binary) << settings_text();
        logs.append("Corwen", desktop.local, "1187 N by 1187 E");
        app = std::make_unique<MapApp>(state, big_map(), desktop, ui, logs.access());
        app->poll_once();
        (void)app->tick();  // the marker consumed, the first frame composed
    }
    ~Rig() {
        app.reset();
        std::filesystem::remove_all(state);
    }
};

void BM_SteadyTick(benchmark::State& state) {
    Rig rig;
    const std::uint64_t composed = rig.app->frames_composed();
    for (auto _ : state) benchmark::DoNotOptimize(rig.app->tick());
    state.counters["composed"] = static_cast<double>(rig.app->frames_composed() - composed);
}
BENCHMARK(BM_SteadyTick)->Unit(benchmark::kMicrosecond);

void BM_PanDragStep(benchmark::State& state) {
    Rig rig;
    // Pressed in the drawing area away from the pins, then the pointer goes back and forth
    // 6 px a step.
    const int x = 20;
    const int y = HEADER_H + 20;
    rig.app->press(100 + x, 100 + y, x, y);
    rig.app->motion(100 + x + 10, 100 + y);
    int dx = 10;
    const std::uint64_t composed = rig.app->frames_composed();
    for (auto _ : state) {
        dx = dx == 10 ? 16 : 10;
        rig.app->motion(100 + x + dx, 100 + y);
        benchmark::DoNotOptimize(rig.app->refresh());
    }
    rig.app->release();
    state.counters["composed"] =
        benchmark::Counter(static_cast<double>(rig.app->frames_composed() - composed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PanDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
