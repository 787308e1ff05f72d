// Hot paths of the imaging library: template correlation (the tag and name readers),
// Lanczos reduction (supersampled shapes, icons), Gaussian blur (paper texture), PNG
// encoding (captures saved into reports) and text.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "imaging/array_ops.hpp"
#include "imaging/blur.hpp"
#include "imaging/draw.hpp"
#include "imaging/ncc.hpp"
#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"
#include "imaging/text.hpp"

namespace {

using namespace vessik::imaging;

RgbImage noise_rgb(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    RgbImage img(w, h);
    for (Rgb& p : img.pixels()) p = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    return img;
}

// Something like a capture: flat areas, gradients and some lettering, so PNG filters and
// zlib meet the kind of content they meet in use.
RgbImage client_like(int w, int h) {
    RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.at(x, y) = {static_cast<std::uint8_t>(20 + y * 100 / h), 8, 10};
    draw_rectangle(img, {w / 10, h / 10, w / 2, h / 2}, Rgb{214, 181, 132}, Rgb{60, 40, 20}, 3);
    std::mt19937 rng(3);
    for (int i = 0; i < 4000; ++i) img.at(static_cast<int>(rng() % w), static_cast<int>(rng() % h)) = {200, 190, 150};
    return img;
}

void BM_NccMapTagTemplate(benchmark::State& state) {
    const GrayImage image = to_gray(noise_rgb(400, 300, 1));
    const GrayImage templ = to_gray(noise_rgb(40, 15, 2));
    for (auto _ : state) benchmark::DoNotOptimize(ncc_map(image, templ, 1e-6));
    state.SetItemsProcessed(state.iterations() * (400 - 40 + 1) * (300 - 15 + 1));
}
BENCHMARK(BM_NccMapTagTemplate)->Unit(benchmark::kMillisecond);

// One template scored at every column of one row band, as the tag scan's detection does.
void BM_NccScoreAlongARowBand(benchmark::State& state) {
    const NccImage band(to_gray(noise_rgb(300, 23, 3)));
    const NccTemplate t(to_gray(noise_rgb(40, 19, 4)));
    for (auto _ : state)
        for (int x = 0; x + 40 <= 300; ++x) benchmark::DoNotOptimize(band.score(t, x, 2, 1e-6));
    state.SetItemsProcessed(state.iterations() * (300 - 40 + 1));
}
BENCHMARK(BM_NccScoreAlongARowBand)->Unit(benchmark::kMicrosecond);

void BM_LanczosDownscaleBy4(benchmark::State& state) {
    const RgbImage img = noise_rgb(1200, 800, 5);
    for (auto _ : state) benchmark::DoNotOptimize(resize(img, 300, 200, Filter::lanczos));
}
BENCHMARK(BM_LanczosDownscaleBy4)->Unit(benchmark::kMillisecond);

void BM_LanczosRgbaShapeTile(benchmark::State& state) {
    RgbaImage tile(104, 148, Rgba{0, 0, 0, 0});
    draw_ellipse(tile, {16, 16, 88, 88}, Rgb{232, 64, 72}, Rgb{36, 14, 16}, 4);
    for (auto _ : state) benchmark::DoNotOptimize(resize(tile, 26, 37, Filter::lanczos));
}
BENCHMARK(BM_LanczosRgbaShapeTile)->Unit(benchmark::kMicrosecond);

void BM_BilinearMapView(benchmark::State& state) {
    const RgbImage level = noise_rgb(1322, 1322, 6);
    for (auto _ : state)
        benchmark::DoNotOptimize(resize(level, 640, 480, Filter::bilinear, SourceBox{100.25, 200.5, 740.75, 680.0}));
}
BENCHMARK(BM_BilinearMapView)->Unit(benchmark::kMillisecond);

void BM_GaussianBlurPaper(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const RgbImage img = noise_rgb(size, size, 7);
    for (auto _ : state) benchmark::DoNotOptimize(gaussian_blur(img, 0.012 * size));
}
BENCHMARK(BM_GaussianBlurPaper)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_PngEncode1080p(benchmark::State& state) {
    const RgbImage img = client_like(1920, 1080);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto png = encode_png(img);
        bytes = png->size();
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngEncode1080p)->Unit(benchmark::kMillisecond);

// The world map is one 5286 x 5286 picture decoded once at start-up.
void BM_PngDecodeWorldMapSize(benchmark::State& state) {
    const auto png = encode_png(client_like(5286, 5286));
    for (auto _ : state) {
        auto img = decode_image_rgb(*png, MAX_SCREEN_PIXELS);
        benchmark::DoNotOptimize(img);
    }
    state.counters["png_bytes"] = static_cast<double>(png->size());
}
BENCHMARK(BM_PngDecodeWorldMapSize)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextWithStroke(benchmark::State& state) {
    // The shipped font, found from this source file's place in the tree.
    const std::filesystem::path font_path =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "fonts" / "DejaVuSans.ttf";
    const Font font = Font::load_or_builtin(font_path, 14);
    RgbImage img(400, 40, Rgb{0, 0, 0});
    for (auto _ : state)
        draw_text(img, {4, 4}, "Greater Mana Potion  12 / 3  (---)", font, Rgb{255, 255, 255}, 1.0, Ink(Rgb{0, 0, 0}));
}
BENCHMARK(BM_TextWithStroke)->Unit(benchmark::kMicrosecond);

}  // namespace
