#include "analysis/notch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "bode/plot.h"

namespace vx {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kLn10Over20 = std::numbers::ln10 / 20.0;  // dB to the natural log of the ratio

// N(jw) = (d + j bz) / (d + j bp) with d = wn^2 - w^2, bz = 2 zz wn w, bp = 2 zp wn w: the
// filter's constants once per filter, then a few products per frequency (no complex division).
struct PreparedNotch {
    bool active = false;
    double wn2 = 0;
    double twoZzWn = 0;
    double twoZpWn = 0;
};

PreparedNotch Prepare(const NotchFilter& notch) {
    if (!NotchActs(notch)) return {};
    const double wn = kTwoPi * notch.frequencyHz;
    const double zz = kNotchPoleDamping * std::pow(10.0, -notch.depthDb / 20.0);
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

bool NotchActs(const NotchFilter& notch) { return notch.frequencyHz > 0 && notch.depthDb > 0; }

std::complex<double> NotchResponse(const NotchFilter& notch, double hz) {
    return Response(Prepare(notch), hz);
}

namespace {

// What the notches do to one merged point before the three-point mean: its linear gain is
// multiplied by Gain and Phase degrees are added to its phase.
struct Effect {
    double gain = 1;
    double phase = 0;
};

Effect EffectAt(std::span<const PreparedNotch> notches, double hz) {
    Effect e;
    for (const PreparedNotch& n : notches) {
        const NotchTerms t = Terms(n, hz);
        e.gain *= std::sqrt(t.squaredMagnitude);
        e.phase += std::atan2(t.im, t.re) * kDegreesPerRadian;
    }
    return e;
}

// The effect where the computation does more than take one bin: the blend where two runs meet
// mixes in the filter at other bins, and a blended bin at a frequency the finer run has too is
// merged with that bin. Everywhere else a point's effect is the filter at its own frequency.
// Sorted by frequency.
std::vector<std::pair<double, Effect>> BlendedEffects(std::span<const PreparedNotch> notches) {
    std::vector<std::pair<double, Effect>> out;
    for (int r = 0; r < kBlendedRuns; ++r) {
        // The few bins the blend draws on, each worked out once.
        std::array<std::array<std::optional<Effect>, kRunBins>, 2> sources;
        auto source = [&](int run, int bin) {
            auto& e = sources[std::size_t(run - r)][std::size_t(bin)];
            if (!e) e = EffectAt(notches, RunBinFrequency(run, bin));
            return *e;
        };
        for (int s = 0; s < kRunBins; ++s) {
            const BinBlend b = BlendOfBin(s);
            if (b.eighths == 0) continue;
            const Effect from = source(r, b.from), to = source(r, b.from + 1),
                         anchor = source(r + 1, b.anchor);
            const double k = b.eighths / 8.0;
            Effect e{(from.gain + (to.gain - from.gain) * k + anchor.gain) / 2,
                     (from.phase + (to.phase - from.phase) * k + anchor.phase) / 2};
            const double hz = RunBinFrequency(r + 1, s);
            const int finer = static_cast<int>(std::lround(hz / RunBinFrequency(r, 1)));
            if (KeptBin(finer) && RunBinFrequency(r, finer) == hz) {
                const Effect own = source(r, finer);
                e = Effect{(own.gain + e.gain) / 2, (own.phase + e.phase) / 2};
            }
            out.emplace_back(hz, e);
        }
    }
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    return out;
}

Effect EffectOfPoint(std::span<const PreparedNotch> notches,
                     const std::vector<std::pair<double, Effect>>& blended, double hz) {
    const auto it = std::lower_bound(blended.begin(), blended.end(), hz,
                                     [](const auto& m, double f) { return m.first < f; });
    return it != blended.end() && it->first == hz ? it->second : EffectAt(notches, hz);
}

}  // namespace

std::vector<BodePoint> PreviewNotchesOnCurve(std::span<const BodePoint> curve,
                                             std::span<const NotchFilter> notches) {
    std::vector<BodePoint> out(curve.begin(), curve.end());
    std::vector<PreparedNotch> active;
    for (const NotchFilter& filter : notches)
        if (const PreparedNotch n = Prepare(filter); n.active) active.push_back(n);
    if (active.empty() || curve.empty()) return out;

    const auto blended = BlendedEffects(active);
    std::vector<Effect> effects;
    effects.reserve(curve.size());
    for (const BodePoint& p : curve) effects.push_back(EffectOfPoint(active, blended, p.frequency));

    // The plotted points stand in for the merged points they were averaged from. The gain
    // factor is the mean of the neighbours' factors weighted by their gain, so that a notch
    // that is flat over them leaves the curve's own mean as it is. The last plotted point was
    // the middle of three in the computation: its missing neighbour is taken one spacing
    // further, with its gain.
    const std::size_t last = curve.size() - 1;
    for (std::size_t k = 0; k < curve.size(); ++k) {
        double weights = 1, gain = effects[k].gain, phase = effects[k].phase;
        int terms = 1;
        auto add = [&](double weight, const Effect& e) {
            if (!std::isfinite(e.gain) || !std::isfinite(e.phase)) return;  // no frequency
            ++terms;
            phase += e.phase;
            if (!std::isfinite(weight)) return;  // a gain with no value weighs nothing
            weights += weight;
            gain += weight * e.gain;
        };
        auto weightOf = [&](std::size_t j) {
            return std::exp((curve[j].gain - curve[k].gain) * kLn10Over20);
        };
        if (k > 0) add(weightOf(k - 1), effects[k - 1]);
        if (k > 0 && k < last) add(weightOf(k + 1), effects[k + 1]);
        if (k > 0 && k == last) {
            const double beyond = 2 * curve[k].frequency - curve[k - 1].frequency;
            if (std::isfinite(beyond)) add(1.0, EffectOfPoint(active, blended, beyond));
        }
        out[k].gain += 20.0 * std::log10(gain / weights);
        out[k].phase += phase / terms;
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
                Complex& h = transfers.h[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)];
                h = Complex{h.re * v.real() - h.im * v.imag(), h.re * v.imag() + h.im * v.real()};
            }
    }
    ResponseFromTransfers(transfers, result, nullptr);
    PlotPass(result);
}

AccurateResponse WithNotchChange(const AccurateResponse& response, std::span<const NotchFilter> removed,
                                 std::span<const NotchFilter> added) {
    AccurateResponse changed = response;
    for (AccuratePoint& p : changed.points) {
        for (const NotchFilter& n : removed) p.transfer /= NotchResponse(n, p.frequencyHz);
        for (const NotchFilter& n : added) p.transfer *= NotchResponse(n, p.frequencyHz);
    }
    return changed;
}

}  // namespace vx
