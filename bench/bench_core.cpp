// Speed of the measurement core: the computation with the plot pass and its drawing, the
// chart frame, and the tuning analysis of one result.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>

#include "analysis/accurateresponse.h"
#include "analysis/averaging.h"
#include "analysis/difference.h"
#include "analysis/notch.h"
#include "analysis/peaks.h"
#include "analysis/response.h"
#include "analysis/suggest.h"
#include "bode/chart.h"
#include "bode/plot.h"
#include "tools/ampsim/excitation.h"

namespace {

// The samples the simulated amplifier records for its default plant at 50 % torque, run r at
// torque T, 2T/3 and T/3 as an analysis excites it.
vx::AcquisitionBuffer Samples(const vx::ampsim::PlantParams& plant = {},
                              const vx::ampsim::Notches& notches = {},
                              const vx::ampsim::SignalOptions& signal = {}) {
    vx::AcquisitionBuffer t{};
    const int torque[3] = {50, 33, 16};
    for (int r = 0; r < 3; ++r) {
        const auto run = vx::ampsim::GenerateRun(plant, notches, r, torque[r], nullptr, signal);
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

vx::BodeResultSet Plotted(const vx::AcquisitionBuffer& samples) {
    vx::BodeResultSet result{};
    vx::ComputeResponse(samples, result);
    vx::PlotPass(result);
    return result;
}

// Resonances and anti-resonances of one result, and the settings they suggest.
void BM_FindPeaks(benchmark::State& state) {
    const auto result = Plotted(Samples());
    for (auto _ : state) {
        const auto settings = vx::SuggestSettings(vx::FindPeaks(vx::PlottedCurve(result)));
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(BM_FindPeaks);

const vx::NotchFilter kTwoNotches[] = {{500.0, 26.0}, {1000.0, 10.0}};

void BM_PreviewOnCurve(benchmark::State& state) {
    const auto result = Plotted(Samples());
    for (auto _ : state) {
        const auto preview = vx::PreviewNotchesOnCurve(vx::PlottedCurve(result), kTwoNotches);
        benchmark::DoNotOptimize(preview.data());
    }
}
BENCHMARK(BM_PreviewOnCurve);

// The whole computation again with the filters on the bins, and its plot pass.
void BM_PreviewOnAcquisition(benchmark::State& state) {
    const auto samples = Samples();
    vx::BodeResultSet preview{};
    for (auto _ : state) {
        vx::PreviewNotchesOnAcquisition(samples, kTwoNotches, preview);
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(BM_PreviewOnAcquisition);

// Before and after a change of the plant: the same frequencies, no interpolation.
void BM_CurveDifference(benchmark::State& state) {
    vx::ampsim::PlantParams stiffer{};
    stiffer.resonanceHz = 600.0;
    const auto a = Plotted(Samples());
    const auto b = Plotted(Samples(stiffer));
    for (auto _ : state) {
        const auto d = vx::CurveDifference(vx::PlottedCurve(a), vx::PlottedCurve(b));
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_CurveDifference);

// Against a curve on other frequencies (every point interpolated).
void BM_CurveDifferenceInterpolated(benchmark::State& state) {
    const auto a = Plotted(Samples());
    std::vector<vx::BodePoint> b(vx::PlottedCurve(a).begin(), vx::PlottedCurve(a).end());
    for (auto& p : b) p.frequency *= 1.01;
    for (auto _ : state) {
        const auto d = vx::CurveDifference(vx::PlottedCurve(a), b);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_CurveDifferenceInterpolated);

// Eight analyses averaged, with the coherence of each plotted point.
void BM_AveragedResponse8(benchmark::State& state) {
    const std::vector<vx::AcquisitionBuffer> records(8, Samples());
    vx::BodeResultSet result{};
    std::array<double, vx::kResultCapacity> coherence{};
    for (auto _ : state) {
        vx::ComputeAveragedResponse(records, result, coherence);
        vx::PlotPass(result);
        const auto plotted = vx::PlottedCoherence(result, coherence);
        benchmark::DoNotOptimize(plotted);
    }
}
BENCHMARK(BM_AveragedResponse8);

// The accurate response of one analysis: spectra, drift fit and transient test of each run.
void BM_AccurateResponse(benchmark::State& state) {
    const vx::AcquisitionBuffer samples[] = {Samples()};
    for (auto _ : state) {
        const auto response = vx::ComputeAccurateResponse(samples);
        benchmark::DoNotOptimize(response.points.data());
    }
}
BENCHMARK(BM_AccurateResponse);

// Eight analyses averaged.
void BM_AccurateResponse8(benchmark::State& state) {
    const std::vector<vx::AcquisitionBuffer> records(8, Samples());
    for (auto _ : state) {
        const auto response = vx::ComputeAccurateResponse(records);
        benchmark::DoNotOptimize(response.points.data());
    }
}
BENCHMARK(BM_AccurateResponse8);

// A start from rest: every bin of every run from the local rational method besides.
void BM_AccurateResponseFromRest(benchmark::State& state) {
    vx::ampsim::SignalOptions fromRest;
    fromRest.fromRest = true;
    const vx::AcquisitionBuffer samples[] = {Samples({}, {}, fromRest)};
    for (auto _ : state) {
        const auto response = vx::ComputeAccurateResponse(samples);
        benchmark::DoNotOptimize(response.points.data());
    }
}
BENCHMARK(BM_AccurateResponseFromRest);

// What the tuning adds: the peaks placed by their local models and the settings.
void BM_AccuratePeaksAndAdvice(benchmark::State& state) {
    const vx::AcquisitionBuffer samples[] = {Samples()};
    const auto response = vx::ComputeAccurateResponse(samples);
    for (auto _ : state) {
        const auto advice = vx::AdviseTuning(response, vx::WrittenSettings{}, false);
        benchmark::DoNotOptimize(advice);
    }
}
BENCHMARK(BM_AccuratePeaksAndAdvice);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
