// The amplifier as the window and vexolan-cli use it: the serial port, the engine on it, the
// analysis sequence and the parameter writes, wired once. Everything they report goes to one
// observer, whose LinkActivity tells every end, so that no front end has to look.
#pragma once

#include <memory>

#include "bode/resultset.h"
#include "link/amplink.h"
#include "link/paramwrite.h"
#include "platform/fdwatch.h"
#include "platform/timer.h"
#include "sequence/analysisobserver.h"
#include "sequence/analysissequence.h"
#include "serial/serialport.h"

namespace vx {

class AmplifierSession {
public:
    // timers and watches: the event loop (Qt's, or a test's virtual clock). resolve: port name to
    // device path (default: the settings store's). line: what the engine talks through instead
    // of the serial port, for tests; the serial port is made and configured all the same.
    AmplifierSession(TimerSource& timers, FdWatchSource& watches, AnalysisObserver& observer,
                     BodeResultSet& result, SerialPort::PortResolver resolve = {},
                     PacketPort* line = nullptr);
    ~AmplifierSession();
    AmplifierSession(const AmplifierSession&) = delete;
    AmplifierSession& operator=(const AmplifierSession&) = delete;

    // The amplifier's port; its name and speed are the caller's to set.
    SerialPort& Port() { return *port_; }
    const SerialPort& Port() const { return *port_; }
    AmpLink& Link() { return link_; }
    const AmpLink& Link() const { return link_; }
    AnalysisSequence& Sequence() { return sequence_; }
    ParameterWriter& Writer() { return writer_; }

    // No transaction under way and the port closed.
    bool AtRest() const { return !link_.Busy() && !line_.IsOpen(); }

private:
    std::unique_ptr<SerialPort> port_;
    PacketPort& line_;
    AmpLink link_;
    AnalysisSequence sequence_;
    ParameterWriter writer_;
};

}  // namespace vx
