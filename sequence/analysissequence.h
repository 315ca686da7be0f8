// The analysis sequence: the start/stop button, the 29 steps of an analysis with their
// requests, texts and progress, the samples of the three runs, the end of an analysis, and the
// wind-down after a stop or an abort condition.
#pragma once

#include <cstdint>
#include <memory>

#include "analysis/conditions.h"
#include "analysis/response.h"
#include "bode/resultset.h"
#include "link/amplink.h"
#include "sequence/analysisobserver.h"

namespace vx {

enum class SequenceState : std::int32_t { Idle = 0, Analysing = 1, Stopping = 2 };

// Where an analysis is: its state, its step (0..29 analysing, 0..3 stopping) and whether a stop
// click waits for the next reply.
struct SequenceStatus {
    SequenceState state = SequenceState::Idle;
    std::int32_t step = 0;
    bool stopRequested = false;
};

class AnalysisSequence : public LinkClient {
public:
    // `result` is the shown result, which the end of an analysis computes into.
    AnalysisSequence(AmpLink& link, TimerSource& timers, AnalysisObserver& observer, BodeResultSet& result);
    ~AnalysisSequence() override;
    AnalysisSequence(const AnalysisSequence&) = delete;
    AnalysisSequence& operator=(const AnalysisSequence&) = delete;

    // The start/stop button: starts an analysis when the link is at rest, requests a stop while
    // one runs.
    void StartOrStop();
    void CollectExcitationConditions();
    void RunSequenceStep();

    const SequenceStatus& Status() const { return status_; }
    // An analysis (or its wind-down) holds the link, the identification read included.
    bool Active() const { return link_.Client() == this; }
    // The identification read of a new analysis is outstanding (the state is still Idle).
    bool IdentificationPending() const { return Active() && status_.state == SequenceState::Idle; }

    // The engine's reports of this sequence's transaction.
    void Answered(const RxFrame& reply) override;
    void PauseElapsed() override;
    void Failed() override;
    // Hides the progress window a while after an analysis has ended.
    void OnHideProgress();

    // The samples of the three runs, as far as the last analysis got.
    const AcquisitionBuffer& Samples() const { return samples_; }
    // The excitation of the last analysis that reached step 2.
    const ExcitationConditions& Conditions() const { return conditions_; }

    OneShotTimer& HideTimer() { return *hideTimer_; }

private:
    // The kind of reply the last request asks for.
    enum class ReplyKind { Plain, DataBlock };

    void StoreResultBlock(const RxFrame& reply);
    // Alarm, stroke or emergency-stop bits in the reply: the outcome is reported and the
    // wind-down begins. True when one was set.
    bool CheckAbortStatus(const RxFrame& reply);
    void EndOfAnalysis();
    void ReturnToIdle();
    void Send(ReplyKind kind);

    AmpLink& link_;
    SequenceStatus status_;
    ReplyKind replyKind_ = ReplyKind::Plain;
    AnalysisObserver& observer_;
    BodeResultSet& result_;
    AcquisitionBuffer samples_{};
    ExcitationConditions conditions_{};
    std::unique_ptr<OneShotTimer> hideTimer_;
};

}  // namespace vx
