// The link as the window wires it (serial port, Qt timers and descriptor watch) against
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

#include "link/paramwrite.h"
#include "platform/qttimer.h"
#include "sequence/amplifiersession.h"
#include "sequence/analysissequence.h"
#include "serial/serialport.h"
#include "tests/support/linkrig.h"
#include "tests/support/process.h"

namespace vx::test {

// Reply time-outs on the real clock, for a machine that may be busy with other work (a build,
// a sanitizer run beside it). Where no time-out is meant to fire: one that no reply comes near,
// however slow the machine.
inline constexpr int kReplyTimeoutMs = 5000;
// Where a case waits for the time-out to fire (no reply, a short one, a late one): still far
// above what any reply takes on a busy machine, yet short enough that those cases do not drag.
// A late reply in such a case comes 5000 ms after its request, 3 s past this time-out.
inline constexpr int kFiringReplyTimeoutMs = 2000;

// A simulated amplifier on its pty, driven through its control channel.
struct Amp {
    explicit Amp(std::vector<std::string> args = {}) : proc(AMPSIM_EXE, std::move(args)) {
        path = proc.ReadLine(20000).value_or("");
    }
    Process proc;
    std::string path;
};

struct LiveLink {
    explicit LiveLink(const std::string& device, int timeoutMs = kReplyTimeoutMs)
        : session(timers, watches, view, result),
          serialPort(&session.Port()),
          link(session.Link()),
          sequence(session.Sequence()),
          writer(session.Writer()) {
        serialPort->portName = device;
        serialPort->line.baudRate = 38400;
        link.Settings().replyTimeoutMs = timeoutMs;
    }
    // Runs the event loop until the session reports the transaction over and the port closed.
    bool RunUntilDone(int limitMs = 60000) {
        if (session.AtRest()) return true;
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        view.onActivity = [&](bool busy, bool portOpen) {
            if (!busy && !portOpen) loop.quit();
        };
        limit.start(limitMs);
        loop.exec();
        view.onActivity = nullptr;
        return session.AtRest();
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
        const auto& p = result.plottedPoints;
        for (int i = 0; i <= result.lastPlottedIndex; ++i) {
            const auto& q = p[static_cast<std::size_t>(i)];
            if (q.frequency >= lo && q.frequency <= hi &&
                (best < 0 || q.gain > p[static_cast<std::size_t>(best)].gain))
                best = i;
        }
        return best;
    }

    QtFdWatchSource watches;
    QtTimerSource timers;
    RecordingView view;
    BodeResultSet result{};
    AmplifierSession session;
    SerialPort* serialPort;
    AmpLink& link;
    AnalysisSequence& sequence;
    ParameterWriter& writer;
};

}  // namespace vx::test
