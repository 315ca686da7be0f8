#pragma once
// The cursor monitor's values and their texts.
#include <string>

#include "bode/resultset.h"

namespace vx {

// Frequency: fixed point with one decimal and at most 7 significant digits, rounded once,
// halves away from zero, "." as the separator (156.25 -> "156.3"). Beyond 7 integer digits:
// scientific.
std::string FormatCursorFrequency(double hz);
// Gain and phase: the nearest integer, halves to even ("-2" for -2.5, "-4" for -3.5).
std::string FormatCursorInteger(double v);

// The values recomputed from a point's pixels, which the cursor shows for the first point.
BodePoint PointFromPixels(const ScreenPoint& p);

}  // namespace vx
