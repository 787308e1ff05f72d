// The hotkey bar's day-log readers and tallies over a heavy day: one read that feeds the
// cast reader and the three side streams, and the recount done whenever the panel redraws.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "hotkey_overlay/cast_tally.hpp"
#include "overlay_common/local_time.hpp"

namespace {

using namespace vessik;

// A day log of `lines` lines, CR LF, in the game's mix: the character's casts and fizzles,
// other players' speech, arrow movements, combat and skill lines, and lines nobody reads.
std::string synthetic_day_log(int lines) {
    static const char* const messages[] = {
        "(Corwen): * bol flas *", "The spell fizzles.",        "(Tamsin): * pur clar *",
        "(Tamsin): hello there",  "(Corwen): * bows *",        "Taken:  5 Arrows",
        "Dropped:  120 Arrows",   "Taken:  120 Arrows",        "Taken from Tamsin:  20 Arrows",
        "Critical Hit!",          "Backstab!",                 "Missed!",
        "You are hidden.",        "64 N by 1296 E",            "You see a wolf.",
        "(Corwen): * clar pos *", "Bound Magic Arrow to F1.",  "Given:  3 Arrows",
    };
    constexpr int kinds = sizeof messages / sizeof messages[0];
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 48);
    std::uint32_t seed = 12345;
    const int seconds_per_line = 86400 / (lines + 1) > 0 ? 86400 / (lines + 1) : 1;
    for (int i = 0; i < lines; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int t = (i * seconds_per_line) % 86400;
        text += fmt::format("[2025-03-14 {:02}:{:02}:{:02}]:  {}\r\n", t / 3600, t / 60 % 60, t % 60,
                            messages[(seed >> 16) % kinds]);
    }
    return text;
}

LocalTime at(const char* stamp) { return *parse_date_time(stamp); }

void BM_ReadDayLog(benchmark::State& state) {
    const std::string text = decode_ascii(synthetic_day_log(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        hotkey::CastLogTail tail({}, "Corwen", at("2025-03-14 08:00:00"));
        benchmark::DoNotOptimize(tail.take_text("2025-03-14", text));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadDayLog)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// Everything the panel needs, recounted from the stored events.
void BM_TallyAll(benchmark::State& state) {
    const std::string text = decode_ascii(synthetic_day_log(static_cast<int>(state.range(0))));
    hotkey::CastLogTail tail({}, "Corwen", at("2025-03-14 08:00:00"));
    tail.take_text("2025-03-14", text);
    const LocalTime now = at("2025-03-14 23:59:59");
    for (auto _ : state) {
        const hotkey::CastTally casts = tail.tally(now);
        const hotkey::ArrowTally arrows = hotkey::tally(tail.arrow_moves(), tail.session_start(), now);
        const auto combat = hotkey::tally(tail.combat_events(), tail.session_start(), now);
        const auto skills = hotkey::tally(tail.skill_events(), tail.session_start(), now, true, true);
        benchmark::DoNotOptimize(hotkey::spell_rows(casts.rows));
        benchmark::DoNotOptimize(hotkey::arrow_rows(arrows));
        benchmark::DoNotOptimize(hotkey::arrow_footer(arrows));
        benchmark::DoNotOptimize(hotkey::ability_rows(combat));
        benchmark::DoNotOptimize(hotkey::skill_rows(skills));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TallyAll)->Arg(5'000)->Arg(20'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// The spell rows alone, tally(now), as the panel asks for them after a poll that changed
// something; a heavy day is 20,000 mixed lines (the budget is 5 ms).
void BM_CastTallyNow(benchmark::State& state) {
    const std::string text = decode_ascii(synthetic_day_log(static_cast<int>(state.range(0))));
    hotkey::CastLogTail tail({}, "Corwen", at("2025-03-14 08:00:00"));
    tail.take_text("2025-03-14", text);
    const LocalTime now = at("2025-03-14 23:59:59");
    for (auto _ : state) benchmark::DoNotOptimize(tail.tally(now));
    state.counters["cast_events"] = static_cast<double>(tail.cast_events().find("2025-03-14")->size());
}
BENCHMARK(BM_CastTallyNow)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
