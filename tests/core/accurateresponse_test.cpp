// The accurate response on acquisitions made in the test from a formula: each run's excitation a
// sum of cosines on its bins, its response the same cosines through the formula, the chart's
// scale and the recording lead of runs 1 and 2. Nothing is rounded to counts.
#include "analysis/accurateresponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/acquisition.h"

namespace vx {
namespace {

using Cx = std::complex<double>;
using Formula = std::function<Cx(double)>;
constexpr double kPi = std::numbers::pi;

// K / (1 - (f/f0)^2 + j 2 z f/f0): gain K at rest, about K / (2 z) at f0.
Cx Resonance(double hz, double f0, double z, double k) {
    const double u = hz / f0;
    return k / Cx(1 - u * u, 2 * z * u);
}

// 503 Hz lies between bins 16 (500 Hz) and 17 (531.25 Hz) of run 0; the peak is one bin wide.
Cx Plant(double hz) { return Resonance(hz, 503, 0.03, 0.8); }

double BinHz(int run, int bin) { return bin / (kSampleRows * kSamplingPeriods[run]); }

Cx Lead(int run, int bin) { return run == 0 ? Cx(1) : std::polar(1.0, 2 * std::atan(bin / 64.0)); }

std::vector<int> Bins(std::vector<int> without = {}) {
    std::vector<int> bins;
    for (int k = 5; k <= 62; ++k)
        if (std::find(without.begin(), without.end(), k) == without.end()) bins.push_back(k);
    return bins;
}

struct RunSignal {
    std::vector<int> bins = Bins();  // excited
    double amplitude = 300;          // counts of each cosine of the excitation
    double gain = 1;                 // the response is this times the formula's
    double rampCounts = 0;           // N: N q / 127 counts added to response sample q
};

// Schroeder's phases keep the sum of cosines within a few times one cosine's amplitude.
double Phase(int bin) { return kPi * bin * (bin - 1) / 58.0; }

void FillRun(AcquisitionBuffer& t, int run, const Formula& h, const RunSignal& s) {
    for (int q = 0; q < kSampleRows; ++q) {
        double x = 0, y = 0;
        for (int k : s.bins) {
            const double angle = 2 * kPi * k * q / kSampleRows + Phase(k);
            const Cx g =
                s.gain * h(BinHz(run, k)) * (kResponseFullScale / kExcitationFullScale) * Lead(run, k);
            x += s.amplitude * std::cos(angle);
            y += s.amplitude * std::abs(g) * std::cos(angle + std::arg(g));
        }
        t[q][3 * run] = q;
        t[q][3 * run + 1] = y + s.rampCounts * q / 127.0;
        t[q][3 * run + 2] = x;
    }
}

AcquisitionBuffer Acquisition(const std::array<RunSignal, 3>& runs = {}, const Formula& h = Plant) {
    AcquisitionBuffer t{};
    for (int r = 0; r < 3; ++r) FillRun(t, r, h, runs[r]);
    return t;
}

AccurateResponse Of(const std::vector<AcquisitionBuffer>& records) {
    return ComputeAccurateResponse(records);
}

double RelativeError(Cx got, Cx want) { return std::abs(got - want) / std::abs(want); }

// The drift is estimated from how badly a local model (quadratic over first degree in 9 bins)
// fits; a resonance that model cannot follow leaks into the estimate even without any drift,
// by a small part of a count. The tests allow a ramp of kLeakCounts, a fiftieth of the
// samples' resolution, taken off wrongly. At bin k its spectrum is
// eps 128/127 / |1 - e^(-j 2 pi k / 128)| counts, against the response's component of
// amplitude 64 |H| 16384/8191 counts per count of excitation: their ratio bounds the transfer
// value's relative error there.
constexpr double kLeakCounts = 0.02;
double LeakBound(const AccuratePoint& p, double amplitude = 300, const Formula& h = Plant) {
    const double ramp = 128.0 / 127 / std::abs(1.0 - std::polar(1.0, -2 * kPi * p.bin / kSampleRows));
    const double response = amplitude * kSampleRows / 2 * (kResponseFullScale / kExcitationFullScale) *
                            std::abs(h(p.frequencyHz));
    return kLeakCounts * ramp / response;
}

TEST(AccurateResponse, EveryBinOfItsRunAtItsOwnFrequencyIsTheFormula) {
    const AccurateResponse r = Of({Acquisition()});
    EXPECT_EQ(r.records, 1);
    // Run 2: bins 5..62 (2.44..30.27 Hz); run 1: bins 8..62 (31.25..242.19 Hz); run 0: bins 8..62
    // (250..1937.5 Hz).
    std::vector<std::pair<int, int>> want;
    for (int k = 5; k <= 62; ++k) want.emplace_back(2, k);
    for (int run : {1, 0})
        for (int k = 8; k <= 62; ++k) want.emplace_back(run, k);
    ASSERT_EQ(r.points.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const AccuratePoint& p = r.points[i];
        EXPECT_EQ(std::pair(p.run, p.bin), want[i]) << i;
        EXPECT_NEAR(p.frequencyHz, BinHz(p.run, p.bin), 1e-12 * p.frequencyHz) << i;
        if (i > 0) {
            EXPECT_GT(p.frequencyHz, r.points[i - 1].frequencyHz) << i;
        }
        EXPECT_EQ(p.coherence, 1.0) << i;
        EXPECT_LT(RelativeError(p.transfer, Plant(p.frequencyHz)), LeakBound(p)) << p.frequencyHz;
        // And in any case far below what a measurement resolves.
        EXPECT_LT(RelativeError(p.transfer, Plant(p.frequencyHz)), 1e-6) << p.frequencyHz;
    }
    EXPECT_DOUBLE_EQ(r.points.front().frequencyHz, 5 / (128 * 0.016));
    EXPECT_DOUBLE_EQ(r.points[57].frequencyHz, 62 / (128 * 0.016));
    EXPECT_DOUBLE_EQ(r.points[58].frequencyHz, 31.25);
    EXPECT_DOUBLE_EQ(r.points[112].frequencyHz, 242.1875);
    EXPECT_DOUBLE_EQ(r.points[113].frequencyHz, 250);
    EXPECT_DOUBLE_EQ(r.points.back().frequencyHz, 1937.5);
    for (const RunTreatment& run : r.runs) {
        EXPECT_EQ(run.records, 1);
        EXPECT_LT(std::abs(run.driftCounts), kLeakCounts);
        EXPECT_FALSE(run.responseClipped);
        // Periodic samples: no start-up transient, however small the two residuals the test
        // compares (these samples are not even rounded to counts).
        EXPECT_FALSE(run.transientRemoved) << run.transientRatio;
    }
}

// The drift estimate moves with a ramp added to the response by exactly that ramp (the fits are
// linear in it), so the transfer values stay as they were but for rounding: sums of terms up to
// a few times the response, 1e-10 leaves five orders of magnitude for it.
TEST(AccurateResponse, ARampOnTheResponseIsTakenOff) {
    const AccurateResponse clean = Of({Acquisition()});
    const double ramps[3] = {3000, -500, 120.5};
    std::array<RunSignal, 3> drifting;
    for (int run = 0; run < 3; ++run) drifting[run].rampCounts = ramps[run];
    const AccurateResponse r = Of({Acquisition(drifting)});
    ASSERT_EQ(r.points.size(), clean.points.size());
    for (std::size_t i = 0; i < r.points.size(); ++i)
        EXPECT_LT(RelativeError(r.points[i].transfer, clean.points[i].transfer), 1e-10)
            << r.points[i].frequencyHz;
    for (int run = 0; run < 3; ++run) {
        EXPECT_NEAR(r.runs[run].driftCounts, ramps[run], kLeakCounts) << run;
        EXPECT_NEAR(r.runs[run].driftCounts - clean.runs[run].driftCounts, ramps[run], 1e-9 * 3000) << run;
    }
}

// Bins left out of the excitation have no point; a run without excitation has none at all, even
// with a response; the other runs are what they were.
TEST(AccurateResponse, OnlyExcitedBinsArePoints) {
    const AccurateResponse full = Of({Acquisition()});
    std::array<RunSignal, 3> gaps;
    gaps[0].bins = Bins({20, 33, 47});  // 625, 1031.25, 1468.75 Hz
    gaps[1].bins = Bins({8, 30});       // 31.25, 117.1875 Hz
    gaps[2].bins = Bins({5, 62});       // the first and the last kept bin
    const AccurateResponse r = Of({Acquisition(gaps)});
    std::vector<std::pair<int, int>> want, got;
    for (const AccuratePoint& p : full.points) {
        const auto& bins = gaps[p.run].bins;
        if (std::find(bins.begin(), bins.end(), p.bin) != bins.end()) want.emplace_back(p.run, p.bin);
    }
    for (const AccuratePoint& p : r.points) {
        got.emplace_back(p.run, p.bin);
        EXPECT_LT(RelativeError(p.transfer, Plant(p.frequencyHz)), LeakBound(p)) << p.frequencyHz;
    }
    EXPECT_EQ(got, want);
    ASSERT_EQ(want.size(), full.points.size() - 7);

    // Run 1 silent: its excitation all zero, its response a cosine and a ramp.
    AcquisitionBuffer t = Acquisition();
    for (int q = 0; q < kSampleRows; ++q) {
        t[q][5] = 0;
        t[q][4] = 500 * std::cos(2 * kPi * 20 * q / kSampleRows) + 40.0 * q / 127;
    }
    const AccurateResponse silent = Of({t});
    std::vector<AccuratePoint> others;
    for (const AccuratePoint& p : full.points)
        if (p.run != 1) others.push_back(p);
    ASSERT_EQ(silent.points.size(), others.size());
    for (std::size_t i = 0; i < others.size(); ++i) {
        EXPECT_NE(silent.points[i].run, 1);
        EXPECT_EQ(silent.points[i].frequencyHz, others[i].frequencyHz);
        EXPECT_EQ(silent.points[i].transfer, others[i].transfer);
    }
}

// Two copies of a record double every sum: the same transfer values, coherence 1.
TEST(AccurateResponse, TwoIdenticalRecordsAreOneWithCoherenceOne) {
    const AcquisitionBuffer t = Acquisition();
    const AccurateResponse one = Of({t});
    const AccurateResponse two = Of({t, t});
    EXPECT_EQ(two.records, 2);
    ASSERT_EQ(two.points.size(), one.points.size());
    for (std::size_t i = 0; i < one.points.size(); ++i) {
        EXPECT_EQ(two.points[i].transfer, one.points[i].transfer) << one.points[i].frequencyHz;
        EXPECT_NEAR(two.points[i].coherence, 1.0, 1e-12) << one.points[i].frequencyHz;
    }
    for (const RunTreatment& run : two.runs) EXPECT_EQ(run.records, 2);
}

// Record r has excitation amplitude a_r and response g_r H. Per bin X_r = a_r c, Y_r = g_r H X_r
// (c and the scales common to both), so
//   H1 = sum Y X* / sum |X|^2 = H sum g_r a_r^2 / sum a_r^2,
//   coherence = |sum Y X*|^2 / (sum |X|^2 sum |Y|^2) = (sum g_r a_r^2)^2 / (sum a_r^2 sum g_r^2 a_r^2).
// With a = 300, 600 and g = 1, 1.1: H1 = 5.4 / 5 H = 1.08 H, coherence = 29.16 / 29.2.
// A leak of relative size d in each record's response moves H1 by d and the coherence by at most
// about 4 d.
TEST(AccurateResponse, RecordsOfDifferentResponsesAverageToH1) {
    struct Record {
        double amplitude, gain;
    };
    const std::vector<std::vector<Record>> cases = {
        {{300, 1}, {600, 1.1}},
        {{300, 1}, {300, 1.1}},
        {{300, 1}, {450, 0.5}, {300, 1.25}},
    };
    for (const auto& c : cases) {
        std::vector<AcquisitionBuffer> records;
        double sxx = 0, sxy = 0, syy = 0;  // over the bin's common factors
        for (const Record& rec : c) {
            RunSignal s;
            s.amplitude = rec.amplitude;
            s.gain = rec.gain;
            records.push_back(Acquisition({s, s, s}));
            sxx += rec.amplitude * rec.amplitude;
            sxy += rec.gain * rec.amplitude * rec.amplitude;
            syy += rec.gain * rec.gain * rec.amplitude * rec.amplitude;
        }
        const double h1 = sxy / sxx, coherence = sxy * sxy / (sxx * syy);
        const AccurateResponse r = Of(records);
        EXPECT_EQ(r.records, static_cast<int>(c.size()));
        ASSERT_EQ(r.points.size(), 168u);
        for (const AccuratePoint& p : r.points) {
            // The smallest response of the records bounds the leak's relative size.
            double leak = 0;
            for (const Record& rec : c)
                leak = std::max(leak,
                                LeakBound(p, rec.amplitude, [&](double hz) { return rec.gain * Plant(hz); }));
            EXPECT_LT(RelativeError(p.transfer, h1 * Plant(p.frequencyHz)), leak) << p.frequencyHz;
            EXPECT_NEAR(p.coherence, coherence, 4 * leak + 1e-12) << p.frequencyHz;
        }
    }
}

// Whatever the numbers, every point is finite; none at all without records.
TEST(AccurateResponse, AbsurdTablesGiveNoNonFinitePoint) {
    constexpr double kMax = std::numeric_limits<double>::max();
    const struct {
        const char* name;
        double excitation, response;  // each sample: value times (-1)^q or its square
        bool alternating;
    } cases[] = {
        {"1e300 everywhere", 1e300, 1e300, false}, {"1e300 alternating", 1e300, -1e300, true},
        {"largest double", kMax, -kMax, true},     {"huge response", 1000, 1e300, true},
        {"huge excitation", 1e300, 1000, true},    {"tiny excitation", 1e-300, 1000, true},
        {"tiny response", 1000, 1e-300, true},     {"denormals", 4e-320, -4e-320, true},
        {"zero response", 1000, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AcquisitionBuffer> records = {Acquisition(), Acquisition()};
        for (int run = 0; run < 3; ++run)
            for (int q = 0; q < kSampleRows; ++q) {
                const double sign = c.alternating && q % 2 ? -1 : 1;
                records[1][q][3 * run + 2] = sign * c.excitation * std::cos(0.3 * q);
                records[1][q][3 * run + 1] = sign * c.response * std::sin(0.7 * q);
            }
        for (std::size_t n : {1, 2}) {
            const AccurateResponse r = ComputeAccurateResponse(std::span(records).last(n));
            for (const AccuratePoint& p : r.points) {
                EXPECT_TRUE(std::isfinite(p.frequencyHz));
                EXPECT_TRUE(std::isfinite(p.transfer.real()) && std::isfinite(p.transfer.imag()))
                    << p.frequencyHz;
                EXPECT_TRUE(p.coherence >= 0 && p.coherence <= 1) << p.frequencyHz;
                EXPECT_TRUE(std::isfinite(p.uncertaintyDb)) << p.frequencyHz;
                EXPECT_TRUE(std::isfinite(GainDb(p.transfer))) << p.frequencyHz;
            }
            for (const RunTreatment& run : r.runs) EXPECT_TRUE(std::isfinite(run.driftCounts));
            const CurvePeaks peaks = FindAccuratePeaks(r);
            for (const auto* list : {&peaks.resonances, &peaks.antiResonances})
                for (const CurvePeak& p : *list)
                    EXPECT_TRUE(std::isfinite(p.frequencyHz) && std::isfinite(p.gainDb)) << p.index;
        }
    }

    const AccurateResponse none = ComputeAccurateResponse({});
    EXPECT_TRUE(none.points.empty());
    EXPECT_EQ(none.records, 0);
}

// The gain's maximum of K / (1 - u^2 + j 2 z u), by golden-section search over frequency (for
// comparison: f0 sqrt(1 - 2 z^2) = 502.547 Hz). The bins around it are 500 and 531.25 Hz.
TEST(AccurateResponse, PeakPlacedBetweenTheBinsByTheLocalModel) {
    double lo = 400, hi = 600;
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    while (hi - lo > 1e-9) {
        const double a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
        if (std::abs(Plant(a)) > std::abs(Plant(b)))
            hi = b;
        else
            lo = a;
    }
    const double peakHz = (lo + hi) / 2;
    const double peakDb = 20 * std::log10(std::abs(Plant(peakHz)));

    const CurvePeaks peaks = FindAccuratePeaks(Of({Acquisition()}));
    ASSERT_EQ(peaks.resonances.size(), 1u);
    EXPECT_TRUE(peaks.antiResonances.empty());
    EXPECT_NEAR(peaks.resonances[0].frequencyHz, peakHz, 0.001 * peakHz);
    // Bin 16 (500 Hz) lies 0.12 dB below the top (|1 - u^2 + j 2 z u| there is 0.06082 against
    // 2 z sqrt(1 - z^2) = 0.05997); the local model, of the formula's own form, reaches the top.
    EXPECT_NEAR(peaks.resonances[0].gainDb, peakDb, 0.01);
}

}  // namespace
}  // namespace vx
