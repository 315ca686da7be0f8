// The request/reply engine: one transaction at a time between Vexolan and the amplifier.
// Opens and closes the port, sends the requests its client builds, waits for one reply of a
// known length and hands it to the client, arms the pause the client asks for, and ends a
// transaction itself on a time-out, a line error or a reply of the wrong length. What a reply
// means, the steps and their pauses are the client's: the analysis sequence or a parameter
// write. Everything runs on the main thread.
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

struct LinkState {
    std::int32_t expectedReplyLength = 0;
    bool errorLatch = false;  // a line error was reported; the port stays open until it expires
};

// Whose transaction is under way: the analysis sequence or a parameter write.
class LinkClient {
public:
    virtual ~LinkClient() = default;
    // The reply of the expected length to the client's last request. The client reports its
    // outcome and then sends the next request, arms a pause or ends its transaction.
    virtual void Answered(const RxFrame& reply) = 0;
    // The pause armed after an answer has elapsed.
    virtual void PauseElapsed() = 0;
    // The link ended the transaction on a failure; the client returns to rest.
    virtual void Failed() = 0;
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

    const LinkState& State() const { return state_; }
    LinkSettings& Settings() { return settings_; }

    // Opens the port for a transaction of client; false when that failed (the operator was
    // told). The transaction lasts until End or a failure.
    [[nodiscard]] bool Begin(LinkClient& client);
    // Closes the port; asked inside a handler of the port, it closes once that has returned.
    void ClosePort();
    // The client's transaction is over (the client has closed the port first).
    void End();
    // The client whose transaction is under way; none at rest.
    const LinkClient* Client() const { return client_; }

    void SendCannedCommand(int k);
    void SendExcitationStart(int run, const ExcitationConditions& conditions);
    void SendStatusQuery();
    void SendBlockRead(std::uint8_t item, int block);
    void SendParameterWrite(int parameter, std::uint8_t flag, std::uint32_t bcdValue);
    // After an answer: the client's PauseElapsed once ms have passed.
    void Pause(int ms);
    // One request's outcome, as its client judged the answer.
    void Report(LinkOutcome outcome);

    // The port's handlers and the timers' expiries.
    void OnReply();
    void OnLineError();
    void OnReplyTimeout();
    void OnPauseElapsed();
    void OnErrorLatchExpired();

    // Tells the observer whether an analysis runs; whatever goes wrong showing it, the path that
    // reports it goes on.
    void ReportRunning(bool running);
    // Has LinkActivity told once the calls under way have returned.
    void ReportActivitySoon();

    // A transaction is under way (or a reply is still awaited).
    bool Busy() const { return client_ != nullptr || replyOutstanding_; }

    OneShotTimer& ReplyTimer() { return *replyTimer_; }
    OneShotTimer& PauseTimer() { return *pauseTimer_; }

    LinkObserver& Observer() { return observer_; }

private:
    void SendRequest(int length, int replyLength);
    void StopStepTimers();
    // Ends the client's transaction on a failure, as the order of the reports requires.
    void FailClient();

    PacketPort& port_;
    TimerSource& timers_;
    LinkObserver& observer_;
    LinkClient* client_ = nullptr;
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
