// Speed of the overlay chart: ten results of real size, as the workbench window and
// vexolan-cli compare show them.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QImage>

#include "analysis/response.h"
#include "bode/plot.h"
#include "tools/ampsim/excitation.h"
#include "workbench/overlay.h"
#include "workbench/overlayplot.h"

namespace {

constexpr int kResults = 10;
// A typical window's chart.
constexpr int kWidth = 1000;
constexpr int kHeight = 700;

// An analysis of the simulated amplifier's plant with its resonance moved by `shift` Hz: 167
// plotted points with their peaks, as after a measurement.
std::vector<vx::BodePoint> SimulatedCurve(double shift) {
    vx::ampsim::PlantParams plant;
    plant.resonanceHz += shift;
    plant.antiResonanceHz += shift / 2;
    vx::AcquisitionBuffer t{};
    const int torque[3] = {50, 33, 16};
    for (int r = 0; r < 3; ++r) {
        const auto run = vx::ampsim::GenerateRun(plant, {}, r, torque[r]);
        for (int k = 0; k < 128; ++k) {
            t[k][3 * r] = k;
            t[k][3 * r + 1] = run.response[k];
            t[k][3 * r + 2] = run.excitation[k];
        }
    }
    vx::BodeResultSet result{};
    vx::ComputeResponse(t, result);
    vx::PlotPass(result);
    const auto curve = vx::PlottedCurve(result);
    return {curve.begin(), curve.end()};
}

std::vector<vx::OverlayInput> TenResults() {
    std::vector<vx::OverlayInput> in(kResults);
    for (int i = 0; i < kResults; ++i) {
        in[i].name = "result-" + std::to_string(i + 1) + ".bod";
        in[i].curve = SimulatedCurve(30.0 * i);
    }
    return in;
}

// Arg 1 adds the nine differences to the first and a notch preview.
vx::OverlayOptions Options(const benchmark::State& state) {
    vx::OverlayOptions options;
    if (state.range(0)) {
        options.difference = true;
        options.previewNotches = {{500.0, 20.0}};
    }
    return options;
}

// What a redraw costs (after a zoom, a drag, a resize): the replot, then the widget painted
// into an image off screen.
void BM_OverlayReplotAndRender(benchmark::State& state) {
    vx::OverlayPlot plot;
    plot.resize(kWidth, kHeight);
    plot.setOverlay(vx::ComposeOverlay(TenResults(), Options(state)));
    plot.show();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        plot.plot()->replot(QCustomPlot::rpImmediateRefresh);
        plot.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::to_string(plot.plot()->graphCount()) + " graphs");
}
BENCHMARK(BM_OverlayReplotAndRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// New results shown: the overlay composed (peaks, differences, preview), the graphs rebuilt and
// drawn.
void BM_OverlayComposeAndShow(benchmark::State& state) {
    const auto results = TenResults();
    vx::OverlayPlot plot;
    plot.resize(kWidth, kHeight);
    plot.show();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        plot.setOverlay(vx::ComposeOverlay(results, Options(state)));
        plot.plot()->replot(QCustomPlot::rpImmediateRefresh);
        plot.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_OverlayComposeAndShow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The chart drawn afresh at the window's size, as an export to PNG does before encoding.
void BM_OverlayRenderImage(benchmark::State& state) {
    vx::OverlayPlot plot;
    plot.resize(kWidth, kHeight);
    plot.setOverlay(vx::ComposeOverlay(TenResults(), Options(state)));
    plot.show();
    for (auto _ : state) {
        const QImage image = plot.renderImage(kWidth, kHeight);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_OverlayRenderImage)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
