// The request/reply engine: one transaction at a time between Vexolan and the amplifier.
// Opens and closes the port, sends the requests, waits for one reply of a known length,
// examines it, arms the pause before the next step, and ends a transaction on a time-out, a
// line error or a reply of the wrong length, and a parameter write after the pause that follows
// its answer. Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "analysis/conditions.h"
#include "link/frames.h"
#include "link/linkobserver.h"
#include "link/outcome.h"
#include "platform/timer.h"
#include "serial/packetport.h"

namespace vx {

enum class SequenceState : std::int32_t { Idle = 0, Analysing = 1, Stopping = 2, WritingParameter = 3 };
enum class ReplyKind { Plain, DataBlock, ParameterWrite };

struct LinkState {
    SequenceState sequenceState = SequenceState::Idle;
    std::int32_t sequenceStep = 0;
    std::int32_t expectedReplyLength = 0;
    ReplyKind replyKind = ReplyKind::Plain;
    bool stopRequested = false;
    bool errorLatch = false;  // a line error was reported; the port stays open until it expires
};

// Set by the communication settings.
struct LinkSettings {
    std::int32_t stationNumber = 1;
    std::int32_t replyTimeoutMs = 500;
};

class AmpLink {
public:
    AmpLink(PacketPort& port, TimerSource& timers, LinkObserver& observer);
    ~AmpLink();
    AmpLink(const AmpLink&) = delete;
    AmpLink& operator=(const AmpLink&) = delete;

    // Read only: the link alone changes its state, the sequence through the calls below.
    const LinkState& State() const { return state_; }
    LinkSettings& Settings() { return settings_; }

    // Called when the pause after a reply has elapsed, once SequenceStep has advanced: the
    // analysis sequence's step routine. After a write's pause it comes once the link has ended
    // the write, so that whoever watches the steps sees that end.
    std::function<void()> StepCallback;
    // Called with every data reply (status query, block read) that raised no abort condition.
    std::function<void(const RxFrame& reply)> DataReplyCallback;

    // Opens the port for a transaction; false when that failed (the operator was told).
    [[nodiscard]] bool OpenPort();
    // Closes the port; from inside a handler of the port the port closes once it has returned.
    void ClosePort();

    // A stop click during an analysis: it takes effect at the next reply.
    void RequestStop() { state_.stopRequested = true; }
    // The end of an analysis or of its wind-down; closing the port is the caller's.
    void ReturnToIdle() {
        state_.sequenceState = SequenceState::Idle;
        state_.sequenceStep = 0;
        ReportActivitySoon();
    }

    void SendCannedCommand(int k);
    void SendExcitationStart(int run, const ExcitationConditions& conditions);
    void SendStatusQuery();
    void SendBlockRead(std::uint8_t item, int block);
    // Steps 2 to 6 of a parameter write, once the port is open.
    void SendParameterWrite(int parameter, std::uint8_t flag, std::uint32_t bcdValue);

    // The port's handlers and the timers' expiries.
    void OnReply();
    void OnLineError();
    void OnReplyTimeout();
    void OnPauseElapsed();
    void OnErrorLatchExpired();

    // Alarm, stroke or emergency-stop bits in the reply: the outcome is reported and the
    // wind-down begins. True when one was set.
    bool CheckAbortStatus();

    // Tells the observer whether an analysis runs; whatever goes wrong showing it, the path that
    // reports it goes on.
    void ReportRunning(bool running);
    // Has LinkActivity told once the calls under way have returned.
    void ReportActivitySoon();

    // A request has gone out and its reply has neither arrived nor been given up.
    bool ReplyOutstanding() const { return replyOutstanding_; }
    // The identification read of a new analysis is outstanding (the state is still Idle).
    bool IdentificationPending() const {
        return replyOutstanding_ && state_.sequenceState == SequenceState::Idle;
    }
    // An analysis or a parameter write is under way.
    bool Busy() const { return state_.sequenceState != SequenceState::Idle || replyOutstanding_; }

    OneShotTimer& ReplyTimer() { return *replyTimer_; }
    OneShotTimer& PauseTimer() { return *pauseTimer_; }
    OneShotTimer& ErrorLatchTimer() { return *errorLatchTimer_; }

    LinkObserver& Observer() { return observer_; }

private:
    void SendRequest(int length);
    void StopStepTimers();
    void EndTransactionOnFailure(LinkOutcome outcome);
    void PrepareReply(int length, ReplyKind kind);
    void EndTransaction(LinkOutcome outcome);

    PacketPort& port_;
    TimerSource& timers_;
    LinkObserver& observer_;
    LinkState state_;
    LinkSettings settings_;
    TxFrame request_{};
    RxFrame reply_{};
    std::unique_ptr<OneShotTimer> replyTimer_;
    std::unique_ptr<OneShotTimer> pauseTimer_;
    std::unique_ptr<OneShotTimer> errorLatchTimer_;

    bool replyOutstanding_ = false;
    bool activityDue_ = false;
    // What a posted report reaches: the link while it lives, nothing after.
    std::shared_ptr<AmpLink*> self_;
};

}  // namespace vx
