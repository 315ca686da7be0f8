// vexolan-cli measure and write: one analysis or one parameter write through the same engine,
// sequence and serial port as the window, on Qt's event loop.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/acquisition.h"
#include "bode/chart.h"
#include "files/bodfile.h"
#include "files/save.h"
#include "link/amplink.h"
#include "link/messages.h"
#include "link/paramwrite.h"
#include "platform/atomicfile.h"
#include "platform/handover.h"
#include "platform/linebreaks.h"
#include "platform/qttimer.h"
#include "platform/settingsstore.h"
#include "sequence/analysissequence.h"
#include "serial/serialport.h"
#include "serial/servoset.h"
#include "tools/cli/commands.h"

namespace vx::cli {

namespace {

// Ctrl-C and SIGTERM reach the event loop through a pipe.
int g_signalPipe[2] = {-1, -1};
extern "C" void OnSignal(int) {
    const char c = 'i';
    (void)!::write(g_signalPipe[1], &c, 1);
}

// The link options shared by both commands, with the settings' values where one is left out.
struct LinkOptions {
    std::string port;
    int baud = 9600;
    int station = 1;
    int timeoutMs = 500;
};

std::optional<LinkOptions> ReadLinkOptions(const CommandLine& line, std::string& error) {
    const auto& o = line.options;
    LinkOptions l;
    const auto port = o.find("--port");
    if (port == o.end()) {
        error = "--port PORT is required (COM1..COM8 or a device path)";
        return std::nullopt;
    }
    l.port = port->second;
    const bool comName =
        l.port.size() == 4 && l.port.rfind("COM", 0) == 0 && l.port[3] >= '1' && l.port[3] <= '8';
    if (!comName && (l.port.empty() || l.port[0] != '/')) {
        error = "--port takes COM1..COM8 or a device path starting with /";
        return std::nullopt;
    }

    // What servo.set of the product folder gives, as the window would read it at start.
    bool needDefaults = !o.count("--baud") || !o.count("--station") || !o.count("--timeout-ms");
    if (needDefaults) {
        HandOver unused;
        SerialPort scratch(unused);
        CommSettings settings;
        CommSetup setup;
        setup.ReadSettingsFile(SettingsStore().ProductFolder(), settings, scratch);
        l.baud = scratch.baudRate;
        l.station = settings.stationNumber;
        l.timeoutMs = settings.replyTimeoutMs;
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

bool IsAmplifierStatus(const std::string& text) {
    return text == kMsgAlarm || text == kMsgStroke || text == kMsgEmergency || text == kMsgWriteRange ||
           text == kMsgWriteLocked;
}

bool IsLinkFailure(const std::string& text) {
    return text == kMsgPortOpenFailed || text == kMsgTimeout || text == kMsgWrongLength ||
           text == kMsgLineError;
}

// What the operator's message of a link failure leaves out: the device and the system's reason,
// or, where the system gave none, what happened in plain words.
std::string LinkFailureDetail(const std::string& message, const SerialPort& port, const LinkState& state,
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
    if (message == kMsgTimeout) return path + ": no reply within " + std::to_string(replyTimeoutMs) + " ms";
    if (message == kMsgWrongLength)
        return path + ": a reply of the wrong length (" + std::to_string(state.expectedReplyLength) +
               " bytes expected)";
    if (message == kMsgLineError)
        return path + ": a framing, parity or overrun error, or the device went away";
    return path;
}

// The window as a terminal sees it: progress texts on stdout, operator messages on stderr,
// the chart drawn off screen.
class TerminalView : public AnalysisObserver {
public:
    void ShowWarning(const std::string& text) override {
        std::fprintf(stderr, "%s\n", UnixLineBreaks(text).c_str());
        if (IsLinkFailure(text) && failureDetail)
            std::fprintf(stderr, "vexolan-cli: %s\n", failureDetail(text).c_str());
        std::fflush(stderr);
        status = IsAmplifierStatus(text) ? kStatusEnded : kLinkFailure;
    }
    void ShowInformation(const std::string& text) override {
        std::printf("%s\n", UnixLineBreaks(text).c_str());
        std::fflush(stdout);
    }
    void ShowProgress() override {}
    void HideProgress() override {}
    void SetProgressText(const std::string& text) override {
        std::printf("%s\n", text.c_str());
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

    static constexpr int kStatusEnded = 3;
    static constexpr int kLinkFailure = 2;
    int status = kOk;
    ExcitationConditions settings{0, 50, 3, 0};  // what the options ask for
    ExcitationConditions conditions{};           // what the analysis took
    std::int32_t ampIdCode = 0;
    bool completed = false;
    BodeChart* chart = nullptr;
    // The line that follows a link failure's message.
    std::function<std::string(const std::string& message)> failureDetail;
};

// Everything one transaction needs, wired as the window wires it.
struct LinkRun {
    explicit LinkRun(const LinkOptions& o)
        : notifier(handover),
          serialPort(MakeAmplifierPort(handover)),
          link(*serialPort, timers, view),
          sequence(link, timers, view, result),
          writer(link) {
        serialPort->portName = o.port;
        serialPort->baudRate = o.baud;
        link.Settings().stationNumber = o.station;
        link.Settings().replyTimeoutMs = o.timeoutMs;
        view.failureDetail = [this](const std::string& message) {
            return LinkFailureDetail(message, *serialPort, link.State(), link.Settings().replyTimeoutMs);
        };
    }

    // Runs the event loop until no transaction is under way and the port is closed (a line
    // error keeps it open for the latch).
    void RunUntilDone() {
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [this] {
            if (!link.Busy() && !link.ClosePending() && !serialPort->IsOpen()) QCoreApplication::quit();
        });
        check.start(2);
        QCoreApplication::exec();
    }

    HandOver handover;
    HandOverNotifier notifier;
    std::unique_ptr<SerialPort> serialPort;
    QtTimerSource timers;
    TerminalView view;
    BodeResultSet result{};
    AmpLink link;
    AnalysisSequence sequence;
    ParameterWriter writer;
};

// Routes SIGINT and SIGTERM to `onSignal` on the event loop for as long as it lives.
class SignalRoute {
public:
    explicit SignalRoute(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
        notifier_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char buf[16];
            while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
            }
            onSignal_();
        });
    }
    ~SignalRoute() {
        notifier_.reset();
        if (g_signalPipe[0] < 0) return;
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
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

int Measure(const CommandLine& line, int argc, char** argv) {
    std::string error;
    const auto link = ReadLinkOptions(line, error);
    if (!link) return Usage(error);
    if (!line.Has("-o")) return Usage("measure needs -o OUT.bod|OUT.csv");
    const std::string out = line.ValueOf("-o");
    if (FormatForPath(out) == SaveFormat::Refused)
        return Usage(out + ": the extension must be bod, BOD, csv or CSV");
    const std::string raw = line.ValueOf("--raw");
    const std::string png = line.ValueOf("--png");
    if (!png.empty()) {
        const auto dot = png.rfind('.');
        const std::string ext = dot == std::string::npos ? "" : png.substr(dot + 1);
        if (ext != "png" && ext != "PNG") return Usage(png + ": the extension must be png");
    }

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

    const auto app = StartGui(argc, argv);
    BodeChart chart;
    LinkRun run(*link);
    run.view.settings = {values[0], values[1], values[2], values[3]};
    run.view.chart = &chart;

    bool interrupted = false;
    SignalRoute route([&] {
        // Like a stop click, but never a start: in Idle with no identification read out there is
        // nothing to stop (the latch after a line error simply runs out).
        if (!run.link.Busy() || run.link.State().sequenceState == SequenceState::WritingParameter) return;
        if (!interrupted) std::fprintf(stderr, "vexolan-cli: interrupted, stopping the analysis\n");
        interrupted = true;
        if (!run.link.State().stopRequested && run.link.State().sequenceState != SequenceState::Stopping)
            run.sequence.StartOrStop();
    });

    run.sequence.StartOrStop();
    run.RunUntilDone();

    if (run.view.status != kOk) return run.view.status;
    if (!run.view.completed) return interrupted ? 130 : TerminalView::kLinkFailure;

    BodFile file;
    file.points = run.result.PlottedPoints;
    file.conditions = run.view.conditions;
    file.ampId = run.view.ampIdCode;
    int status = kOk;
    switch (SaveResultAs(out, file, error)) {
    case SaveOutcome::Saved:
        break;
    case SaveOutcome::Refused:
        std::fprintf(stderr, "vexolan-cli: %s: the extension must be bod, BOD, csv or CSV\n", out.c_str());
        status = kBadInput;
        break;
    case SaveOutcome::Failed:
        std::fprintf(stderr, "vexolan-cli: cannot create %s: %s\n", out.c_str(), error.c_str());
        status = kBadInput;
        break;
    }
    if (!raw.empty() && !WriteFileAtomically(raw, FormatAcquisitionTable(run.sequence.Samples()), error)) {
        std::fprintf(stderr, "vexolan-cli: cannot create %s: %s\n", raw.c_str(), error.c_str());
        status = kBadInput;
    }
    if (!png.empty() && !WritePng(chart.ChartBitmap(), png, error)) {
        std::fprintf(stderr, "vexolan-cli: cannot create %s: %s\n", png.c_str(), error.c_str());
        status = kBadInput;
    }
    return status;
}

int Write(const CommandLine& line, int argc, char** argv) {
    std::string error;
    const auto link = ReadLinkOptions(line, error);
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

    const auto app = StartGui(argc, argv);
    LinkRun run(*link);
    // A write is one request and ends by its reply or its time-out: an interrupt waits for that.
    SignalRoute route([] { std::fprintf(stderr, "vexolan-cli: waiting for the amplifier's answer\n"); });
    if (frequencyTarget)
        run.writer.WriteCursorFrequency(frequencyTarget, value);
    else
        run.writer.WriteNotchDepth(depthTarget, depth);
    run.RunUntilDone();
    return run.view.status;
}

}  // namespace vx::cli
