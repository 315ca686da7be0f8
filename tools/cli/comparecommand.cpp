// Several results overlaid in one chart, drawn by the window's overlay widget.
#include <QApplication>
#include <string>
#include <vector>

#include "bode/resultset.h"
#include "files/bodfile.h"
#include "tools/cli/commands.h"
#include "tools/cli/fileio.h"
#include "workbench/overlay.h"
#include "workbench/overlayplot.h"

namespace vx::cli {

namespace {
// Pixels for PNG, points for SVG and PDF: the size of a typical window's chart.
constexpr int kChartWidth = 1000;
constexpr int kChartHeight = 700;
}  // namespace

int Compare(const CommandLine& line, int argc, char** argv) {
    if (!line.Has("-o")) return Usage("compare needs -o CHART.png|CHART.svg|CHART.pdf");
    const std::string out = line.ValueOf("-o");
    if (ChartFormatForPath(out) == ChartFormat::None)
        return Usage(out + ": the extension must be png, svg or pdf (either case)");
    OverlayOptions options;
    options.Difference = line.Has("--diff");
    if (line.Has("--notch-preview")) {
        const std::string text = line.ValueOf("--notch-preview");
        NotchFilter notch;
        if (!ParseHzDb(text, notch.FrequencyHz, notch.DepthDb))
            return Usage(HzDbError("--notch-preview", text));
        options.PreviewNotches.push_back(notch);
    }

    std::vector<OverlayInput> results;
    for (const std::string& path : line.inputs) {
        BodFile file;
        std::time_t mtime = 0;
        if (const int status = OpenBod(path, file, mtime); status != kOk) return status;
        OverlayInput& in = results.emplace_back();
        in.Name = NameFromPath(path);
        in.Curve.assign(file.points.begin(), file.points.begin() + PlottedCount(file.points));
    }

    const auto app = StartGui(argc, argv, true);
    OverlayPlot plot;
    plot.resize(kChartWidth, kChartHeight);
    plot.setOverlay(ComposeOverlay(results, options));
    std::string error;
    if (plot.exportChart(out, kChartWidth, kChartHeight, error) != ExportOutcome::Written)
        return Fail("cannot create " + out + ": " + error);
    return kOk;
}

}  // namespace vx::cli
