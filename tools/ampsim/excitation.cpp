#include "tools/ampsim/excitation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
}  // namespace

double BinFrequency(int run, int bin) { return bin / (kRunSamples * kRunPeriods.at(run)); }

double RecordingLead(int run, int bin) { return run == 0 ? 0.0 : 2.0 * std::atan(bin / 64.0); }

Cx RecordedRatio(const PlantParams& p, const Notches& notches, int run, int bin) {
    return SystemResponse(p, notches, BinFrequency(run, bin)) * std::polar(1.0, RecordingLead(run, bin));
}

RunRecord GenerateRun(const PlantParams& p, const Notches& notches, int run, int torquePercent,
                      ResponseNoise* noise) {
    RunRecord rec;
    if (torquePercent <= 0) return rec;

    // Complex amplitude of each bin in the excitation, and response/excitation in counts.
    std::array<Cx, kBins> c{};
    std::array<Cx, kBins> g{};
    const int m = kLastExcitedBin - kFirstExcitedBin + 1;
    for (int k = 1; k < kBins; ++k)
        g[k] = RecordedRatio(p, notches, run, k) * (kResponseScale / kExcitationScale);
    for (int k = kFirstExcitedBin; k <= kLastExcitedBin; ++k) {
        const int i = k - kFirstExcitedBin + 1;
        c[k] = std::polar(1.0, -kPi * i * (i - 1) / m);  // Schroeder phases: low crest factor
    }

    // The host removes the least-squares line before its transform. A periodic signal still
    // has a slope over one period, and taking it off spreads error over every bin. So the
    // unused bins 1..4 carry small components that make sum(q * x[q]) and sum(q * y[q]) zero:
    // then that line is zero and the kept bins stay exact.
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

    std::array<double, kRunSamples> x{};
    std::array<double, kRunSamples> y{};
    for (int q = 0; q < kRunSamples; ++q) {
        for (int k = 1; k < kBins; ++k) {
            const Cx e = std::polar(1.0, 2.0 * kPi * k * q / kRunSamples);
            x[q] += (c[k] * e).real();
            y[q] += (c[k] * g[k] * e).real();
        }
    }
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::abs(v));
    const double scale = torquePercent / 100.0 * kExcitationScale / peak;
    bool clipped = false;
    for (int q = 0; q < kRunSamples; ++q) {
        rec.excitation[q] = Quantise(x[q] * scale, clipped);
        const double n = noise && noise->counts > 0 ? noise->counts * Gaussian(noise->state) : 0.0;
        rec.response[q] = Quantise(y[q] * scale + n, clipped);
    }
    rec.saturated = clipped;
    return rec;
}

}  // namespace vx::ampsim
