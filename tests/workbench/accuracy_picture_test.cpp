// The README's picture of how accurate the curves are: a plant with its resonance at 200 Hz,
// where the runs meet, drawn from its formula, as the main chart's curve shows it and as the
// accurate response has it. Written to build/manual-pictures/ (scripts/manual-pictures copies it).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "tests/support/accuracy.h"
#include "workbench/overlayplot.h"

namespace vx::test {
namespace {

TEST(AccuracyPicture, PlantCurveAndAccurateResponse) {
    const PlantCase plant{200, 0.05};
    const Figures f = Evaluate(plant, SignalCase{"tuned", {}, 50, 0, 1});

    OverlayInput formula;
    formula.name = "plant (formula)";
    for (double hz = 2; hz <= 2000; hz *= 1.004) {
        const auto h = Formula(PlantOf(plant), {}, hz);
        formula.curve.push_back(BodePoint{hz, GainDb(h), PhaseDeg(h)});
    }
    OverlayInput described;
    described.name = "main chart's curve";
    const auto curve = PlottedCurve(f.described);
    described.curve.assign(curve.begin(), curve.end());
    OverlayInput accurate;
    accurate.name = "accurate response";
    accurate.accurate = f.response;
    const OverlayInput inputs[] = {formula, described, accurate};

    OverlayPlot plot;
    plot.resize(900, 560);
    plot.setOverlay(ComposeOverlay(inputs, OverlayOptions{}));
    plot.setFrequencyRange(20, 2000);
    const QString folder = QStringLiteral(VX_BINARY_DIR "/manual-pictures");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string path = (folder + QStringLiteral("/accuracy.png")).toStdString();
    std::string error;
    ASSERT_EQ(plot.exportChart(path, 900, 560, error), ExportOutcome::Written) << error;
    EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 10000);
}

}  // namespace
}  // namespace vx::test
