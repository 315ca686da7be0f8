// Several results overlaid in one chart, drawn by the window's overlay widget, and the history's
// trend chart, drawn by the trend window's.
#include <QApplication>
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "analysis/acquisition.h"
#include "bode/resultset.h"
#include "files/bodfile.h"
#include "files/qualitytable.h"
#include "files/samplesfile.h"
#include "platform/wholefile.h"
#include "tools/cli/commands.h"
#include "tools/cli/fileio.h"
#include "workbench/overlayplot.h"
#include "workbench/trendplot.h"

namespace vx::cli {

namespace {
// Pixels for PNG, points for SVG and PDF: the size of a typical window's chart.
constexpr int kChartWidth = 1000;
constexpr int kChartHeight = 700;

// Copies only the leading points that PlottedCount reports, leaving out the rest of the fixed-size
// array.
std::vector<BodePoint> PlottedCurveOf(const std::array<BodePoint, kResultCapacity>& points) {
    return {points.begin(), points.begin() + PlottedCount(points)};
}

// The numbers on the first line that holds any: four in a quality table, nine in an
// acquisition table.
int FieldsOfFirstLine(const std::string& text) {
    // Leading blank lines are skipped along with spaces, and text with nothing else counts as 0
    // fields.
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return 0;
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Counts separators without checking the values between them: "100,1.5,-90,0.98" has three
    // commas and gives 4.
    return 1 + static_cast<int>(std::count(line.begin(), line.end(), ','));
}

// A Bode diagram file (with the accurate response of its own samples beside it), acquisition
// tables, or a quality table as the workbench adds one.
int ReadInput(const std::string& path, OverlayInput& in) {
    in.name = NameFromPath(path);
    if (FormatForPath(path) == SaveFormat::Bod) {
        BodFile file;
        std::time_t mtime = 0;
        if (const int status = OpenBod(path, file, mtime); status != kOk) return status;
        in.curve = PlottedCurveOf(file.points);
        // Without samples the accurate response keeps its initial state, and the input has just
        // the curve stored in the file.
        const std::vector<AcquisitionBuffer> records = OwnSamplesBeside(path, file);
        if (!records.empty()) in.accurate = ComputeAccurateResponse(records);
        return kOk;
    }
    if (FormatForPath(path) != SaveFormat::Csv)
        return Fail(path +
                    ": compare takes Bode diagram files and tables (the extension must be bod, BOD, "
                    "csv or CSV)");
    std::string text, error;
    if (!ReadWholeFile(path, text, error)) return Fail(error);
    std::vector<AcquisitionBuffer> records;
    // Acquisition tables are tried first. On failure the error text is kept, because the next
    // check may still need to report it.
    if (ParseAcquisitionTables(text, records, error)) {
        in.accurate = ComputeAccurateResponse(records);
        in.curve = PlottedCurveOf(PlottedFromSamples(records));
        return kOk;
    }
    // The field count picks which parser's message the user sees. A first line with four fields
    // goes on to the quality table parser, which puts its own error in place of this one; with any
    // other count the acquisition parser's error is the one reported.
    if (FieldsOfFirstLine(text) != 4) return Fail(path + ": " + error);
    QualityTable table;
    if (!ParseQualityTable(text, table, error)) return Fail(path + ": " + error);
    // Curve and coherence grow together, so the same index in both refers to the same frequency.
    for (const QualityPoint& p : table) {
        in.curve.push_back(BodePoint{p.frequency, p.gain, p.phase});
        in.coherence.push_back(p.coherence);
    }
    return kOk;
}

}  // namespace

int WriteOverlayChart(std::span<const OverlayInput> results, const OverlayOptions& options,
                      const std::string& out, int argc, char** argv) {
    // Qt needs a QApplication before any widget is constructed, hence the true argument. Declared
    // before the plot, it is also destroyed after it; keep this order.
    const auto app = StartGui(argc, argv, true);
    OverlayPlot plot;
    plot.resize(kChartWidth, kChartHeight);
    plot.setOverlay(ComposeOverlay(results, options));
    std::string error;
    // Every outcome other than Written counts as a failure and ends the command with the error
    // text.
    if (plot.exportChart(out, kChartWidth, kChartHeight, error) != ExportOutcome::Written)
        return Fail("cannot create " + out + ": " + error);
    return kOk;
}

int WriteTrendChart(const HistoryTrend& trend, const std::string& out, int argc, char** argv) {
    // The same order as in WriteOverlayChart: the application has to exist before the plot and
    // outlive it.
    const auto app = StartGui(argc, argv, true);
    TrendPlot plot;
    plot.resize(kChartWidth, kChartHeight);
    plot.setTrend(trend);
    std::string error;
    if (plot.exportChart(out, kChartWidth, kChartHeight, error) != ExportOutcome::Written)
        return Fail("cannot create " + out + ": " + error);
    return kOk;
}

int Compare(const CommandLine& line, int argc, char** argv) {
    // The output path and the options are checked before an input is opened, so a usage mistake is
    // reported without reading files.
    if (!line.Has("-o")) return Usage("compare needs -o CHART.png|CHART.svg|CHART.pdf");
    const std::string out = line.ValueOf("-o");
    if (ChartFormatForPath(out) == ChartFormat::None)
        return Usage(out + ": the extension must be png, svg or pdf (either case)");
    OverlayOptions options;
    options.difference = line.Has("--diff");
    options.curvesBesideAccurate = line.Has("--curves");
    if (line.Has("--notch-preview")) {
        const std::string text = line.ValueOf("--notch-preview");
        NotchFilter notch;
        // The text is split into a frequency and a depth straight into the notch, which joins the
        // options only when parsing succeeds.
        if (!ParseHzDb(text, notch.frequencyHz, notch.depthDb))
            return Usage(HzDbError("--notch-preview", text));
        options.previewNotches.push_back(notch);
    }

    // Each input is filled in place in its new element, so the results keep the order of the
    // command line. The reference is used only during that call, which matters because a later
    // emplace_back may move the elements. The first input that fails ends the command with its
    // status, before a chart is drawn.
    std::vector<OverlayInput> results;
    for (const std::string& path : line.inputs)
        if (const int status = ReadInput(path, results.emplace_back()); status != kOk) return status;
    return WriteOverlayChart(results, options, out, argc, argv);
}

}  // namespace vx::cli
