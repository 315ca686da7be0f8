#pragma once
// Chart coordinates and the two passes that turn a result into chart pixels: the plot pass
// after an analysis and the rebuild after opening a file.
#include <cstdint>
#include <vector>

#include "bode/resultset.h"

namespace vx {

// Bitmap geometry.
constexpr int kChartWidth = 500;
constexpr int kChartHeight = 400;
constexpr double kPlotLeft = 40;
constexpr double kPlotRight = 490;

// Unrounded chart coordinates.
double ChartX(double frequency);
double GainYFromRatio(double ratio);
double GainYFromDb(double db);
double PhaseY(double degrees);

// Rounded half to even. A value that is not finite or does not fit 32 bits has no pixel.
bool FitsPixel(double v);
std::int32_t ToPixel(double v);  // saturates where FitsPixel is false (NaN gives INT32_MIN)

struct ChartSegment {
    std::int32_t x0, gainY0, phaseY0;
    std::int32_t x1, gainY1, phaseY1;
};

// The plot pass: fills PlottedPoints, ScreenPoints and LastPlottedIndex from ResponsePoints and
// returns the segments to draw, in drawing order.
std::vector<ChartSegment> PlotPass(BodeResultSet& result);

// After a file replaced PlottedPoints: rebuilds ScreenPoints and LastPlottedIndex and returns
// the segments to draw. Entries that cannot be mapped keep their place (so the cursor still
// reaches them) but no segment touching them is drawn.
std::vector<ChartSegment> RebuildScreenPoints(BodeResultSet& result);

}  // namespace vx
