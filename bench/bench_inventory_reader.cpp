// The potion reader on one poll's search crop: a 700 x 460 crop of the stand-in client's
// inventory at UI scale 1.4, read with the shipped name pictures, once through the hint
// path (the rows matched at the previous poll still match) and once as a full scan.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <span>
#include <stdexcept>

#include "buff_tracker/inventory_reader.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vessik;

struct Fixture {
    imaging::RgbImage crop;
    buff_tracker::Vocabulary vocabulary;
    std::vector<int> hints;
};

const Fixture& fixture() {
    static const Fixture f = [] {
        const fs::path data = stand_in::source_tree_data_dir();
        auto scenario = stand_in::load_scenario(stand_in::source_tree_scenario("default.json"));
        if (!scenario) throw std::runtime_error("bench fixture: " + scenario.error());
        const auto scene = stand_in::render_scene_with_layout(*scenario, 1.4, stand_in::source_tree_font());
        Fixture out;
        const int top = std::max(0, scene.layout.inventory.top - 20);
        out.crop = imaging::crop(scene.image, {0, top, 700, top + 460});
        if (out.crop.width() != 700 || out.crop.height() != 460) throw std::runtime_error("bench fixture: crop size");
        out.vocabulary = buff_tracker::load_vocabulary(data / "buff_tracker" / "templates");
        const auto first = buff_tracker::read_region(out.crop, out.vocabulary, 1.4);
        if (!first.usable()) throw std::runtime_error("bench fixture: " + first.reason);
        out.hints = first.row_ys;
        return out;
    }();
    return f;
}

void BM_ReadRegionHintPath(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(buff_tracker::read_region(f.crop, f.vocabulary, 1.4, f.hints));
}
BENCHMARK(BM_ReadRegionHintPath)->Unit(benchmark::kMicrosecond);

void BM_ReadRegionFullScan(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(buff_tracker::read_region(f.crop, f.vocabulary, 1.4));
}
BENCHMARK(BM_ReadRegionFullScan)->Unit(benchmark::kMicrosecond);

void BM_LocatePanel(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(buff_tracker::locate_panel(f.crop, 1.4));
}
BENCHMARK(BM_LocatePanel)->Unit(benchmark::kMicrosecond);

}  // namespace
