#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "analysis/acquisition.h"
#include "bode/chart.h"
#include "files/bodfile.h"
#include "files/csvexport.h"
#include "files/print.h"
#include "files/save.h"
#include "platform/atomicfile.h"
#include "platform/wholefile.h"
#include "tools/cli/commands.h"

namespace vx::cli {

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "vexolan-cli: %s\n", message.c_str());
    return kBadInput;
}

// Opens a Bode diagram file as the window's open operation does, from a fresh start.
int OpenBod(const std::string& path, BodFile& file, std::time_t& mtime) {
    if (FormatForPath(path) != SaveFormat::Bod)
        return Fail(path + ": not a Bode diagram file (the extension must be bod or BOD)");
    std::string error;
    switch (ReadBodFile(path, file, mtime, error)) {
    case ReadError::None:
        return kOk;
    case ReadError::CannotOpen:
        return Fail("cannot open " + path + ": " + error);
    case ReadError::TooShort:
        return Fail(path + ": " + error);
    }
    return kBadInput;
}

int Save(const std::string& out, const BodFile& file) {
    std::string error;
    switch (SaveResultAs(out, file, error)) {
    case SaveOutcome::Saved:
        return kOk;
    case SaveOutcome::Refused:
        return Fail(out + ": the extension must be bod, BOD, csv or CSV");
    case SaveOutcome::Failed:
        return Fail("cannot create " + out + ": " + error);
    }
    return kBadInput;
}

}  // namespace

std::unique_ptr<QGuiApplication> StartGui(int& argc, char** argv) {
    // A terminal tool draws off screen, and Qt's notes about the session are not ours to print.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "vexolan-cli: %s\n", message.toLocal8Bit().constData());
    });
    return std::make_unique<QGuiApplication>(argc, argv);
}

int Compute(const CommandLine& line) {
    std::string error;
    if (!line.Has("-o")) return Usage("compute needs -o OUT");
    const std::string out = line.ValueOf("-o");

    struct Field {
        const char* option;
        long long min, max, fallback;
    };
    // The ranges a Bode diagram file is accepted with when opened.
    const Field fields[] = {{"--mode", 0, 1, 0},
                            {"--torque", 0, 200, 50},
                            {"--stroke", 0, 30, 3},
                            {"--notch", 0, 1, 0},
                            {"--ampid", 0, 65535, 0}};
    long long values[5];
    for (int i = 0; i < 5; ++i) {
        values[i] = fields[i].fallback;
        if (!ReadWholeNumber(line, fields[i].option, fields[i].min, fields[i].max, Digits::DecimalOrHex,
                             values[i], error))
            return Usage(error);
    }
    if (FormatForPath(out) == SaveFormat::Refused)
        return Fail(out + ": the extension must be bod, BOD, csv or CSV");

    std::string text;
    if (!ReadWholeFile(line.input, text, error)) return Fail(error);
    AcquisitionBuffer samples{};
    if (!ParseAcquisitionTable(text, samples, error)) return Fail(line.input + ": " + error);

    BodeResultSet result{};
    ComputeResponse(samples, result);
    PlotPass(result);

    BodFile file;
    file.points = result.PlottedPoints;
    file.conditions =
        ExcitationConditions{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
                             static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3])};
    file.ampId = static_cast<std::int32_t>(values[4]);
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
    std::optional<BodeChart> chart;
};

int OpenAndDraw(const CommandLine& line, int& argc, char** argv, const char* command, const char* extension,
                const char* outName, DrawnFile& drawn) {
    if (!line.Has("-o")) return Usage(std::string(command) + " needs -o " + outName);
    drawn.out = line.ValueOf("-o");
    const auto dot = drawn.out.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : drawn.out.substr(dot + 1);
    std::string upper = extension;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != extension && ext != upper) return Fail(drawn.out + ": the extension must be " + extension);
    if (const int status = OpenBod(line.input, drawn.file, drawn.mtime); status != kOk) return status;
    drawn.app = StartGui(argc, argv);
    BodeResultSet result{};
    result.PlottedPoints = drawn.file.points;
    drawn.chart.emplace().RedrawFromPlotted(result);
    return kOk;
}

int Render(const CommandLine& line, int argc, char** argv) {
    std::string error;
    DrawnFile drawn;
    if (const int status = OpenAndDraw(line, argc, argv, "render", "png", "CHART.png", drawn); status != kOk)
        return status;
    const std::string& out = drawn.out;
    const BodeChart& chart = *drawn.chart;

    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!chart.ChartBitmap().save(&buffer, "PNG")) return Fail("cannot encode the chart as PNG");
    }
    if (!WriteFileAtomically(out, std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                             error))
        return Fail("cannot create " + out + ": " + error);
    return kOk;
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
    if (FormatForPath(out) != SaveFormat::Csv) return Fail(out + ": the extension must be csv or CSV");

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

    const AcceptedFields ok = CheckRanges(file);
    auto flag = [](bool accepted) { return accepted ? "" : "  (out of range, ignored when opened)"; };
    const auto& c = file.conditions;
    std::printf("mode: %d%s\n", c.mode, flag(ok.mode));
    std::printf("torque: %d%s\n", c.torque, flag(ok.torque));
    std::printf("stroke: %d%s\n", c.stroke, flag(ok.stroke));
    std::printf("notch filter: %d%s\n", c.notch, flag(ok.notch));
    std::printf("AmpID: 0x%04X (%d)%s\n", static_cast<unsigned>(file.ampId), file.ampId, flag(ok.ampId));
    const int n = PlottedCount(file.points);
    std::printf("points: %d\n", n);
    if (n > 0) {
        std::printf("first frequency: %s Hz\n", FormatCsvNumber(file.points[0].Frequency).c_str());
        std::printf("last frequency: %s Hz\n",
                    FormatCsvNumber(file.points[static_cast<std::size_t>(n - 1)].Frequency).c_str());
    }
    return kOk;
}

}  // namespace vx::cli
