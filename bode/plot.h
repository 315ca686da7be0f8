#pragma once
// Chart coordinates and the two passes that turn a result into chart pixels: the plot pass
// after an analysis and the rebuild after opening a file.
#include <cstdint>
#include <vector>

#include "bode/resultset.h"

namespace vx {

// The chart's geometry, in pixels of its bitmap. Frequency runs over log10 from 2 Hz at the
// left edge of both plots; gain and phase grow upwards from their zero rows.
constexpr int kChartWidth = 500;
constexpr int kChartHeight = 400;
constexpr int kPlotLeft = 40;  // 2 Hz
constexpr int kPlotRight = 490;
constexpr int kPixelsPerDecade = 150;
constexpr int kGainTop = 20;  // the gain plot's rows: kGainTop up to, not including, kGainBottom
constexpr int kGainBottom = 170;
constexpr int kGainZeroRow = 70;
constexpr double kPixelsPerDb = 1.25;
constexpr int kPhaseTop = 200;  // the phase plot's rows
constexpr int kPhaseBottom = 350;
constexpr int kPhaseZeroRow = 275;
constexpr int kPhasePixels = 75;  // per kPhaseDegrees
constexpr int kPhaseDegrees = 200;
constexpr int kCursorBottom = 360;  // the cursor line runs from kGainTop down to here

// Unrounded chart coordinates.
double ChartX(double frequency);
double GainYFromRatio(double ratio);
double GainYFromLog10(double log10Ratio);
double GainYFromDb(double db);
double PhaseY(double degrees);

// Rounded half to even. A value that is not finite or does not fit 32 bits has no pixel.
bool FitsPixel(double v);
std::int32_t ToPixel(double v);  // saturates where FitsPixel is false (NaN gives INT32_MIN)

struct ChartSegment {
    std::int32_t x0, gainY0, phaseY0;
    std::int32_t x1, gainY1, phaseY1;
};

// The plot pass: fills plottedPoints, screenPoints and lastPlottedIndex from responsePoints and
// returns the segments to draw, in drawing order.
std::vector<ChartSegment> PlotPass(BodeResultSet& result);

// After a file replaced plottedPoints: rebuilds screenPoints and lastPlottedIndex and returns
// the segments to draw. Entries that cannot be mapped keep their place (so the cursor still
// reaches them) but no segment touching them is drawn.
std::vector<ChartSegment> RebuildScreenPoints(BodeResultSet& result);

}  // namespace vx
