// Speed of the measurement core: the computation with the plot pass and its drawing, and
// the chart frame.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>

#include "analysis/response.h"
#include "bode/chart.h"
#include "tools/ampsim/excitation.h"

namespace {

// The samples the simulated amplifier records for its default plant at 50 % torque, run r at
// torque T, 2T/3 and T/3 as an analysis excites it.
vx::AcquisitionBuffer Samples() {
    const vx::ampsim::PlantParams plant{};
    const vx::ampsim::Notches notches{};
    vx::AcquisitionBuffer t{};
    const int torque[3] = {50, 33, 16};
    for (int r = 0; r < 3; ++r) {
        const auto run = vx::ampsim::GenerateRun(plant, notches, r, torque[r]);
        for (int k = 0; k < 128; ++k) {
            t[k][3 * r] = k;
            t[k][3 * r + 1] = run.response[k];
            t[k][3 * r + 2] = run.excitation[k];
        }
    }
    return t;
}

void BM_ComputeResponse(benchmark::State& state) {
    const auto samples = Samples();
    vx::BodeResultSet result{};
    for (auto _ : state) {
        vx::ComputeResponse(samples, result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ComputeResponse);

// What the end of an analysis costs after the frame is drawn: computation, plot pass and the
// 2 x 167 curve segments on the bitmap.
void BM_ComputeAndPlotResponse(benchmark::State& state) {
    const auto samples = Samples();
    vx::BodeResultSet result{};
    vx::BodeChart chart;
    for (auto _ : state) {
        vx::ComputeResponse(samples, result);
        chart.PlotResponse(result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ComputeAndPlotResponse);

// The plot pass and the drawing alone, for the breakdown of the figure above.
void BM_PlotResponse(benchmark::State& state) {
    const auto samples = Samples();
    vx::BodeResultSet result{};
    vx::ComputeResponse(samples, result);
    vx::BodeChart chart;
    for (auto _ : state) {
        chart.PlotResponse(result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PlotResponse);

void BM_DrawChartFrame(benchmark::State& state) {
    vx::BodeChart chart;
    for (auto _ : state) {
        chart.DrawChartFrame();
        benchmark::DoNotOptimize(chart.ChartBitmap().constBits());
    }
}
BENCHMARK(BM_DrawChartFrame);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
