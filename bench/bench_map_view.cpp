// The world map's hot paths: the cold start (digest, decode, pyramid) of the 5286-pixel
// picture, the crop-and-resize of a 900 × 680 window while panning at each zoom, and the
// redraw after one wheel notch. Per-frame medians and 95th percentiles are reported as
// counters (each frame timed on its own), and the pyramid's resident memory as well.
//
// The shipped picture is used when it is in the source tree; otherwise a stand-in of the
// same size (flat coloured regions, like a drawn map) is written once to the temp folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "imaging/digest.hpp"
#include "imaging/png_io.hpp"
#include "map_overlay/map_source.hpp"
#include "map_overlay/map_view.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vessik;
using vessik::imaging::Rgb;
using vessik::imaging::RgbImage;

constexpr int MAP_PX = 5286;
constexpr int VIEW_W = 900;
constexpr int VIEW_H = 680;

// Regions of a few land and sea colours with straight borders and some roads: it
// compresses like a drawn map rather than like noise.
RgbImage stand_in_picture() {
    static const Rgb palette[] = {{38, 70, 112}, {44, 82, 128}, {120, 150, 88}, {156, 170, 104},
                                  {180, 160, 120}, {96, 120, 72}, {210, 200, 170}};
    RgbImage image(MAP_PX, MAP_PX);
    for (int y = 0; y < MAP_PX; ++y) {
        Rgb* row = image.row(y);
        for (int x = 0; x < MAP_PX; ++x) {
            const unsigned cell = static_cast<unsigned>((x + y / 3) / 211) * 7919u + static_cast<unsigned>(y / 173) * 104729u;
            row[x] = palette[(cell ^ (cell >> 7)) % 7];
            if ((x + 2 * y) % 409 < 2 || (3 * x - y + 100000) % 677 < 2) row[x] = {70, 50, 40};
        }
    }
    return image;
}

fs::path picture_path() {
    static const fs::path path = [] {
        const fs::path shipped = fs::path(__FILE__).parent_path().parent_path() / "data" / "map_overlay" /
                                 map::MAP_PICTURE_RELATIVE_PATH;
        std::error_code ec;
        if (fs::is_regular_file(shipped, ec)) return shipped;
        const fs::path stand_in = fs::temp_directory_path() / "vessik-bench-map-stand-in-v1.png";
        if (!fs::is_regular_file(stand_in, ec)) {
            if (!imaging::write_png(stand_in, stand_in_picture())) std::abort();
        }
        return stand_in;
    }();
    return path;
}

const std::string& picture_digest() {
    static const std::string digest = imaging::sha256_file_hex(picture_path()).value();
    return digest;
}

const map::MapSource& shared_source() {
    static const map::MapSource source = std::move(
        map::MapSource::load(picture_path(), {.expected_sha256 = picture_digest()}).value());
    return source;
}

// A /proc/self/status field in kilobytes (0 where there is none).
double status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size()));
    return 0.0;
}

// Resets the peak resident size (Linux), so a later VmHWM is this load's peak.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

void report_frames(benchmark::State& state, const std::vector<double>& ms) {
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["max_ms"] = percentile(ms, 1.0);
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void BM_MapColdStart(benchmark::State& state) {
    const fs::path path = picture_path();
    const std::string digest = picture_digest();
    double resident_mb = 0.0;
    double peak_mb = 0.0;
    for (auto _ : state) {
        const double before = status_kb("VmRSS");
        reset_peak_rss();
        auto source = map::MapSource::load(path, {.expected_sha256 = digest});
        if (!source) {
            state.SkipWithError(source.error().c_str());
            return;
        }
        resident_mb = (status_kb("VmRSS") - before) / 1024.0;
        peak_mb = (status_kb("VmHWM") - before) / 1024.0;
        benchmark::DoNotOptimize(source->levels().size());
    }
    state.counters["pyramid_resident_MB"] = resident_mb;
    state.counters["load_peak_MB"] = peak_mb;
}
BENCHMARK(BM_MapColdStart)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(false);

// The picture's digest alone, read 1 MiB at a time.
void BM_MapDigest(benchmark::State& state) {
    const fs::path path = picture_path();
    for (auto _ : state) benchmark::DoNotOptimize(imaging::sha256_file_hex(path));
}
BENCHMARK(BM_MapDigest)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cold start's pyramid part, over a decoded picture.
void BM_MapPyramid(benchmark::State& state) {
    const RgbImage& picture = shared_source().levels().front();
    for (auto _ : state) {
        state.PauseTiming();
        RgbImage copy = picture;
        state.ResumeTiming();
        benchmark::DoNotOptimize(map::MapSource::from_image(std::move(copy)).levels().size());
    }
}
BENCHMARK(BM_MapPyramid)->Unit(benchmark::kMillisecond)->Iterations(3);

// Zoom in thousandths: the floor (the fitted map), each level's edges, 1:1 and the ceiling.
constexpr int FIT = 0;
void BM_MapRenderWhilePanning(benchmark::State& state) {
    const map::MapSource& source = shared_source();
    map::MapView view;
    view.image_w = source.width();
    view.image_h = source.height();
    view.fit(VIEW_W, VIEW_H);
    if (state.range(0) != FIT) view.zoom = static_cast<double>(state.range(0)) / 1000.0;
    view.center_on(source.width() / 3.0, source.height() / 3.0, VIEW_W, VIEW_H);
    double dx = 7.0;
    std::vector<double> ms;
    for (auto _ : state) {
        // A drag step; bounce off the edges so every frame really moves.
        const double before = view.center_x;
        view.pan_by_screen(dx, 3.0, VIEW_W, VIEW_H);
        if (view.center_x == before) dx = -dx;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(source.render(view.source_box(VIEW_W, VIEW_H), VIEW_W, VIEW_H, view.zoom));
        ms.push_back(elapsed_ms(start));
    }
    state.counters["zoom"] = view.zoom;
    state.counters["level"] = source.level_for_zoom(view.zoom);
    report_frames(state, ms);
}
BENCHMARK(BM_MapRenderWhilePanning)
    ->Unit(benchmark::kMillisecond)
    ->Arg(FIT)
    ->Arg(130)
    ->Arg(250)
    ->Arg(260)
    ->Arg(499)
    ->Arg(500)
    ->Arg(510)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(3000);

// One wheel notch and the redraw it causes, walking the zoom from the floor to the ceiling
// and back.
void BM_MapWheelStep(benchmark::State& state) {
    const map::MapSource& source = shared_source();
    map::MapView view;
    view.image_w = source.width();
    view.image_h = source.height();
    view.fit(VIEW_W, VIEW_H);
    double factor = map::ZOOM_STEP;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double before = view.zoom;
        view.zoom_at(factor, 300.0, 200.0, VIEW_W, VIEW_H);
        benchmark::DoNotOptimize(source.render(view.source_box(VIEW_W, VIEW_H), VIEW_W, VIEW_H, view.zoom));
        ms.push_back(elapsed_ms(start));
        if (view.zoom == before) factor = 1.0 / factor;
    }
    report_frames(state, ms);
}
BENCHMARK(BM_MapWheelStep)->Unit(benchmark::kMillisecond);

}  // namespace
