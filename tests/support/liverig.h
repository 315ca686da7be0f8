// The link as the window wires it (serial component, watcher, Qt timers) against
// vexolan-ampsim on a pseudo-terminal.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sequence/analysissequence.h"
#include "link/paramwrite.h"
#include "platform/handover.h"
#include "platform/qttimer.h"
#include "serial/serialport.h"
#include "tests/support/linkrig.h"
#include "tests/support/process.h"

namespace vx::test {

// A simulated amplifier on its pty, driven through its control channel.
struct Amp {
  explicit Amp(std::vector<std::string> args = {}) : proc(AMPSIM_EXE, std::move(args)) {
    path = proc.ReadLine(5000).value_or("");
  }
  Process proc;
  std::string path;
};

struct LiveLink {
  explicit LiveLink(const std::string& device, int timeoutMs = 200)
      : notifier(handover),
        component(MakeAmplifierPort(handover)),
        link(*component, timers, view, session),
        sequence(link, timers),
        writer(link) {
    component->portName = device;
    component->baudRate = 38400;
    link.State().ResponseTimeoutMs = timeoutMs;
    session.ToolFolder = "/nonexistent/Parmtool/";
  }
  // Runs the event loop until the transaction is over and the port closed.
  bool RunUntilDone(int limitMs = 20000) {
    return RunUntil([this] { return !link.Busy() && !link.ClosePending() && !component->IsOpen(); }, limitMs);
  }
  // Bounded: returns at the latest after limitMs.
  bool RunUntil(const std::function<bool()>& pred, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (pred() || std::chrono::steady_clock::now() > deadline) loop.quit();
    });
    check.start(2);
    if (!pred()) loop.exec();
    return pred();
  }

  // Index of the highest gain between lo and hi Hz in the plotted result; -1 when none.
  int PeakIndex(double lo, double hi) const {
    int best = -1;
    const auto& p = session.BodeResultSet.PlottedPoints;
    for (int i = 0; i <= session.BodeResultSet.LastPlottedIndex; ++i) {
      const auto& q = p[static_cast<std::size_t>(i)];
      if (q.Frequency >= lo && q.Frequency <= hi && (best < 0 || q.Gain > p[static_cast<std::size_t>(best)].Gain))
        best = i;
    }
    return best;
  }

  HandOver handover;
  HandOverNotifier notifier;
  std::unique_ptr<SerialPort> component;
  QtTimerSource timers;
  RecordingView view;
  Session session;
  AmpLink link;
  AnalysisSequence sequence;
  ParameterWriter writer;
};

}  // namespace vx::test
