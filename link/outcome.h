// How one request of the engine ended, or a transaction that could not begin, and the operator
// message each ending brings.
#pragma once

namespace vx {

enum class LinkOutcome {
    Answered,  // the reply came and ends nothing: the analysis goes on
    Stopped,   // the reply came after a stop click: the wind-down begins
    Written,   // the amplifier took the parameter write
    // Status bits of an analysis reply: the wind-down begins.
    Alarm,
    StrokeExceeded,
    EmergencyStop,
    // The amplifier refused the parameter write.
    OutOfRange,
    NotWritable,
    // The transaction ends without its reply; the port closes.
    TimedOut,
    LineError,    // a framing, parity or overrun error, or the device went away
    WrongLength,  // a reply of another length than awaited
    PortFailure,  // the port could not be opened; no request went out
};

inline constexpr int kLinkOutcomeCount = 12;

// The operator message of an outcome; null for the two that bring none.
const char* OutcomeText(LinkOutcome outcome);

// The amplifier's status ended the analysis or refused the write.
bool IsAmplifierStatus(LinkOutcome outcome);
// The line or the port failed the transaction.
bool IsLinkFailure(LinkOutcome outcome);

}  // namespace vx
