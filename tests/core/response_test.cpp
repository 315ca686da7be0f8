#include "analysis/response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <set>
#include <vector>

namespace vx {
namespace {

constexpr double kTruePi = 3.14159265358979323846;

AcquisitionBuffer Table(const std::function<double(int run, int k)>& excitation,
                        const std::function<double(int run, int k, double x)>& response) {
    AcquisitionBuffer t{};
    for (int k = 0; k < 128; ++k) {
        for (int r = 0; r < 3; ++r) {
            const double x = excitation(r, k);
            t[k][3 * r] = k;
            t[k][3 * r + 1] = response(r, k, x);
            t[k][3 * r + 2] = x;
        }
    }
    return t;
}

double Noise(std::mt19937& rng) { return std::uniform_int_distribution<int>(-20000, 20000)(rng); }

TEST(Response, FrequenciesAreFixedAndFillerFollows) {
    // The union of S x spacing for S = 5..62 over the three runs, each value once.
    std::set<double> expected;
    for (double spacing : {31.25, 3.90625, 0.48828125})
        for (int s = 5; s <= 62; ++s) expected.insert(s * spacing);
    ASSERT_EQ(expected.size(), 168u);

    std::mt19937 rng(7);
    for (int trial = 0; trial < 3; ++trial) {
        const AcquisitionBuffer t =
            Table([&](int, int) { return Noise(rng); }, [&](int, int, double) { return Noise(rng); });
        BodeResultSet result{};
        ComputeResponse(t, result);
        auto it = expected.begin();
        for (int k = 0; k < 168; ++k, ++it) EXPECT_EQ(result.responsePoints[k].frequency, *it) << k;
        EXPECT_EQ(result.responsePoints[0].frequency, 2.44140625);
        EXPECT_EQ(result.responsePoints[167].frequency, 1937.5);
        for (int k = 168; k < 192; ++k)
            EXPECT_EQ(result.responsePoints[k], (BodePoint{5000.0, 1.0, 0.0})) << k;
    }
}

TEST(Response, ZeroExcitationGivesZeroGainAndPhase) {
    std::mt19937 rng(3);
    const AcquisitionBuffer t =
        Table([](int, int) { return 0.0; }, [&](int, int, double) { return Noise(rng); });
    BodeResultSet result{};
    ComputeResponse(t, result);
    for (int k = 0; k < 168; ++k) {
        EXPECT_EQ(result.responsePoints[k].gain, 0.0) << k;
        EXPECT_EQ(result.responsePoints[k].phase, 0.0) << k;
    }
}

TEST(Response, EqualCountsGiveTheScaleRatioEverywhere) {
    std::mt19937 rng(11);
    const AcquisitionBuffer t =
        Table([&](int, int) { return Noise(rng); }, [](int, int, double x) { return x; });
    BodeResultSet result{};
    ComputeResponse(t, result);
    for (int k = 0; k < 168; ++k) EXPECT_NEAR(result.responsePoints[k].gain, 8191.0 / 16384.0, 1e-12) << k;
    // The first point is bin 5 of the slowest run, unsmoothed: only the run correction remains,
    // unless rounding left the transfer value exactly real, which takes phase 0 uncorrected.
    const double first = result.responsePoints[0].phase;
    const double correction = -2 * std::atan(5.0 / 64) * 180 / kTruePi;
    EXPECT_TRUE(first == 0.0 || std::fabs(first - correction) < 1e-9) << first;
    // The last is the mean of the fastest run's bins 61 and 62, which have no correction.
    EXPECT_NEAR(result.responsePoints[167].phase, 0.0, 1e-9);
}

TEST(Response, RealNegativeTransferHasPhaseZero) {
    // Scaled samples x/8191 = a and y/16384 = -a make Y = -X exactly, so every transfer value is
    // real and negative: phase 0, not 180 degrees, and no run correction either.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> small(-3, 3);
    const AcquisitionBuffer t = Table([&](int, int) { return 8191.0 * small(rng); },
                                      [](int, int, double x) { return -16384.0 * (x / 8191.0); });
    BodeResultSet result{};
    ComputeResponse(t, result);
    for (int k = 0; k < 168; ++k) {
        EXPECT_EQ(result.responsePoints[k].phase, 0.0) << k;
        EXPECT_NEAR(result.responsePoints[k].gain, 1.0, 1e-12) << k;
    }
}

TEST(Response, DelayShowsAsPhaseLagOfTheFastestRun) {
    // A periodic multisine and its copy one sample later: in the band of run 0 (bins 31.25 Hz
    // apart, no run correction) the phase falls by 360 * S / 128 degrees. Above 300 Hz only
    // run 0 contributes, and smoothing a straight line keeps it straight.
    const auto x = [](int, int k) {
        double v = 0;
        for (int b = 1; b < 64; ++b) v += 300.0 * std::cos(2 * kTruePi * b * k / 128 + b * b * 0.1);
        return v;
    };
    const AcquisitionBuffer t = Table(x, [&](int r, int k, double) { return x(r, (k + 127) % 128); });
    BodeResultSet result{};
    ComputeResponse(t, result);
    int checked = 0;
    for (int k = 1; k < 167; ++k) {
        const BodePoint& p = result.responsePoints[k];
        if (p.frequency < 300 || p.frequency > 1800) continue;
        const double s = p.frequency / 31.25;
        EXPECT_NEAR(p.phase, -360.0 * s / 128, 2.0) << p.frequency;
        EXPECT_NEAR(p.gain, 8191.0 / 16384.0, 0.02) << p.frequency;
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

TEST(Detrend, WorkedExampleAndAliasing) {
    // n = 3, v = 1, 3, 2: sums 5, 3, 7, 6; D = 6, slope 0.5, intercept 1.5.
    double v[3] = {1, 3, 2};
    double out[3];
    Detrend(v, out, 3);
    EXPECT_EQ(out[0], -0.5);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], -0.5);
    Detrend(v, v, 3);
    EXPECT_EQ(v[1], 1.0);

    std::vector<double> line(128);
    for (int i = 0; i < 128; ++i) line[i] = 12.5 - 0.25 * i;
    Detrend(line.data(), line.data(), 128);
    for (double r : line) EXPECT_NEAR(r, 0.0, 1e-12);
}

TEST(Fft, MatchesTheDefiningSum) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n : {2, 8, 128}) {
        std::vector<double> re(n), im(n);
        for (int i = 0; i < n; ++i) {
            re[i] = u(rng);
            im[i] = u(rng);
        }
        std::vector<std::complex<long double>> expected(n);
        for (int k = 0; k < n; ++k)
            for (int q = 0; q < n; ++q)
                expected[k] += std::complex<long double>(re[q], im[q]) *
                               std::polar<long double>(1.0L, -2.0L * 3.14159265358979323846264L * k * q / n);
        std::vector<double> r2 = re, i2 = im;
        Fft(n, 1, r2.data(), i2.data());
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(r2[k], static_cast<double>(expected[k].real()), 1e-9) << n << ":" << k;
            EXPECT_NEAR(i2[k], static_cast<double>(expected[k].imag()), 1e-9) << n << ":" << k;
        }
        // The inverse direction scales by 1/n and brings the signal back.
        Fft(n, -1, r2.data(), i2.data());
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(r2[k], re[k], 1e-9);
            EXPECT_NEAR(i2[k], im[k], 1e-9);
        }
    }
}

TEST(Fft, LengthThatIsNotAPowerOfTwoIsLeftAlone) {
    std::vector<double> re = {1, 2, 3, 4, 5, 6}, im(6, 0.0);
    Fft(6, 1, re.data(), im.data());
    EXPECT_EQ(re, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(ComplexHelpers, Magnitude) {
    struct Case {
        double re, im, magnitude;
    };
    for (const Case c : {Case{3, 4, 5}, Case{-4, 3, 5}, Case{0, -2, 2}, Case{-7, 0, 7}, Case{0, 0, 0}}) {
        EXPECT_DOUBLE_EQ(ComplexMagnitude({c.re, c.im}), c.magnitude);
    }
    // The scaled form does not overflow where re*re would.
    EXPECT_DOUBLE_EQ(ComplexMagnitude({3e200, 4e200}), 5e200);
}

TEST(ComplexHelpers, ProductAndConjugate) {
    const Complex p = ComplexProduct({1, 2}, ComplexConjugate({3, 4}));  // (1+2i)(3-4i) = 11 + 2i
    EXPECT_EQ(p.re, 11);
    EXPECT_EQ(p.im, 2);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST(Response, ReplayedSortIsTheExchangeSortOfTheBins) {
    // The bins' frequencies as the three runs lay them out, edge bins at 1 Hz; gains and
    // phases arbitrary. A plain exchange sort of whole points must give what the replayed
    // order gives, field for field.
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(-100, 100);
    BodePoint points[192];
    const double spacing[3] = {31.25, 3.90625, 0.48828125};
    for (int s = 0; s < 64; ++s)
        for (int r = 0; r < 3; ++r)
            points[3 * s + r] = BodePoint{(s <= 4 || s == 63) ? 1.0 : s * spacing[r], u(rng), u(rng)};
    BodePoint literal[192];
    std::copy(std::begin(points), std::end(points), std::begin(literal));
    for (int i = 0; i < 191; ++i)
        for (int j = i + 1; j < 192; ++j)
            if (literal[i].frequency > literal[j].frequency) std::swap(literal[i], literal[j]);
    const auto& order = ExchangeSortOrder();
    for (int i = 0; i < 192; ++i) EXPECT_EQ(points[order[i]], literal[i]) << i;
}

}  // namespace
}  // namespace vx
