#include "sequence/analysissequence.h"

#include <optional>

#include "analysis/response.h"
#include "bode/plot.h"
#include "link/messages.h"
#include "sequence/messages.h"

namespace vx {

namespace {

constexpr int kHideDelayMs = 1500;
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
        const int k = step - (4 + 8 * run);
        if (k >= 0 && k < 6) return ResultBlock{k < 3 ? kItemResponse : kItemExcitation, k % 3 + 1, run};
    }
    return std::nullopt;
}

}  // namespace

AnalysisSequence::AnalysisSequence(AmpLink& link, TimerSource& timers, AnalysisObserver& observer,
                                   BodeResultSet& result)
    : link_(link), observer_(observer), result_(result), hideTimer_(timers.CreateTimer()) {
    hideTimer_->setEnabled(false);
    hideTimer_->setInterval(kHideDelayMs);
    hideTimer_->OnTimer = [this] { OnHideProgress(); };
    link_.StepCallback = [this] { RunSequenceStep(); };
    link_.DataReplyCallback = [this](const RxFrame& reply) { StoreResultBlock(reply); };
}

AnalysisSequence::~AnalysisSequence() {
    link_.StepCallback = nullptr;
    link_.DataReplyCallback = nullptr;
}

void AnalysisSequence::StartOrStop() {
    const LinkState& st = link_.State();
    // While the identification read is out the state is still Idle, but the analysis has begun:
    // the button is the stop button then, as the picture on it says.
    const bool running = st.sequenceState == SequenceState::Analysing || link_.IdentificationPending();
    if (st.sequenceState == SequenceState::Idle && !link_.IdentificationPending()) {
        if (!link_.OpenPort()) return;
        // The hiding due from the previous analysis must not hide this one's window.
        hideTimer_->setEnabled(false);
        observer_.ShowProgress();
        observer_.SetProgressPosition(0);
        observer_.SetProgressStep(4);
        observer_.SetProgressText(kTextStarting);
        link_.ReportRunning(true);
        link_.SendCannedCommand(8);
    } else if (running && !st.stopRequested) {
        observer_.SetProgressText(kTextStopping);
        observer_.SetProgressStep(50);
        observer_.SetProgressPosition(0);
        link_.RequestStop();
    }
}

void AnalysisSequence::CollectExcitationConditions() {
    conditions_ = observer_.ExcitationSettings();
    observer_.ConditionsTaken(conditions_);
    for (int k = 0; k < kSampleRows; ++k)
        for (int run = 0; run < kRuns; ++run)
            samples_[static_cast<std::size_t>(k)][static_cast<std::size_t>(3 * run)] = k;
}

void AnalysisSequence::StoreResultBlock(const RxFrame& reply) {
    const auto b = ResultBlockOfStep(link_.State().sequenceStep);
    if (!b) return;
    const int column = 3 * b->run + (b->item == kItemResponse ? 1 : 2);
    for (int i = 0; i < BlockSampleCount(b->block); ++i)
        samples_[static_cast<std::size_t>(BlockFirstRow(b->block) + i)][static_cast<std::size_t>(column)] =
            static_cast<double>(ReplySample(reply.data(), i));
}

void AnalysisSequence::RunSequenceStep() {
    const LinkState& st = link_.State();
    switch (st.sequenceState) {
    case SequenceState::Analysing: {
        const int step = st.sequenceStep;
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
            link_.SendStatusQuery();
        } else if (const auto b = ResultBlockOfStep(step)) {
            link_.SendBlockRead(b->item, b->block);
            if (b->item == kItemResponse && b->block == 1) observer_.SetProgressText(kTextFetching[b->run]);
            observer_.StepProgress();
        } else if (step == 26 || step == 27 || step == 28) {
            static const int kCanned[3] = {1, 4, 7};
            link_.SendCannedCommand(kCanned[step - 26]);
            observer_.StepProgress();
        } else if (step == 29) {
            EndOfAnalysis();
        }
        break;
    }
    case SequenceState::Stopping:
        if (st.sequenceStep == 1) {
            observer_.StepProgress();
            link_.SendCannedCommand(4);
        } else if (st.sequenceStep == 2) {
            observer_.StepProgress();
            link_.SendCannedCommand(7);
        } else if (st.sequenceStep == 3) {
            link_.ClosePort();
            link_.ReportRunning(false);
            link_.ReturnToIdle();
            observer_.SetProgressText(kTextStopped);
            hideTimer_->setInterval(kHideDelayMs);
            hideTimer_->setEnabled(true);
        }
        break;
    case SequenceState::WritingParameter:  // the link ends its writes itself
    case SequenceState::Idle:
        break;
    }
}

void AnalysisSequence::EndOfAnalysis() {
    link_.ClosePort();
    observer_.SetProgressPosition(kProgressMax);
    observer_.ClearChart();
    observer_.SetProgressText(kTextComputing);
    ComputeResponse(samples_, result_);
    observer_.SetProgressText(kTextDrawing);
    observer_.PlotResponse(PlotPass(result_));
    link_.ReturnToIdle();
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
