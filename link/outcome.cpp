/*
 * Sorts a transaction's outcome by plain switches, once into its operator text and once into each
 * of two groups: the amplifier's own status, and failures of the line or port. No outcome is in
 * both groups, and Answered, Stopped and Written are in neither.
 */
#include "link/outcome.h"

#include "link/messages.h"

namespace vx {

const char* OutcomeText(LinkOutcome outcome) {
    switch (outcome) {
    case LinkOutcome::Answered:
    case LinkOutcome::Stopped:
        return nullptr;
    case LinkOutcome::Written:
        return kMsgWriteDone;
    case LinkOutcome::Alarm:
        return kMsgAlarm;
    case LinkOutcome::StrokeExceeded:
        return kMsgStroke;
    case LinkOutcome::EmergencyStop:
        return kMsgEmergency;
    case LinkOutcome::OutOfRange:
        return kMsgWriteRange;
    case LinkOutcome::NotWritable:
        return kMsgWriteLocked;
    case LinkOutcome::TimedOut:
        return kMsgTimeout;
    case LinkOutcome::LineError:
        return kMsgLineError;
    case LinkOutcome::WrongLength:
        return kMsgWrongLength;
    case LinkOutcome::PortFailure:
        return kMsgPortOpenFailed;
    }
    // The switch names each enumerator and has no default, so only a value cast from outside the
    // enum gets here, and a compiler that warns of unhandled enumerators can point at a new one.
    return nullptr;
}

bool IsAmplifierStatus(LinkOutcome outcome) {
    switch (outcome) {
    case LinkOutcome::Alarm:
    case LinkOutcome::StrokeExceeded:
    case LinkOutcome::EmergencyStop:
    case LinkOutcome::OutOfRange:
    case LinkOutcome::NotWritable:
        return true;
    default:
        return false;
    }
}

bool IsLinkFailure(LinkOutcome outcome) {
    switch (outcome) {
    case LinkOutcome::TimedOut:
    case LinkOutcome::LineError:
    case LinkOutcome::WrongLength:
    case LinkOutcome::PortFailure:
        return true;
    default:
        return false;
    }
}

}  // namespace vx
