#include "analysis/notch.h"

#include <cmath>
#include <numbers>

#include "bode/plot.h"

namespace vx {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// N(jw) = (d + j bz) / (d + j bp) with d = wn^2 - w^2, bz = 2 zz wn w, bp = 2 zp wn w: the
// filter's constants once per filter, then a few products per frequency (no complex division).
struct PreparedNotch {
    bool active = false;
    double wn2 = 0;
    double twoZzWn = 0;
    double twoZpWn = 0;
};

PreparedNotch Prepare(const NotchFilter& notch) {
    if (!(notch.FrequencyHz > 0) || !(notch.DepthDb > 0)) return {};
    const double wn = kTwoPi * notch.FrequencyHz;
    const double zz = kNotchPoleDamping * std::pow(10.0, -notch.DepthDb / 20.0);
    return PreparedNotch{true, wn * wn, 2.0 * zz * wn, 2.0 * kNotchPoleDamping * wn};
}

struct NotchTerms {
    double re;  // of N times |d + j bp|^2, which is positive: the same argument
    double im;
    double squaredMagnitude;
};

NotchTerms Terms(const PreparedNotch& n, double hz) {
    const double w = kTwoPi * hz;
    const double d = n.wn2 - w * w;
    const double bz = n.twoZzWn * w, bp = n.twoZpWn * w;
    return NotchTerms{d * d + bz * bp, d * (bz - bp), (d * d + bz * bz) / (d * d + bp * bp)};
}

std::complex<double> Response(const PreparedNotch& n, double hz) {
    if (!n.active) return 1.0;
    const double w = kTwoPi * hz;
    const double d = n.wn2 - w * w;
    const double bz = n.twoZzWn * w, bp = n.twoZpWn * w;
    const double den = d * d + bp * bp;
    return {(d * d + bz * bp) / den, d * (bz - bp) / den};
}
}  // namespace

std::complex<double> NotchResponse(const NotchFilter& notch, double hz) {
    return Response(Prepare(notch), hz);
}

std::vector<BodePoint> PreviewNotchesOnCurve(std::span<const BodePoint> curve,
                                             std::span<const NotchFilter> notches) {
    std::vector<BodePoint> out(curve.begin(), curve.end());
    for (const NotchFilter& filter : notches) {
        const PreparedNotch n = Prepare(filter);
        if (!n.active) continue;
        for (BodePoint& p : out) {
            const NotchTerms t = Terms(n, p.Frequency);
            p.Gain += 10.0 * std::log10(t.squaredMagnitude);
            p.Phase += std::atan2(t.im, t.re) * kDegreesPerRadian;
        }
    }
    return out;
}

void PreviewNotchesOnAcquisition(const AcquisitionBuffer& samples, std::span<const NotchFilter> notches,
                                 BodeResultSet& result) {
    CrossSpectra spectra;
    AccumulateSpectra(samples, spectra);
    BinTransfers transfers;
    TransfersFromSpectra(spectra, transfers);
    for (const NotchFilter& filter : notches) {
        const PreparedNotch n = Prepare(filter);
        if (!n.active) continue;
        for (int r = 0; r < kAnalysisRuns; ++r)
            for (int s = 0; s < kRunBins; ++s) {
                if (!KeptBin(s)) continue;
                const std::complex<double> v = Response(n, RunBinFrequency(r, s));
                Complex& h = transfers.H[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)];
                h = Complex{h.re * v.real() - h.im * v.imag(), h.re * v.imag() + h.im * v.real()};
            }
    }
    ResponseFromTransfers(transfers, result, nullptr);
    PlotPass(result);
}

}  // namespace vx
