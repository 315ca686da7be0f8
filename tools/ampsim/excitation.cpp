#include "tools/ampsim/excitation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vx::ampsim {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr int kBins = kRunSamples / 2;
using Cx = std::complex<double>;

std::int16_t Quantise(double v, bool& clipped) {
    if (!std::isfinite(v)) {
        clipped = true;
        return 0;
    }
    const double r = std::round(v);
    if (r > 32767.0 || r < -32768.0) clipped = true;
    return static_cast<std::int16_t>(std::clamp(r, -32768.0, 32767.0));
}

std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in (0, 1]: never 0, so its logarithm is finite.
double Uniform(std::uint64_t& state) {
    return (static_cast<double>(SplitMix(state) >> 11) + 1.0) * 0x1.0p-53;
}

// Box-Muller with our own generator: the same draws on every standard library.
double Gaussian(std::uint64_t& state) {
    const double u = Uniform(state), v = Uniform(state);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * v);
}

// e^(j 2 pi m / 128) for m = 0..127: the transforms index it by k*q mod 128.
const std::array<Cx, kRunSamples>& Twiddles() {
    static const std::array<Cx, kRunSamples> kTable = [] {
        std::array<Cx, kRunSamples> t{};
        for (int m = 0; m < kRunSamples; ++m) t[m] = std::polar(1.0, 2.0 * kPi * m / kRunSamples);
        return t;
    }();
    return kTable;
}

// Bins 0..64 of a real record, with the sign of the forward transform.
Components Spectrum(const std::array<double, kRunSamples>& v) {
    const auto& e = Twiddles();
    Components spectrum{};
    for (int k = 0; k <= kBins; ++k)
        for (int q = 0; q < kRunSamples; ++q) spectrum[k] += v[q] * std::conj(e[(k * q) % kRunSamples]);
    return spectrum;
}

// x^7 + x^6 + 1 from all ones gives the 127 bits of a maximum-length sequence: every 7-bit
// window but all zeros once. One more 0 in its run of six zeros adds that window too, so the
// 128 bits are balanced and every window occurs once.
std::array<bool, kRunSamples> PrbsBits() {
    std::array<bool, kRunSamples> bits{};
    unsigned reg = 0x7F;
    int at = 0, zeros = 0, longest = 0, longestEnd = 0;
    for (int i = 0; i < kRunSamples - 1; ++i) {
        const bool out = reg & 1;
        reg = (reg >> 1) | ((((reg >> 0) ^ (reg >> 1)) & 1u) << 6);
        bits[at++] = out;
        zeros = out ? 0 : zeros + 1;
        if (zeros > longest) {
            longest = zeros;
            longestEnd = at;
        }
    }
    std::rotate(bits.begin() + longestEnd, bits.end() - 1, bits.end());  // the last slot is a 0
    return bits;
}

// Runs 1 and 2 record the response leading by RecordingLead at each bin: on a record
// that is not periodic, the turn is applied to its transform.
void ApplyRecordingLead(int run, std::array<double, kRunSamples>& y) {
    if (run == 0) return;
    const auto& e = Twiddles();
    Components ySpectrum = Spectrum(y);
    for (int k = 1; k < kBins; ++k) ySpectrum[k] *= std::polar(1.0, RecordingLead(run, k));
    for (int q = 0; q < kRunSamples; ++q) {
        double sum = ySpectrum[0].real() + (q % 2 ? -ySpectrum[kBins].real() : ySpectrum[kBins].real());
        for (int k = 1; k < kBins; ++k) sum += 2.0 * (ySpectrum[k] * e[(k * q) % kRunSamples]).real();
        y[q] = sum / kRunSamples;
    }
}

// The poles with each distinct one once and how often it occurs. Two notches on one frequency
// give the same pole twice. Poles closer than a relative 1e-4 become one at their mean: that
// changes the system by about the square of their distance, 1e-8, where keeping them apart
// would lose about its inverse square to residues that cancel.
struct Pole {
    Cx at;
    int multiplicity = 1;
};
std::vector<Pole> DistinctPoles(const std::vector<Cx>& poles) {
    std::vector<Pole> distinct;
    for (const Cx& p : poles) {
        auto same = std::find_if(distinct.begin(), distinct.end(), [&](const Pole& d) {
            return std::abs(d.at - p) <= 1e-4 * std::max(std::abs(d.at), std::abs(p));
        });
        if (same == distinct.end()) {
            distinct.push_back({p, 1});
        } else {
            same->at = (same->at * double(same->multiplicity) + p) / double(same->multiplicity + 1);
            ++same->multiplicity;
        }
    }
    return distinct;
}

// Partial fractions: G(s) = sum over poles p and l = 1..m of a[l-1] / (s - p)^l. For a pole of
// multiplicity m, a[l-1] is the coefficient of e^(m-l) in the Taylor series of
// G(s) (s - p)^m at s = p + e, built factor by factor.
std::vector<Cx> PartialFractions(const PoleZeroForm& f, const std::vector<Pole>& poles, std::size_t i) {
    const Pole& pole = poles[i];
    const auto m = static_cast<std::size_t>(pole.multiplicity);
    std::vector<Cx> h(m, Cx(0.0));
    h[0] = f.constant;
    auto times = [&](Cx a) {  // h *= (a + e)
        for (std::size_t n = m; n-- > 0;) h[n] = a * h[n] + (n > 0 ? h[n - 1] : Cx(0.0));
    };
    auto over = [&](Cx a) {  // h /= (a + e)
        for (std::size_t n = 0; n < m; ++n) h[n] = (h[n] - (n > 0 ? h[n - 1] : Cx(0.0))) / a;
    };
    for (const Cx& z : f.zeros) times(pole.at - z);
    for (std::size_t j = 0; j < poles.size(); ++j)
        if (j != i)
            for (int r = 0; r < poles[j].multiplicity; ++r) over(pole.at - poles[j].at);
    std::vector<Cx> a(m);
    for (std::size_t l = 1; l <= m; ++l) a[l - 1] = h[m - l];
    return a;
}
// The host removes the least-squares line before its transform. A periodic signal still
// has a slope over one period, and taking it off spreads error over every bin. So the
// unused bins 1..4 carry small components that make sum(q * x[q]) and sum(q * y[q]) zero:
// then that line is zero and the kept bins stay exact.
void TuneLowBins(Components& c, const std::array<Cx, kBins + 1>& g) {
    // For bin k, sum over q of q * e^(j 2 pi k q / N) = N / (e^(j 2 pi k / N) - 1).
    std::array<Cx, kBins> w{};
    for (int k = 1; k < kBins; ++k)
        w[k] = double(kRunSamples) / (std::polar(1.0, 2.0 * kPi * k / kRunSamples) - 1.0);
    double sx = 0.0, sy = 0.0;
    for (int k = kFirstExcitedBin; k <= kLastExcitedBin; ++k) {
        sx += (c[k] * w[k]).real();
        sy += (c[k] * g[k] * w[k]).real();
    }
    // Unknowns a_k, b_k (c_k = a_k + j b_k) for k = 1..4; rows: Re(c w) and Re(c g w).
    // Weighted least-norm solution, the weight being the counts the component adds.
    constexpr int kComp = kFirstExcitedBin - 1;
    double mrow[2][2 * kComp];
    double weight[2 * kComp];
    for (int k = 1; k <= kComp; ++k) {
        const Cx gw = g[k] * w[k];
        mrow[0][2 * (k - 1)] = w[k].real();
        mrow[0][2 * (k - 1) + 1] = -w[k].imag();
        mrow[1][2 * (k - 1)] = gw.real();
        mrow[1][2 * (k - 1) + 1] = -gw.imag();
        weight[2 * (k - 1)] = weight[2 * (k - 1) + 1] = 1.0 / (1.0 + std::norm(g[k]));
    }
    double a[2][2] = {{0, 0}, {0, 0}};
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 2; ++s)
            for (int j = 0; j < 2 * kComp; ++j) a[r][s] += mrow[r][j] * weight[j] * mrow[s][j];
    const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    if (std::abs(det) > 1e-12 * (a[0][0] * a[1][1] + 1e-300)) {
        const double l0 = (a[1][1] * -sx - a[0][1] * -sy) / det;
        const double l1 = (a[0][0] * -sy - a[1][0] * -sx) / det;
        for (int k = 1; k <= kComp; ++k) {
            const int j = 2 * (k - 1);
            c[k] = Cx(weight[j] * (mrow[0][j] * l0 + mrow[1][j] * l1),
                      weight[j + 1] * (mrow[0][j + 1] * l0 + mrow[1][j + 1] * l1));
        }
    }
}
}  // namespace

double BinFrequency(int run, int bin) { return bin / (kRunSamples * kRunPeriods.at(run)); }

double RecordingLead(int run, int bin) { return run == 0 ? 0.0 : 2.0 * std::atan(bin / 64.0); }

Cx RecordedRatio(const PlantParams& p, const Notches& notches, int run, int bin) {
    return SystemResponse(p, notches, BinFrequency(run, bin)) * std::polar(1.0, RecordingLead(run, bin));
}

const char* ExcitationKindName(ExcitationKind kind) {
    switch (kind) {
    case ExcitationKind::Multisine:
        return "multisine";
    case ExcitationKind::Prbs:
        return "prbs";
    default:
        return "tuned";
    }
}

std::optional<ExcitationKind> ExcitationKindFromName(std::string_view name) {
    for (const auto kind : {ExcitationKind::Tuned, ExcitationKind::Multisine, ExcitationKind::Prbs})
        if (name == ExcitationKindName(kind)) return kind;
    return std::nullopt;
}

std::array<double, kRunSamples> ResponseFromRest(const PlantParams& p, const Notches& notches, int run,
                                                 const Components& c) {
    // For each partial fraction a/(s - p)^l, the response to e^(j w t) from rest is
    // a/d^l (e^(j w t) - e^(p t) sum over n = 1..l of (d t)^(n-1)/(n-1)!), d = j w - p.
    // Summed over the bins: a steady part per bin, and per pole a polynomial in t times
    // e^(p t) whose coefficients collect every bin.
    const PoleZeroForm f = SystemPolesAndZeros(p, notches);
    const std::vector<Pole> poles = DistinctPoles(f.poles);
    std::vector<std::vector<Cx>> fractions;
    std::vector<std::vector<Cx>> transient;  // per pole, the coefficient of t^(n-1)
    for (std::size_t i = 0; i < poles.size(); ++i) {
        fractions.push_back(PartialFractions(f, poles, i));
        transient.emplace_back(fractions.back().size(), Cx(0.0));
    }
    Components steady{};
    for (int k = 1; k <= kBins; ++k) {
        if (c[k] == Cx(0.0)) continue;
        const Cx jw(0.0, 2.0 * kPi * BinFrequency(run, k));
        for (std::size_t i = 0; i < poles.size(); ++i) {
            const Cx inverse = 1.0 / (jw - poles[i].at);
            const std::vector<Cx>& a = fractions[i];
            double factorial = 1.0;
            for (std::size_t n = 1; n <= a.size(); ++n) {
                if (n > 1) factorial *= double(n - 1);
                Cx sum = 0.0, power = 1.0;  // sum over l >= n of a_l d^(n-1-l)
                for (std::size_t l = n; l <= a.size(); ++l) {
                    power *= inverse;
                    sum += a[l - 1] * power;
                }
                transient[i][n - 1] += c[k] * sum / factorial;
                if (n == 1) steady[k] += c[k] * sum;
            }
        }
    }
    std::array<double, kRunSamples> y{};
    const double period = kRunPeriods.at(run);
    const double scale = kResponseScale / kExcitationScale;
    for (int q = 0; q < kRunSamples; ++q) {
        const double t = q * period;
        Cx sum = 0.0;
        for (int k = 1; k <= kBins; ++k)
            if (steady[k] != Cx(0.0)) sum += steady[k] * Twiddles()[(k * q) % kRunSamples];
        for (std::size_t i = 0; i < poles.size(); ++i) {
            Cx poly = 0.0;
            for (std::size_t n = transient[i].size(); n-- > 0;) poly = poly * t + transient[i][n];
            sum -= std::exp(poles[i].at * t) * poly;
        }
        y[q] = sum.real() * scale;
    }
    return y;
}

RunRecord GenerateRun(const PlantParams& p, const Notches& notches, int run, int torquePercent,
                      ResponseNoise* noise, const SignalOptions& signal) {
    RunRecord rec;
    if (torquePercent <= 0) return rec;

    // Complex amplitude of each bin in the excitation, and response/excitation in counts.
    Components c{};
    std::array<Cx, kBins + 1> g{};
    for (int k = 1; k <= kBins; ++k)
        g[k] = RecordedRatio(p, notches, run, k) * (kResponseScale / kExcitationScale);
    // A real record has a real Nyquist bin: the part of the ratio in phase with it.
    g[kBins] = g[kBins].real();

    std::array<double, kRunSamples> x{};
    double scale = 1.0;  // counts of a component of c
    if (signal.excitation == ExcitationKind::Prbs) {
        // The levels are whole counts, so the response is to the excitation as recorded.
        const double level = std::round(torquePercent / 100.0 * kExcitationScale);
        const auto bits = PrbsBits();
        for (int q = 0; q < kRunSamples; ++q) x[q] = bits[q] ? level : -level;
        const Components xSpectrum = Spectrum(x);
        for (int k = 1; k < kBins; ++k) c[k] = 2.0 * xSpectrum[k] / double(kRunSamples);
        c[kBins] = xSpectrum[kBins] / double(kRunSamples);
    } else {
        const int m = kLastExcitedBin - kFirstExcitedBin + 1;
        for (int k = kFirstExcitedBin; k <= kLastExcitedBin; ++k) {
            const int i = k - kFirstExcitedBin + 1;
            c[k] = std::polar(1.0, -kPi * i * (i - 1) / m);  // Schroeder phases: low crest factor
        }
        if (signal.excitation == ExcitationKind::Tuned) TuneLowBins(c, g);
        for (int q = 0; q < kRunSamples; ++q)
            for (int k = 1; k < kBins; ++k)
                x[q] += (c[k] * std::polar(1.0, 2.0 * kPi * k * q / kRunSamples)).real();
        double peak = 0.0;
        for (double v : x) peak = std::max(peak, std::abs(v));
        scale = torquePercent / 100.0 * kExcitationScale / peak;
        for (double& v : x) v *= scale;
    }

    std::array<double, kRunSamples> y{};
    if (signal.fromRest) {
        Components counts = c;
        for (Cx& v : counts) v *= scale;
        y = ResponseFromRest(p, notches, run, counts);
        ApplyRecordingLead(run, y);
    } else {
        for (int q = 0; q < kRunSamples; ++q) {
            for (int k = 1; k < kBins; ++k)
                y[q] += (c[k] * g[k] * std::polar(1.0, 2.0 * kPi * k * q / kRunSamples)).real();
            if (c[kBins] != Cx(0.0)) y[q] += (q % 2 ? -1.0 : 1.0) * (c[kBins] * g[kBins]).real();
            y[q] *= scale;
        }
    }

    bool clipped = false;
    for (int q = 0; q < kRunSamples; ++q) {
        rec.excitation[q] = Quantise(x[q], clipped);
        const double n = noise && noise->counts > 0 ? noise->counts * Gaussian(noise->state) : 0.0;
        // The drift after the noise; both before the rounding, as in the amplifier.
        rec.response[q] = Quantise(y[q] + n + signal.driftCounts * q / (kRunSamples - 1), clipped);
    }
    rec.saturated = clipped;
    return rec;
}

}  // namespace vx::ampsim
