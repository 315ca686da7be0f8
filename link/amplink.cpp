#include "link/amplink.h"

#include <algorithm>
#include <array>

#include "link/frames.h"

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

struct BlockOfStep {
  std::uint8_t item;
  int block;
  int run;
};

// The result-read steps 4..9, 12..17 and 20..25.
bool ResultReadStep(int step, BlockOfStep& out) {
  for (int run = 0; run < 3; ++run) {
    const int k = step - (4 + 8 * run);
    if (k >= 0 && k < 6) {
      out = {k < 3 ? kItemResponse : kItemExcitation, k % 3 + 1, run};
      return true;
    }
  }
  return false;
}

}  // namespace

// Marks the time spent inside a handler of the port: a close that falls due then has to
// wait, because the port's watcher is blocked on that very handler.
class AmpLink::HandlerScope {
 public:
  explicit HandlerScope(AmpLink& link) : link_(link) { ++link_.handlerDepth_; }
  ~HandlerScope() {
    if (--link_.handlerDepth_ == 0 && link_.closePending_) link_.ScheduleDeferredClose();
  }

 private:
  AmpLink& link_;
};

AmpLink::AmpLink(PacketPort& port, TimerSource& timers, LinkView& view, Session& session)
    : port_(port),
      timers_(timers),
      view_(view),
      session_(session),
      timer1_(timers.CreateTimer()),
      timer2_(timers.CreateTimer()),
      timer4_(timers.CreateTimer()),
      alive_(std::make_shared<bool>(true)) {
  timer1_->setEnabled(false);
  timer2_->setEnabled(false);
  timer2_->setInterval(2000);
  timer4_->setEnabled(false);
  timer4_->setInterval(kLatchMs);
  timer1_->OnTimer = [this] { Timer1Timer(); };
  timer2_->OnTimer = [this] { Timer2Timer(); };
  timer4_->OnTimer = [this] { Timer4Timer(); };
  port_.SetHandlers([this] { rs232c1Packet(); }, [this] { rs232c1err(); });
}

AmpLink::~AmpLink() {
  *alive_ = false;
  port_.SetHandlers({}, {});
}

void AmpLink::ScheduleDeferredClose() {
  if (closePosted_) return;
  closePosted_ = true;
  std::weak_ptr<bool> alive = alive_;
  timers_.Post([this, alive] {
    if (alive.expired()) return;
    closePosted_ = false;
    // Still inside a handler (a nested event loop ran us): the handler's end posts again.
    if (closePending_ && handlerDepth_ == 0) N7Click();
  });
}

bool AmpLink::N6Click() {
  if (!port_.Open()) {
    port_.Close();
    if (!port_.Open()) {
      view_.ShowWarning(kMsgPortOpenFailed);
      state_.SequenceStep = 0;
      state_.SequenceState = SequenceState::Idle;
      return true;
    }
  }
  // A fresh, purged port: no close still due, nothing outstanding on it.
  closePending_ = false;
  replyOutstanding_ = false;
  timer4_->setEnabled(false);
  state_.LinkErrorLatch = false;
  return false;
}

void AmpLink::N7Click() {
  if (handlerDepth_ > 0) {
    closePending_ = true;
    return;
  }
  closePending_ = false;
  replyOutstanding_ = false;
  port_.Close();
}

void AmpLink::PrepareReply(int length, ReplyKind kind) {
  state_.ExpectedReplyLength = length;
  port_.SetPacketSize(length);
  state_.ReplyKind = kind;
}

void AmpLink::SendFrame(int n) {
  replyOutstanding_ = true;
  port_.Write(session_.TxFrame.data(), n);
  timer1_->setInterval(state_.ResponseTimeoutMs);
  timer1_->setEnabled(true);
}

void AmpLink::SendCannedCommand(int k) {
  const int n = BuildCannedRequest(session_.TxFrame, k, state_.StationNumber);
  PrepareReply(CannedReplyLength(k), ReplyKind::Plain);
  SendFrame(n);
}

void AmpLink::SendExcitationStart(int run) {
  const int n = BuildExcitationStart(session_.TxFrame, run, session_.ExcitationConditions,
                                     state_.StationNumber);
  PrepareReply(kPlainReplyLength, ReplyKind::Plain);
  SendFrame(n);
}

void AmpLink::SendStatusQuery() {
  const int n = BuildStatusQuery(session_.TxFrame, state_.StationNumber);
  PrepareReply(kPlainReplyLength, ReplyKind::DataBlock);
  SendFrame(n);
}

void AmpLink::SendBlockRead(std::uint8_t item, int block) {
  const int n = BuildBlockRead(session_.TxFrame, item, block, state_.StationNumber);
  PrepareReply(BlockReplyLength(block), ReplyKind::DataBlock);
  SendFrame(n);
}

void AmpLink::SendParameterWrite(int parameter, std::uint8_t flag, std::uint32_t bcdValue) {
  PrepareReply(kPlainReplyLength, ReplyKind::ParameterWrite);
  state_.StopRequested = false;  // a stop is for an analysis, never for a write's reply
  state_.SequenceState = SequenceState::WritingParameter;
  const int n = BuildParameterWrite(session_.TxFrame, parameter, flag, bcdValue, state_.StationNumber);
  SendFrame(n);
}

void AmpLink::StopStepTimers() {
  timer1_->setEnabled(false);
  timer2_->setEnabled(false);
  timer1_->setInterval(state_.ResponseTimeoutMs);
}

void AmpLink::LoadButtonGlyph(const char* name) {
  try {
    view_.LoadButtonGlyph(session_.ToolFolder + name);
  } catch (...) {
    // The picture is decoration: whatever went wrong loading it, the path goes on.
  }
}

void AmpLink::rs232c1Packet() {
  HandlerScope scope(*this);
  timer1_->setEnabled(false);

  std::array<std::uint8_t, kReceiveWorkSize> work{};
  const std::int32_t count = port_.BytesAvailable();
  const int take = std::clamp(count, 0, kReceiveWorkSize);
  if (take > 0) port_.Read(work.data(), take);

  // Nothing was asked: a late reply after a line error or a time-out, or noise. It must not
  // be taken for the answer to anything, least of all an identification read.
  if (!replyOutstanding_) return;

  if (count != state_.ExpectedReplyLength) {
    if (state_.LinkErrorLatch) return;
    EndTransactionOnFailure(kMsgWrongLength);
    N7Click();
    return;
  }
  replyOutstanding_ = false;
  std::copy(work.begin(), work.begin() + count, session_.RxFrame.begin());

  if (state_.StopRequested) {
    StopStepTimers();
    state_.StopRequested = false;
    state_.SequenceStep = 0;
    state_.SequenceState = SequenceState::Stopping;
  } else {
    switch (state_.ReplyKind) {
      case ReplyKind::Plain:
        if (state_.SequenceState == SequenceState::Analysing && state_.SequenceStep != 0 &&
            state_.SequenceStep != 1)
          CheckAbortStatus();
        if (state_.SequenceState == SequenceState::Idle) session_.AmpIdCode = ReplyIdCode(session_.RxFrame.data());
        break;
      case ReplyKind::DataBlock: {
        BlockOfStep b{};
        if (!CheckAbortStatus() && ResultReadStep(state_.SequenceStep, b))
          StoreResultBlock(b.item, b.block, b.run);
        break;
      }
      case ReplyKind::ParameterWrite: {
        const std::uint8_t status = session_.RxFrame[kStatusByte1];
        timer1_->setEnabled(false);
        timer2_->setEnabled(false);
        if (status & kWriteRangeBit)
          view_.ShowWarning(kMsgWriteRange);
        else if (status & kWriteLockedBit)
          view_.ShowWarning(kMsgWriteLocked);
        else
          view_.ShowInformation(kMsgWriteDone);
        break;
      }
    }
  }

  switch (state_.SequenceState) {
    case SequenceState::Analysing:
      timer2_->setInterval(PauseAfterStep(state_.SequenceStep));
      timer2_->setEnabled(true);
      break;
    case SequenceState::Stopping:
    case SequenceState::WritingParameter:
      timer2_->setInterval(kShortPauseMs);
      timer2_->setEnabled(true);
      break;
    case SequenceState::Idle:
      state_.SequenceState = SequenceState::Analysing;
      state_.SequenceStep = 0;
      SendCannedCommand(3);
      break;
  }
}

// Wrong length: the warning first, then the transaction ends; the caller closes the port.
void AmpLink::EndTransactionOnFailure(const char* message) {
  replyOutstanding_ = false;
  state_.StopRequested = false;
  StopStepTimers();
  view_.ShowWarning(message);
  view_.HideProgress();
  LoadButtonGlyph(kGlyphStart);
  state_.SequenceStep = 0;
  state_.SequenceState = SequenceState::Idle;
}

bool AmpLink::CheckAbortStatus() {
  const std::uint8_t b25 = session_.RxFrame[kStatusByte1];
  const std::uint8_t b26 = session_.RxFrame[kStatusByte2];
  const char* message = nullptr;
  if (b25 & kAlarmBit)
    message = kMsgAlarm;
  else if (b26 & kStrokeBit)
    message = kMsgStroke;
  else if (b26 & kEmergencyBit)
    message = kMsgEmergency;
  if (!message) return false;
  StopStepTimers();
  state_.SequenceStep = 0;
  state_.SequenceState = SequenceState::Stopping;
  view_.ShowWarning(message);
  view_.SetProgressText(kTextStopping);
  view_.SetProgressStep(50);
  view_.SetProgressPosition(0);
  return true;
}

void AmpLink::StoreResultBlock(std::uint8_t item, int block, int run) {
  const int p = BlockSampleCount(block);
  const int column = 3 * run + (item == kItemResponse ? 1 : 2);
  for (int i = 0; i < p; ++i)
    session_.AcquisitionBuffer[static_cast<std::size_t>(BlockFirstRow(block) + i)][static_cast<std::size_t>(column)] =
        static_cast<double>(ReplySample(session_.RxFrame.data(), i));
}

void AmpLink::Timer2Timer() {
  timer2_->setEnabled(false);
  switch (state_.SequenceState) {
    case SequenceState::Analysing:
    case SequenceState::Stopping:
      ++state_.SequenceStep;
      if (StepCallback) StepCallback();
      break;
    case SequenceState::WritingParameter:
      if (StepCallback) StepCallback();
      break;
    case SequenceState::Idle:
      break;
  }
}

void AmpLink::Timer1Timer() {
  SendCannedCommand(1);
  timer1_->setEnabled(false);
  timer1_->setInterval(state_.ResponseTimeoutMs);
  replyOutstanding_ = false;
  state_.StopRequested = false;  // the transaction it was meant for is over
  N7Click();
  view_.ShowWarning(kMsgTimeout);
  view_.HideProgress();
  LoadButtonGlyph(kGlyphStart);
  state_.SequenceStep = 0;
  state_.SequenceState = SequenceState::Idle;
}

void AmpLink::rs232c1err() {
  HandlerScope scope(*this);
  if (state_.LinkErrorLatch) {
    timer4_->setInterval(kLatchMs);
    timer4_->setEnabled(true);
    return;
  }
  replyOutstanding_ = false;
  state_.StopRequested = false;
  timer1_->setEnabled(false);
  timer2_->setEnabled(false);
  state_.LinkErrorLatch = true;
  timer4_->setInterval(kLatchMs);
  timer4_->setEnabled(true);
  state_.SequenceStep = 0;
  state_.SequenceState = SequenceState::Idle;
  view_.ShowWarning(kMsgLineError);
  view_.HideProgress();
  LoadButtonGlyph(kGlyphStart);
}

void AmpLink::Timer4Timer() {
  timer4_->setEnabled(false);
  state_.LinkErrorLatch = false;
  N7Click();
}

}  // namespace vx
