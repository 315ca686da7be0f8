// The analysis sequence: the start/stop button, the 29 steps of an analysis with their
// requests, texts and progress, the samples of the three runs, the end of an analysis, and the
// wind-down after a stop or an abort condition.
#pragma once

#include <memory>

#include "analysis/conditions.h"
#include "analysis/response.h"
#include "bode/resultset.h"
#include "link/amplink.h"
#include "sequence/analysisobserver.h"

namespace vx {

class AnalysisSequence {
public:
    // Registers itself as the engine's step and data-reply callbacks. `result` is the shown
    // result, which the end of an analysis computes into.
    AnalysisSequence(AmpLink& link, TimerSource& timers, AnalysisObserver& observer, BodeResultSet& result);
    ~AnalysisSequence();
    AnalysisSequence(const AnalysisSequence&) = delete;
    AnalysisSequence& operator=(const AnalysisSequence&) = delete;

    // The start/stop button: starts an analysis from Idle, requests a stop while one runs.
    void StartOrStop();
    void CollectExcitationConditions();
    void RunSequenceStep();
    // Hides the progress window a while after an analysis has ended.
    void OnHideProgress();

    // The samples of the three runs, as far as the last analysis got.
    const AcquisitionBuffer& Samples() const { return samples_; }
    // The excitation of the last analysis that reached step 2.
    const ExcitationConditions& Conditions() const { return conditions_; }

    OneShotTimer& HideTimer() { return *hideTimer_; }

private:
    void StoreResultBlock(const RxFrame& reply);
    void EndOfAnalysis();

    AmpLink& link_;
    AnalysisObserver& observer_;
    BodeResultSet& result_;
    AcquisitionBuffer samples_{};
    ExcitationConditions conditions_{};
    std::unique_ptr<OneShotTimer> hideTimer_;
};

}  // namespace vx
