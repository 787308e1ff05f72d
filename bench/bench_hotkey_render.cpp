// The hotkey bar's pictures: the whole grid of 48 tiles as a redraw makes it (papers, fonts
// and icons already cached; this is what a grip drag costs per motion) and as the first
// draw makes it (every paper drawn anew), and the cast tracker panel with a full table.
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "hotkey_overlay/cast_panel.hpp"
#include "hotkey_overlay/catalog.hpp"
#include "hotkey_overlay/tile_render.hpp"
#include "imaging/png_io.hpp"
#include "overlay_common/logging.hpp"

namespace {

using namespace vessik;
using namespace vessik::hotkey;
namespace fs = std::filesystem;

const fs::path SOURCE_DATA = fs::path(__FILE__).parent_path().parent_path() / "data";

FontShelf bench_fonts() { return FontShelf({}, {SOURCE_DATA / "fonts" / "DejaVuSans.ttf"}); }

// A data folder with a glyph for every id the bindings use and ready-drawn generic icons,
// so no tile takes the missing-icon path.
struct IconFolder {
    fs::path root = fs::temp_directory_path() / "vessik-bench-hotkey-render";
    IconFolder(const std::vector<HotkeyBinding>& bindings) {
        fs::remove_all(root);
        fs::create_directories(root / "icons/licensed");
        imaging::RgbaImage glyph(64, 64);
        for (int y = 8; y < 56; ++y)
            for (int x = 8; x < 56; ++x) glyph.at(x, y) = imaging::Rgba{0, 0, 0, static_cast<std::uint8_t>(4 * x)};
        (void)imaging::write_png(root / "icons/licensed/potion_flask.png", glyph);
        for (const HotkeyBinding& b : bindings)
            (void)imaging::write_png(root / "icons/licensed" / (resolve_binding(b).item_id + ".png"), glyph);
        for (const int size : {32, 48, 64}) {
            fs::create_directories(root / "icons/render" / std::to_string(size));
            (void)imaging::write_png(root / "icons/render" / std::to_string(size) / "generic.png",
                                     imaging::RgbaImage(size, size, imaging::Rgba{90, 90, 90, 255}));
        }
    }
    ~IconFolder() { fs::remove_all(root); }
};

// Potions, spells, abilities, skills and chat, as a full character's dump binds them.
std::vector<HotkeyBinding> forty_eight_bindings() {
    std::vector<std::string> names;
    for (const auto n : POTIONS) names.push_back(std::string(n) + " Potion");
    for (const auto n : WIZARD_SPELLS) names.emplace_back(n);
    for (const auto n : CLERIC_SPELLS) names.emplace_back(n);
    std::vector<HotkeyBinding> bindings;
    for (std::size_t i = 0; bindings.size() < 46 && i < names.size(); ++i)
        bindings.push_back({(i % 2 ? "CTRL " : "F") + std::to_string(i + 1), "ABILITY", names[i]});
    bindings.push_back({"ALT 1", "TEXT", "/Hiding"});
    bindings.push_back({"ALT 2", "TEXT", "gg all"});
    return bindings;
}

void quiet_log() {
    set_log_sink([](const std::string&) {});
}

void BM_GridRedraw48(benchmark::State& state) {
    quiet_log();
    const std::vector<HotkeyBinding> bindings = forty_eight_bindings();
    const IconFolder icons(bindings);
    TileArt art(icons.root, bench_fonts());
    (void)render_overlay_image(art, bindings, 64, 4, 8, false);
    for (auto _ : state) benchmark::DoNotOptimize(render_overlay_image(art, bindings, 64, 4, 8, state.range(0) != 0));
    set_log_sink({});
}
BENCHMARK(BM_GridRedraw48)->Arg(0)->Arg(1)->ArgName("unlocked")->Unit(benchmark::kMillisecond);

void BM_GridFirstDraw48(benchmark::State& state) {
    quiet_log();
    const std::vector<HotkeyBinding> bindings = forty_eight_bindings();
    const IconFolder icons(bindings);
    for (auto _ : state) {
        TileArt art(icons.root, bench_fonts());
        benchmark::DoNotOptimize(render_overlay_image(art, bindings, 64, 4, 8, false));
    }
    set_log_sink({});
}
BENCHMARK(BM_GridFirstDraw48)->Unit(benchmark::kMillisecond);

void BM_CastPanel(benchmark::State& state) {
    FontShelf fonts = bench_fonts();
    CastTally tally;
    tally.character = "corwen";
    tally.today_date = "2026-03-14";
    tally.today_path = fs::path("x.txt");
    for (int i = 0; i < 35; ++i) tally.rows.push_back({"Spell number " + std::to_string(i), 40 + i, i % 4, 90 + i, i % 5});
    const std::vector<SkillRow> skills = {{"hidden", 12, 30}, {"stealthed", 4, 9}};
    const std::vector<CombatRow> combat = {{"Backstab", 14, 31, 3, 6}, {"Decimate", 2, 5, 0, 1}};
    (void)render_cast_panel(fonts, tally, 14, true, CAST_PANEL_KEY, 30, false, std::nullopt, combat, skills, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            render_cast_panel(fonts, tally, 14, true, CAST_PANEL_KEY, 30, false, std::nullopt, combat, skills, true));
}
BENCHMARK(BM_CastPanel)->Unit(benchmark::kMillisecond);

}  // namespace
