#include "analysis/accurateresponse.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/leastsquares.h"

namespace vx {

namespace {

using Cx = std::complex<double>;
constexpr int kN = kSampleRows;
constexpr int kSpectrumBins = kN / 2 + 1;  // 0 .. Nyquist
using Spectrum = std::array<Cx, kSpectrumBins>;
using Columns = std::array<std::array<Cx, kMaxLsqRows>, kMaxLsqColumns>;
using Vector = std::array<Cx, kMaxLsqRows>;
using Unknowns = std::array<Cx, kMaxLsqColumns>;

constexpr int kFirstKeptBin = 5;
constexpr int kLastKeptBin = 62;
// Bins the fits may use: every bin but the mean; the Nyquist bin carries drift and transient too.
constexpr int kFirstFitBin = 1;
constexpr int kLastFitBin = kN / 2;

// The drift's fit: windows of 9 bins, every fifth bin, a response quadratic over a denominator
// of first degree in each; three rounds of refitting the denominators, three of reweighting.
constexpr int kDriftHalfWidth = 4;
constexpr int kDriftStride = 5;
constexpr int kDriftRounds = 3;
constexpr int kRobustPasses = 3;
// The local rational method: 15 bins, numerator, transient and denominator of second degree.
constexpr int kLocalHalfWidth = 7;
constexpr int kLocalDegree = 2;
// Bins with less excitation power than this part of the run's strongest are left out.
constexpr double kExcitedPower = 1e-6;

// Run 2 up to its last kept bin, run 1 from there up to its last kept bin, run 0 above.
bool ServesBin(int run, int bin) {
    if (bin < kFirstKeptBin || bin > kLastKeptBin) return false;
    const double f = RunBinFrequency(run, bin);
    if (run == 2) return true;
    if (f <= RunBinFrequency(run + 1, kLastKeptBin)) return false;
    return true;
}

Cx RecordingLead(int run, int bin) {
    if (run == 0) return 1.0;
    return std::polar(1.0, 2 * std::atan(bin / 64.0));
}

Spectrum Transform(const AcquisitionBuffer& samples, int column, double scale) {
    double re[kN];
    double im[kN];
    for (int k = 0; k < kN; ++k) {
        re[k] = samples[static_cast<std::size_t>(k)][static_cast<std::size_t>(column)] / scale;
        im[k] = 0;
    }
    Fft(kN, 1, re, im);
    Spectrum s;
    for (int k = 0; k < kSpectrumBins; ++k) s[static_cast<std::size_t>(k)] = Cx(re[k], im[k]);
    return s;
}

// The spectrum of a ramp over the run, centred so that it has no mean.
const Spectrum& RampSpectrum() {
    static const Spectrum kRamp = [] {
        AcquisitionBuffer line{};
        for (int q = 0; q < kN; ++q) line[static_cast<std::size_t>(q)][0] = (q - (kN - 1) / 2.0) / kN;
        return Transform(line, 0, 1.0);
    }();
    return kRamp;
}

// Window of 2 half + 1 bins around `centre`, moved inside the fit bins at the ends.
int WindowStart(int centre, int half) {
    return std::clamp(centre - half, kFirstFitBin, kLastFitBin - 2 * half);
}

struct Window {
    int first = 0;
    int size = 0;
    std::array<double, kMaxLsqRows> r{};  // distance from the centre, in half widths
};

Window MakeWindow(int centre, int half) {
    Window w;
    w.first = WindowStart(centre, half);
    w.size = 2 * half + 1;
    for (int i = 0; i < w.size; ++i) w.r[static_cast<std::size_t>(i)] = double(w.first + i - centre) / half;
    return w;
}

double Power(double r, int s) {
    double p = 1;
    for (int i = 0; i < s; ++i) p *= r;
    return p;
}

// The local rational fit of Y over X in a window: a quadratic numerator over a denominator with
// constant 1 (the steady-state model), and with a quadratic transient term besides. The columns
// are in that order, so one factorisation gives both models' residuals.
struct LocalFitResult {
    double steady = 0;     // squared residual without the transient term
    double transient = 0;  // with it
    Cx transfer;           // the full model's value at the window's centre
};

LocalFitResult LocalFit(const Spectrum& x, const Spectrum& y, const Window& w) {
    Columns columns;
    Vector rhs;
    int n = 0;
    for (int s = 0; s <= kLocalDegree; ++s, ++n)
        for (int i = 0; i < w.size; ++i)
            columns[n][i] = Power(w.r[i], s) * x[static_cast<std::size_t>(w.first + i)];
    for (int s = 1; s <= kLocalDegree; ++s, ++n)
        for (int i = 0; i < w.size; ++i)
            columns[n][i] = -Power(w.r[i], s) * y[static_cast<std::size_t>(w.first + i)];
    const int steadyColumns = n;
    for (int s = 0; s <= kLocalDegree; ++s, ++n)
        for (int i = 0; i < w.size; ++i) columns[n][i] = Power(w.r[i], s);
    for (int i = 0; i < w.size; ++i) rhs[i] = y[static_cast<std::size_t>(w.first + i)];
    SmallLeastSquares<Cx> lsq;
    lsq.Factor(columns, w.size, n);
    LocalFitResult fit;
    const auto residuals = lsq.PrefixResiduals(rhs);
    fit.steady = residuals[steadyColumns];
    fit.transient = residuals[n];
    Unknowns solution;
    lsq.Solve(rhs, solution);
    // At the centre (r = 0, also where the window sits off it at the ends) the denominator is 1.
    fit.transfer = solution[0];
    return fit;
}

constexpr int kDriftWindows = (kLastFitBin - kFirstFitBin - 2 * kDriftHalfWidth) / kDriftStride + 1;

// The drift fit's windows with their excitation columns factored: the same for every record of
// an average, where the amplifier repeats its excitation.
struct DriftWindows {
    std::array<Window, kDriftWindows> windows;
    std::array<Columns, kDriftWindows> basis;  // of the excitation columns' span
    std::array<int, kDriftWindows> basisSize{};
};

// v less its part in the span of `basis`.
void RemoveSpan(const Columns& basis, int basisSize, int rows, Vector& v) {
    for (int b = 0; b < basisSize; ++b) {
        Cx dot = 0;
        for (int i = 0; i < rows; ++i) dot += std::conj(basis[b][i]) * v[i];
        for (int i = 0; i < rows; ++i) v[i] -= dot * basis[b][i];
    }
}

void FactorDriftWindows(const Spectrum& x, DriftWindows& drift) {
    for (int j = 0; j < kDriftWindows; ++j) {
        Window& w = drift.windows[j];
        w = MakeWindow(kFirstFitBin + kDriftHalfWidth + j * kDriftStride, kDriftHalfWidth);
        Columns columns;
        for (int s = 0; s <= kLocalDegree; ++s)
            for (int i = 0; i < w.size; ++i)
                columns[s][i] = Power(w.r[i], s) * x[static_cast<std::size_t>(w.first + i)];
        SmallLeastSquares<Cx> lsq;
        lsq.Factor(columns, w.size, kLocalDegree + 1);
        drift.basisSize[j] = lsq.SpanBasis(drift.basis[j]);
    }
}

// The ramp's coefficient in Y: the windows' local fits (response = quadratic / first-degree
// denominator, times X) leave residuals; the ramp is what best explains them, found by least
// squares over all windows with weights that let a window the model cannot fit (a peak sharper
// than its bins) count less.
double EstimateDrift(const Spectrum& y, const DriftWindows& drift) {
    const Spectrum& d = RampSpectrum();
    constexpr int kWindows = kDriftWindows;
    const auto& windows = drift.windows;
    std::array<std::array<Cx, kMaxLsqRows>, kWindows> denominators;
    for (auto& denominator : denominators) denominator.fill(1.0);
    double ramp = 0;
    for (int round = 0; round < kDriftRounds; ++round) {
        std::array<Vector, kWindows> pd, py;
        for (int j = 0; j < kWindows; ++j) {
            const Window& w = windows[j];
            for (int i = 0; i < w.size; ++i) {
                pd[j][i] = denominators[j][i] * d[static_cast<std::size_t>(w.first + i)];
                py[j][i] = denominators[j][i] * y[static_cast<std::size_t>(w.first + i)];
            }
            RemoveSpan(drift.basis[j], drift.basisSize[j], w.size, pd[j]);
            RemoveSpan(drift.basis[j], drift.basisSize[j], w.size, py[j]);
        }
        std::array<double, kWindows> weight;
        weight.fill(1.0);
        for (int pass = 0; pass < kRobustPasses; ++pass) {
            double num = 0, den = 0;
            for (int j = 0; j < kWindows; ++j)
                for (int i = 0; i < windows[j].size; ++i) {
                    num += weight[j] * (std::conj(pd[j][i]) * py[j][i]).real();
                    den += weight[j] * std::norm(pd[j][i]);
                }
            ramp = den > 0 && std::isfinite(num / den) ? num / den : 0.0;
            std::array<double, kWindows> misfit;
            for (int j = 0; j < kWindows; ++j) {
                double sum = 0;
                for (int i = 0; i < windows[j].size; ++i) sum += std::norm(py[j][i] - ramp * pd[j][i]);
                misfit[j] = std::sqrt(sum);
            }
            if (!std::all_of(misfit.begin(), misfit.end(), [](double m) { return std::isfinite(m); })) break;
            std::array<double, kWindows> sorted = misfit;
            std::nth_element(sorted.begin(), sorted.begin() + kWindows / 2, sorted.end());
            const double typical = sorted[kWindows / 2];
            if (!(typical > 0)) break;
            for (int j = 0; j < kWindows; ++j) {
                const double u = misfit[j] / (2 * typical);
                weight[j] = 1 / (1 + u * u);
            }
        }
        if (round + 1 == kDriftRounds) break;
        // The denominators again, with this ramp taken off: the coefficient of -r Yc beside the
        // excitation's columns, from the parts of both that those columns cannot explain.
        for (int j = 0; j < kWindows; ++j) {
            const Window& w = windows[j];
            Vector corrected, term;
            for (int i = 0; i < w.size; ++i) {
                const auto bin = static_cast<std::size_t>(w.first + i);
                corrected[i] = y[bin] - ramp * d[bin];
                term[i] = -w.r[i] * corrected[i];
            }
            RemoveSpan(drift.basis[j], drift.basisSize[j], w.size, corrected);
            RemoveSpan(drift.basis[j], drift.basisSize[j], w.size, term);
            Cx num = 0;
            double den = 0;
            for (int i = 0; i < w.size; ++i) {
                num += std::conj(term[i]) * corrected[i];
                den += std::norm(term[i]);
            }
            const Cx a1 = den > 0 ? num / den : Cx(0);
            for (int i = 0; i < w.size; ++i) denominators[j][i] = 1.0 + a1 * w.r[i];
        }
    }
    return ramp;
}

// Windows that tile the fit bins, for the transient's test.
constexpr int kTestWindows = (kLastFitBin - kFirstFitBin + 1) / (2 * kLocalHalfWidth + 1);

// Of each test window: 15 bins less the local model's 8 unknowns.
constexpr int kTestDegreesOfFreedom = 2 * kLocalHalfWidth + 1 - (3 * kLocalDegree + 2);
// A uniform rounding error of one count, in the transform of one run (128 samples of variance
// 1/12), in the response's scale: what whole-count samples leave in each bin at the least.
constexpr double kRoundingPower = kN / 12.0 / (kResponseFullScale * kResponseFullScale);
constexpr double kDbPerRatio = 20 / 2.302585092994046;  // d(20 log10 g) / (dg / g)
constexpr double kMaxUncertaintyDb = 100;

struct Residuals {
    double steady = 0;
    double transient = 0;
};

Residuals TransientTest(const Spectrum& x, const Spectrum& y) {
    Residuals r;
    for (int j = 0; j < kTestWindows; ++j) {
        const Window w =
            MakeWindow(kFirstFitBin + kLocalHalfWidth + j * (2 * kLocalHalfWidth + 1), kLocalHalfWidth);
        const LocalFitResult fit = LocalFit(x, y, w);
        r.steady += fit.steady;
        r.transient += fit.transient;
    }
    return r;
}

bool Finite(const Spectrum& s) {
    return std::all_of(s.begin(), s.end(),
                       [](const Cx& v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); });
}

bool SameExcitation(const AcquisitionBuffer& a, const AcquisitionBuffer& b, int run) {
    for (int k = 0; k < kN; ++k)
        if (a[static_cast<std::size_t>(k)][static_cast<std::size_t>(3 * run + 2)] !=
            b[static_cast<std::size_t>(k)][static_cast<std::size_t>(3 * run + 2)])
            return false;
    return true;
}

bool Clipped(const AcquisitionBuffer& samples, int run) {
    for (const auto& row : samples) {
        const double v = row[static_cast<std::size_t>(3 * run + 1)];
        if (v >= 32767 || v <= -32768) return true;
    }
    return false;
}

struct RunRecord {
    Spectrum x;
    Spectrum y;  // corrected
};

}  // namespace

double GainDb(std::complex<double> transfer) { return 20 * std::log10(std::abs(transfer)); }

double PhaseDeg(std::complex<double> transfer) {
    const double deg = std::arg(transfer) * 180 / std::numbers::pi;
    return deg == -180 ? 180.0 : deg;
}

AccurateResponse ComputeAccurateResponse(std::span<const AcquisitionBuffer> records) {
    AccurateResponse out;
    out.records = static_cast<int>(records.size());
    if (records.empty()) return out;
    const Spectrum& ramp = RampSpectrum();
    std::vector<RunRecord> spectra(records.size());
    DriftWindows driftWindows;
    for (int run : {2, 1, 0}) {
        RunTreatment& treatment = out.runs[static_cast<std::size_t>(run)];
        treatment.records = out.records;
        Residuals test;
        double drift = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            RunRecord& rec = spectra[i];
            rec.x = Transform(records[i], 3 * run + 2, kExcitationFullScale);
            rec.y = Transform(records[i], 3 * run + 1, kResponseFullScale);
            // Samples no amplifier sends (a table's values beyond any 16-bit count) leave a
            // transform that is not finite: such a record adds nothing to this run.
            if (!Finite(rec.x) || !Finite(rec.y)) {
                rec.x.fill(0.0);
                rec.y.fill(0.0);
            }
            if (i == 0 || !SameExcitation(records[i], records[i - 1], run))
                FactorDriftWindows(rec.x, driftWindows);
            const double b = EstimateDrift(rec.y, driftWindows);
            for (int k = 0; k < kSpectrumBins; ++k) rec.y[k] -= b * ramp[k];
            drift += b;
            const Residuals r = TransientTest(rec.x, rec.y);
            test.steady += r.steady;
            test.transient += r.transient;
            treatment.responseClipped = treatment.responseClipped || Clipped(records[i], run);
        }
        treatment.driftCounts = drift / out.records * kResponseFullScale * (kN - 1) / kN;
        // Against at least what rounding to whole counts leaves, so that two residuals too small
        // to mean anything (samples of no rounding, a drift fitted to a hair) make no transient.
        const double rounding = kTestWindows * kTestDegreesOfFreedom * out.records * kRoundingPower;
        treatment.transientRatio = test.steady / std::max(test.transient, rounding);
        treatment.transientRemoved = treatment.transientRatio > kTransientRatio;
        // What the full local model cannot explain is noise: its power per bin and record. The
        // average's H1 scatters by that over the excitation power summed over the records.
        const double noise = test.transient / (kTestWindows * kTestDegreesOfFreedom * out.records);

        std::array<Cx, kRunBins> sxy{};
        std::array<double, kRunBins> sxx{}, syy{};
        for (RunRecord& rec : spectra) {
            for (int k = kFirstKeptBin; k <= kLastKeptBin; ++k) {
                Cx y = rec.y[k];
                if (treatment.transientRemoved && ServesBin(run, k)) {
                    y = LocalFit(rec.x, rec.y, MakeWindow(k, kLocalHalfWidth)).transfer * rec.x[k];
                }
                sxy[k] += y * std::conj(rec.x[k]);
                sxx[k] += std::norm(rec.x[k]);
                syy[k] += std::norm(y);
            }
        }
        double strongest = 0;
        for (int k = kFirstKeptBin; k <= kLastKeptBin; ++k)
            if (std::isfinite(sxx[k])) strongest = std::max(strongest, sxx[k]);
        for (int k = kFirstKeptBin; k <= kLastKeptBin; ++k) {
            if (!ServesBin(run, k) || !(sxx[k] > kExcitedPower * strongest)) continue;
            const Cx transfer = sxy[k] / sxx[k] / RecordingLead(run, k);
            double coherence = 1;
            if (out.records > 1)
                coherence = syy[k] > 0 ? std::min(1.0, std::norm(sxy[k]) / sxx[k] / syy[k]) : 0.0;
            // A transfer of 0 (no response at all) has no gain in dB to show.
            if (transfer == 0.0 || !std::isfinite(transfer.real()) || !std::isfinite(transfer.imag()) ||
                !std::isfinite(coherence))
                continue;
            // The gain's scatter from the noise: the residual per bin over the power the bin's
            // excitation gives the response (|H|^2 Sxx), in dB for a small ratio.
            const double signal = std::norm(transfer) * sxx[k];
            const double uncertainty =
                signal > 0 ? std::min(kMaxUncertaintyDb, kDbPerRatio * std::sqrt(noise / signal))
                           : kMaxUncertaintyDb;
            out.points.push_back(
                AccuratePoint{RunBinFrequency(run, k), transfer, coherence, run, k, uncertainty});
        }
    }
    return out;
}

std::vector<BodePoint> AccurateCurve(const AccurateResponse& response) {
    std::vector<BodePoint> curve;
    curve.reserve(response.points.size());
    for (const AccuratePoint& p : response.points)
        curve.push_back(BodePoint{p.frequencyHz, GainDb(p.transfer), PhaseDeg(p.transfer)});
    return curve;
}

namespace {

constexpr double kPeakUncertainties = 3;
constexpr int kPeakHalfWidth = 3;
constexpr int kPeakRefits = 4;
constexpr int kPeakGrid = 400;

// (a0 + a1 s + a2 s^2) / (1 + b1 s + b2 s^2), s = j f / f0.
struct LocalModel {
    double f0 = 1;
    std::array<double, 5> c{};
    Cx operator()(double hz) const {
        const Cx s(0, hz / f0);
        return (c[0] + c[1] * s + c[2] * s * s) / (1.0 + c[3] * s + c[4] * s * s);
    }
};

// Fitted to the values around `centre` (inverted for a dip) by Levy's linearisation, then
// reweighted by the last denominator (Sanathanan and Koerner) so that no part of the band
// dominates the fit.
bool FitLocalModel(const std::vector<AccuratePoint>& points, int centre, bool dip, LocalModel& model) {
    const int n = static_cast<int>(points.size());
    const int first = std::max(0, centre - kPeakHalfWidth);
    const int last = std::min(n - 1, centre + kPeakHalfWidth);
    const int count = last - first + 1;
    if (count < 5 || 2 * count > kMaxLsqRows) return false;
    model.f0 = points[static_cast<std::size_t>(centre)].frequencyHz;
    std::array<double, kMaxLsqRows / 2> weight;
    weight.fill(1.0);
    for (int refit = 0; refit < kPeakRefits; ++refit) {
        std::array<std::array<double, kMaxLsqRows>, kMaxLsqColumns> columns{};
        std::array<double, kMaxLsqRows> rhs{};
        for (int i = 0; i < count; ++i) {
            const AccuratePoint& p = points[static_cast<std::size_t>(first + i)];
            const Cx h = dip ? 1.0 / p.transfer : p.transfer;
            const Cx s(0, p.frequencyHz / model.f0);
            const std::array<Cx, 5> row = {1.0, s, s * s, -h * s, -h * s * s};
            for (int j = 0; j < 5; ++j) {
                columns[j][2 * i] = weight[i] * row[j].real();
                columns[j][2 * i + 1] = weight[i] * row[j].imag();
            }
            rhs[2 * i] = weight[i] * h.real();
            rhs[2 * i + 1] = weight[i] * h.imag();
        }
        SmallLeastSquares<double> lsq;
        lsq.Factor(columns, 2 * count, 5);
        std::array<double, kMaxLsqColumns> solution{};
        lsq.Solve(rhs, solution);
        std::copy_n(solution.begin(), 5, model.c.begin());
        for (int i = 0; i < count; ++i) {
            const Cx s(0, points[static_cast<std::size_t>(first + i)].frequencyHz / model.f0);
            const double d = std::abs(1.0 + model.c[3] * s + model.c[4] * s * s);
            weight[i] = d > 0 && std::isfinite(d) ? 1 / d : 0.0;
        }
    }
    return std::all_of(model.c.begin(), model.c.end(), [](double v) { return std::isfinite(v); });
}

void Refine(const std::vector<AccuratePoint>& points, CurvePeak& peak, bool dip) {
    const int i = peak.index;
    if (i <= 0 || i + 1 >= static_cast<int>(points.size())) return;
    LocalModel model;
    if (!FitLocalModel(points, i, dip, model)) return;
    const double lo = std::log(points[static_cast<std::size_t>(i - 1)].frequencyHz);
    const double hi = std::log(points[static_cast<std::size_t>(i + 1)].frequencyHz);
    int best = -1;
    double bestValue = 0;
    for (int g = 0; g <= kPeakGrid; ++g) {
        const double v = std::abs(model(std::exp(lo + (hi - lo) * g / kPeakGrid)));
        if (std::isfinite(v) && (best < 0 || v > bestValue)) {
            best = g;
            bestValue = v;
        }
    }
    // At an end the model's extreme lies beyond the neighbours: it does not describe this peak.
    if (best <= 0 || best >= kPeakGrid || !(bestValue > 0)) return;
    peak.frequencyHz = std::exp(lo + (hi - lo) * best / kPeakGrid);
    peak.gainDb = dip ? -20 * std::log10(bestValue) : 20 * std::log10(bestValue);
}

}  // namespace

CurvePeaks FindAccuratePeaks(const AccurateResponse& response) {
    CurvePeaks peaks = FindPeaks(AccurateCurve(response));
    // A peak that noise could have made is none: it must stand out by its prominence plus
    // kPeakUncertainties times the scatter at its point.
    for (auto* list : {&peaks.resonances, &peaks.antiResonances})
        std::erase_if(*list, [&](const CurvePeak& p) {
            return p.prominenceDb <
                   kMinProminenceDb +
                       kPeakUncertainties * response.points[static_cast<std::size_t>(p.index)].uncertaintyDb;
        });
    for (CurvePeak& p : peaks.resonances) Refine(response.points, p, false);
    for (CurvePeak& p : peaks.antiResonances) Refine(response.points, p, true);
    return peaks;
}

}  // namespace vx
