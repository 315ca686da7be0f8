// vexolan-cli measure and write: one analysis or one parameter write through the same engine,
// sequence and serial port as the window, on Qt's event loop.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/acquisition.h"
#include "analysis/averaging.h"
#include "bode/chart.h"
#include "bode/plot.h"
#include "files/bodfile.h"
#include "files/historyrecorder.h"
#include "files/qualitytable.h"
#include "files/samplesfile.h"
#include "files/save.h"
#include "files/writtenstore.h"
#include "link/amplink.h"
#include "link/outcome.h"
#include "link/paramwrite.h"
#include "link/stationlist.h"
#include "platform/atomicfile.h"
#include "platform/language.h"
#include "platform/linebreaks.h"
#include "platform/qttimer.h"
#include "platform/settingsstore.h"
#include "sequence/amplifiersession.h"
#include "sequence/analysissequence.h"
#include "serial/serialport.h"
#include "serial/servoset.h"
#include "tools/cli/commands.h"
#include "tools/cli/fileio.h"

namespace vx::cli {

namespace {

// Ctrl-C and SIGTERM reach the event loop through a pipe.
int signalPipe[2] = {-1, -1};
extern "C" void OnSignal(int) {
    const char c = 'i';
    (void)!::write(signalPipe[1], &c, 1);
}

// The link options shared by both commands, with the settings' values where one is left out.
struct LinkOptions {
    std::string port;
    int baud = 9600;
    int station = 1;
    int timeoutMs = 500;
    // Where the values left out came from; empty when none was.
    std::string origin;
};

// A port as typed: COM1..COM8, or a device path, a relative one taken from the current folder as
// a shell would take it (the port opens it by its absolute path).
std::optional<std::string> PortOf(const std::string& text) {
    const bool comName = text.size() > 3 && text.rfind("COM", 0) == 0 &&
                         text.find_first_not_of("0123456789", 3) == std::string::npos;
    if (comName) {
        if (text.size() == 4 && text[3] >= '1' && text[3] <= '8') return text;
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    if (text[0] == '/') return text;
    return std::filesystem::absolute(text).lexically_normal().string();
}

// The values of `taken` ("port", "baud", "timeout", "station") as the window took them from
// servo.set, each with where it came from, in one line.
std::string OriginOf(const LinkOptions& l, const std::vector<std::string>& taken, const SettingsOrigin& o,
                     const SettingsStore& store) {
    const bool fileRead = !o.path.empty() && o.readError.empty() && o.commLine;
    std::string text;
    if (o.path.empty())
        text = "no product folder ([Parmwin.Exe] of " + store.Path() +
               " has no PATH); as the window without servo.set:";
    else if (!o.readError.empty())
        text = o.readError + "; as the window without it:";
    else if (!o.commLine)
        text = o.path + " has no third line; as the window without it:";
    else
        text = "from " + o.path + ":";
    // What the file's line did not give falls back, as in the window.
    const auto fallback = [&](bool given, const char* why) {
        return !fileRead || given ? std::string() : std::string(why);
    };
    const auto noted = [](const std::string& value, const std::string& note) {
        return note.empty() ? value : value + " (" + note + ")";
    };
    std::string values;
    for (const std::string& what : taken) {
        values += values.empty() ? " " : ", ";
        if (what == "port") {
            const std::string note = fallback(o.port, "the third line names none of COM1..COM8");
            const std::string device = store.DevicePath(l.port) +
                                       (store.MapsPort(l.port) ? " by [Ports] of " : ": not in [Ports] of ") +
                                       store.Path();
            values += noted("port " + l.port, note.empty() ? device : note + "; " + device);
        } else if (what == "baud") {
            values += noted(std::to_string(l.baud) + " bit/s",
                            fallback(o.baud, "the third line gives none of 9600, 19200, 38400"));
        } else if (what == "timeout") {
            values += noted("reply time-out " + std::to_string(l.timeoutMs) + " ms",
                            fallback(o.timeout, "the third line gives none of the window's 100..10000 ms"));
        } else {
            values +=
                noted("station " + std::to_string(l.station),
                      fileRead && !o.ampLine ? "the file has no fourth line"
                                             : fallback(o.station, "the fourth line gives none of 01..31"));
        }
    }
    return text + values;
}

// `stationGiven`: the station comes from elsewhere on the command line (--stations).
std::optional<LinkOptions> ReadLinkOptions(const CommandLine& line, bool stationGiven, std::string& error) {
    const auto& o = line.options;
    LinkOptions l;
    std::vector<std::string> taken;
    for (const auto& [option, what] :
         {std::pair{"--port", "port"}, std::pair{"--baud", "baud"}, std::pair{"--timeout-ms", "timeout"},
          std::pair{"--station", "station"}})
        if (!o.count(option) && !(stationGiven && std::string(what) == "station")) taken.push_back(what);
    if (!taken.empty()) {
        // What servo.set of the product folder gives, as the window reads it at start.
        QtFdWatchSource unused;
        SerialPort scratch(unused);
        CommSettings settings;
        CommSetup setup;
        const SettingsStore store;
        setup.ReadSettingsFile(store.ProductFolder(), settings, scratch);
        l.port = scratch.portName;
        l.baud = static_cast<int>(scratch.line.baudRate);
        l.station = settings.stationNumber;
        l.timeoutMs = settings.replyTimeoutMs;
        l.origin = OriginOf(l, taken, setup.Origin(), store);
    }
    if (const auto it = o.find("--port"); it != o.end()) {
        const auto port = PortOf(it->second);
        if (!port) {
            error = "--port takes COM1..COM8 or a device path";
            return std::nullopt;
        }
        l.port = *port;
    }
    if (const auto it = o.find("--baud"); it != o.end()) {
        const auto v = ParseWholeNumber(it->second, Digits::Decimal);
        if (!v || (*v != 9600 && *v != 19200 && *v != 38400)) {
            error = "--baud takes 9600, 19200 or 38400";
            return std::nullopt;
        }
        l.baud = static_cast<int>(*v);
    }
    long long station = l.station;
    if (!ReadWholeNumber(line, "--station", 1, 31, Digits::Decimal, station, error)) return std::nullopt;
    l.station = static_cast<int>(station);
    if (const auto it = o.find("--timeout-ms"); it != o.end()) {
        const auto v = ParseWholeNumber(it->second, Digits::Decimal);
        if (!v || *v < 1 || *v > 600000) {
            error = "--timeout-ms takes a whole number of milliseconds from 1 to 600000";
            return std::nullopt;
        }
        l.timeoutMs = static_cast<int>(*v);
    }
    return l;
}

// Says where the values left out came from, once the command line holds no usage error.
void PrintOrigin(const LinkOptions& l) {
    if (l.origin.empty()) return;
    std::fprintf(stderr, "vexolan-cli: %s\n", l.origin.c_str());
    std::fflush(stderr);
}

// What the operator's message of a link failure leaves out: the device and the system's reason,
// or, where the system gave none, what happened in plain words.
std::string LinkFailureDetail(LinkOutcome outcome, const SerialPort& port, const LinkState& state,
                              int replyTimeoutMs) {
    const std::string& path = port.DevicePath();
    const PortFault& fault = port.Fault();
    const std::string reason = fault.error != 0 ? std::string(": ") + std::strerror(fault.error) : "";
    switch (fault.step) {
    case PortFault::Step::NoDevice:
        return port.portName + ": no device for this port name";
    case PortFault::Step::Open:
        return "cannot open " + path + reason;
    case PortFault::Step::Setup:
        return "cannot set up " + path + " as a serial line" + reason;
    case PortFault::Step::Write:
        if (!reason.empty()) return "cannot write to " + path + reason;
        return path + ": the request could not be sent within " + std::to_string(port.writeTimeoutMs) + " ms";
    case PortFault::Step::Read:
        if (!reason.empty()) return "cannot read from " + path + reason;
        break;
    case PortFault::Step::None:
        break;
    }
    switch (outcome) {
    case LinkOutcome::TimedOut:
        return path + ": no reply within " + std::to_string(replyTimeoutMs) + " ms";
    case LinkOutcome::WrongLength:
        return path + ": a reply of the wrong length (" + std::to_string(state.expectedReplyLength) +
               " bytes expected)";
    case LinkOutcome::LineError:
        return path + ": a framing, parity or overrun error, or the device went away";
    default:
        return path;
    }
}

// What the amplifier's status said, in the tool's words.
std::string AmplifierStatusReason(LinkOutcome outcome) {
    switch (outcome) {
    case LinkOutcome::Alarm:
        return "the amplifier reported an alarm";
    case LinkOutcome::StrokeExceeded:
        return "the allowed stroke was exceeded";
    case LinkOutcome::EmergencyStop:
        return "emergency stop, overtravel, braking resistor or RUN off";
    default:
        return "the amplifier's status ended the analysis";
    }
}

// The window as a terminal sees it: progress texts on stdout, operator messages on stderr,
// the chart drawn off screen.
class TerminalView : public AnalysisObserver {
public:
    // A warning of its own (a write's target or value refused before sending) fails the command.
    void ShowWarning(const std::string& text) override {
        reason = UnixLineBreaks(Translated(text));
        std::fprintf(stderr, "%s\n", reason.c_str());
        std::fflush(stderr);
        status = kLinkFailure;
    }
    void ShowInformation(const std::string& text) override {
        std::printf("%s\n", UnixLineBreaks(Translated(text)).c_str());
        std::fflush(stdout);
    }
    // The message as the window shows it, then the exit status and the reason by the outcome; the
    // last failure of a run decides.
    void TransactionEnded(LinkOutcome outcome) override {
        AnalysisObserver::TransactionEnded(outcome);
        if (outcome == LinkOutcome::Written) writeAccepted = true;
        if (IsAmplifierStatus(outcome)) {
            reason = AmplifierStatusReason(outcome);
            status = kStatusEnded;
        } else if (IsLinkFailure(outcome)) {
            if (failureDetail) {
                reason = failureDetail(outcome);
                std::fprintf(stderr, "vexolan-cli: %s\n", reason.c_str());
                std::fflush(stderr);
            }
            status = kLinkFailure;
        }
    }
    void ShowProgress() override {}
    void HideProgress() override {}
    void SetProgressText(const std::string& text) override {
        std::printf("%s\n", Translated(text).c_str());
        std::fflush(stdout);
    }
    void SetProgressPosition(int) override {}
    void SetProgressStep(int) override {}
    void StepProgress() override {}
    void RunningChanged(bool) override {}
    void AmplifierIdentified(std::uint16_t code) override { ampIdCode = code; }
    ExcitationConditions ExcitationSettings() override { return settings; }
    void ConditionsTaken(const ExcitationConditions& c) override { conditions = c; }
    void ClearChart() override {
        if (chart) chart->DrawChartFrame();
    }
    void PlotResponse(const std::vector<ChartSegment>& segments) override {
        if (chart) chart->DrawSegments(segments);
    }
    void ResultComplete() override { completed = true; }
    void LinkActivity(bool busy, bool portOpen) override {
        if (!busy && !portOpen && atRest) atRest();
    }

    static constexpr int kStatusEnded = 3;
    static constexpr int kLinkFailure = 2;
    int status = kOk;
    std::string reason;                          // of the failure, in English
    ExcitationConditions settings{0, 50, 3, 0};  // what the options ask for
    ExcitationConditions conditions{};           // what the analysis took
    std::int32_t ampIdCode = 0;
    bool completed = false;
    bool writeAccepted = false;
    BodeChart* chart = nullptr;
    // The line that follows a link failure's message.
    std::function<std::string(LinkOutcome outcome)> failureDetail;
    // No transaction under way and the port closed.
    std::function<void()> atRest;
};

// The operator's language for the messages of the link and the analysis, for as long as
// `translator` lives; without its translation they stay Chinese, after a warning.
void InstallChosenLanguage(Language language, QTranslator& translator) {
    std::string error;
    if (InstallLanguage(language, translator, error)) return;
    std::fprintf(stderr, "vexolan-cli: warning: %s; the messages stay in Chinese\n", error.c_str());
    std::fflush(stderr);
}

// Everything one transaction needs, wired as the window wires it.
struct LinkRun {
    explicit LinkRun(const LinkOptions& o)
        : session(timers, watches, view, result),
          serialPort(&session.Port()),
          link(session.Link()),
          sequence(session.Sequence()),
          writer(session.Writer()) {
        serialPort->portName = o.port;
        serialPort->line.baudRate = static_cast<uint32_t>(o.baud);
        link.Settings().stationNumber = o.station;
        link.Settings().replyTimeoutMs = o.timeoutMs;
        view.failureDetail = [this](LinkOutcome outcome) {
            return LinkFailureDetail(outcome, *serialPort, link.State(), link.Settings().replyTimeoutMs);
        };
    }

    // Keeps the analysis just completed in the history, when it is on.
    void Remember() {
        if (!history) return;
        const MeasuredAt at{std::time(nullptr),
                            serialPort->portName,
                            serialPort->DevicePath(),
                            static_cast<std::int32_t>(serialPort->line.baudRate),
                            link.Settings().stationNumber,
                            static_cast<std::uint16_t>(view.ampIdCode),
                            view.conditions};
        std::string message;
        history->Record(AnalysisEntry(at, sequence.Samples(), result), message);
        if (!message.empty()) {
            std::fprintf(stderr, "vexolan-cli: warning: %s\n", message.c_str());
            std::fflush(stderr);
        }
    }

    // Runs the event loop until no transaction is under way and the port is closed (a line
    // error keeps it open for the latch).
    void RunUntilDone() {
        QEventLoop loop;
        view.atRest = [&loop] { loop.quit(); };
        if (!session.AtRest()) loop.exec();
        view.atRest = nullptr;
    }

    QtFdWatchSource watches;
    QtTimerSource timers;
    TerminalView view;
    BodeResultSet result{};
    AmplifierSession session;
    SerialPort* serialPort;
    AmpLink& link;
    AnalysisSequence& sequence;
    ParameterWriter& writer;
    HistoryRecorder* history = nullptr;
};

// Routes SIGINT and SIGTERM to `onSignal` on the event loop for as long as it lives.
class SignalRoute {
public:
    explicit SignalRoute(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
        notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char buf[16];
            while (::read(signalPipe[0], buf, sizeof buf) > 0) {
            }
            onSignal_();
        });
    }
    ~SignalRoute() {
        notifier_.reset();
        if (signalPipe[0] < 0) return;
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }

private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction oldInt_ {
    }, oldTerm_{};
};

bool WritePng(const QImage& image, const std::string& path, std::string& error) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        error = "cannot encode the chart as PNG";
        return false;
    }
    return WriteFileAtomically(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                               error);
}

}  // namespace

namespace {

constexpr int kInterrupted = 130;

// Runs `count` analyses in a row on the run's line and keeps each one's acquisition. Stops at
// the first that does not complete and gives its status (kInterrupted once interrupted).
int RunAnalyses(LinkRun& run, int count, const bool& interrupted, std::vector<AcquisitionBuffer>& records) {
    for (int i = 0; i < count && !interrupted; ++i) {
        run.view.status = kOk;
        run.view.completed = false;
        run.sequence.StartOrStop();
        run.RunUntilDone();
        if (run.view.status != kOk) return run.view.status;
        if (!run.view.completed) {
            if (!interrupted) run.view.reason = "the analysis did not complete";
            return interrupted ? kInterrupted : TerminalView::kLinkFailure;
        }
        records.push_back(run.sequence.Samples());
        run.Remember();
    }
    return interrupted ? kInterrupted : kOk;
}

// The analyses averaged and plotted as one analysis is, on a result set as fresh as the one
// a single analysis starts from.
BodeResultSet AveragedResult(const std::vector<AcquisitionBuffer>& records,
                             std::array<double, kResultCapacity>& plottedCoherence,
                             std::vector<ChartSegment>& segments) {
    BodeResultSet result{};
    std::array<double, kResultCapacity> coherence{};
    (void)ComputeAveragedResponse(records, result, coherence);
    segments = PlotPass(result);
    plottedCoherence = PlottedCoherence(result, coherence);
    return result;
}

BodFile ResultFile(const BodeResultSet& result, const TerminalView& view) {
    BodFile file;
    file.points = result.plottedPoints;
    file.conditions = view.conditions;
    file.ampId = view.ampIdCode;
    return file;
}

// Prints why a result could not be saved; false then.
bool SaveResult(const std::string& out, const BodFile& file, std::string& reason) {
    std::string error;
    switch (SaveResultAs(out, file, error)) {
    case SaveOutcome::Saved:
        return true;
    case SaveOutcome::Refused:
        reason = out + ": the extension must be bod, BOD, csv or CSV";
        break;
    case SaveOutcome::Failed:
        reason = "cannot create " + out + ": " + error;
        break;
    }
    std::fprintf(stderr, "vexolan-cli: %s\n", reason.c_str());
    return false;
}

// NAME.samples.csv beside NAME.bod and beside NAME.csv alike.
std::string SamplesPathBeside(const std::string& out) {
    if (FormatForPath(out) == SaveFormat::Csv) return SamplesPathFor(out.substr(0, out.rfind('.')) + ".bod");
    return SamplesPathFor(out);
}

// Prints why the samples could not be written; false then.
bool SaveSamples(const std::string& out, const std::vector<AcquisitionBuffer>& records, std::string& reason) {
    const std::string path = SamplesPathBeside(out);
    std::string error;
    if (WriteSamplesFile(path, records, error)) return true;
    reason = "cannot create " + path + ": " + error;
    std::fprintf(stderr, "vexolan-cli: %s\n", reason.c_str());
    return false;
}

std::string StationFileName(const std::string& dir, int station) {
    char name[32];
    std::snprintf(name, sizeof name, "station-%02d.bod", station);
    return (std::filesystem::path(dir) / name).string();
}

}  // namespace

int Measure(const CommandLine& line, int argc, char** argv) {
    std::string error;
    if (line.Has("--station") && line.Has("--stations"))
        return Usage("--station and --stations cannot be given together");
    const auto link = ReadLinkOptions(line, line.Has("--stations"), error);
    if (!link) return Usage(error);
    long long repeat = 1;
    if (!ReadWholeNumber(line, "--repeat", 1, 100, Digits::Decimal, repeat, error)) return Usage(error);
    // The quality table needs the coherence, which only the averaging computes; for one analysis
    // its result is the ordinary one to the bit.
    const bool averaged = line.Has("--repeat") || line.Has("--quality");
    std::vector<int> stations;
    if (line.Has("--stations")) {
        const auto list = ParseStationList(line.ValueOf("--stations"));
        if (!list) return Usage(std::string("--stations takes ") + kStationListRule);
        stations = *list;
    }
    const bool sweep = !stations.empty();
    if (!line.Has("-o"))
        return Usage(sweep ? "measure --stations needs -o DIR" : "measure needs -o OUT.bod|OUT.csv");
    const std::string out = line.ValueOf("-o");
    const std::string raw = line.ValueOf("--raw");
    const std::string png = line.ValueOf("--png");
    const std::string quality = line.ValueOf("--quality");
    if (sweep) {
        for (const char* one : {"--raw", "--png", "--quality"})
            if (line.Has(one))
                return Usage(std::string(one) +
                             " takes one result; --stations writes DIR/station-NN.bod only");
    } else if (FormatForPath(out) == SaveFormat::Refused) {
        return Usage(out + ": the extension must be bod, BOD, csv or CSV");
    }
    if (!raw.empty() && repeat > 1)
        return Usage("--raw holds one analysis's samples and cannot be combined with --repeat above 1");
    if (!png.empty() && !HasExtension(png, "png")) return Usage(png + ": the extension must be png");
    if (line.Has("--history") && line.Has("--no-history"))
        return Usage("--history and --no-history cannot be given together");
    if (line.Has("--history") && line.ValueOf("--history").empty())
        return Usage("--history needs a file name");

    // The ranges the window takes the excitation settings in, and the values it opens with.
    struct Field {
        const char* option;
        long long min, max, fallback;
    };
    const Field fields[] = {
        {"--mode", 0, 1, 0}, {"--torque", 1, 200, 50}, {"--stroke", 1, 30, 3}, {"--notch", 0, 1, 0}};
    std::int32_t values[4];
    for (int i = 0; i < 4; ++i) {
        long long v = fields[i].fallback;
        if (!ReadWholeNumber(line, fields[i].option, fields[i].min, fields[i].max, Digits::Decimal, v, error))
            return Usage(error);
        values[i] = static_cast<std::int32_t>(v);
    }
    if (sweep && !std::filesystem::is_directory(out)) {
        std::fprintf(stderr, "vexolan-cli: %s: no such folder (create it first)\n", out.c_str());
        return kBadInput;
    }
    PrintOrigin(*link);

    // Drawn only for --png: Qt's graphics and the fonts take a while to start, which every
    // measurement would wait for.
    std::unique_ptr<QCoreApplication> app;
    std::optional<BodeChart> chart;
    if (png.empty()) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = StartGui(argc, argv);
        chart.emplace();
    }
    QTranslator translator;
    InstallChosenLanguage(line.language, translator);
    HistoryRecorder history(line.Has("--no-history") ? ""
                            : line.Has("--history")  ? line.ValueOf("--history")
                                                     : HistoryStore::DefaultPath());
    LinkRun run(*link);
    run.history = &history;
    run.view.settings = {values[0], values[1], values[2], values[3]};
    run.view.chart = chart ? &*chart : nullptr;

    bool interrupted = false;
    SignalRoute route([&] {
        // Like a stop click, but never a start: in Idle with no identification read out there is
        // nothing to stop (the latch after a line error simply runs out).
        if (!run.sequence.Active()) return;
        if (!interrupted) std::fprintf(stderr, "vexolan-cli: interrupted, stopping the analysis\n");
        interrupted = true;
        if (!run.sequence.Status().stopRequested && run.sequence.Status().state != SequenceState::Stopping)
            run.sequence.StartOrStop();
    });

    if (sweep) {
        // One station after another on the same line; a failed station does not stop the sweep.
        int worst = kOk;
        for (const int station : stations) {
            std::string summary;
            int status = kInterrupted;
            if (interrupted) {
                summary = "not measured (interrupted)";
            } else {
                run.link.Settings().stationNumber = station;
                run.view.ampIdCode = 0;
                run.view.reason.clear();
                std::vector<AcquisitionBuffer> records;
                status = RunAnalyses(run, static_cast<int>(repeat), interrupted, records);
                summary = status == kInterrupted ? "interrupted" : run.view.reason;
                if (status == kOk) {
                    std::array<double, kResultCapacity> coherence;
                    std::vector<ChartSegment> segments;
                    const BodeResultSet result =
                        averaged ? AveragedResult(records, coherence, segments) : run.result;
                    const std::string file = StationFileName(out, station);
                    summary = file;
                    if (!SaveResult(file, ResultFile(result, run.view), summary) ||
                        !SaveSamples(file, records, summary))
                        status = kBadInput;
                }
            }
            std::printf("station %02d: status %d: %s\n", station, status, summary.c_str());
            std::fflush(stdout);
            worst = std::max(worst, status);
        }
        return worst;
    }

    std::vector<AcquisitionBuffer> records;
    if (const int status = RunAnalyses(run, static_cast<int>(repeat), interrupted, records); status != kOk)
        return status;

    BodeResultSet result = run.result;
    std::array<double, kResultCapacity> coherence{};
    if (averaged) {
        // The chart shows the averaged curve, drawn as the analysis draws its own.
        std::vector<ChartSegment> segments;
        result = AveragedResult(records, coherence, segments);
        if (chart) {
            chart->DrawChartFrame();
            chart->DrawSegments(segments);
        }
    }
    int status = kOk;
    std::string reason;
    // The samples go beside the result only once it is written: beside an older file of that
    // name they would be another result's.
    if (!SaveResult(out, ResultFile(result, run.view), reason) ||
        (raw.empty() && !SaveSamples(out, records, reason)))
        status = kBadInput;
    if (!quality.empty() && !WriteQualityTable(quality, QualityTableOf(result, coherence), error)) {
        std::fprintf(stderr, "vexolan-cli: cannot create %s: %s\n", quality.c_str(), error.c_str());
        status = kBadInput;
    }
    if (!raw.empty() && !WriteFileAtomically(raw, FormatAcquisitionTable(run.sequence.Samples()), error)) {
        std::fprintf(stderr, "vexolan-cli: cannot create %s: %s\n", raw.c_str(), error.c_str());
        status = kBadInput;
    }
    if (chart && !WritePng(chart->ChartBitmap(), png, error)) {
        std::fprintf(stderr, "vexolan-cli: cannot create %s: %s\n", png.c_str(), error.c_str());
        status = kBadInput;
    }
    return status;
}

namespace {

WrittenParameter WrittenParameterOf(const std::string& name) {
    for (int i = 0; i < kWrittenParameterCount; ++i)
        if (name == WrittenParameterName(static_cast<WrittenParameter>(i)))
            return static_cast<WrittenParameter>(i);
    return WrittenParameter::Notch1Freq;
}

// What the amplifier holds after a write of `text`: the value as sent, in Hz again.
double HeldFrequency(const std::string& text, ValueScale scale) {
    std::uint64_t sent = 0;
    (void)ScaledFrequencyValue(text, scale, sent);
    switch (scale) {
    case ValueScale::Tenth:
        return static_cast<double>(sent) * 10;
    case ValueScale::Tenfold:
        return static_cast<double>(sent) / 10;
    case ValueScale::AsIs:
        break;
    }
    return static_cast<double>(sent);
}

}  // namespace

int Write(const CommandLine& line, int argc, char** argv) {
    std::string error;
    const auto link = ReadLinkOptions(line, false, error);
    if (!link) return Usage(error);
    if (!line.Has("--param") || !line.Has("--value")) return Usage("write needs --param NAME and --value V");
    static const std::vector<std::string> kFrequencyNames = {"notch1-freq", "notch2-freq", "antires0",
                                                             "antires1",    "antires2",    "antires3"};
    static const std::vector<std::string> kDepthNames = {"notch1-depth", "notch2-depth"};
    const std::string name = line.ValueOf("--param"), value = line.ValueOf("--value");
    std::optional<FrequencyParameter> frequencyTarget;
    std::optional<DepthParameter> depthTarget;
    for (int i = 0; i < kFrequencyParameterCount; ++i)
        if (name == kFrequencyNames[static_cast<std::size_t>(i)]) frequencyTarget = FrequencyParameterAt(i);
    for (int i = 0; i < kDepthParameterCount; ++i)
        if (name == kDepthNames[static_cast<std::size_t>(i)]) depthTarget = DepthParameterAt(i);
    if (!frequencyTarget && !depthTarget)
        return Usage(
            "--param takes notch1-freq, notch2-freq, antires0..antires3, notch1-depth or notch2-depth");

    int depth = 0;
    if (frequencyTarget) {
        std::uint64_t scaled = 0;
        const auto e = ScaledFrequencyValue(value, TargetOf(*frequencyTarget).scale, scaled);
        if (e != ValueError::None)
            return Usage("--value takes a frequency in Hz such as 123.4" +
                         std::string(e == ValueError::OutOfRange
                                         ? " (not negative, at most 8 digits once scaled)"
                                         : ""));
    } else {
        const auto v = ParseWholeNumber(value, Digits::Decimal);
        if (!v || *v < 0 || *v > 40) return Usage("--value takes a depth in dB, a whole number from 0 to 40");
        depth = static_cast<int>(*v);
    }

    PrintOrigin(*link);
    const auto app = StartGui(argc, argv);
    QTranslator translator;
    InstallChosenLanguage(line.language, translator);
    LinkRun run(*link);
    // A write is one request and ends by its reply or its time-out: an interrupt waits for that.
    SignalRoute route([] { std::fprintf(stderr, "vexolan-cli: waiting for the amplifier's answer\n"); });
    if (frequencyTarget)
        run.writer.WriteCursorFrequency(frequencyTarget, value);
    else
        run.writer.WriteNotchDepth(depthTarget, depth);
    run.RunUntilDone();
    if (run.view.writeAccepted) {
        // The protocol has no read: this record is all the tuning will know of the setting.
        WrittenStore store;
        const auto parameter = WrittenParameterOf(name);
        const double held = frequencyTarget ? HeldFrequency(value, TargetOf(*frequencyTarget).scale) : depth;
        if (!store.Record(run.serialPort->DevicePath(), link->station, parameter, held, std::time(nullptr),
                          error))
            std::fprintf(stderr, "vexolan-cli: the write was made but not recorded in %s: %s\n",
                         store.Path().c_str(), error.c_str());
    }
    return run.view.status;
}

}  // namespace vx::cli
