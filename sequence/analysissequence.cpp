/*
 * Runs an analysis as a chain of single requests. StartOrStop sends the first; replies come back
 * through Answered, which checks or stores them and asks the link for a pause, and PauseElapsed
 * then advances the step and has RunSequenceStep send the next request. status_ and replyKind_
 * carry the context from a request to its reply. The chain ends at a step that sends nothing,
 * either in EndOfAnalysis or after the short wind-down that follows a stop or an abort condition.
 */
#include "sequence/analysissequence.h"

#include <optional>

#include "analysis/response.h"
#include "bode/plot.h"
#include "link/messages.h"
#include "sequence/messages.h"

namespace vx {

namespace {

constexpr int kHideDelayMs = 1500;
constexpr int kShortPauseMs = 20;
constexpr int kRuns = 3;

struct ResultBlock {
    std::uint8_t item;
    int block;
    int run;
};

// The result-block read of a step, if it is one: after the excitation start and the status
// query of each run, its three response blocks, then its three excitation blocks (steps 4..9,
// 12..17 and 20..25).
std::optional<ResultBlock> ResultBlockOfStep(int step) {
    for (int run = 0; run < kRuns; ++run) {
        // Runs lie 8 steps apart. Step 15 gives k = 11 for run 0, out of range, then k = 3 for run
        // 1: its first excitation block. Step 10 gives 6, -2 and -10, so no run matches.
        const int k = step - (4 + 8 * run);
        if (k >= 0 && k < 6) return ResultBlock{k < 3 ? kItemResponse : kItemExcitation, k % 3 + 1, run};
    }
    return std::nullopt;
}

// Pause after the reply to a step of the analysis.
int PauseAfterStep(int step) {
    // The long waits follow the excitation starts and so delay the status query of the same run.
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

AnalysisSequence::AnalysisSequence(AmpLink& link, TimerSource& timers, AnalysisObserver& observer,
                                   BodeResultSet& result)
    : link_(link), observer_(observer), result_(result), hideTimer_(timers.CreateTimer()) {
    hideTimer_->setEnabled(false);
    hideTimer_->setInterval(kHideDelayMs);
    hideTimer_->onTimer = [this] { OnHideProgress(); };
}

AnalysisSequence::~AnalysisSequence() = default;

void AnalysisSequence::StartOrStop() {
    // While the identification read is out the state is still Idle, but the analysis has begun:
    // the button is the stop button then, as the picture on it says.
    const bool running = status_.state == SequenceState::Analysing || IdentificationPending();
    // Idle also covers the wait for the identification reply, so the link must be free as well. A
    // click during the wind-down matches neither branch and does nothing.
    if (status_.state == SequenceState::Idle && !link_.Busy()) {
        if (!link_.Begin(*this)) return;
        status_.stopRequested = false;
        // The hiding due from the previous analysis must not hide this one's window.
        hideTimer_->setEnabled(false);
        observer_.ShowProgress();
        observer_.SetProgressPosition(0);
        observer_.SetProgressStep(4);
        observer_.SetProgressText(kTextStarting);
        link_.ReportRunning(true);
        replyKind_ = ReplyKind::Plain;
        link_.SendCannedCommand(8);
    } else if (running && !status_.stopRequested) {
        observer_.SetProgressText(kTextStopping);
        observer_.SetProgressStep(50);
        observer_.SetProgressPosition(0);
        // It takes effect at the next reply.
        status_.stopRequested = true;
    }
}

void AnalysisSequence::Answered(const RxFrame& reply) {
    // A requested stop wins over the content of the reply, which is neither stored nor checked for
    // abort bits.
    if (status_.stopRequested) {
        status_.stopRequested = false;
        status_.step = 0;
        status_.state = SequenceState::Stopping;
        link_.Report(LinkOutcome::Stopped);
    } else {
        switch (replyKind_) {
        // Replies at steps 0 and 1 and those of the wind-down skip the check. The break after a
        // hit leaves only this inner switch, so the state switch below still requests the pause
        // that leads into the wind-down.
        case ReplyKind::Plain:
            // An abort condition is reported by its check.
            if (status_.state == SequenceState::Analysing && status_.step != 0 && status_.step != 1 &&
                CheckAbortStatus(reply))
                break;
            if (status_.state == SequenceState::Idle)
                observer_.AmplifierIdentified(ReplyIdCode(reply.data()));
            link_.Report(LinkOutcome::Answered);
            break;
        case ReplyKind::DataBlock:
            if (CheckAbortStatus(reply)) break;
            StoreResultBlock(reply);
            link_.Report(LinkOutcome::Answered);
            break;
        }
    }

    switch (status_.state) {
    case SequenceState::Analysing:
        link_.Pause(PauseAfterStep(status_.step));
        break;
    case SequenceState::Stopping:
        link_.Pause(kShortPauseMs);
        break;
    case SequenceState::Idle:
        // The identification reply: the analysis proper begins at once.
        status_.state = SequenceState::Analysing;
        status_.step = 0;
        replyKind_ = ReplyKind::Plain;
        link_.SendCannedCommand(3);
        break;
    }
}

void AnalysisSequence::PauseElapsed() {
    // A pause that ends after Failed has reset the state must not send anything.
    if (status_.state == SequenceState::Idle) return;
    ++status_.step;
    RunSequenceStep();
}

void AnalysisSequence::Failed() { status_ = {}; }

// Tests in a fixed order, so a reply with both the alarm and the stroke bit reports only the
// alarm. The step returns to 0 because the next PauseElapsed must enter the wind-down at step 1.
bool AnalysisSequence::CheckAbortStatus(const RxFrame& reply) {
    const std::uint8_t b25 = reply[kStatusByte1];
    const std::uint8_t b26 = reply[kStatusByte2];
    std::optional<LinkOutcome> outcome;
    if (b25 & kAlarmBit)
        outcome = LinkOutcome::Alarm;
    else if (b26 & kStrokeBit)
        outcome = LinkOutcome::StrokeExceeded;
    else if (b26 & kEmergencyBit)
        outcome = LinkOutcome::EmergencyStop;
    if (!outcome) return false;
    status_.step = 0;
    status_.state = SequenceState::Stopping;
    link_.Report(*outcome);
    observer_.SetProgressText(kTextStopping);
    observer_.SetProgressStep(50);
    observer_.SetProgressPosition(0);
    return true;
}

void AnalysisSequence::ReturnToIdle() {
    status_.state = SequenceState::Idle;
    status_.step = 0;
    link_.End();
}

// Fills columns 0, 3 and 6 with the row number; StoreResultBlock fills the two columns after each.
// RunSequenceStep calls it for run 0 only, so all three excitation starts use the same
// conditions_.
void AnalysisSequence::CollectExcitationConditions() {
    conditions_ = observer_.ExcitationSettings();
    observer_.ConditionsTaken(conditions_);
    for (int k = 0; k < kSampleRows; ++k)
        for (int run = 0; run < kRuns; ++run)
            samples_[static_cast<std::size_t>(k)][static_cast<std::size_t>(3 * run)] = k;
}

void AnalysisSequence::StoreResultBlock(const RxFrame& reply) {
    const auto b = ResultBlockOfStep(status_.step);
    // The status queries of steps 3, 11 and 19 are also marked DataBlock, for the abort check, but
    // belong to no result block and end here.
    if (!b) return;
    // Step 15 is run 1, excitation: column 3 * 1 + 2 = 5.
    const int column = 3 * b->run + (b->item == kItemResponse ? 1 : 2);
    for (int i = 0; i < BlockSampleCount(b->block); ++i)
        samples_[static_cast<std::size_t>(BlockFirstRow(b->block) + i)][static_cast<std::size_t>(column)] =
            static_cast<double>(ReplySample(reply.data(), i));
}

void AnalysisSequence::RunSequenceStep() {
    switch (status_.state) {
    case SequenceState::Analysing: {
        const int step = status_.step;
        // Reset at each step, so that the DataBlock kind of an earlier request is not applied to a
        // plain reply.
        replyKind_ = ReplyKind::Plain;
        if (step == 1) {
            link_.SendCannedCommand(2);
            observer_.StepProgress();
        } else if (step == 2 || step == 10 || step == 18) {
            const int run = (step - 2) / 8;
            if (run == 0) CollectExcitationConditions();
            link_.SendExcitationStart(run, conditions_);
            observer_.SetProgressText(kTextRunning[run]);
            observer_.StepProgress();
        } else if (step == 3 || step == 11 || step == 19) {
            replyKind_ = ReplyKind::DataBlock;
            link_.SendStatusQuery();
        } else if (const auto b = ResultBlockOfStep(step)) {
            replyKind_ = ReplyKind::DataBlock;
            link_.SendBlockRead(b->item, b->block);
            if (b->item == kItemResponse && b->block == 1) observer_.SetProgressText(kTextFetching[b->run]);
            observer_.StepProgress();
        } else if (step == 26 || step == 27 || step == 28) {
            static const int kCanned[3] = {1, 4, 7};
            link_.SendCannedCommand(kCanned[step - 26]);
            observer_.StepProgress();
        } else if (step == 29) {
            // No request goes out here, so no reply or pause follows and the chain ends.
            EndOfAnalysis();
        }
        break;
    }
    case SequenceState::Stopping:
        replyKind_ = ReplyKind::Plain;
        // Sends commands 4 and 7, as steps 27 and 28 do, but leaves out command 1 of step 26.
        if (status_.step == 1) {
            observer_.StepProgress();
            link_.SendCannedCommand(4);
        } else if (status_.step == 2) {
            observer_.StepProgress();
            link_.SendCannedCommand(7);
        } else if (status_.step == 3) {
            link_.ClosePort();
            link_.ReportRunning(false);
            ReturnToIdle();
            observer_.SetProgressText(kTextStopped);
            hideTimer_->setInterval(kHideDelayMs);
            hideTimer_->setEnabled(true);
        }
        break;
    case SequenceState::Idle:
        break;
    }
}

// Computes into result_ before PlotPass reads it, and returns to Idle before ResultComplete, so
// Status() already shows a sequence at rest when the observer is told.
void AnalysisSequence::EndOfAnalysis() {
    link_.ClosePort();
    observer_.SetProgressPosition(kProgressMax);
    observer_.ClearChart();
    observer_.SetProgressText(kTextComputing);
    ComputeResponse(samples_, result_);
    observer_.SetProgressText(kTextDrawing);
    observer_.PlotResponse(PlotPass(result_));
    ReturnToIdle();
    observer_.ResultComplete();
    link_.ReportRunning(false);
    observer_.SetProgressText(kTextFinished);
    hideTimer_->setInterval(kHideDelayMs);
    hideTimer_->setEnabled(true);
}

void AnalysisSequence::OnHideProgress() {
    hideTimer_->setEnabled(false);
    observer_.HideProgress();
}

}  // namespace vx
