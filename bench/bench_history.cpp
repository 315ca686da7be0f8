// The history database with 10 000 analyses (goals: one insert under 5 ms, listing them under
// 50 ms, a station's trend over them under 50 ms, the file under 100 MB). The database is made
// once in a scratch folder (or the folder given as VX_HISTORY_BENCH_DIR, for a real disk), by
// the same Add as measure uses, every commit on disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "files/historystore.h"

namespace {

using vx::HistoryEntry;
using vx::HistoryPeak;
using vx::HistoryStore;

constexpr int kEntries = 10000;

HistoryEntry Entry(int i) {
    HistoryEntry e;
    e.timeUtc = 1'800'000'000 + 600LL * i;
    e.port = "COM1";
    e.device = "/dev/serial/by-id/usb-FTDI_USB-RS485_Cable_FT0A1B2C-if00-port0";
    e.baudRate = 38400;
    e.station = 1 + i % 8;
    e.amplifierCode = 0x1234;
    e.conditions = {0, 50, 3, 0};
    for (int k = 0; k < vx::kSampleRows; ++k)
        for (int c = 0; c < vx::kSampleColumns; ++c)
            e.samples[std::size_t(k)][std::size_t(c)] =
                c % 3 == 0 ? k : ((i * 7919 + k * 131 + c * 17) % 65536) - 32768;
    for (int p = 0; p < 167; ++p) e.curve.push_back({2.44 * (p + 1), -0.1 * p, -1.5 * p});
    e.peaks = {{HistoryPeak::Kind::Resonance, 500.0 + i % 7, 12.0},
               {HistoryPeak::Kind::AntiResonance, 250.0, -20.0},
               {HistoryPeak::Kind::Resonance, 900.0, 3.0}};
    e.version = "1.0";
    return e;
}

struct Database {
    std::string folder;
    std::unique_ptr<HistoryStore> store;
    Database() {
        const char* given = std::getenv("VX_HISTORY_BENCH_DIR");
        std::string pattern = std::string(given ? given : "/tmp") + "/vx-history-bench-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        std::string error, notice;
        store = HistoryStore::Open(folder + "/history.sqlite", error, notice);
        for (int i = 0; i < kEntries && store; ++i)
            if (!store->Add(Entry(i), error)) store.reset();
        if (!store) std::fprintf(stderr, "bench_history: %s\n", error.c_str());
    }
    ~Database() { std::filesystem::remove_all(folder); }
};

Database& Db() {
    static Database db;
    return db;
}

void Insert(benchmark::State& state) {
    HistoryStore& store = *Db().store;
    std::string error;
    int i = kEntries;
    for (auto _ : state) benchmark::DoNotOptimize(store.Add(Entry(i++), error));
    // Size with 10 000 analyses and the ones this added.
    struct stat st {};
    ::stat(store.Path().c_str(), &st);
    state.counters["file_MB"] = double(st.st_size) / 1e6;
    state.counters["entries"] = double(store.List({}, error)->size());
}
BENCHMARK(Insert)->Unit(benchmark::kMillisecond)->Iterations(50);

void List10000(benchmark::State& state) {
    HistoryStore& store = *Db().store;
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(store.List({}, error));
}
BENCHMARK(List10000)->Unit(benchmark::kMillisecond);

// Every analysis of one station: 10 000 with one station given to all of them is the trend's
// worst case, so the filter here takes them all.
void Trend10000(benchmark::State& state) {
    HistoryStore& store = *Db().store;
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(store.Peaks({}, error));
}
BENCHMARK(Trend10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
