// The recorded samples of the excitation runs: their spectra give the plant's ratio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/response.h"
#include "tools/ampsim/excitation.h"

namespace vx::ampsim {
namespace {

constexpr double kPi = std::numbers::pi;
using Cx = std::complex<double>;

// The default plant written out again: 15 dB at 2 Hz, 250 Hz / 500 Hz, damping 0.05.
Cx DefaultPlant(double f) {
    const Cx s(0, 2 * kPi * f);
    const double k = std::pow(10.0, 0.75) * 4 * kPi;
    const double wa = 2 * kPi * 250, wr = 2 * kPi * 500;
    return k / s * (s * s / (wa * wa) + 0.1 * s / wa + 1.0) / (s * s / (wr * wr) + 0.1 * s / wr + 1.0);
}

double BinHz(int run, int bin) {
    constexpr double kPeriods[] = {0.00025, 0.002, 0.016};
    return bin / (128 * kPeriods[run]);
}

// What the host should find at a bin before its own phase correction of runs 1 and 2
// (which subtracts 2 atan(bin/64)).
Cx ExpectedRecorded(int run, int bin, Cx plant) {
    return run == 0 ? plant : plant * std::polar(1.0, 2 * std::atan(bin / 64.0));
}

Cx Dft(const std::vector<double>& v, int bin) {
    Cx sum = 0;
    for (std::size_t q = 0; q < v.size(); ++q)
        sum += v[q] * std::polar(1.0, -2 * kPi * bin * double(q) / 128.0);
    return sum;
}

// Least-squares line removed, as the host does before its transform; returns the largest
// value of the removed line.
double RemoveLine(std::vector<double>& v) {
    const double n = double(v.size());
    double si = 0, si2 = 0, sv = 0, siv = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        si += double(i);
        si2 += double(i) * double(i);
        sv += v[i];
        siv += double(i) * v[i];
    }
    const double d = n * si2 - si * si;
    const double slope = (n * siv - si * sv) / d;
    const double icept = (si2 * sv - si * siv) / d;
    double largest = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double line = double(i) * slope + icept;
        largest = std::max(largest, std::abs(line));
        v[i] -= line;
    }
    return largest;
}

template <typename A>
std::vector<double> AsDoubles(const A& a) {
    return std::vector<double>(a.begin(), a.end());
}

struct RunCase {
    int run;
    int torque;
};

std::string Name(const RunCase& c) {
    return "Run" + std::to_string(c.run) + "AtTorque" + std::to_string(c.torque);
}
void PrintTo(const RunCase& c, std::ostream* os) { *os << Name(c); }

class RunSamples : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunSamples, SpectrumGivesThePlantRatioAtEveryKeptBin) {
    const auto [run, torque] = GetParam();
    const RunRecord rec = GenerateRun(PlantParams{}, Notches{}, run, torque);

    // The excitation peak is the torque's share of 8191 counts, and nothing clips.
    int peak = 0;
    for (auto v : rec.excitation) peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak, torque / 100.0 * 8191, 1.0);
    ASSERT_FALSE(rec.saturated);
    for (auto v : rec.response) ASSERT_LT(std::abs(int(v)), 32767);

    auto x = AsDoubles(rec.excitation);
    auto y = AsDoubles(rec.response);
    // The signals are built without a trend; what the line fit finds is rounding only.
    const double lineX = RemoveLine(x), lineY = RemoveLine(y);
    EXPECT_LT(lineX, 1.0);
    EXPECT_LT(lineY, 1.0);

    double sumRelative = 0;
    for (int bin = 5; bin <= 62; ++bin) {
        const Cx xs = Dft(x, bin), ys = Dft(y, bin);
        const Cx measured = (ys / 16384.0) / (xs / 8191.0);
        const Cx want = ExpectedRecorded(run, bin, DefaultPlant(BinHz(run, bin)));
        // Each sample is off by at most 0.5 count of rounding plus the removed line, so each
        // transform value by at most 128 times that; carried through the ratio:
        const double ex = 128 * (0.5 + lineX), ey = 128 * (0.5 + lineY);
        const double wantCounts = std::abs(want) * 16384.0 / 8191.0;
        const double bound = (8191.0 / 16384.0) * (ey + wantCounts * ex) / (std::abs(xs) - ex);
        EXPECT_LE(std::abs(measured - want), bound * 1.0001) << "run " << run << " bin " << bin;
        sumRelative += std::abs(measured - want) / std::abs(want);
    }
    // Rounding errors are not all at their worst: on average the ratio is within 1 %.
    EXPECT_LT(sumRelative / 58, 0.01);
}

INSTANTIATE_TEST_SUITE_P(, RunSamples,
                         ::testing::Values(RunCase{0, 50}, RunCase{1, 33}, RunCase{2, 16}, RunCase{0, 200},
                                           RunCase{1, 133}, RunCase{2, 66}, RunCase{0, 100}),
                         [](const auto& info) { return Name(info.param); });

TEST(RunSamplesZero, ZeroTorqueRecordsNothing) {
    for (int run = 0; run < 3; ++run) {
        const RunRecord rec = GenerateRun(PlantParams{}, Notches{}, run, 0);
        EXPECT_TRUE(std::all_of(rec.excitation.begin(), rec.excitation.end(), [](auto v) { return v == 0; }));
        EXPECT_TRUE(std::all_of(rec.response.begin(), rec.response.end(), [](auto v) { return v == 0; }));
    }
}

TEST(RunSamplesNotch, ANotchOnTheResonanceCutsThatBinByItsDepth) {
    // Run 0, bin 16 is 16 x 31.25 Hz = 500 Hz, the resonance.
    const Notches notch{Notch{500.0, 20.0}, Notch{}};
    auto gainAt16 = [](const RunRecord& rec) {
        auto x = AsDoubles(rec.excitation), y = AsDoubles(rec.response);
        return std::abs(Dft(y, 16) / Dft(x, 16));
    };
    const double plain = gainAt16(GenerateRun(PlantParams{}, Notches{}, 0, 100));
    const double notched = gainAt16(GenerateRun(PlantParams{}, notch, 0, 100));
    EXPECT_NEAR(notched / plain, 0.1, 0.002);
}

TEST(RunSamplesSaturation, TooMuchResponseIsClippedAndReported) {
    PlantParams loud;
    loud.gainDb = 40.0;
    const RunRecord rec = GenerateRun(loud, Notches{}, 2, 100);
    EXPECT_TRUE(rec.saturated);
    EXPECT_TRUE(std::any_of(rec.response.begin(), rec.response.end(),
                            [](auto v) { return v == 32767 || v == -32768; }));
}

// Through the host's own computation: three runs at 50 %, 33 % and 16 % as an analysis
// records them give the plant's gain and phase where the curve is smooth enough for the
// host's three-point smoothing. Left out: 22.5..31.5 Hz, where the host blends the top bins of
// run 2 with an interpolation of run 1 taken at lower frequencies, which biases a sloping
// curve by about a decibel.
TEST(RunSamplesHost, ResponseComputationRecoversThePlant) {
    AcquisitionBuffer buf{};
    const int torques[3] = {50, 33, 16};
    for (int run = 0; run < 3; ++run) {
        const RunRecord rec = GenerateRun(PlantParams{}, Notches{}, run, torques[run]);
        for (int k = 0; k < 128; ++k) {
            buf[k][3 * run] = k;
            buf[k][3 * run + 1] = rec.response[k];
            buf[k][3 * run + 2] = rec.excitation[k];
        }
    }
    BodeResultSet result;
    ComputeResponse(buf, result);
    int checked = 0;
    for (int i = 0; i < 168; ++i) {
        const BodePoint& p = result.responsePoints[i];
        if (p.frequency < 3.0 || p.frequency > 100.0 || (p.frequency > 22.5 && p.frequency < 31.5)) continue;
        const Cx want = DefaultPlant(p.frequency);
        EXPECT_NEAR(20 * std::log10(p.gain), 20 * std::log10(std::abs(want)), 0.5) << p.frequency;
        EXPECT_NEAR(p.phase, std::arg(want) * 180 / kPi, 3.0) << p.frequency;
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace vx::ampsim
