// The party overlay's tick while the party stands still: the latest reading matched to the
// member ids and its key compared with the last one drawn. No picture is drawn (the test
// of the app proves the same picture comes back); this is what a steady party costs the
// GUI thread twice a second. And the tick that does draw, for comparison.
#include <memory>

#include <benchmark/benchmark.h>

#include "party_app_fakes.hpp"
#include "party_overlay/app.hpp"

namespace {

using namespace vessik;
using namespace vessik::party;
using namespace vessik::party::test;

std::vector<stand_in::PartyMember> party_of(int n) {
    static const std::vector<std::string> names = {"Corwen", "Ilsabet Marrow", "Thorn Aldric", "Mirela", "Bran",
                                                   "Quillon", "Garrow", "Pell", "Ashe"};
    static const std::vector<std::vector<std::string>> tags = {
        {"RA", "MR", "INT++"}, {"DEX+"}, {"STR++", "RA"}, {}, {"INT+"}, {"DEX++", "MR"}, {"RA"}, {}, {"MR", "RA"}};
    std::vector<stand_in::PartyMember> members;
    for (int i = 0; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % names.size();
        members.push_back(member(names[k] + std::to_string(i), i % 7 != 3, tags[k]));
    }
    return members;
}

struct Rig {
    std::filesystem::path state = std::filesystem::temp_directory_path() / "vessik-bench-party-app";
    ScenarioClient client;
    ScriptedDesktop desktop;
    std::unique_ptr<PartyApp> app;

    explicit Rig(int members) : client([&] {
        stand_in::Scenario s = party_client(party_of(members));
        s.client = {900, 900, 0, 0};
        s.party->position = {300, 20};
        return s;
    }()) {
        std::filesystem::remove_all(state);
        app = std::make_unique<PartyApp>(AppFolders{stand_in::source_tree_data_dir() / "party_overlay", state}, client,
                                         desktop, [this] { return client.read_config(); });
        app->poll_once();
    }
    ~Rig() {
        app.reset();
        std::filesystem::remove_all(state);
    }
};

void BM_SteadyTick(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)));
    (void)rig.app->tick();  // the first tick registers every member and draws
    for (auto _ : state) benchmark::DoNotOptimize(rig.app->tick());
}
BENCHMARK(BM_SteadyTick)->Arg(8)->Arg(36)->Unit(benchmark::kMicrosecond);

void BM_RedrawingTick(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)));
    (void)rig.app->tick();
    for (auto _ : state) {
        rig.app->reset_render_key();
        benchmark::DoNotOptimize(rig.app->tick());
    }
}
BENCHMARK(BM_RedrawingTick)->Arg(8)->Arg(36)->Unit(benchmark::kMicrosecond);

}  // namespace
