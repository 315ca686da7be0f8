// The window as the engine, the analysis sequence and the parameter writes see it. The
// window binds it to its widgets; the command-line tool to its terminal and its own chart.
#pragma once

#include <string>
#include <vector>

#include "analysis/conditions.h"
#include "bode/plot.h"

namespace vx {

constexpr int kProgressMax = 100;

class LinkView {
 public:
  virtual ~LinkView() = default;

  // Modal boxes with the one button "确定"; they return once the operator has confirmed.
  // Timers keep running while one is open.
  virtual void ShowWarning(const std::string& text) = 0;
  virtual void ShowInformation(const std::string& text) = 0;

  // The progress window (Form4): status line and bar (range 0..kProgressMax).
  virtual void ShowProgress() = 0;
  virtual void HideProgress() = 0;
  virtual void SetProgressText(const std::string& text) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetProgressStep(int step) = 0;
  virtual void ProgressStepIt() = 0;

  // The picture of the start/stop button from a file; false when it could not be loaded (the
  // button keeps a picture of its own). Must not throw.
  virtual bool LoadButtonGlyph(const std::string& path) = 0;

  virtual void EnableSave() = 0;                  // Save1
  virtual void EnablePrint() = 0;                 // Print1
  virtual void EnableCursorFrequencyWrite() = 0;  // ComboBox1 and Buttondl1
  virtual void SetCaption(const std::string& caption) = 0;

  // RadioGroup1, SpinEdit1, SpinEdit2, RadioGroup2, each within its range.
  virtual ExcitationConditions ReadExcitationControls() = 0;
  virtual std::string CursorFrequencyText() = 0;  // Memo1 of the main window
  virtual int FrequencyTargetIndex() = 0;         // ComboBox1
  virtual int DepthTargetIndex() = 0;             // ComboBox2
  virtual int DepthValue() = 0;                   // SpinEdit3

  // The chart: a fresh frame, the curves of a plot pass, and the cursor on the first point
  // (CursorShown := 0, then Button10Click).
  virtual void DrawChartFrame() = 0;
  virtual void PlotResponse(const std::vector<ChartSegment>& segments) = 0;
  virtual void PlaceCursor() = 0;
};

}  // namespace vx
