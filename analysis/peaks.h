#pragma once
// Resonances and anti-resonances of a measured curve: the local maxima and minima of its gain
// in dB that stand out by at least kMinProminenceDb.
#include <optional>
#include <span>
#include <vector>

#include "bode/resultset.h"

namespace vx {

constexpr double kMinProminenceDb = 3.0;

struct CurvePeak {
    double frequencyHz = 0;  // vertex of the parabola through the point and its two neighbours
    double gainDb = 0;       // over log frequency; the point itself where no parabola fits
    double prominenceDb = 0;
    int index = 0;  // of the point in the curve
};

struct CurvePeaks {
    std::vector<CurvePeak> resonances;      // by frequency
    std::vector<CurvePeak> antiResonances;  // by frequency; GainDb is the dip's own (negative) gain
};

// The plotted points up to the end marker.
std::span<const BodePoint> PlottedCurve(const BodeResultSet& result);

// Points in dB, as plottedPoints hold them. Every value reported is finite.
CurvePeaks FindPeaks(std::span<const BodePoint> curve);

// Order of strength: the more prominent first, the lower frequency on a tie.
bool StrongerResonance(const CurvePeak& a, const CurvePeak& b);
// The first resonance in that order; none when the curve has none.
std::optional<CurvePeak> StrongestResonance(const CurvePeaks& peaks);

// The point whose frequency lies nearest `hz` over log frequency (the lower index on a tie);
// -1 when `hz` or every point's frequency is not a finite positive number.
int NearestPointOverLogFrequency(std::span<const BodePoint> curve, double hz);

}  // namespace vx
