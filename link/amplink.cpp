/*
 * Carries one request and its reply at a time over the packet port for the client that Begin
 * records. The Send functions build a frame in request_ and go through SendRequest, which notes
 * the expected length and starts the reply timer; OnReply, OnReplyTimeout or OnLineError then ends
 * the wait. A reply of the right length goes to the client's Answered, while the failure paths
 * detach the client, call its Failed and report the outcome. replyOutstanding_ decides whether
 * incoming bytes count as an answer, and the error latch holds back repeated line errors until its
 * timer closes the port.
 */
#include "link/amplink.h"

#include <algorithm>
#include <array>
#include <utility>

#include "link/frames.h"

namespace vx {

namespace {

// One byte more than RxFrame holds; OnReply clamps its read to this size.
constexpr int kReceiveWorkSize = 257;
constexpr int kLatchMs = 3000;

}  // namespace

AmpLink::AmpLink(PacketPort& port, TimerSource& timers, LinkObserver& observer)
    : port_(port),
      timers_(timers),
      observer_(observer),
      replyTimer_(timers.CreateTimer()),
      pauseTimer_(timers.CreateTimer()),
      errorLatchTimer_(timers.CreateTimer()),
      self_(std::make_shared<AmpLink*>(this)) {
    replyTimer_->setEnabled(false);
    pauseTimer_->setEnabled(false);
    pauseTimer_->setInterval(2000);
    errorLatchTimer_->setEnabled(false);
    errorLatchTimer_->setInterval(kLatchMs);
    replyTimer_->onTimer = [this] { OnReplyTimeout(); };
    pauseTimer_->onTimer = [this] { OnPauseElapsed(); };
    errorLatchTimer_->onTimer = [this] { OnErrorLatchExpired(); };
    // Hooked up last, when the timers and the state that the handlers use already exist.
    port_.SetHandlers([this] { OnReply(); }, [this] { OnLineError(); });
}

// The handlers capture this, so the port must drop them before the link is gone.
AmpLink::~AmpLink() { port_.SetHandlers({}, {}); }

// Folds several changes into one report: while one is posted, further calls return at once.
// Callers may ask before they change anything, since Busy and IsOpen are read only when the posted
// call runs.
void AmpLink::ReportActivitySoon() {
    if (std::exchange(activityDue_, true)) return;
    timers_.Post([self = std::weak_ptr<AmpLink*>(self_)] {
        const auto alive = self.lock();
        if (!alive) return;
        AmpLink& link = **alive;
        // Cleared before the observer is called, so a change made from inside LinkActivity posts a
        // new report instead of being swallowed.
        link.activityDue_ = false;
        link.observer_.LinkActivity(link.Busy(), link.port_.IsOpen());
    });
}

void AmpLink::Report(LinkOutcome outcome) {
    ReportActivitySoon();
    observer_.TransactionEnded(outcome);
}

// A failed open gets one close and one more try. If that fails too, client_ is not set and Failed
// is not called; the false result is how the caller learns of it.
bool AmpLink::Begin(LinkClient& client) {
    if (!port_.Open()) {
        port_.Close();
        if (!port_.Open()) {
            Report(LinkOutcome::PortFailure);
            return false;
        }
    }
    // A fresh, purged port: nothing outstanding on it.
    replyOutstanding_ = false;
    // A latch left from an earlier line error would otherwise expire during this transaction and
    // close the port under it.
    errorLatchTimer_->setEnabled(false);
    state_.errorLatch = false;
    client_ = &client;
    return true;
}

void AmpLink::End() {
    ReportActivitySoon();
    client_ = nullptr;
}

void AmpLink::ClosePort() {
    ReportActivitySoon();
    replyOutstanding_ = false;
    port_.Close();
}

// client_ is cleared before the call, so Failed finds the link without a client and anything it
// begins is not wiped afterwards. At rest nothing happens.
void AmpLink::FailClient() {
    LinkClient* client = std::exchange(client_, nullptr);
    if (client) client->Failed();
}

// The length and the outstanding flag are set before the write, so a reply is judged against this
// request however soon it comes. The time-out is read from the settings on each send, so a changed
// value applies from the next request.
void AmpLink::SendRequest(int length, int replyLength) {
    ReportActivitySoon();
    state_.expectedReplyLength = replyLength;
    port_.SetPacketSize(replyLength);
    replyOutstanding_ = true;
    port_.Write(request_.data(), length);
    replyTimer_->setInterval(settings_.replyTimeoutMs);
    replyTimer_->setEnabled(true);
}

void AmpLink::SendCannedCommand(int k) {
    SendRequest(BuildCannedRequest(request_, k, settings_.stationNumber), CannedReplyLength(k));
}

void AmpLink::SendExcitationStart(int run, const ExcitationConditions& conditions) {
    SendRequest(BuildExcitationStart(request_, run, conditions, settings_.stationNumber), kPlainReplyLength);
}

void AmpLink::SendStatusQuery() {
    SendRequest(BuildStatusQuery(request_, settings_.stationNumber), kPlainReplyLength);
}

// The expected length follows the block: 2 * 40 + 29 = 109 bytes for blocks 1 and 2, 125 for block
// 3.
void AmpLink::SendBlockRead(std::uint8_t item, int block) {
    SendRequest(BuildBlockRead(request_, item, block, settings_.stationNumber), BlockReplyLength(block));
}

void AmpLink::SendParameterWrite(int parameter, std::uint8_t flag, std::uint32_t bcdValue) {
    SendRequest(BuildParameterWrite(request_, parameter, flag, bcdValue, settings_.stationNumber),
                kPlainReplyLength);
}

void AmpLink::Pause(int ms) {
    pauseTimer_->setInterval(ms);
    pauseTimer_->setEnabled(true);
}

void AmpLink::StopStepTimers() {
    replyTimer_->setEnabled(false);
    pauseTimer_->setEnabled(false);
    replyTimer_->setInterval(settings_.replyTimeoutMs);
}

void AmpLink::ReportRunning(bool running) {
    try {
        observer_.RunningChanged(running);
    } catch (...) {
        // Showing it is decoration (a button's picture): whatever went wrong, the path goes on.
    }
}

void AmpLink::OnReply() {
    replyTimer_->setEnabled(false);

    std::array<std::uint8_t, kReceiveWorkSize> work{};
    // The bytes are read before deciding whether they are wanted, so that unasked ones do not stay
    // in the port to be mixed with the next reply.
    const std::int32_t count = port_.BytesAvailable();
    const int take = std::clamp(count, 0, kReceiveWorkSize);
    if (take > 0) port_.Read(work.data(), take);

    // Nothing was asked: a late reply after a line error or a time-out, or noise. It must not
    // be taken for the answer to anything, least of all an identification read.
    if (!replyOutstanding_) return;

    if (count != state_.expectedReplyLength) {
        if (state_.errorLatch) return;
        // The warning first, then the transaction ends and the port closes.
        replyOutstanding_ = false;
        // Both timers stop before the report because its message box can stay open while timers
        // run, and an expiry would then act on a transaction that is ending.
        StopStepTimers();
        Report(LinkOutcome::WrongLength);
        observer_.HideProgress();
        ReportRunning(false);
        FailClient();
        ClosePort();
        return;
    }
    replyOutstanding_ = false;
    // Here count equals the expected length, at most 125, so it fits reply_. Bytes beyond count
    // keep what an earlier reply left there.
    std::copy(work.begin(), work.begin() + count, reply_.begin());
    if (client_) client_->Answered(reply_);
}

void AmpLink::OnPauseElapsed() {
    // Disabled before the client is called, since PauseElapsed may arm the next pause and
    // disabling afterwards would cancel it.
    pauseTimer_->setEnabled(false);
    if (client_) client_->PauseElapsed();
}

// Sends canned request 1 as a parting command and does not wait for its answer. SendRequest starts
// the reply timer and sets the outstanding flag, so both are undone straight after, before the
// port closes and the time-out is reported.
void AmpLink::OnReplyTimeout() {
    SendCannedCommand(1);
    replyTimer_->setEnabled(false);
    replyTimer_->setInterval(settings_.replyTimeoutMs);
    replyOutstanding_ = false;
    ClosePort();
    Report(LinkOutcome::TimedOut);
    observer_.HideProgress();
    ReportRunning(false);
    FailClient();
}

// The first error ends the transaction but leaves the port open; OnErrorLatchExpired closes it.
// Further errors while latched only set the latch timer again, without another message.
void AmpLink::OnLineError() {
    if (state_.errorLatch) {
        errorLatchTimer_->setInterval(kLatchMs);
        errorLatchTimer_->setEnabled(true);
        return;
    }
    replyOutstanding_ = false;
    replyTimer_->setEnabled(false);
    pauseTimer_->setEnabled(false);
    state_.errorLatch = true;
    errorLatchTimer_->setInterval(kLatchMs);
    errorLatchTimer_->setEnabled(true);
    // At rest before the message: the latch holds the port, not the transaction.
    FailClient();
    Report(LinkOutcome::LineError);
    observer_.HideProgress();
    ReportRunning(false);
}

void AmpLink::OnErrorLatchExpired() {
    errorLatchTimer_->setEnabled(false);
    state_.errorLatch = false;
    ClosePort();
}

}  // namespace vx
