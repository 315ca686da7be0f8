#include "sequence/analysissequence.h"

#include "analysis/response.h"
#include "bode/plot.h"

namespace vx {

namespace {

constexpr int kHideDelayMs = 1500;

// Items and blocks of the six reads after each excitation run, in order.
constexpr std::uint8_t kReadItem[6] = {kItemResponse, kItemResponse, kItemResponse,
                                       kItemExcitation, kItemExcitation, kItemExcitation};
constexpr int kReadBlock[6] = {1, 2, 3, 1, 2, 3};

}  // namespace

AnalysisSequence::AnalysisSequence(AmpLink& link, TimerSource& timers)
    : link_(link), timer3_(timers.CreateTimer()) {
  timer3_->setEnabled(false);
  timer3_->setInterval(kHideDelayMs);
  timer3_->OnTimer = [this] { Timer3Timer(); };
  link_.StepCallback = [this] { RunSequenceStep(); };
}

AnalysisSequence::~AnalysisSequence() { link_.StepCallback = nullptr; }

void AnalysisSequence::BitBtn1Click() {
  LinkState& st = link_.State();
  LinkView& view = link_.View();
  // While the identification read is out the state is still Idle, but the analysis has begun:
  // the button is the stop button then, as the picture on it says.
  const bool running = st.SequenceState == SequenceState::Analysing || link_.IdentificationPending();
  if (st.SequenceState == SequenceState::Idle && !link_.IdentificationPending()) {
    if (link_.N6Click()) return;
    st.StopRequested = false;
    // The hiding due from the previous analysis must not hide this one's window.
    timer3_->setEnabled(false);
    view.ShowProgress();
    view.SetProgressPosition(0);
    view.SetProgressStep(4);
    view.SetProgressText("分析ＳＴＡＲＴ");
    link_.LoadButtonGlyph(kGlyphStop);
    link_.SendCannedCommand(8);
  } else if (running && !st.StopRequested) {
    view.SetProgressText(kTextStopping);
    view.SetProgressStep(50);
    view.SetProgressPosition(0);
    st.StopRequested = true;
  }
}

void AnalysisSequence::CollectExcitationConditions() {
  Session& s = link_.SessionData();
  s.ExcitationConditions = link_.View().ReadExcitationControls();
  for (int k = 0; k < kSampleRows; ++k)
    for (int run = 0; run < 3; ++run) s.AcquisitionBuffer[static_cast<std::size_t>(k)][static_cast<std::size_t>(3 * run)] = k;
}

void AnalysisSequence::RunSequenceStep() {
  LinkState& st = link_.State();
  LinkView& view = link_.View();
  switch (st.SequenceState) {
    case SequenceState::Analysing: {
      const int step = st.SequenceStep;
      if (step == 1) {
        link_.SendCannedCommand(2);
        view.ProgressStepIt();
      } else if (step == 2 || step == 10 || step == 18) {
        const int run = (step - 2) / 8;
        if (run == 0) CollectExcitationConditions();
        link_.SendExcitationStart(run);
        static const char* const kRunning[3] = {"加振第１次运行中", "加振第２次运行中", "加振第３次运行中"};
        view.SetProgressText(kRunning[run]);
        view.ProgressStepIt();
      } else if (step == 3 || step == 11 || step == 19) {
        link_.SendStatusQuery();
      } else if ((step >= 4 && step <= 9) || (step >= 12 && step <= 17) || (step >= 20 && step <= 25)) {
        const int run = (step - 4) / 8;
        const int k = step - 4 - 8 * run;
        link_.SendBlockRead(kReadItem[k], kReadBlock[k]);
        static const char* const kFetching[3] = {"加振第１次结果取得中", "加振第２次结果取得中",
                                                 "加振第３次结果取得中"};
        if (k == 0) view.SetProgressText(kFetching[run]);
        view.ProgressStepIt();
      } else if (step == 26 || step == 27 || step == 28) {
        static const int kCanned[3] = {1, 4, 7};
        link_.SendCannedCommand(kCanned[step - 26]);
        view.ProgressStepIt();
      } else if (step == 29) {
        EndOfAnalysis();
      }
      break;
    }
    case SequenceState::Stopping:
      if (st.SequenceStep == 1) {
        view.ProgressStepIt();
        link_.SendCannedCommand(4);
      } else if (st.SequenceStep == 2) {
        view.ProgressStepIt();
        link_.SendCannedCommand(7);
      } else if (st.SequenceStep == 3) {
        link_.N7Click();
        link_.LoadButtonGlyph(kGlyphStart);
        st.SequenceState = SequenceState::Idle;
        st.SequenceStep = 0;
        view.SetProgressText("分析动作中断结束");
        timer3_->setInterval(kHideDelayMs);
        timer3_->setEnabled(true);
      }
      break;
    case SequenceState::WritingParameter:
      link_.N7Click();
      st.SequenceState = SequenceState::Idle;
      break;
    case SequenceState::Idle:
      break;
  }
}

void AnalysisSequence::EndOfAnalysis() {
  LinkState& st = link_.State();
  LinkView& view = link_.View();
  Session& s = link_.SessionData();
  link_.N7Click();
  view.SetProgressPosition(kProgressMax);
  view.DrawChartFrame();
  view.SetProgressText("解析中");
  ComputeResponse(s.AcquisitionBuffer, s.BodeResultSet);
  view.SetProgressText("描绘中");
  view.PlotResponse(PlotPass(s.BodeResultSet));
  view.EnablePrint();
  view.PlaceCursor();
  st.SequenceState = SequenceState::Idle;
  st.SequenceStep = 0;
  view.SetCaption(kCaptionNewResult);
  link_.LoadButtonGlyph(kGlyphStart);
  view.EnableSave();
  s.ResultUnsaved = 1;
  view.EnableCursorFrequencyWrite();
  view.SetProgressText("分析动作结束");
  timer3_->setInterval(kHideDelayMs);
  timer3_->setEnabled(true);
  s.ResultFromFile = 0;
}

void AnalysisSequence::Timer3Timer() {
  timer3_->setEnabled(false);
  link_.View().HideProgress();
}

}  // namespace vx
