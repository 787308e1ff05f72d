// Hot paths over the game's day logs: the line grammar, the follower's catch-up on a large
// file and its idle tick, and the map's sextant scan of a whole day and its idle poll.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "map_overlay/sextant_reading.hpp"
#include "overlay_common/day_log.hpp"

#include "counting_day_log_files.hpp"

namespace {

namespace fs = std::filesystem;

// A busy day: chat, casts, fizzles, item moves, combat and the odd sextant reading, CR LF.
std::string make_day_log(size_t lines) {
    static const char* messages[] = {
        "(Corwen): * bol flas *",         "The spell fizzles.",
        "(Mirela): anyone selling arrows?", "Taken:  5 Arrows",
        "Critical Hit!",                  "Backstab!",
        "You see: a giant rat",           "(Tamsin): 64 N by 1296 E",
        "You are hidden.",                "Missed!",
        "Given to Tamsin:  20 Arrows",    "150 N by 1069 E",
    };
    std::string text;
    text.reserve(lines * 48);
    std::mt19937 rng(7);
    int seconds = 8 * 3600;
    char stamp[32];
    for (size_t i = 0; i < lines; ++i) {
        seconds += static_cast<int>(rng() % 3);
        std::snprintf(stamp, sizeof stamp, "[2024-05-01 %02d:%02d:%02d]:  ", (seconds / 3600) % 24,
                      (seconds / 60) % 60, seconds % 60);
        text += stamp;
        text += messages[rng() % std::size(messages)];
        text += "\r\n";
    }
    return text;
}

void BM_ParseDayLogLines(benchmark::State& state) {
    const std::string text = make_day_log(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        size_t parsed = 0;
        for (auto line : vessik::split_lines(text))
            if (vessik::parse_day_log_line(line)) ++parsed;
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseDayLogLines)->Arg(20000);

// Counts the stamped lines it is handed, like a side stream with a trivial grammar.
class CountingReader final : public vessik::DayLogReader {
public:
    bool take(const std::string&, std::string_view text) override {
        size_t n = 0;
        for (auto line : vessik::split_lines(text))
            if (vessik::parse_day_log_line(line)) ++n;
        count += n;
        return n > 0;
    }
    void drop(const std::string&) override {}
    void clear() override {}
    size_t count = 0;
};

void BM_CastLogTailCatchUp(benchmark::State& state) {
    static std::atomic<int> counter{0};
    const fs::path dir = fs::temp_directory_path() / ("vessik_bench_day_log_" + std::to_string(counter++));
    fs::create_directories(dir);
    const std::string text = make_day_log(static_cast<size_t>(state.range(0)));
    std::ofstream(dir / "Log 2024-05-01 - Corwen.txt", std::ios::binary) << text;
    const auto now = *vessik::parse_date_time("2024-05-01 23:00:00");
    for (auto _ : state) {
        vessik::CastLogTail tail(dir, "Corwen", now);
        auto reader = std::make_shared<CountingReader>();
        tail.add_reader(reader);
        benchmark::DoNotOptimize(tail.poll(now));
        benchmark::DoNotOptimize(reader->count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_CastLogTailCatchUp)->Arg(100000)->Unit(benchmark::kMillisecond);

fs::path bench_folder(const char* what) {
    static std::atomic<int> counter{0};
    const fs::path dir = fs::temp_directory_path() /
                         (std::string("vessik_bench_") + what + "_" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The follower's tick while the game has written nothing since the last one: the budget is
// one size query and no read, whatever the size of the day already read.
void BM_CastLogTailIdlePoll(benchmark::State& state) {
    const fs::path dir = bench_folder("idle_poll");
    std::ofstream(dir / "Log 2024-05-01 - Corwen.txt", std::ios::binary)
        << make_day_log(static_cast<size_t>(state.range(0)));
    const auto now = *vessik::parse_date_time("2024-05-01 23:00:00");
    auto files = std::make_shared<vessik::testing::CountingFiles>();
    vessik::CastLogTail tail(dir, "Corwen", now, files);
    tail.add_reader(std::make_shared<CountingReader>());
    tail.poll(now);  // the day so far
    files->size_queries = files->reads = files->listings = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tail.poll(now));
    const auto per_poll = benchmark::Counter::kAvgIterations;
    state.counters["size_queries_per_poll"] = benchmark::Counter(static_cast<double>(files->size_queries), per_poll);
    state.counters["reads_per_poll"] = benchmark::Counter(static_cast<double>(files->reads), per_poll);
    state.counters["listings_per_poll"] = benchmark::Counter(static_cast<double>(files->listings), per_poll);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_CastLogTailIdlePoll)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The map's poll over 14 days of 5 characters' logs that did not change since the last poll.
// Only the oldest day holds a reading, so every date is walked and every file queried: the
// budget is one listing and one status query per file, and no file read.
void BM_SextantIdlePoll(benchmark::State& state) {
    const fs::path dir = bench_folder("sextant_poll");
    const auto today = *vessik::parse_date("2024-05-14");
    const char* characters[] = {"Corwen", "Mirela", "Tamsin", "Oswin", "Ysolde"};
    constexpr int DAYS = 14;
    for (int back = 0; back < DAYS; ++back) {
        const vessik::LocalDate date{std::chrono::local_days{today} - std::chrono::days{back}};
        for (const char* character : characters) {
            // The day's own readings become another player's chat.
            std::string text = make_day_log(2000);
            for (size_t at = text.find("]:  150 N"); at != std::string::npos; at = text.find("]:  150 N", at))
                text.replace(at, 4, "]:  (Tamsin): ");
            if (back == DAYS - 1) text += "[" + vessik::format_date(date) + " 12:00:00]:  64 N by 1296 E\r\n";
            std::ofstream(dir / ("Log " + vessik::format_date(date) + " - " + character + ".txt"), std::ios::binary)
                << text;
        }
    }
    std::int64_t reads = 0, stats = 0, listings = 0;
    vessik::map::SextantHooks hooks;
    hooks.list_folder = [&](const fs::path& p) { ++listings; return vessik::map::list_regular_files(p); };
    hooks.stat = [&](const fs::path& p) { ++stats; return vessik::map::stat_file(p); };
    hooks.read_text = [&](const fs::path& p) { ++reads; return vessik::map::read_file_text(p); };
    hooks.today = [&] { return today; };
    vessik::map::SextantLogReader reader(dir, hooks);
    const auto first = reader.poll();  // fills the cache
    if (!first.ok()) state.SkipWithError(first.reason.c_str());
    reads = stats = listings = 0;
    for (auto _ : state) benchmark::DoNotOptimize(reader.poll());
    const auto per_poll = benchmark::Counter::kAvgIterations;
    state.counters["files_read_per_poll"] = benchmark::Counter(static_cast<double>(reads), per_poll);
    state.counters["status_queries_per_poll"] = benchmark::Counter(static_cast<double>(stats), per_poll);
    state.counters["listings_per_poll"] = benchmark::Counter(static_cast<double>(listings), per_poll);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_SextantIdlePoll)->Unit(benchmark::kMicrosecond);

void BM_SextantScanText(benchmark::State& state) {
    const std::string text = make_day_log(static_cast<size_t>(state.range(0)));
    const auto day = *vessik::parse_date("2024-05-01");
    for (auto _ : state) benchmark::DoNotOptimize(vessik::map::scan_text(text, "Corwen", day));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SextantScanText)->Arg(20000);

}  // namespace
