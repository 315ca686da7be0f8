// What the analysis sequence needs of whoever shows it: the link's reports, the excitation
// settings the operator has made, and the stages of the end of an analysis.
#pragma once

#include <vector>

#include "analysis/conditions.h"
#include "bode/plot.h"
#include "link/linkobserver.h"

namespace vx {

class AnalysisObserver : public LinkObserver {
public:
    // The operator's excitation settings, each within its range. Read once, at step 2, for all
    // three runs.
    virtual ExcitationConditions ExcitationSettings() = 0;
    // The settings read at step 2: a later save stores them with the shown result, even when the
    // analysis ends without one.
    virtual void ConditionsTaken(const ExcitationConditions& conditions) = 0;

    // The end of an analysis, in this order: a fresh, empty chart; the curves of the computed
    // response; then the new result is complete (shown with its cursor on the first point, not
    // saved yet, from no file).
    virtual void ClearChart() = 0;
    virtual void PlotResponse(const std::vector<ChartSegment>& segments) = 0;
    virtual void ResultComplete() = 0;
};

}  // namespace vx
