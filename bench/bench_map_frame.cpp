// Composing one 900 x 680 frame of the map over an already rendered picture: 50 pins with
// their labels, the marker with its ring and caption. The picture itself is the map
// source's render (bench_map_view); a redraw while panning costs both.
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "imaging/text.hpp"
#include "map_overlay/frame_render.hpp"
#include "map_overlay/marker_words.hpp"
#include "map_overlay/pins.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace {

using namespace vessik;
using namespace vessik::map;

constexpr int VIEW_W = 900;
constexpr int VIEW_H = 680;

void BM_ComposeFrame50Pins(benchmark::State& state) {
    const imaging::RgbImage base(VIEW_W, VIEW_H, imaging::Rgb{120, 150, 88});
    const ScreenMapping mapping{2400.0, 2900.0, 1.0};
    PinStore pins;
    for (int i = 0; i < 50; ++i)
        pins.add(2400.0 + (i * 137) % VIEW_W, 2900.0 + (i * 89) % VIEW_H, "Pin " + std::to_string(i + 1));
    MarkerState marker;
    marker.map_x = 2618.0;
    marker.map_y = 3200.0;
    marker.text = "64 N by 1296 E";
    marker.character = "Corwen";
    marker.stamp = make_local_time(LocalDate{std::chrono::year{2026} / 12 / 14}, 9, 30, 0);
    marker.now = make_local_time(LocalDate{std::chrono::year{2026} / 12 / 14}, 9, 32, 0);
    const imaging::Font font = imaging::Font::load_or_builtin(stand_in::source_tree_ui_font(), 12.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(compose_frame(base, mapping, pins, marker, std::nullopt, true, true, std::nullopt, font));
    }
}
BENCHMARK(BM_ComposeFrame50Pins)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
