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

#include "analysis/accurateresponse.h"
#include "analysis/response.h"
#include "bode/resultset.h"

namespace vx {

constexpr double kNotchPoleDamping = 0.5;

struct NotchFilter {
    double frequencyHz = 0;  // 0 or less: no filter
    double depthDb = 0;      // 0 or less: no filter
    bool operator==(const NotchFilter&) const = default;
};

// A frequency and a depth above 0; any other filter changes nothing.
bool NotchActs(const NotchFilter& notch);

// N(j 2 pi hz); 1 for a filter that is off.
std::complex<double> NotchResponse(const NotchFilter& notch, double hz);

// From the curve alone (e.g. an opened .bod file), as the computation would treat the filtered
// bins: each point is taken for the merged point it was averaged from and gets the notch at its
// frequency (at a blended or shared frequency, the notch as the blend and the merge mix it);
// then the computation's three-point mean is redone on those factors: the gain factor is the
// neighbours' mean weighted by their linear gain, the phase gets the mean of their arg N. The
// first point keeps its own; the last plotted point is the middle of three in the computation
// (the plot pass leaves out the last response point), so its missing neighbour is taken one
// spacing further with its own gain. No active filter: the curve as it is.
// A point with no gain weighs nothing in its neighbours' gain; one with no frequency is left
// out of their means. Against measurements on the simulated amplifier after writing the notch
// (10 to 40 dB at 150..1500 Hz, 100 Hz..2 kHz) it stays within 1.6 dB and 1.7 degrees; what is
// left comes from the curve's points standing in for the merged points: near a sharp peak or
// dip they differ most.
std::vector<BodePoint> PreviewNotchesOnCurve(std::span<const BodePoint> curve,
                                             std::span<const NotchFilter> notches);

// From the acquisition: every bin's transfer value is multiplied by N at the bin's frequency
// before the rest of the computation, so the result is what an analysis after writing the
// filters would give. Fills responsePoints and, through the plot pass, plottedPoints,
// screenPoints and lastPlottedIndex of `result`.
void PreviewNotchesOnAcquisition(const AcquisitionBuffer& samples, std::span<const NotchFilter> notches,
                                 BodeResultSet& result);

// The accurate response as an analysis after changing the filters would give it: each bin's
// transfer value divided by the `removed` filters' response at its frequency and multiplied by
// the `added` ones'. So a preview can replace a notch that acts in the measurement rather than
// add a third. Filters that are off change nothing.
AccurateResponse WithNotchChange(const AccurateResponse& response, std::span<const NotchFilter> removed,
                                 std::span<const NotchFilter> added);

}  // namespace vx
