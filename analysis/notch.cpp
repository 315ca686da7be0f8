#include "analysis/notch.h"

#include <cmath>
#include <numbers>

#include "bode/plot.h"

namespace vx {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
}  // namespace

std::complex<double> NotchResponse(const NotchFilter& notch, double hz) {
    if (!(notch.FrequencyHz > 0) || !(notch.DepthDb > 0)) return 1.0;
    const std::complex<double> s(0.0, kTwoPi * hz);
    const double wn = kTwoPi * notch.FrequencyHz;
    const double zz = kNotchPoleDamping * std::pow(10.0, -notch.DepthDb / 20.0);
    return (s * s + 2.0 * zz * wn * s + wn * wn) / (s * s + 2.0 * kNotchPoleDamping * wn * s + wn * wn);
}

std::vector<BodePoint> PreviewNotchesOnCurve(std::span<const BodePoint> curve,
                                             std::span<const NotchFilter> notches) {
    std::vector<BodePoint> out(curve.begin(), curve.end());
    for (BodePoint& p : out)
        for (const NotchFilter& n : notches) {
            if (!(n.FrequencyHz > 0) || !(n.DepthDb > 0)) continue;
            const std::complex<double> v = NotchResponse(n, p.Frequency);
            p.Gain += 20.0 * std::log10(std::abs(v));
            p.Phase += std::arg(v) * kDegreesPerRadian;
        }
    return out;
}

void PreviewNotchesOnAcquisition(const AcquisitionBuffer& samples, std::span<const NotchFilter> notches,
                                 BodeResultSet& result) {
    CrossSpectra spectra;
    AccumulateSpectra(samples, spectra);
    BinTransfers transfers;
    TransfersFromSpectra(spectra, transfers);
    for (int r = 0; r < kAnalysisRuns; ++r)
        for (int s = 0; s < kRunBins; ++s) {
            if (!KeptBin(s)) continue;
            const double hz = RunBinFrequency(r, s);
            std::complex<double> factor = 1.0;
            for (const NotchFilter& n : notches) factor *= NotchResponse(n, hz);
            Complex& h = transfers.H[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)];
            const std::complex<double> filtered = std::complex<double>(h.re, h.im) * factor;
            h = Complex{filtered.real(), filtered.imag()};
        }
    ResponseFromTransfers(transfers, result, nullptr);
    PlotPass(result);
}

}  // namespace vx
