// One poll of the party overlay on a full 36-member panel, the capture itself left out: the
// port hands back pictures rendered once (a copy of them is all a capture costs here). The
// region path copies the panel's rectangle out of the window's own context; the full path
// renders the whole client window every poll. Both include the periodic scale measurement.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "overlay_app/desktop_port.hpp"
#include "overlay_common/logging.hpp"
#include "party_overlay/party_capture.hpp"
#include "screen_reading/tag_reader.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace {

using namespace vessik;

constexpr double SCALE = 1.4;
constexpr int MEMBERS = 36;
constexpr int FRAME_SIDE = 8;
constexpr int FRAME_TOP = 31;
constexpr stand_in::UnitPoint PARTY_AT{100, 60};

imaging::RgbImage client_window_of_36() {
    static const std::vector<std::string> names = {"Corwen", "Ilsabet Marrow", "Thorn Aldric", "Mirela", "Bran",
                                                   "Quillon", "Garrow", "Pell", "Ashe"};
    static const std::vector<std::vector<std::string>> tags = {
        {"RA", "MR", "INT++"}, {"DEX+"}, {"STR++", "RA"}, {}, {"INT+"}, {"DEX++", "MR"}, {"RA"}, {}, {"MR", "RA"}};
    stand_in::Scenario s;
    s.client = {1000, 900, 0, 0};
    stand_in::PartyWindow party;
    party.position = PARTY_AT;
    party.width = 214;
    for (int i = 0; i < MEMBERS; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % names.size();
        party.members.push_back({names[k] + std::to_string(i), i % 7 != 3, tags[k]});
    }
    s.party = party;
    const imaging::RgbImage client = stand_in::render_scene(s, SCALE, stand_in::source_tree_font());
    imaging::RgbImage window(client.width() + 2 * FRAME_SIDE, client.height() + FRAME_TOP + FRAME_SIDE,
                             imaging::Rgb{96, 96, 100});
    imaging::paste(window, client, FRAME_SIDE, FRAME_TOP);
    return window;
}

// Serves prepared pictures: the whole window, and every rectangle asked for once, cut on
// first use and copied out after.
class PreparedPort : public screen::CapturePort {
public:
    explicit PreparedPort(imaging::RgbImage window) : window_(std::move(window)) {}

    std::optional<screen::ClientWindow> find_client() override {
        return screen::ClientWindow{0x42, 200, 100, window_.width(), window_.height(),
                                    std::pair{200 + FRAME_SIDE, 100 + FRAME_TOP}};
    }
    std::optional<imaging::RgbImage> print_window(screen::WindowHandle, int, int) override { return window_; }
    std::optional<imaging::RgbImage> blit_window_rect(screen::WindowHandle, int x, int y, int w, int h) override {
        auto [it, fresh] = rects_.try_emplace(std::tuple{x, y, w, h});
        if (fresh) it->second = imaging::crop(window_, imaging::Rect::from_size(x, y, w, h));
        return it->second;
    }
    std::optional<imaging::RgbImage> blit_screen_rect(int, int, int, int) override { return std::nullopt; }

private:
    imaging::RgbImage window_;
    std::map<std::tuple<int, int, int, int>, imaging::RgbImage> rects_;
};

void poll_bench(benchmark::State& bench, std::string_view backend, std::string_view expected_path) {
    PreparedPort port(client_window_of_36());
    screen::TagVocabulary vocab(stand_in::source_tree_data_dir() / "party_overlay" / "party_tag_templates");
    const GameConfig cfg = {{"PARTY_WINDOW", "OPEN"},
                            {"PARTY_WINDOW_POSITION", std::to_string(PARTY_AT.x) + "," + std::to_string(PARTY_AT.y)},
                            {"OPTION_UI_SCALE", "1.4"}};
    const Logger log{"party_overlay.capture"};
    set_log_sink([](const std::string&) {});
    const party::CaptureInputs in{port, [&]() -> Result<GameConfig> { return cfg; }, system_clock_port(), vocab, log};
    party::CaptureState state;
    state.backend = backend;
    // Locates the panel, measures the scale and resizes the tag pictures once.
    for (int i = 0; i < 2; ++i) {
        const party::PartyPanelReading r = party::capture_and_read(state, in);
        if (!r.visible || r.rows.size() != MEMBERS) {
            bench.SkipWithError(("warm-up poll failed: " + r.reason).c_str());
            set_log_sink({});
            return;
        }
    }
    for (auto _ : bench) {
        party::PartyPanelReading r = party::capture_and_read(state, in);
        if (r.rows.size() != MEMBERS || state.timings.back().path != expected_path) {
            bench.SkipWithError("poll read the wrong panel or took the wrong path");
            break;
        }
        benchmark::DoNotOptimize(r);
    }
    set_log_sink({});
}

void BM_PartyPollRegion36(benchmark::State& bench) {
    poll_bench(bench, screen::BACKEND_WINDOW_DC, party::PATH_REGION);
}
BENCHMARK(BM_PartyPollRegion36)->Unit(benchmark::kMillisecond);

void BM_PartyPollFull36(benchmark::State& bench) {
    poll_bench(bench, screen::BACKEND_PRINT_WINDOW, party::PATH_FULL);
}
BENCHMARK(BM_PartyPollFull36)->Unit(benchmark::kMillisecond);

}  // namespace
