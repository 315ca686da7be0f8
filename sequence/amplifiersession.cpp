/*
 * Wires port, link, sequence and writer together, and detaches the port's handlers before these
 * members are destroyed.
 */
#include "sequence/amplifiersession.h"

#include <utility>

namespace vx {

// Members initialize in declaration order: port_ exists before line_ may bind to it, and link_
// before its users.
AmplifierSession::AmplifierSession(TimerSource& timers, FdWatchSource& watches, AnalysisObserver& observer,
                                   BodeResultSet& result, SerialPort::PortResolver resolve, PacketPort* line)
    : port_(MakeAmplifierPort(watches, {}, std::move(resolve))),
      line_(line ? *line : *port_),
      link_(line_, timers, observer),
      sequence_(link_, timers, observer, result),
      writer_(link_) {}

AmplifierSession::~AmplifierSession() {
    // Closed while the engine its handlers call still exists.
    port_->onPacket = nullptr;
    port_->onLineError = nullptr;
    port_->Close();
}

}  // namespace vx
