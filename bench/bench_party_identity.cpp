// Member identity on a full party window: a 36-row reading matched against a cache of 200
// members, the work the panel does on every poll. The name crops are drawn as the client
// draws them: dark ink on parchment, 19 px tall, 30-150 px wide; the reading's rows are the
// same names drawn again, half of them a pixel lower and some in the offline ink.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "imaging/draw.hpp"
#include "imaging/text.hpp"
#include "overlay_common/logging.hpp"
#include "party_overlay/member_identity.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace {

using namespace vessik;
namespace fs = std::filesystem;

constexpr imaging::Rgb PARCHMENT{214, 181, 132};
constexpr imaging::Rgb ONLINE_INK{38, 26, 14};
constexpr imaging::Rgb OFFLINE_INK{96, 78, 58};
constexpr int CROP_HEIGHT = 19;
constexpr int CACHED = 200;
constexpr int ROWS = 36;

const imaging::Font& name_font() {
    static const imaging::Font font =
        imaging::Font::load_or_builtin(stand_in::source_tree_data_dir() / "fonts" / "DejaVuSans.ttf", 13.0);
    return font;
}

imaging::RgbImage name_crop(const std::string& name, imaging::Rgb ink, int dy) {
    const imaging::TextBox box = imaging::text_bbox(name_font(), name);
    const int width = std::clamp(box.width() + 2, 30, 150);
    imaging::RgbImage crop(width, CROP_HEIGHT, PARCHMENT);
    imaging::draw_text_ink_at(crop, 1, 4 + dy, name, name_font(), ink);
    return crop;
}

// Made-up names of one to three syllable groups, so that widths spread over 30-150 px.
std::vector<std::string> made_up_names(int count) {
    static const char* const parts[] = {"Cor", "wen", "Il", "sa", "bet", "Mar", "row", "Thorn", "Al", "dric",
                                        "Mi", "re", "la", "Bran", "Quil", "lon", "Gar", "Pell", "Ashe", "Vy",
                                        "ka", "Do", "ran", "Sel", "ine", "Tam", "us", "Ro", "wan", "Kest"};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> part(0, static_cast<int>(std::size(parts)) - 1);
    std::uniform_int_distribution<int> length(1, 5);
    std::vector<std::string> names;
    while (static_cast<int>(names.size()) < count) {
        std::string name;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            if (i == 2 && n > 3) name += ' ';
            name += parts[part(random)];
        }
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

class ScratchCache {
public:
    ScratchCache() : path_(fs::temp_directory_path() / ("vessik-bench-identity-" + std::to_string(std::random_device{}()))) {}
    ~ScratchCache() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void BM_MatchReading36Against200(benchmark::State& state) {
    set_log_sink([](const std::string&) {});
    const ScratchCache cache;
    party::PartyIdentityStore store(cache.path());
    const std::vector<std::string> names = made_up_names(CACHED);
    // All in one reading: on an empty store every row is a newcomer, lookalikes included.
    std::vector<imaging::RgbImage> cached;
    for (const std::string& name : names) cached.push_back(name_crop(name, ONLINE_INK, 0));
    std::vector<const imaging::RgbImage*> first_sight;
    for (const auto& crop : cached) first_sight.push_back(&crop);
    (void)store.match_reading(first_sight);

    std::vector<imaging::RgbImage> rows;
    for (int i = 0; i < ROWS; ++i)
        rows.push_back(name_crop(names[static_cast<std::size_t>(i * 5)], i % 4 == 3 ? OFFLINE_INK : ONLINE_INK, i % 2));
    std::vector<const imaging::RgbImage*> reading;
    for (const auto& row : rows) reading.push_back(&row);

    int registered = 0;
    for (auto _ : state) {
        const auto matches = store.match_reading(reading);
        for (const auto& m : matches) registered += m.is_new;
        benchmark::DoNotOptimize(matches.data());
    }
    // Every row is a cached name: a new id would mean the bench measured registration.
    if (registered > 0) state.SkipWithError("a cached name was registered again");
    state.counters["cache"] = static_cast<double>(store.known_ids().size());
    std::size_t compared = 0;
    for (const auto& row : rows)
        for (const auto& crop : cached) compared += std::abs(crop.width() - row.width()) <= party::WIDTH_GATE_PX;
    state.counters["pairs_compared"] = static_cast<double>(compared);
    set_log_sink({});
}
BENCHMARK(BM_MatchReading36Against200)->Unit(benchmark::kMicrosecond);

}  // namespace
