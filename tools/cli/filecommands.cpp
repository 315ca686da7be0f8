/*
 * Carries out the commands that turn one input file into an output file or a printed summary, each
 * handing back an exit status. Option and output name errors are found before the input is read.
 * Compute goes from samples to a saved curve; Render and Print share OpenAndDraw, which starts Qt
 * after the file is open; Export and Info create no Qt application. A failing step has already
 * printed its message, so its status is passed up unchanged.
 */
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "bode/chart.h"
#include "files/bodfile.h"
#include "files/csvexport.h"
#include "files/print.h"
#include "files/save.h"
#include "tools/cli/commands.h"
#include "tools/cli/fileio.h"

namespace vx::cli {

// The environment and the message handler are set before the application object exists, because Qt
// picks its platform and may print while constructing it. A platform already named in the
// environment is kept. The caller's argc must live as long as the returned object.
std::unique_ptr<QGuiApplication> StartGui(int& argc, char** argv, bool widgets) {
    // A terminal tool draws off screen, and Qt's notes about the session are not ours to print.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Debug, info and warning messages are dropped. Qt still aborts after a fatal one once this
    // handler returns.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "vexolan-cli: %s\n", message.toLocal8Bit().constData());
    });
    if (widgets) return std::make_unique<QApplication>(argc, argv);
    return std::make_unique<QGuiApplication>(argc, argv);
}

// The conditions read from the options are stored beside the curve and play no part in computing
// it: ComputeResponse is given the samples alone.
int Compute(const CommandLine& line) {
    if (!line.Has("-o")) return Usage("compute needs -o OUT");
    const std::string out = line.ValueOf("-o");
    BodFile file;
    if (const int status = ReadStoredConditions(line, file); status != kOk) return status;
    if (FormatForPath(out) == SaveFormat::Refused)
        return Usage(out + ": the extension must be bod, BOD, csv or CSV");

    AcquisitionBuffer samples{};
    if (const int status = ReadSamples(line.input, samples); status != kOk) return status;
    BodeResultSet result{};
    ComputeResponse(samples, result);
    // The segments this returns are for drawing, which compute does not do; the pass comes before
    // plottedPoints is taken into the file.
    PlotPass(result);
    file.points = result.plottedPoints;
    return Save(out, file);
}

// What render and print share: the output name's extension checked before the file is
// opened, the file opened, and its chart drawn as the window draws it after opening the file.
struct DrawnFile {
    std::string out;
    BodFile file;
    std::time_t mtime = 0;
    // Made only once the file is open (Qt keeps a reference to the caller's argc); outlives the chart.
    std::unique_ptr<QGuiApplication> app;
    // Declared after app and so destroyed before it: members go in reverse order of declaration.
    std::optional<BodeChart> chart;
};

// argc must refer to the parameter of Render or Print, which outlives their local DrawnFile and
// the application in it. After a failure chart is still empty, so callers must return before
// dereferencing it.
int OpenAndDraw(const CommandLine& line, int& argc, char** argv, const char* command, const char* extension,
                const char* outName, DrawnFile& drawn) {
    if (!line.Has("-o")) return Usage(std::string(command) + " needs -o " + outName);
    drawn.out = line.ValueOf("-o");
    if (!HasExtension(drawn.out, extension)) return Usage(drawn.out + ": the extension must be " + extension);
    if (const int status = OpenBod(line.input, drawn.file, drawn.mtime); status != kOk) return status;
    drawn.app = StartGui(argc, argv);
    BodeResultSet result{};
    result.plottedPoints = drawn.file.points;
    drawn.chart.emplace().RedrawFromPlotted(result);
    return kOk;
}

int Render(const CommandLine& line, int argc, char** argv) {
    DrawnFile drawn;
    if (const int status = OpenAndDraw(line, argc, argv, "render", "png", "CHART.png", drawn); status != kOk)
        return status;
    const std::string& out = drawn.out;
    const BodeChart& chart = *drawn.chart;

    QByteArray png;
    {
        // The inner block ends the buffer before png is read. Encoding in memory first means a
        // failed encoding leaves the output path untouched.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!chart.ChartBitmap().save(&buffer, "PNG")) return Fail("cannot encode the chart as PNG");
    }
    return WriteWhole(out, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

int Print(const CommandLine& line, int argc, char** argv) {
    // The window's print after opening this file at start-up: its chart, its time stamp, its
    // name, and the fields in range over the start values.
    DrawnFile drawn;
    if (const int status = OpenAndDraw(line, argc, argv, "print", "pdf", "PAGE.pdf", drawn); status != kOk)
        return status;
    const std::string& out = drawn.out;
    const BodFile& file = drawn.file;
    const std::time_t mtime = drawn.mtime;
    const BodeChart& chart = *drawn.chart;
    ExcitationConditions conditions, fileConditions;
    std::int32_t ampId = 0;
    // The page is given fileConditions, while Export saves the other set this call fills.
    ApplyFileConditions(file, conditions, fileConditions, ampId);
    const PrintPage page = ComposePrintPage(QDateTime::fromSecsSinceEpoch(TwoSecondStamp(mtime)),
                                            QString::fromStdString(NameFromPath(line.input)),
                                            chart.ChartBitmap(), fileConditions, ampId);
    std::string error;
    if (PrintPageToPdf(out, page, error) != PrintOutcome::Printed)
        return Fail("cannot create " + out + ": " + error);
    return kOk;
}

int Export(const CommandLine& line) {
    if (!line.Has("-o")) return Usage("export needs -o OUT.csv");
    const std::string out = line.ValueOf("-o");
    if (FormatForPath(out) != SaveFormat::Csv) return Usage(out + ": the extension must be csv or CSV");

    BodFile file;
    std::time_t mtime = 0;
    if (const int status = OpenBod(line.input, file, mtime); status != kOk) return status;
    // What the window exports after opening this file at start-up: fields out of range keep
    // their start values.
    BodFile shown;
    shown.points = file.points;
    ExcitationConditions fileConditions;
    ApplyFileConditions(file, shown.conditions, fileConditions, shown.ampId);
    return Save(out, shown);
}

int Info(const CommandLine& line) {
    BodFile file;
    std::time_t mtime = 0;
    if (const int status = OpenBod(line.input, file, mtime); status != kOk) return status;

    // Values are printed as stored even when out of range; the flags just add the remark.
    const AcceptedFields ok = CheckRanges(file);
    auto flag = [](bool accepted) { return accepted ? "" : "  (out of range, ignored when opened)"; };
    const auto& c = file.conditions;
    std::printf("mode: %d%s\n", c.mode, flag(ok.mode));
    std::printf("torque: %d%s\n", c.torque, flag(ok.torque));
    std::printf("stroke: %d%s\n", c.stroke, flag(ok.stroke));
    std::printf("notch filter: %d%s\n", c.notch, flag(ok.notch));
    // The cast shows the stored bits: 4660 prints as 0x1234 (4660), and -1 as 0xFFFFFFFF (-1).
    std::printf("AmpID: 0x%04X (%d)%s\n", static_cast<unsigned>(file.ampId), file.ampId, flag(ok.ampId));
    const int n = PlottedCount(file.points);
    std::printf("points: %d\n", n);
    // An empty curve has no point to index. With one point, n - 1 is 0 and both lines show the
    // same frequency.
    if (n > 0) {
        std::printf("first frequency: %s Hz\n", FormatCsvNumber(file.points[0].frequency).c_str());
        std::printf("last frequency: %s Hz\n",
                    FormatCsvNumber(file.points[static_cast<std::size_t>(n - 1)].frequency).c_str());
    }
    return kOk;
}

}  // namespace vx::cli
