#include "link/amplink.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "link/frames.h"
#include "link/messages.h"

namespace vx {

namespace {

constexpr int kReceiveWorkSize = 257;
constexpr int kLatchMs = 3000;
constexpr int kShortPauseMs = 20;

// Pause after the reply to a step of the analysis.
int PauseAfterStep(int step) {
    switch (step) {
    case 1:
    case 9:
    case 17:
        return 100;
    case 2:
    case 10:
        return 1000;
    case 18:
        return 2500;
    default:
        return kShortPauseMs;
    }
}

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
    replyTimer_->OnTimer = [this] { OnReplyTimeout(); };
    pauseTimer_->OnTimer = [this] { OnPauseElapsed(); };
    errorLatchTimer_->OnTimer = [this] { OnErrorLatchExpired(); };
    port_.SetHandlers([this] { OnReply(); }, [this] { OnLineError(); });
}

AmpLink::~AmpLink() { port_.SetHandlers({}, {}); }

void AmpLink::ReportActivitySoon() {
    if (std::exchange(activityDue_, true)) return;
    timers_.Post([self = std::weak_ptr<AmpLink*>(self_)] {
        const auto alive = self.lock();
        if (!alive) return;
        AmpLink& link = **alive;
        link.activityDue_ = false;
        link.observer_.LinkActivity(link.Busy(), link.port_.IsOpen());
    });
}

void AmpLink::EndTransaction(LinkOutcome outcome) {
    ReportActivitySoon();
    observer_.TransactionEnded(outcome);
}

bool AmpLink::OpenPort() {
    if (!port_.Open()) {
        port_.Close();
        if (!port_.Open()) {
            EndTransaction(LinkOutcome::PortFailure);
            state_.sequenceStep = 0;
            state_.sequenceState = SequenceState::Idle;
            return false;
        }
    }
    // A fresh, purged port: nothing outstanding on it, no stop pending.
    replyOutstanding_ = false;
    state_.stopRequested = false;
    errorLatchTimer_->setEnabled(false);
    state_.errorLatch = false;
    return true;
}

void AmpLink::ClosePort() {
    ReportActivitySoon();
    replyOutstanding_ = false;
    port_.Close();
}

void AmpLink::PrepareReply(int length, ReplyKind kind) {
    state_.expectedReplyLength = length;
    port_.SetPacketSize(length);
    state_.replyKind = kind;
}

void AmpLink::SendRequest(int length) {
    ReportActivitySoon();
    replyOutstanding_ = true;
    port_.Write(request_.data(), length);
    replyTimer_->setInterval(settings_.replyTimeoutMs);
    replyTimer_->setEnabled(true);
}

void AmpLink::SendCannedCommand(int k) {
    const int n = BuildCannedRequest(request_, k, settings_.stationNumber);
    PrepareReply(CannedReplyLength(k), ReplyKind::Plain);
    SendRequest(n);
}

void AmpLink::SendExcitationStart(int run, const ExcitationConditions& conditions) {
    const int n = BuildExcitationStart(request_, run, conditions, settings_.stationNumber);
    PrepareReply(kPlainReplyLength, ReplyKind::Plain);
    SendRequest(n);
}

void AmpLink::SendStatusQuery() {
    const int n = BuildStatusQuery(request_, settings_.stationNumber);
    PrepareReply(kPlainReplyLength, ReplyKind::DataBlock);
    SendRequest(n);
}

void AmpLink::SendBlockRead(std::uint8_t item, int block) {
    const int n = BuildBlockRead(request_, item, block, settings_.stationNumber);
    PrepareReply(BlockReplyLength(block), ReplyKind::DataBlock);
    SendRequest(n);
}

void AmpLink::SendParameterWrite(int parameter, std::uint8_t flag, std::uint32_t bcdValue) {
    PrepareReply(kPlainReplyLength, ReplyKind::ParameterWrite);
    state_.stopRequested = false;  // a stop is for an analysis, never for a write's reply
    state_.sequenceState = SequenceState::WritingParameter;
    const int n = BuildParameterWrite(request_, parameter, flag, bcdValue, settings_.stationNumber);
    SendRequest(n);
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
    const std::int32_t count = port_.BytesAvailable();
    const int take = std::clamp(count, 0, kReceiveWorkSize);
    if (take > 0) port_.Read(work.data(), take);

    // Nothing was asked: a late reply after a line error or a time-out, or noise. It must not
    // be taken for the answer to anything, least of all an identification read.
    if (!replyOutstanding_) return;

    if (count != state_.expectedReplyLength) {
        if (state_.errorLatch) return;
        EndTransactionOnFailure(LinkOutcome::WrongLength);
        ClosePort();
        return;
    }
    replyOutstanding_ = false;
    std::copy(work.begin(), work.begin() + count, reply_.begin());

    if (state_.stopRequested) {
        StopStepTimers();
        state_.stopRequested = false;
        state_.sequenceStep = 0;
        state_.sequenceState = SequenceState::Stopping;
        EndTransaction(LinkOutcome::Stopped);
    } else {
        switch (state_.replyKind) {
        case ReplyKind::Plain:
            // An abort condition is reported by its check.
            if (state_.sequenceState == SequenceState::Analysing && state_.sequenceStep != 0 &&
                state_.sequenceStep != 1 && CheckAbortStatus())
                break;
            if (state_.sequenceState == SequenceState::Idle)
                observer_.AmplifierIdentified(ReplyIdCode(reply_.data()));
            EndTransaction(LinkOutcome::Answered);
            break;
        case ReplyKind::DataBlock:
            if (CheckAbortStatus()) break;
            if (DataReplyCallback) DataReplyCallback(reply_);
            EndTransaction(LinkOutcome::Answered);
            break;
        case ReplyKind::ParameterWrite: {
            const std::uint8_t status = reply_[kStatusByte1];
            replyTimer_->setEnabled(false);
            pauseTimer_->setEnabled(false);
            if (status & kWriteRangeBit)
                EndTransaction(LinkOutcome::OutOfRange);
            else if (status & kWriteLockedBit)
                EndTransaction(LinkOutcome::NotWritable);
            else
                EndTransaction(LinkOutcome::Written);
            break;
        }
        }
    }

    switch (state_.sequenceState) {
    case SequenceState::Analysing:
        pauseTimer_->setInterval(PauseAfterStep(state_.sequenceStep));
        pauseTimer_->setEnabled(true);
        break;
    case SequenceState::Stopping:
    case SequenceState::WritingParameter:
        pauseTimer_->setInterval(kShortPauseMs);
        pauseTimer_->setEnabled(true);
        break;
    case SequenceState::Idle:
        state_.sequenceState = SequenceState::Analysing;
        state_.sequenceStep = 0;
        SendCannedCommand(3);
        break;
    }
}

// Wrong length: the warning first, then the transaction ends; the caller closes the port.
void AmpLink::EndTransactionOnFailure(LinkOutcome outcome) {
    replyOutstanding_ = false;
    state_.stopRequested = false;
    StopStepTimers();
    EndTransaction(outcome);
    observer_.HideProgress();
    ReportRunning(false);
    state_.sequenceStep = 0;
    state_.sequenceState = SequenceState::Idle;
}

bool AmpLink::CheckAbortStatus() {
    const std::uint8_t b25 = reply_[kStatusByte1];
    const std::uint8_t b26 = reply_[kStatusByte2];
    std::optional<LinkOutcome> outcome;
    if (b25 & kAlarmBit)
        outcome = LinkOutcome::Alarm;
    else if (b26 & kStrokeBit)
        outcome = LinkOutcome::StrokeExceeded;
    else if (b26 & kEmergencyBit)
        outcome = LinkOutcome::EmergencyStop;
    if (!outcome) return false;
    StopStepTimers();
    state_.sequenceStep = 0;
    state_.sequenceState = SequenceState::Stopping;
    EndTransaction(*outcome);
    observer_.SetProgressText(kTextStopping);
    observer_.SetProgressStep(50);
    observer_.SetProgressPosition(0);
    return true;
}

void AmpLink::OnPauseElapsed() {
    pauseTimer_->setEnabled(false);
    switch (state_.sequenceState) {
    case SequenceState::Analysing:
    case SequenceState::Stopping:
        ++state_.sequenceStep;
        if (StepCallback) StepCallback();
        break;
    case SequenceState::WritingParameter:
        // The write's pause is over: the link ends its own transaction, with or without a
        // sequence attached.
        ClosePort();
        state_.sequenceState = SequenceState::Idle;
        if (StepCallback) StepCallback();
        break;
    case SequenceState::Idle:
        break;
    }
}

void AmpLink::OnReplyTimeout() {
    SendCannedCommand(1);
    replyTimer_->setEnabled(false);
    replyTimer_->setInterval(settings_.replyTimeoutMs);
    replyOutstanding_ = false;
    state_.stopRequested = false;  // the transaction it was meant for is over
    ClosePort();
    EndTransaction(LinkOutcome::TimedOut);
    observer_.HideProgress();
    ReportRunning(false);
    state_.sequenceStep = 0;
    state_.sequenceState = SequenceState::Idle;
}

void AmpLink::OnLineError() {
    if (state_.errorLatch) {
        errorLatchTimer_->setInterval(kLatchMs);
        errorLatchTimer_->setEnabled(true);
        return;
    }
    replyOutstanding_ = false;
    state_.stopRequested = false;
    replyTimer_->setEnabled(false);
    pauseTimer_->setEnabled(false);
    state_.errorLatch = true;
    errorLatchTimer_->setInterval(kLatchMs);
    errorLatchTimer_->setEnabled(true);
    state_.sequenceStep = 0;
    state_.sequenceState = SequenceState::Idle;
    EndTransaction(LinkOutcome::LineError);
    observer_.HideProgress();
    ReportRunning(false);
}

void AmpLink::OnErrorLatchExpired() {
    errorLatchTimer_->setEnabled(false);
    state_.errorLatch = false;
    ClosePort();
}

}  // namespace vx
