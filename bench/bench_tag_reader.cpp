// The tag scan along one party row (the hot loop of both readers) and the Buff Tracker's
// own-row read, on stand-in party windows at UI scale 1.4 with the shipped tag pictures.
// BM_TagScanDirect is the same scan scoring every placement directly (two-pass NCC), the
// yardstick for the running-sum scan.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <limits>
#include <stdexcept>

#include "buff_tracker/own_row.hpp"
#include "buff_tracker/own_row_store.hpp"
#include "screen_reading/tag_reader.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vessik;
using imaging::GrayImage;
using imaging::Rect;
using imaging::RgbImage;

const imaging::Font& ui_font() { return stand_in::source_tree_font(); }

fs::path shipped_tags() {
    return stand_in::source_tree_data_dir() / "party_overlay" / "party_tag_templates";
}

struct PartyScene {
    stand_in::RenderedScene scene;
    RgbImage panel;
};

const PartyScene& party_scene() {
    static const PartyScene s = [] {
        stand_in::Scenario sc;
        sc.client = {520, 360, 0, 0};
        stand_in::PartyWindow party;
        party.position = {40, 10};
        party.width = 220;
        party.members = {{"Ilsabet Marrow", true, {"INT++"}},
                         {"Tam", true, {"DEX+", "RA"}},
                         {"Corwen", true, {"MR", "RA", "INT++"}},
                         {"Oda Fenn", false, {}},
                         {"Bryn", true, {}}};
        sc.party = party;
        PartyScene out{stand_in::render_scene_with_layout(sc, 1.4, ui_font()), {}};
        out.panel = imaging::crop(out.scene.image, out.scene.layout.party);
        return out;
    }();
    return s;
}

screen::TagBand row_band(int row) {
    const PartyScene& s = party_scene();
    return screen::tag_band(s.panel, s.scene.layout.party_rows[static_cast<std::size_t>(row)].top -
                                         s.scene.layout.party.top,
                            screen::TagGeometry::for_scale(1.4));
}

// row 2 carries three tags; row 4 none (the scan runs to the row's end; with the extra
// offsets it then runs four more passes).
void BM_TagScan(benchmark::State& state) {
    const screen::TagBand band = row_band(static_cast<int>(state.range(0)));
    const bool coarse = state.range(1) != 0;
    const std::vector<int> offsets = coarse ? std::vector<int>{-2, -1, 0, 1, 2} : std::vector<int>{0};
    screen::TagVocabulary vocab(shipped_tags());
    const screen::TagGeometry geom = screen::TagGeometry::for_scale(1.4);
    vocab.templates(geom);
    vocab.profile(geom);
    for (auto _ : state) {
        auto hits = screen::find_known_tags(band.band, band.row_dy, 24, band.band.width(), geom, vocab,
                                            screen::KNOWN_TAG_SEARCH_MIN_NCC, {}, offsets);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_TagScan)->Args({2, 0})->Args({4, 0})->Args({4, 1})->Unit(benchmark::kMicrosecond);

// The detection step scored directly at every placement, for comparison.
void BM_TagScanDirect(benchmark::State& state) {
    const screen::TagBand band = row_band(static_cast<int>(state.range(0)));
    screen::TagVocabulary vocab(shipped_tags());
    const screen::TagGeometry geom = screen::TagGeometry::for_scale(1.4);
    const auto& templates = vocab.templates(geom);
    const GrayImage gray = screen::to_gray(band.band);
    const int base = screen::baseline_dy(gray, band.row_dy, geom, vocab.profile(geom));
    for (auto _ : state) {
        int found = -1;
        const int y = band.row_dy + base;
        for (int x = 24; x < gray.width() && found < 0; ++x)
            for (const auto& t : templates) {
                if (x + t.width() > gray.width() || y < 0 || y + t.height() > gray.height()) continue;
                if (screen::ncc(imaging::crop(gray, Rect::from_size(x, y, t.width(), t.height())), t.picture()) >=
                    screen::KNOWN_TAG_SEARCH_MIN_NCC) {
                    found = x;
                    break;
                }
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_TagScanDirect)->Arg(4)->Unit(benchmark::kMicrosecond);

// A party box's search crop over all five rows (with the usual padding), the user's row
// learned from it: row 2 carries three tags, row 4 none (its scan then also runs the extra
// offsets). Read on the hint path (the row found last time) and by a full scan (no hint).
void BM_ReadOwnRow(benchmark::State& state) {
    const bool hinted = state.range(0) != 0;
    const int own_row = static_cast<int>(state.range(1));
    const PartyScene& s = party_scene();
    const Rect p = s.scene.layout.party;
    const auto& rows = s.scene.layout.party_rows;
    const int crop_top = rows[1].top - 60;
    const RgbImage crop = imaging::crop(s.scene.image, Rect{p.left - 40, crop_top, p.right + 40, rows[3].top + 80});
    screen::TagVocabulary vocab(shipped_tags());
    const auto panel = buff_tracker::own_row::locate_panel(crop, 1.4);
    if (!panel || panel->row_centres.size() != rows.size()) throw std::runtime_error("the crop misses rows");
    const int own_top = rows[static_cast<std::size_t>(own_row)].top - crop_top;
    const buff_tracker::LearnResult learned = buff_tracker::own_row::learn_from_region(
        crop, buff_tracker::own_row::Band{own_top, own_top + 18}, vocab, 1.4, [](const RgbImage&) { return true; });
    if (!learned.picture) throw std::runtime_error(learned.message);
    const auto first = buff_tracker::own_row::read_own_row(crop, *learned.picture, vocab, 1.4);
    if (!first.found) throw std::runtime_error(first.reason);
    const std::optional<int> hint = hinted ? first.row_y : std::nullopt;
    for (auto _ : state) {
        auto r = buff_tracker::own_row::read_own_row(crop, *learned.picture, vocab, 1.4, hint);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ReadOwnRow)
    ->ArgNames({"hint", "row"})
    ->Args({1, 2})
    ->Args({0, 2})
    ->Args({1, 4})
    ->Args({0, 4})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
