// The analysis sequence: the start/stop button, the 29 steps of an analysis with their
// requests, texts and progress, the end of an analysis, and the wind-down after a stop or an
// abort condition.
#pragma once

#include <memory>

#include "link/amplink.h"

namespace vx {

inline constexpr const char* kCaptionNewResult = "Vexolan - newname.bod";

class AnalysisSequence {
 public:
  // Registers RunSequenceStep as the engine's StepCallback.
  AnalysisSequence(AmpLink& link, TimerSource& timers);
  ~AnalysisSequence();
  AnalysisSequence(const AnalysisSequence&) = delete;
  AnalysisSequence& operator=(const AnalysisSequence&) = delete;

  void BitBtn1Click();
  void CollectExcitationConditions();
  void RunSequenceStep();
  void Timer3Timer();

  OneShotTimer& Timer3() { return *timer3_; }

 private:
  void EndOfAnalysis();

  AmpLink& link_;
  std::unique_ptr<OneShotTimer> timer3_;
};

}  // namespace vx
