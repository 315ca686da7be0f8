// Wall time of one analysis against vexolan-ampsim pacing the line like a real one, divided by
// the protocol's floor: the host's pauses, every request and reply byte at 11 bits a byte, and
// the simulator's own latency (from its stats). 1.00 would be a link with no overhead at all.
// The same for a sweep over three stations by vexolan-cli, start and files included, against
// the sum of its three analyses' floors.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/qttimer.h"
#include "sequence/amplifiersession.h"
#include "tests/support/linkrig.h"
#include "tests/support/process.h"

namespace {

using namespace vx;
using vx::test::Process;
using vx::test::RecordingView;

// Sum of the pauses after the replies to steps 0..28.
constexpr double kPausesMs = 5260;

// Turns the simulator's reply of blank-separated name=value fields into numbers: "wire_us=1500"
// becomes m["wire_us"] = 1500. Words without '=' are skipped, and a value that does not start with
// a number makes std::stod throw.
std::map<std::string, double> Stats(Process& sim) {
    std::map<std::string, double> m;
    std::istringstream in(sim.Command("stats"));
    std::string field;
    while (in >> field) {
        const auto eq = field.find('=');
        if (eq != std::string::npos) m[field.substr(0, eq)] = std::stod(field.substr(eq + 1));
    }
    return m;
}

// One simulator and one session serve all iterations; the port is opened and closed again within
// each.
void OneAnalysis(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    Process sim(AMPSIM_EXE, {"--pace", "--baud", std::to_string(baud)});
    // The simulator's first line is the path of its port. No line in time and an empty line end in
    // the same error.
    const std::string path = sim.ReadLine(5000).value_or("");
    if (path.empty()) {
        state.SkipWithError("vexolan-ampsim did not start");
        return;
    }
    // Declared before the session that is built on them, so they are destroyed after it.
    QtFdWatchSource watches;
    QtTimerSource timers;
    RecordingView view;
    BodeResultSet result{};
    AmplifierSession session(timers, watches, view, result);
    session.Port().portName = path;
    session.Port().line.baudRate = static_cast<uint32_t>(baud);
    session.Link().Settings().replyTimeoutMs = 1000;

    double ratioSum = 0, wallSum = 0, floorSum = 0;
    int runs = 0;
    for (auto _ : state) {
        // The floor uses the difference of two readings, which removes what earlier iterations
        // added. Both readings are taken outside the timed stretch.
        auto before = Stats(sim);
        const auto t0 = std::chrono::steady_clock::now();
        session.Sequence().StartOrStop();
        QEventLoop loop;
        view.onActivity = [&](bool busy, bool portOpen) {
            // Idle alone is not the end: the port must be closed too, so closing it is part of the
            // wall time.
            if (!busy && !portOpen) loop.quit();
        };
        loop.exec();
        // The handler refers to this iteration's loop, which is about to go out of scope.
        view.onActivity = nullptr;
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wallMs / 1000);
        // Index 166 is the last of 167 plotted points, so an analysis that stopped early is not
        // counted as a fast one.
        if (!view.warnings.empty() || result.lastPlottedIndex != 166) {
            state.SkipWithError("the analysis did not complete");
            return;
        }
        auto after = Stats(sim);
        // Microseconds become milliseconds. With 2,000,000 us on the wire and 300,000 us of
        // latency the floor is 5260 + 2000 + 300 = 7560 ms, and a wall time of 7938 ms gives a
        // ratio of 1.05.
        const double floorMs = kPausesMs + (after["wire_us"] - before["wire_us"]) / 1000 +
                               (after["latency_total_us"] - before["latency_total_us"]) / 1000;
        ratioSum += wallMs / floorMs;
        wallSum += wallMs;
        floorSum += floorMs;
        ++runs;
    }
    // The mean of the single ratios, which can differ slightly from wall_ms / floor_ms.
    state.counters["ratio"] = ratioSum / runs;
    state.counters["wall_ms"] = wallSum / runs;
    state.counters["floor_ms"] = floorSum / runs;
}

// The pauses alone take over 5 s per analysis, so the iteration count is fixed and kept small.
BENCHMARK(OneAnalysis)->Arg(38400)->Arg(9600)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void StationSweep(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    // Goes with the station lists given to the simulator and to the cli below; the floor is wrong
    // if the three disagree.
    constexpr int kStations = 3;
    Process sim(AMPSIM_EXE, {"--pace", "--baud", std::to_string(baud), "--station", "1,2,3"});
    const std::string path = sim.ReadLine(5000).value_or("");
    if (path.empty()) {
        state.SkipWithError("vexolan-ampsim did not start");
        return;
    }
    // The process id keeps two benchmarks running at once out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("vx-bench-sweep-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    double ratioSum = 0, wallSum = 0, floorSum = 0;
    int runs = 0;
    for (auto _ : state) {
        auto before = Stats(sim);
        const auto t0 = std::chrono::steady_clock::now();
        // Created after the clock starts, so the program's start-up counts as overhead.
        Process cli(VX_CLI, {"measure", "--port", path, "--baud", std::to_string(baud), "--timeout-ms",
                             "1000", "--stations", "1,2,3", "-o", dir.string()});
        const int status = cli.Wait(600000);
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wallMs / 1000);
        if (status != 0) {
            state.SkipWithError("the sweep did not complete");
            // Leaves the loop instead of returning, so that the folder is still removed below.
            break;
        }
        auto after = Stats(sim);
        // The pauses occur once per station, 3 x 5260 = 15780 ms, while the counters already cover
        // the whole sweep.
        const double floorMs = kStations * kPausesMs + (after["wire_us"] - before["wire_us"]) / 1000 +
                               (after["latency_total_us"] - before["latency_total_us"]) / 1000;
        ratioSum += wallMs / floorMs;
        wallSum += wallMs;
        floorSum += floorMs;
        ++runs;
    }
    std::filesystem::remove_all(dir);
    // When the first sweep fails there is nothing to average, and the divisions below would be by
    // zero.
    if (runs == 0) return;
    state.counters["ratio"] = ratioSum / runs;
    state.counters["wall_ms"] = wallSum / runs;
    state.counters["floor_ms"] = floorSum / runs;
}

BENCHMARK(StationSweep)->Arg(38400)->Arg(9600)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt needs its application object before an event loop can run, so it is made ahead of the
    // benchmarks.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
