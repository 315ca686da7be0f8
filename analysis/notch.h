#pragma once
// What a notch filter would do to a measured response, before it is written to the amplifier.
//
// Assumed filter form (the simulated amplifier's; the real one is taken to act the same):
//   N(s) = (s^2 + 2 zz wn s + wn^2) / (s^2 + 2 zp wn s + wn^2),  wn = 2 pi f,
//   zp = 0.5, zz = zp 10^(-depth/20),
// so |N| is exactly -depth dB at f and, for a deep notch, -3 dB at about 0.62 f and 1.62 f.
#include <complex>
#include <span>
#include <vector>

#include "analysis/response.h"
#include "bode/resultset.h"

namespace vx {

constexpr double kNotchPoleDamping = 0.5;

struct NotchFilter {
    double FrequencyHz = 0;  // 0 or less: no filter
    double DepthDb = 0;      // 0 or less: no filter
};

// N(j 2 pi hz); 1 for a filter that is off.
std::complex<double> NotchResponse(const NotchFilter& notch, double hz);

// From the curve alone (e.g. an opened .bod file): each point gets 20 log10 |N| added to its
// gain and arg N (degrees) to its phase, at its own frequency. This misses what the computation
// does around a deep notch (the three-point mean, the blend where runs meet), so it can differ
// from a measurement by a few dB there.
std::vector<BodePoint> PreviewNotchesOnCurve(std::span<const BodePoint> curve,
                                             std::span<const NotchFilter> notches);

// From the acquisition: every bin's transfer value is multiplied by N at the bin's frequency
// before the rest of the computation, so the result is what an analysis after writing the
// filters would give. Fills ResponsePoints and, through the plot pass, PlottedPoints,
// ScreenPoints and LastPlottedIndex of `result`.
void PreviewNotchesOnAcquisition(const AcquisitionBuffer& samples, std::span<const NotchFilter> notches,
                                 BodeResultSet& result);

}  // namespace vx
