// The party panel reader on a full 36-member panel at the reference scale: one read per
// poll (the tag scan at the measured baseline only), the coarse scan at every vertical
// offset that the panel must not pay for, and the UI-scale meter.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "overlay_common/logging.hpp"
#include "party_overlay/panel_locator.hpp"
#include "party_overlay/party_panel_reader.hpp"
#include "party_overlay/party_scale_meter.hpp"
#include "screen_reading/tag_reader.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace {

using namespace vessik;

// The same scale drives the rendering and Geometry::for_scale, so the reader's expected row and
// tag sizes match the rendered pixels.
constexpr double SCALE = 1.4;
// Each timed read must return exactly this many rows, or the run is marked as failed.
constexpr int MEMBERS = 36;

// BM_ReadPanel36 requires this folder to yield seven tag pictures before it times anything.
std::filesystem::path shipped_tags() {
    return stand_in::source_tree_data_dir() / "party_overlay" / "party_tag_templates";
}

// The nine names repeat with the index appended, so all 36 names differ: i = 10 gives k = 1 and
// "Ilsabet Marrow10". Members 3, 10, 17, 24 and 31 (i % 7 == 3) are offline. Without tags every
// member gets an empty tag list.
stand_in::RenderedScene party_of_36(bool with_tags) {
    static const std::vector<std::string> names = {"Corwen", "Ilsabet Marrow", "Thorn Aldric", "Mirela", "Bran",
                                                   "Quillon", "Garrow", "Pell", "Ashe"};
    static const std::vector<std::vector<std::string>> tags = {
        {"RA", "MR", "INT++"}, {"DEX+"}, {"STR++", "RA"}, {}, {"INT+"}, {"DEX++", "MR"}, {"RA"}, {}, {"MR", "RA"}};
    stand_in::Scenario s;
    s.client = {1000, 900, 0, 0};
    stand_in::PartyWindow party;
    party.position = {100, 60};
    party.width = 214;  // about 300 columns at 1.4
    for (int i = 0; i < MEMBERS; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % names.size();
        party.members.push_back(
            {names[k] + std::to_string(i), i % 7 != 3, with_tags ? tags[k] : std::vector<std::string>{}});
    }
    s.party = party;
    // The layout is returned with the image so that the benches can take the party rectangle from
    // it instead of searching for it.
    return stand_in::render_scene_with_layout(s, SCALE, stand_in::source_tree_font());
}

void BM_ReadPanel36(benchmark::State& state) {
    const stand_in::RenderedScene scene = party_of_36(true);
    screen::TagVocabulary vocab(shipped_tags());
    const party::Geometry g = party::Geometry::for_scale(SCALE);
    // The layout's top-left corner is given as the starting point, and the located rectangle is
    // then reused by every timed read.
    const auto rect = party::locate_panel_rect(scene.image, {scene.layout.party.left, scene.layout.party.top}, g);
    if (!rect || vocab.count() != 7) {
        state.SkipWithError("panel not located or tag pictures missing");
        return;
    }
    (void)party::read_panel(scene.image, *rect, vocab, party::MAX_PANEL_ROWS, g);  // templates resized once
    for (auto _ : state) {
        auto r = party::read_panel(scene.image, *rect, vocab, party::MAX_PANEL_ROWS, g);
        // A read that misses any member reports an error for the whole run.
        if (r.rows.size() != MEMBERS) state.SkipWithError("rows missed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ReadPanel36)->Unit(benchmark::kMillisecond);

// Every row scanned at all five vertical offsets: rows without a known tag, so the second,
// coarse pass runs on each.
void BM_CoarseAllOffsetScan36(benchmark::State& state) {
    // With no tags drawn, no row has a match at the baseline, which forces the coarse pass.
    const stand_in::RenderedScene scene = party_of_36(false);
    screen::TagVocabulary vocab(shipped_tags());
    const party::Geometry g = party::Geometry::for_scale(SCALE);
    const screen::TagGeometry tg = party::tag_geometry(g);
    const imaging::RgbImage panel = imaging::crop(scene.image, scene.layout.party);
    std::vector<screen::TagBand> bands;
    // Each row's band is cut once before timing, so only find_known_tags is measured.
    for (int i = 0; i < MEMBERS; ++i) bands.push_back(screen::tag_band(panel, g.row_top(i), tg));
    const std::vector<int> all_offsets = {-2, -1, 0, 1, 2};
    // The scan stops at the row's right margin, measured from the panel's right edge.
    const int row_end = panel.width() - g.row_right_margin_px;
    for (auto _ : state) {
        for (const screen::TagBand& b : bands) {
            auto hits = screen::find_known_tags(b.band, b.row_dy, g.name_start_x, row_end, tg, vocab,
                                                screen::KNOWN_TAG_SEARCH_MIN_NCC, {}, all_offsets);
            benchmark::DoNotOptimize(hits);
        }
    }
}
BENCHMARK(BM_CoarseAllOffsetScan36)->Unit(benchmark::kMillisecond);

void BM_MeasureUiScale36(benchmark::State& state) {
    // The meter gets only the cropped panel, not the whole client image.
    const stand_in::RenderedScene scene = party_of_36(true);
    const imaging::RgbImage panel = imaging::crop(scene.image, scene.layout.party);
    set_log_sink([](const std::string&) {});  // one line per measurement
    for (auto _ : state) {
        auto r = party::measure_ui_scale(panel);
        benchmark::DoNotOptimize(r);
    }
    // The logging sink is replaced again once the loop ends.
    set_log_sink({});
}
BENCHMARK(BM_MeasureUiScale36)->Unit(benchmark::kMicrosecond);

}  // namespace
