#pragma once
// The response as the machine has it, from the same samples as the described curve: the
// transfer value of every kept bin of every run at the bin's own frequency, without the blend,
// the mean of equal frequencies or the three-point mean that move resonances where runs meet.
//
// What real amplifiers send is taken into account per run, in the frequency domain:
// - no straight line is removed before the transform (on periodic data it costs up to 21 dB at
//   an anti-resonance);
// - a drift of the response (a ramp over the run) is estimated from how badly it fits a
//   response that is locally rational in frequency, and taken off every bin;
// - a start from rest (a transient instead of a steady state) is detected by the same local
//   fit; where it is there, each bin's transfer value comes from the local rational method
//   (a rational response plus a transient that share their poles, fitted over 15 bins).
// Each run serves the band where its bins are finest: run 2 up to its last kept bin
// (30.27 Hz), run 1 up to its last (242.19 Hz), run 0 above. Bins without excitation power
// are left out.
#include <array>
#include <complex>
#include <span>
#include <vector>

#include "analysis/peaks.h"
#include "analysis/response.h"
#include "bode/resultset.h"

namespace vx {

struct AccuratePoint {
    double frequencyHz = 0;
    // Response over excitation in the chart's scale (response / 16384 over excitation / 8191),
    // the recording lead of runs 1 and 2 taken off.
    std::complex<double> transfer;
    double coherence = 1;  // over the averaged records; 1 for one record
    int run = 0;
    int bin = 0;
    // One standard deviation of the gain from the noise the local fits leave unexplained, dB
    // (a ratio-to-dB slope; large where the response is buried).
    double uncertaintyDb = 0;
};

double GainDb(std::complex<double> transfer);
// In (-180, 180].
double PhaseDeg(std::complex<double> transfer);

// What each run's samples needed.
struct RunTreatment {
    int records = 0;
    double driftCounts = 0;         // the ramp taken off the response, over the run, mean of the records
    double transientRatio = 1;      // how much better the local fit gets with a transient
    bool transientRemoved = false;  // the run started from rest: bins from the local rational method
    bool responseClipped = false;   // a response sample at the 16-bit limit: not linear there
};

struct AccurateResponse {
    std::vector<AccuratePoint> points;  // ascending frequency
    std::array<RunTreatment, kAnalysisRuns> runs{};
    int records = 0;
};

// A start-up transient is taken as present when the local fit's squared residual drops by more
// than this factor with a transient term (about 1.4 for noise alone; at most about 8 for the
// misfit of a steady-state response; 10 to 10^5 after a start from rest).
constexpr double kTransientRatio = 10;

// From one acquisition, or several of the same excitation averaged bin by bin (H1 = Sxy / Sxx
// of the corrected spectra, coherence |Sxy|^2 / (Sxx Syy)). No records: an empty response.
AccurateResponse ComputeAccurateResponse(std::span<const AcquisitionBuffer> records);

// As the curve drawing and the peak finder take it: frequency, gain in dB, phase in degrees.
std::vector<BodePoint> AccurateCurve(const AccurateResponse& response);

// Resonances and anti-resonances of the accurate response: found on its curve as FindPeaks
// finds them, less those whose prominence is within three uncertainties of the 3 dB a peak needs
// (noise makes peaks where the response is buried in it); each then placed at the extreme of a rational model
// (second order over second order, real coefficients) fitted to the complex transfer values of the point and
// its three neighbours on each side, the dip's from their inverses; the point itself where that model has no
// extreme between the neighbours.
CurvePeaks FindAccuratePeaks(const AccurateResponse& response);

}  // namespace vx
