// vexolan-cli measure and write: one analysis or one parameter write through the same engine,
// sequence and serial component as the window, on Qt's event loop.
#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/acquisition.h"
#include "sequence/analysissequence.h"
#include "bode/chart.h"
#include "files/bodfile.h"
#include "files/save.h"
#include "link/amplink.h"
#include "link/paramwrite.h"
#include "platform/atomicfile.h"
#include "platform/handover.h"
#include "platform/qttimer.h"
#include "platform/settingsstore.h"
#include "serial/serialport.h"
#include "serial/servoset.h"
#include "tools/cli/commands.h"

namespace vx::cli {

namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr, "vexolan-cli: %s\n", message.c_str());
  return kUsage;
}

std::optional<std::map<std::string, std::string>> ParseOptions(const std::vector<std::string>& args,
                                                                const std::vector<std::string>& allowed,
                                                                std::string& error) {
  std::map<std::string, std::string> options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool known = false;
    for (const auto& name : allowed) known = known || name == a;
    if (!known) {
      error = a.size() > 1 && a[0] == '-' ? "unknown option " + a : "unexpected argument " + a;
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = a + " needs a value";
      return std::nullopt;
    }
    if (options.count(a)) {
      error = a + " given twice";
      return std::nullopt;
    }
    options[a] = args[++i];
  }
  return options;
}

std::optional<long long> WholeNumber(const std::string& text) {
  long long v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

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

std::optional<LinkOptions> ReadLinkOptions(const std::map<std::string, std::string>& o, std::string& error) {
  LinkOptions l;
  const auto port = o.find("--port");
  if (port == o.end()) {
    error = "--port PORT is required (COM1..COM8 or a device path)";
    return std::nullopt;
  }
  l.port = port->second;
  const bool comName = l.port.size() == 4 && l.port.rfind("COM", 0) == 0 && l.port[3] >= '1' && l.port[3] <= '8';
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
    const auto v = WholeNumber(it->second);
    if (!v || (*v != 9600 && *v != 19200 && *v != 38400)) {
      error = "--baud takes 9600, 19200 or 38400";
      return std::nullopt;
    }
    l.baud = static_cast<int>(*v);
  }
  if (const auto it = o.find("--station"); it != o.end()) {
    const auto v = WholeNumber(it->second);
    if (!v || *v < 1 || *v > 31) {
      error = "--station takes a whole number from 1 to 31";
      return std::nullopt;
    }
    l.station = static_cast<int>(*v);
  }
  if (const auto it = o.find("--timeout-ms"); it != o.end()) {
    const auto v = WholeNumber(it->second);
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

// The window as a terminal sees it: progress texts on stdout, operator messages on stderr,
// the chart drawn off screen.
class TerminalView : public LinkView {
 public:
  void ShowWarning(const std::string& text) override {
    std::fprintf(stderr, "%s\n", Oneline(text).c_str());
    std::fflush(stderr);
    status = IsAmplifierStatus(text) ? kStatusEnded : kLinkFailure;
  }
  void ShowInformation(const std::string& text) override {
    std::printf("%s\n", Oneline(text).c_str());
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
  void ProgressStepIt() override {}
  bool LoadButtonGlyph(const std::string&) override { return true; }
  void EnableSave() override {}
  void EnablePrint() override {}
  void EnableCursorFrequencyWrite() override {}
  void SetCaption(const std::string&) override {}
  ExcitationConditions ReadExcitationControls() override { return conditions; }
  std::string CursorFrequencyText() override { return frequencyText; }
  int FrequencyTargetIndex() override { return frequencyTarget; }
  int DepthTargetIndex() override { return depthTarget; }
  int DepthValue() override { return depth; }
  void DrawChartFrame() override {
    if (chart) chart->DrawChartFrame();
  }
  void PlotResponse(const std::vector<ChartSegment>& segments) override {
    if (chart) chart->DrawSegments(segments);
  }
  void PlaceCursor() override {}

  // A message box's "\r\n" as one line break.
  static std::string Oneline(std::string s) {
    for (std::size_t p; (p = s.find("\r\n")) != std::string::npos;) s.replace(p, 2, "\n");
    return s;
  }

  static constexpr int kStatusEnded = 3;
  static constexpr int kLinkFailure = 2;
  int status = kOk;
  ExcitationConditions conditions{0, 50, 3, 0};
  std::string frequencyText = "0";
  int frequencyTarget = 0, depthTarget = 0, depth = 0;
  BodeChart* chart = nullptr;
};

// Everything one transaction needs, wired as the window wires it.
struct LinkRun {
  explicit LinkRun(const LinkOptions& o)
      : notifier(handover), component(MakeAmplifierPort(handover)), link(*component, timers, view, session),
        sequence(link, timers), writer(link) {
    component->portName = o.port;
    component->baudRate = o.baud;
    link.State().StationNumber = o.station;
    link.State().ResponseTimeoutMs = o.timeoutMs;
  }

  // Runs the event loop until no transaction is under way and the port is closed (a line
  // error keeps it open for the latch).
  void RunUntilDone() {
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [this] {
      if (!link.Busy() && !link.ClosePending() && !component->IsOpen()) QCoreApplication::quit();
    });
    check.start(2);
    QCoreApplication::exec();
  }

  HandOver handover;
  HandOverNotifier notifier;
  std::unique_ptr<SerialPort> component;
  QtTimerSource timers;
  TerminalView view;
  Session session;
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
  struct sigaction oldInt_ {}, oldTerm_ {};
};

bool WritePng(const QImage& image, const std::string& path, std::string& error) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) {
    error = "cannot encode the chart as PNG";
    return false;
  }
  return WriteFileAtomically(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())), error);
}

}  // namespace

int Measure(const std::vector<std::string>& args, int argc, char** argv) {
  std::string error;
  const auto o = ParseOptions(args,
                              {"--port", "--baud", "--station", "--timeout-ms", "--mode", "--torque", "--stroke",
                               "--notch", "-o", "--raw", "--png"},
                              error);
  if (!o) return Usage(error);
  const auto link = ReadLinkOptions(*o, error);
  if (!link) return Usage(error);
  if (!o->count("-o")) return Usage("measure needs -o OUT.bod|OUT.csv");
  const std::string out = o->at("-o");
  if (FormatForPath(out) == SaveFormat::Refused) return Usage(out + ": the extension must be bod, BOD, csv or CSV");
  const std::string raw = o->count("--raw") ? o->at("--raw") : "";
  const std::string png = o->count("--png") ? o->at("--png") : "";
  if (!png.empty()) {
    const auto dot = png.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : png.substr(dot + 1);
    if (ext != "png" && ext != "PNG") return Usage(png + ": the extension must be png");
  }

  // The excitation controls' ranges and the values the window opens with.
  struct Field {
    const char* option;
    long long min, max, fallback;
  };
  const Field fields[] = {{"--mode", 0, 1, 0}, {"--torque", 1, 200, 50}, {"--stroke", 1, 30, 3}, {"--notch", 0, 1, 0}};
  std::int32_t values[4];
  for (int i = 0; i < 4; ++i) {
    values[i] = static_cast<std::int32_t>(fields[i].fallback);
    const auto it = o->find(fields[i].option);
    if (it == o->end()) continue;
    const auto v = WholeNumber(it->second);
    if (!v || *v < fields[i].min || *v > fields[i].max)
      return Usage(std::string(fields[i].option) + " takes a whole number from " + std::to_string(fields[i].min) +
                   " to " + std::to_string(fields[i].max));
    values[i] = static_cast<std::int32_t>(*v);
  }

  const auto app = StartGui(argc, argv);
  BodeChart chart;
  LinkRun run(*link);
  run.view.conditions = {values[0], values[1], values[2], values[3]};
  run.view.chart = &chart;

  bool interrupted = false;
  SignalRoute route([&] {
    // Like a stop click, but never a start: in Idle with no identification read out there is
    // nothing to stop (the latch after a line error simply runs out).
    if (!run.link.Busy() || run.link.State().SequenceState == SequenceState::WritingParameter) return;
    if (!interrupted) std::fprintf(stderr, "vexolan-cli: interrupted, stopping the analysis\n");
    interrupted = true;
    if (!run.link.State().StopRequested && run.link.State().SequenceState != SequenceState::Stopping)
      run.sequence.BitBtn1Click();
  });

  run.sequence.BitBtn1Click();
  run.RunUntilDone();

  if (run.view.status != kOk) return run.view.status;
  if (run.session.ResultUnsaved != 1) return interrupted ? 130 : TerminalView::kLinkFailure;

  BodFile file;
  file.points = run.session.BodeResultSet.PlottedPoints;
  file.conditions = run.session.ExcitationConditions;
  file.ampId = run.session.AmpIdCode;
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
  if (!raw.empty() && !WriteFileAtomically(raw, FormatAcquisitionTable(run.session.AcquisitionBuffer), error)) {
    std::fprintf(stderr, "vexolan-cli: cannot create %s: %s\n", raw.c_str(), error.c_str());
    status = kBadInput;
  }
  if (!png.empty() && !WritePng(chart.ChartBitmap(), png, error)) {
    std::fprintf(stderr, "vexolan-cli: cannot create %s: %s\n", png.c_str(), error.c_str());
    status = kBadInput;
  }
  return status;
}

int Write(const std::vector<std::string>& args, int argc, char** argv) {
  std::string error;
  const auto o = ParseOptions(args, {"--port", "--baud", "--station", "--timeout-ms", "--param", "--value"}, error);
  if (!o) return Usage(error);
  const auto link = ReadLinkOptions(*o, error);
  if (!link) return Usage(error);
  if (!o->count("--param") || !o->count("--value")) return Usage("write needs --param NAME and --value V");
  static const std::vector<std::string> kFrequencyNames = {"notch1-freq", "notch2-freq", "antires0",
                                                           "antires1",    "antires2",    "antires3"};
  static const std::vector<std::string> kDepthNames = {"notch1-depth", "notch2-depth"};
  const std::string name = o->at("--param"), value = o->at("--value");
  int frequencyTarget = -1, depthTarget = -1;
  for (int i = 0; i < 6; ++i)
    if (name == kFrequencyNames[static_cast<std::size_t>(i)]) frequencyTarget = i;
  for (int i = 0; i < 2; ++i)
    if (name == kDepthNames[static_cast<std::size_t>(i)]) depthTarget = i;
  if (frequencyTarget < 0 && depthTarget < 0)
    return Usage("--param takes notch1-freq, notch2-freq, antires0..antires3, notch1-depth or notch2-depth");

  int depth = 0;
  if (frequencyTarget >= 0) {
    std::uint64_t scaled = 0;
    const auto e = ScaledFrequencyValue(value, FrequencyTarget(frequencyTarget)->scale, scaled);
    if (e != ValueError::None)
      return Usage("--value takes a frequency in Hz such as 123.4" +
                   std::string(e == ValueError::OutOfRange ? " (not negative, at most 8 digits once scaled)" : ""));
  } else {
    const auto v = WholeNumber(value);
    if (!v || *v < 0 || *v > 40) return Usage("--value takes a depth in dB, a whole number from 0 to 40");
    depth = static_cast<int>(*v);
  }

  const auto app = StartGui(argc, argv);
  LinkRun run(*link);
  run.view.frequencyText = value;
  run.view.frequencyTarget = std::max(frequencyTarget, 0);
  run.view.depthTarget = std::max(depthTarget, 0);
  run.view.depth = depth;
  // A write is one request and ends by its reply or its time-out: an interrupt waits for that.
  SignalRoute route([] { std::fprintf(stderr, "vexolan-cli: waiting for the amplifier's answer\n"); });
  if (frequencyTarget >= 0)
    run.writer.Button1Click();
  else
    run.writer.Button2Click();
  run.RunUntilDone();
  return run.view.status;
}

}  // namespace vx::cli
