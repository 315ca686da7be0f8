#include "analysis/response.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "bode/rtmath.h"

namespace vx {

namespace {

// The arithmetic below follows the measuring procedure literally (its own value of pi, its
// order of operations) so that the same samples always give the same result bits.
constexpr double kPi = 3.14159265359;
constexpr double kTwoPi = 6.28318530718;
constexpr double kMergeFloor = 2.0;
constexpr BodePoint kFiller{5000.0, 1.0, 0.0};
constexpr BodePoint kDiscarded{1.0, 1.0, 1.0};
constexpr int kN = 128;
constexpr int kBins = kRunBins;

struct Twiddles {
    std::vector<int> rev;
    std::vector<double> cosines;
    std::vector<double> sines;
};

int Stages(int n) {
    int stages = 0;
    while (n > 1 && n % 2 == 0) {
        n /= 2;
        ++stages;
    }
    return stages;
}

Twiddles MakeTwiddles(int n, int direction) {
    Twiddles t;
    const int stages = Stages(n);
    t.rev.assign(static_cast<std::size_t>(n), 0);
    int k = 1;
    int h = n / 2;
    for (int s = 0; s < stages; ++s) {
        for (int e = 0; e < k; ++e)
            t.rev[static_cast<std::size_t>(k + e)] = t.rev[static_cast<std::size_t>(e)] + h;
        k *= 2;
        h /= 2;
    }
    const double w = direction * 2 * kPi / n;
    for (int i = 0; i < n / 2; ++i) {
        t.cosines.push_back(std::cos(RuntimeValue(i * w)));
        t.sines.push_back(std::sin(RuntimeValue(i * w)));
    }
    return t;
}

// The transform ComputeResponse uses six times per call; the tables are the same every time.
const Twiddles& ForwardTwiddles128() {
    static const Twiddles kTwiddles = MakeTwiddles(kN, 1);
    return kTwiddles;
}

void Transform(int n, int direction, double* __restrict re, double* __restrict im, const Twiddles& t) {
    for (int span = 1; span <= n / 2; span *= 2) {
        const int len = (n / 2) / span;
        // This stage's twiddles side by side (the same table values), so the butterflies of
        // a block run over contiguous memory.
        double cosines[kN / 2];
        double sines[kN / 2];
        const double* c0 = t.cosines.data();
        const double* s0 = t.sines.data();
        double* cs = cosines;
        double* sn = sines;
        std::vector<double> largeC, largeS;
        if (len > kN / 2) {
            largeC.resize(static_cast<std::size_t>(len));
            largeS.resize(static_cast<std::size_t>(len));
            cs = largeC.data();
            sn = largeS.data();
        }
        for (int j = 0; j < len; ++j) {
            cs[j] = c0[j * span];
            sn[j] = s0[j * span];
        }
        for (int b = 0; b < span; ++b) {
            double* __restrict ra = re + 2 * len * b;
            double* __restrict ia = im + 2 * len * b;
            double* __restrict rc = ra + len;
            double* __restrict ic = ia + len;
            for (int j = 0; j < len; ++j) {
                const double dr = ra[j] - rc[j];
                const double di = ia[j] - ic[j];
                ra[j] = ra[j] + rc[j];
                ia[j] = ia[j] + ic[j];
                rc[j] = dr * cs[j] + di * sn[j];
                ic[j] = di * cs[j] - dr * sn[j];
            }
        }
    }
    if (direction != 1) {
        for (int i = 0; i < n; ++i) {
            re[i] = re[i] / n;
            im[i] = im[i] / n;
        }
    }
    // Natural order out. The scratch copy lives on the stack for the transform size used.
    double small[2 * kN];
    std::vector<double> large;
    double* copy = small;
    if (n > kN) {
        large.resize(2 * static_cast<std::size_t>(n));
        copy = large.data();
    }
    for (int i = 0; i < n; ++i) {
        copy[i] = re[i];
        copy[n + i] = im[i];
    }
    for (int i = 0; i < n; ++i) {
        const int r = t.rev[static_cast<std::size_t>(i)];
        re[i] = copy[r];
        im[i] = copy[n + r];
    }
}

// Detrended, transformed signal of one column, scaled to full range.
void Spectrum(const AcquisitionBuffer& samples, int column, double scale, Complex* out) {
    double re[kN];
    double im[kN];
    for (int k = 0; k < kN; ++k) {
        re[k] = samples[static_cast<std::size_t>(k)][static_cast<std::size_t>(column)] / scale;
        im[k] = 0.0;
    }
    Detrend(re, re, kN);
    Transform(kN, 1, re, im, ForwardTwiddles128());
    for (int k = 0; k < kN; ++k) out[k] = Complex{re[k], im[k]};
}

double BinFrequency(int run, int s) {
    return (1 / kSamplingPeriods[static_cast<std::size_t>(run)]) / 128 * s;
}

bool DiscardedBin(int s) { return s <= 4 || s == 63; }

// The phase correction of runs 1 and 2 depends on the bin alone; computed once.
double RunCorrection(int s) {
    static const std::array<double, kBins> kTable = [] {
        std::array<double, kBins> t{};
        for (int b = 0; b < kBins; ++b)
            t[static_cast<std::size_t>(b)] =
                -std::atan2(RuntimeValue(4.0 * b / 128), RuntimeValue(1 - 4.0 * b * b / (128.0 * 128.0)));
        return t;
    }();
    return kTable[static_cast<std::size_t>(s)];
}

}  // namespace

std::array<int, kResultCapacity> ExchangeSort(std::array<double, kResultCapacity> keys) {
    std::array<int, kResultCapacity> order{};
    for (int i = 0; i < kResultCapacity; ++i) order[static_cast<std::size_t>(i)] = i;
    for (int i = 0; i < kResultCapacity - 1; ++i)
        for (int j = i + 1; j < kResultCapacity; ++j)
            if (keys[static_cast<std::size_t>(i)] > keys[static_cast<std::size_t>(j)]) {
                std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(j)]);
                std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
            }
    return order;
}

const std::array<int, kResultCapacity>& ExchangeSortOrder() {
    static const std::array<int, kResultCapacity> kOrder = [] {
        std::array<double, kResultCapacity> keys{};
        for (int s = 0; s < kBins; ++s)
            for (int r = 0; r < 3; ++r)
                keys[static_cast<std::size_t>(3 * s + r)] =
                    DiscardedBin(s) ? kDiscarded.frequency : BinFrequency(r, s);
        return ExchangeSort(keys);
    }();
    return kOrder;
}

Complex ComplexProduct(Complex a, Complex b) {
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

Complex ComplexConjugate(Complex a) { return Complex{a.re, -a.im}; }

double ComplexMagnitude(Complex a) {
    const double p = std::fabs(a.re);
    const double q = std::fabs(a.im);
    if (p == 0) return q;
    if (q == 0) return p;
    if (p > q) {
        const double ratio = q / p;
        return p * std::sqrt(1 + ratio * ratio);
    }
    const double ratio = p / q;
    return q * std::sqrt(1 + ratio * ratio);
}

void Detrend(const double* input, double* output, int n) {
    double sumI2 = 0, sumI = 0, sumIV = 0, sumV = 0;
    for (int i = 0; i < n; ++i) {
        sumI2 += static_cast<double>(i) * i;
        sumI += i;
        sumIV += i * input[i];
        sumV += input[i];
    }
    const double d = n * sumI2 - sumI * sumI;
    const double slope = (n * sumIV - sumI * sumV) / d;
    const double intercept = (sumI2 * sumV - sumI * sumIV) / d;
    for (int i = 0; i < n; ++i) output[i] = input[i] - i * slope - intercept;
}

void Fft(int n, int direction, double* re, double* im) {
    if (n < 2 || (1 << Stages(n)) != n) return;  // only powers of two are transformed
    if (n == kN && direction == 1) {
        Transform(n, direction, re, im, ForwardTwiddles128());
    } else {
        Transform(n, direction, re, im, MakeTwiddles(n, direction));
    }
}

double RunBinFrequency(int run, int bin) { return BinFrequency(run, bin); }

bool KeptBin(int bin) { return bin >= 0 && bin < kRunBins && !DiscardedBin(bin); }

BinBlend BlendOfBin(int bin) {
    if (bin >= 48 && bin <= 54) return BinBlend{47, 5, bin - 47};
    if (bin >= 56 && bin <= 62) return BinBlend{55, 6, bin - 55};
    return {};
}

namespace {

// The ordinary analysis needs neither Syy nor the coherence: WithCoherence false leaves them out
// (they would cost it time for nothing); the arithmetic of the rest is the same either way.
template <bool WithCoherence>
void Accumulate(const AcquisitionBuffer& samples, CrossSpectra& spectra) {
    // The first record is assigned rather than added to zero, so one record's sums are its own
    // values to the bit (0.0 + -0.0 would not be).
    const bool first = spectra.records == 0;
    for (int r = 0; r < kAnalysisRuns; ++r) {
        Complex x[kN];
        Complex y[kN];
        Spectrum(samples, 3 * r + 2, kExcitationFullScale, x);
        Spectrum(samples, 3 * r + 1, kResponseFullScale, y);
        const auto run = static_cast<std::size_t>(r);
        for (int s = 0; s < kBins; ++s) {
            if (DiscardedBin(s)) continue;
            const auto bin = static_cast<std::size_t>(s);
            const double mx = ComplexMagnitude(x[s]);
            const double my = WithCoherence ? ComplexMagnitude(y[s]) : 0.0;
            const Complex cross = ComplexProduct(y[s], ComplexConjugate(x[s]));
            Complex& sxy = spectra.sxy[run][bin];
            if (first) {
                sxy = cross;
                spectra.sxx[run][bin] = mx * mx;
                spectra.syy[run][bin] = my * my;
            } else {
                sxy = Complex{sxy.re + cross.re, sxy.im + cross.im};
                spectra.sxx[run][bin] += mx * mx;
                spectra.syy[run][bin] += my * my;
            }
        }
    }
    ++spectra.records;
}

template <bool WithCoherence>
void Transfers(const CrossSpectra& spectra, BinTransfers& transfers) {
    for (std::size_t r = 0; r < kAnalysisRuns; ++r)
        for (int s = 0; s < kBins; ++s) {
            const auto bin = static_cast<std::size_t>(s);
            const Complex sxy = spectra.sxy[r][bin];
            const double sxx = spectra.sxx[r][bin];
            const double syy = spectra.syy[r][bin];
            Complex h{0.0, 0.0};
            if (sxx != 0) h = Complex{sxy.re / sxx, sxy.im / sxx};
            transfers.h[r][bin] = h;
            if (!WithCoherence) continue;
            // No excitation or no response at a bin says nothing about their relation: 0; so
            // do values that are not numbers. Taken as two ratios so that no square overflows,
            // and kept within 0..1, which rounding alone could leave.
            double coherence = 0.0;
            if (sxx != 0 && syy != 0) {
                const double cross = ComplexMagnitude(sxy);
                coherence = (cross / sxx) * (cross / syy);
            }
            transfers.coherence[r][bin] = coherence >= 0 ? std::min(coherence, 1.0) : 0.0;
        }
}

// A bin on its way to a plotted point. Coherence takes the path the linear gain takes: the
// same blend, the same mean of equal frequencies, the same three-point mean.
template <bool WithCoherence>
struct BinPointOf {
    double frequency = 0;
    double gain = 0;
    double phase = 0;
    double coherence = 0;
};
template <>
struct BinPointOf<false> {
    double frequency = 0;
    double gain = 0;
    double phase = 0;
};

template <bool WithCoherence>
void Response(const BinTransfers& transfers, BodeResultSet& result,
              std::array<double, kResultCapacity>* coherence) {
    using BinPoint = BinPointOf<WithCoherence>;
    const BinPoint kDiscardedBin{kDiscarded.frequency, kDiscarded.gain, kDiscarded.phase};
    BinPoint runBins[kBins][3];
    for (int r = 0; r < 3; ++r) {
        for (int s = 0; s < kBins; ++s) {
            if (DiscardedBin(s)) continue;  // step 2 overwrites these bins whatever they hold
            const Complex h = transfers.h[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)];
            BinPoint& bin = runBins[s][r];
            bin.frequency = BinFrequency(r, s);
            bin.gain = ComplexMagnitude(h);
            if (h.im == 0) {
                bin.phase = 0;
            } else {
                double phi = std::atan2(h.im, h.re);
                if (r != 0) phi = phi + RunCorrection(s);
                bin.phase = phi * 360 / kTwoPi;
            }
            if constexpr (WithCoherence)
                bin.coherence = transfers.coherence[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)];
        }
    }

    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < kBins; ++s)
            if (DiscardedBin(s)) runBins[s][r] = kDiscardedBin;

    // The blended bins' sources (bins 5..7 of run r, the anchors of run r + 1) are never
    // blended themselves, so the order of the bins does not matter.
    for (int r = 0; r < kBlendedRuns; ++r) {
        auto blend = [&](double BinPoint::*v) {
            for (int s = 0; s < kBins; ++s) {
                const BinBlend b = BlendOfBin(s);
                if (b.eighths == 0) continue;
                const double from = runBins[b.from][r].*v, to = runBins[b.from + 1][r].*v;
                runBins[s][r + 1].*v = (from + (to - from) * b.eighths / 8 + runBins[b.anchor][r + 1].*v) / 2;
            }
        };
        blend(&BinPoint::gain);
        blend(&BinPoint::phase);
        if constexpr (WithCoherence) blend(&BinPoint::coherence);
    }

    BinPoint mergedPoints[kResultCapacity];
    for (int s = 0; s < kBins; ++s)
        for (int r = 0; r < 3; ++r) mergedPoints[3 * s + r] = runBins[s][r];

    {
        // The exchange sort only ever compares frequencies, and those are the same on every
        // call, so its exchanges are too: they are replayed from the order it produced once.
        const auto& order = ExchangeSortOrder();
        BinPoint sorted[kResultCapacity];
        for (int i = 0; i < kResultCapacity; ++i)
            sorted[i] = mergedPoints[order[static_cast<std::size_t>(i)]];
        std::copy(std::begin(sorted), std::end(sorted), std::begin(mergedPoints));
    }

    int m = 0;
    BinPoint previous{kMergeFloor, 1.0, 0.0};
    for (int i = 0; i < kResultCapacity; ++i) {
        const BinPoint e = mergedPoints[i];
        if (e.frequency < kMergeFloor) continue;
        mergedPoints[m] = e;
        if (e.frequency == previous.frequency) {
            mergedPoints[m - 1].gain = (previous.gain + e.gain) / 2;
            mergedPoints[m - 1].phase = (previous.phase + e.phase) / 2;
            if constexpr (WithCoherence)
                mergedPoints[m - 1].coherence = (previous.coherence + e.coherence) / 2;
        } else {
            ++m;
        }
        previous = e;
    }

    auto& out = result.responsePoints;
    auto mean3 = [&](int k, double BinPoint::*v) {
        return (mergedPoints[k - 1].*v + mergedPoints[k].*v + mergedPoints[k + 1].*v) / 3;
    };
    out[0] = BodePoint{mergedPoints[0].frequency, mergedPoints[0].gain, mergedPoints[0].phase};
    for (int k = 1; k <= m - 2; ++k)
        out[static_cast<std::size_t>(k)] =
            BodePoint{mergedPoints[k].frequency, mean3(k, &BinPoint::gain), mean3(k, &BinPoint::phase)};
    const auto last = static_cast<std::size_t>(m - 1);
    out[last] =
        BodePoint{mergedPoints[m - 1].frequency, (mergedPoints[m - 2].gain + mergedPoints[m - 1].gain) / 2,
                  (mergedPoints[m - 2].phase + mergedPoints[m - 1].phase) / 2};
    for (int k = m; k < kResultCapacity; ++k) out[static_cast<std::size_t>(k)] = kFiller;
    if constexpr (WithCoherence) {
        if (coherence) {
            auto& gamma = *coherence;
            gamma[0] = mergedPoints[0].coherence;
            for (int k = 1; k <= m - 2; ++k)
                gamma[static_cast<std::size_t>(k)] = mean3(k, &BinPoint::coherence);
            gamma[last] = (mergedPoints[m - 2].coherence + mergedPoints[m - 1].coherence) / 2;
            for (int k = m; k < kResultCapacity; ++k) gamma[static_cast<std::size_t>(k)] = 0.0;
        }
    }
}

}  // namespace

void AccumulateSpectra(const AcquisitionBuffer& samples, CrossSpectra& spectra) {
    Accumulate<true>(samples, spectra);
}

void TransfersFromSpectra(const CrossSpectra& spectra, BinTransfers& transfers) {
    Transfers<true>(spectra, transfers);
}

void ResponseFromTransfers(const BinTransfers& transfers, BodeResultSet& result,
                           std::array<double, kResultCapacity>* coherence) {
    Response<true>(transfers, result, coherence);
}

void ComputeResponse(const AcquisitionBuffer& samples, BodeResultSet& result) {
    CrossSpectra spectra;
    Accumulate<false>(samples, spectra);
    BinTransfers transfers;
    Transfers<false>(spectra, transfers);
    Response<false>(transfers, result, nullptr);
}

}  // namespace vx
