#pragma once
// One measured curve against another, e.g. after a change of settings against before.
#include <span>
#include <vector>

#include "bode/resultset.h"

namespace vx {

// Phase difference brought into -180..180 degrees (180 stays 180, -180 becomes 180).
double WrapDegrees(double degrees);

// first - second at each of the first curve's frequencies: gain in dB, phase in degrees
// wrapped to -180..180. Where the second curve has no point at that frequency, its gain and
// phase are interpolated linearly over log10 frequency between its two neighbouring points
// (the phase the shorter way round). Points of the first curve outside the second's frequency
// range, or whose frequency is not a finite positive number, get no difference: the result
// has only the points both curves cover, in the first curve's order. The second curve's
// frequencies are expected to rise, as plotted points do; other input gives some answer, no
// fault.
std::vector<BodePoint> CurveDifference(std::span<const BodePoint> first, std::span<const BodePoint> second);

}  // namespace vx
