// The tuning workbench's analysis on curves and tables made by hand: peaks and their
// prominence, the suggested settings' steps and ranges, the notch form, the difference of two
// curves, and averaging that leaves a single record as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/acquisition.h"
#include "analysis/averaging.h"
#include "analysis/difference.h"
#include "analysis/notch.h"
#include "analysis/peaks.h"
#include "analysis/suggest.h"
#include "bode/plot.h"

namespace vx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gains in dB on frequencies 10, 20, 40, ... Hz (equal steps of log frequency).
std::vector<BodePoint> Curve(const std::vector<double>& gains) {
    std::vector<BodePoint> c;
    double f = 10;
    for (double g : gains) {
        c.push_back(BodePoint{f, g, 0});
        f *= 2;
    }
    return c;
}

std::vector<int> Indices(const std::vector<CurvePeak>& peaks) {
    std::vector<int> v;
    for (const auto& p : peaks) v.push_back(p.index);
    return v;
}

// Worked by hand with the topographic definition. Maxima at 1 (10), 3 (6), 5 (12): 1 sees
// bases 0 (left edge) and 2 (index 4) -> 8; 3 sees 4 and 2 -> 2, too small; 5 sees 0 and 0
// -> 12. Minima at 2 (4): bases 10 and 6 -> 2, too small; at 4 (2): the negated curve climbs
// to 0 at both ends, its lowest points on the way are -10 and -12 -> 8.
TEST(Peaks, ProminenceIsTopographic) {
    const CurvePeaks p = FindPeaks(Curve({0, 10, 4, 6, 2, 12, 0}));
    EXPECT_EQ(Indices(p.resonances), (std::vector<int>{1, 5}));
    ASSERT_EQ(p.resonances.size(), 2u);
    EXPECT_EQ(p.resonances[0].prominenceDb, 8.0);
    EXPECT_EQ(p.resonances[1].prominenceDb, 12.0);
    ASSERT_EQ(Indices(p.antiResonances), (std::vector<int>{4}));
    EXPECT_EQ(p.antiResonances[0].prominenceDb, 8.0);
}

TEST(Peaks, ThresholdIsThreeDecibelsInclusive) {
    EXPECT_EQ(FindPeaks(Curve({0, 3, 0})).resonances.size(), 1u);
    EXPECT_EQ(FindPeaks(Curve({0, 2.999, 0})).resonances.size(), 0u);
    EXPECT_EQ(FindPeaks(Curve({0, -3, 0})).antiResonances.size(), 1u);
}

// Samples of y = 4 - 3 (x - xv)^2 over x = log10 f: the vertex comes back exactly.
TEST(Peaks, VertexOfTheParabolaOverLogFrequency) {
    const double xv = std::log10(300.0);
    std::vector<BodePoint> c;
    for (double f : {100.0, 200.0, 250.0, 400.0, 800.0, 1600.0}) {
        const double x = std::log10(f);
        c.push_back(BodePoint{f, 4 - 3 * (x - xv) * (x - xv), 0});
    }
    for (auto& p : c) p.gain = p.gain * 10;  // 40 dB at the top: well above the threshold
    const CurvePeaks peaks = FindPeaks(c);
    ASSERT_EQ(peaks.resonances.size(), 1u);
    EXPECT_EQ(peaks.resonances[0].index, 2);
    EXPECT_NEAR(peaks.resonances[0].frequencyHz, 300.0, 1e-9);
    EXPECT_NEAR(peaks.resonances[0].gainDb, 40.0, 1e-9);

    // Negated, the same parabola is a dip at the same place.
    for (auto& p : c) p.gain = -p.gain;
    const CurvePeaks dips = FindPeaks(c);
    ASSERT_EQ(dips.antiResonances.size(), 1u);
    EXPECT_NEAR(dips.antiResonances[0].frequencyHz, 300.0, 1e-9);
    EXPECT_NEAR(dips.antiResonances[0].gainDb, -40.0, 1e-9);
}

TEST(Peaks, FlatTopsEdgesAndBreaks) {
    struct Case {
        const char* what;
        std::vector<double> gains;
        std::vector<int> resonances;
        std::vector<int> antiResonances;
    };
    const std::vector<Case> cases = {
        {"odd flat top counts once at its middle", {0, 5, 5, 5, 0}, {2}, {}},
        {"even flat top at the left middle point", {0, 5, 5, 0}, {1}, {}},
        {"maxima at the edges are none", {10, 0, 2, 0, 10}, {}, {1, 3}},
        {"falling curve has none", {10, 8, 6, 4, 2}, {}, {}},
        {"too short", {0, 10}, {}, {}},
        {"NaN breaks the curve", {0, 9, 0, kNaN, 0, 9, 0}, {1, 5}, {}},
        {"NaN next to a peak leaves it at the edge", {0, 9, kNaN, 9, 0}, {}, {}},
        {"infinities are never peaks", {0, kInf, 0, -kInf, 0, 9, 0}, {5}, {}},
        {"a rise to a flat shoulder is no peak", {0, 5, 5, 8, 0}, {3}, {}},
    };
    for (const Case& c : cases) {
        const CurvePeaks p = FindPeaks(Curve(c.gains));
        EXPECT_EQ(Indices(p.resonances), c.resonances) << c.what;
        EXPECT_EQ(Indices(p.antiResonances), c.antiResonances) << c.what;
    }
    // The odd flat top is reported at its middle point (no parabola fits a flat top).
    EXPECT_EQ(FindPeaks(Curve({0, 5, 5, 5, 0})).resonances[0].frequencyHz, 40.0);
    // The even one between its two points: the parabola's vertex halfway over log frequency.
    EXPECT_NEAR(FindPeaks(Curve({0, 5, 5, 0})).resonances[0].frequencyHz, std::sqrt(20.0 * 40.0), 1e-9);
}

TEST(Peaks, BadFrequenciesBreakTheCurveToo) {
    std::vector<BodePoint> c = Curve({0, 9, 0, 0, 9, 0, 0, 9, 0});
    c[4].frequency = kNaN;
    c[7].frequency = -5;
    const CurvePeaks p = FindPeaks(c);
    EXPECT_EQ(Indices(p.resonances), (std::vector<int>{1}));
}

TEST(Peaks, PlottedCurveEndsAtTheMarker) {
    BodeResultSet r{};
    for (int k = 0; k < kResultCapacity; ++k) r.plottedPoints[k] = BodePoint{10.0 + k, 0, 0};
    EXPECT_EQ(PlottedCurve(r).size(), 192u);
    r.plottedPoints[7].frequency = kEndMarkerFrequency;
    EXPECT_EQ(PlottedCurve(r).size(), 7u);
    EXPECT_EQ(PlottedCurve(r).data(), r.plottedPoints.data());
}

TEST(Suggest, RoundingAndClampingToTheAmplifiersSteps) {
    struct Case {
        double in;
        double out;
    };
    // Notch frequency: 10 Hz steps, halves to even, 100..2000.
    for (const Case& c :
         {Case{504.9, 500}, Case{505, 500}, Case{515, 520}, Case{99, 100}, Case{94, 100}, Case{2004, 2000},
          Case{2100, 2000}, Case{-5, 100}, Case{kNaN, 100}, Case{kInf, 2000}, Case{1e300, 2000}})
        EXPECT_EQ(NotchFrequencySetting(c.in), c.out) << c.in;
    // Depth: whole dB, halves to even, 0..40.
    for (const Case& c : {Case{26.5, 26}, Case{27.5, 28}, Case{26.49, 26}, Case{-1, 0}, Case{40.4, 40},
                          Case{55, 40}, Case{kNaN, 0}, Case{kInf, 40}})
        EXPECT_EQ(NotchDepthSetting(c.in), c.out) << c.in;
    // Anti-resonance: 0.1 Hz steps within 1.0..2000.0.
    for (const Case& c : {Case{123.456, 123.5}, Case{250.04, 250.0}, Case{0.5, 1.0}, Case{0.96, 1.0},
                          Case{1999.96, 2000.0}, Case{2500, 2000.0}, Case{kNaN, 1.0}})
        EXPECT_EQ(AntiResonanceSetting(c.in), c.out) << c.in;
}

TEST(Suggest, NotchesGoToTheMostProminentResonancesAntiResonanceToTheLowest) {
    CurvePeaks peaks;
    peaks.resonances = {{320.0, -10, 12.0, 3}, {701.0, -5, 25.4, 9}, {1203.0, -20, 12.0, 14}};
    peaks.antiResonances = {{180.04, -40, 9, 1}, {655, -30, 20, 8}};
    const SuggestedSettings s = SuggestSettings(peaks);
    ASSERT_TRUE(s.notch1 && s.notch2 && s.antiResonance0Hz);
    EXPECT_EQ(s.notch1->frequencyHz, 700);
    EXPECT_EQ(s.notch1->depthDb, 25);
    EXPECT_EQ(s.notch2->frequencyHz, 320);  // equal prominence: the lower frequency first
    EXPECT_EQ(s.notch2->depthDb, 12);
    EXPECT_EQ(*s.antiResonance0Hz, 180.0);

    peaks.resonances.resize(1);
    peaks.antiResonances.clear();
    const SuggestedSettings one = SuggestSettings(peaks);
    EXPECT_TRUE(one.notch1.has_value());
    EXPECT_FALSE(one.notch2.has_value());
    EXPECT_FALSE(one.antiResonance0Hz.has_value());
    const SuggestedSettings none = SuggestSettings(CurvePeaks{});
    EXPECT_FALSE(none.notch1 || none.notch2 || none.antiResonance0Hz);
}

TEST(Suggest, ByProminenceStrongestFirstTiesToTheLowerFrequency) {
    const std::vector<CurvePeak> peaks = {
        {1203.0, -20, 12.0, 14}, {320.0, -10, 12.0, 3}, {701.0, -5, 25.4, 9}, {90.0, -30, 3.0, 1}};
    EXPECT_EQ(Indices(ByProminence(peaks)), (std::vector<int>{9, 3, 14, 1}));
    EXPECT_TRUE(ByProminence({}).empty());
}

TEST(Peaks, StrongestResonanceIsTheMostProminentLowerOnATie) {
    CurvePeaks peaks;
    EXPECT_FALSE(StrongestResonance(peaks).has_value());
    peaks.resonances = {{320.0, -10, 12.0, 3}, {701.0, -5, 25.4, 9}, {1203.0, -20, 12.0, 14}};
    EXPECT_EQ(StrongestResonance(peaks)->index, 9);
    peaks.resonances.erase(peaks.resonances.begin() + 1);
    EXPECT_EQ(StrongestResonance(peaks)->index, 3);
}

TEST(Peaks, NearestPointOverLogFrequency) {
    // 10, 20, 40, 80 Hz. 29 Hz is nearer 20 on a linear scale but nearer 40 over log frequency
    // (log10 29 = 1.462: 0.161 from log10 20, 0.140 from log10 40); 28 Hz is nearer 20
    // (1.447: 0.146 and 0.155).
    const std::vector<BodePoint> c = Curve({0, 0, 0, 0});
    struct Case {
        double hz;
        int index;
    };
    for (const Case& k : {Case{28, 1}, Case{29, 2}, Case{10, 0}, Case{1, 0}, Case{5000, 3}, Case{0, -1},
                          Case{-20, -1}, Case{kNaN, -1}, Case{kInf, -1}})
        EXPECT_EQ(NearestPointOverLogFrequency(c, k.hz), k.index) << k.hz;
    std::vector<BodePoint> broken = c;
    broken[2].frequency = kNaN;
    EXPECT_EQ(NearestPointOverLogFrequency(broken, 50), 3);
    EXPECT_EQ(NearestPointOverLogFrequency({}, 40), -1);
}

TEST(Notch, FormAtItsFrequencyItsOctavesAndFarAway) {
    const NotchFilter n{400.0, 20.0};
    // At wn: N = zz / zp, real: exactly the depth.
    EXPECT_NEAR(20 * std::log10(std::abs(NotchResponse(n, 400.0))), -20.0, 1e-12);
    EXPECT_NEAR(std::arg(NotchResponse(n, 400.0)), 0.0, 1e-12);
    // At 2 f: (wn^2 - 4 wn^2 + 2j zz 2 wn^2) / (-3 wn^2 + 2j zp 2 wn^2) = (-3 + 0.2j) / (-3 + 2j).
    const std::complex<double> want = std::complex<double>(-3, 0.2) / std::complex<double>(-3, 2);
    EXPECT_NEAR(std::abs(NotchResponse(n, 800.0) - want), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(NotchResponse(n, 4.0)), 1.0, 1e-3);
    EXPECT_EQ(NotchResponse(NotchFilter{400.0, 0.0}, 400.0), std::complex<double>(1.0));
    EXPECT_EQ(NotchResponse(NotchFilter{0.0, 20.0}, 400.0), std::complex<double>(1.0));
}

// The three-point mean redone on the notch, weighted by the curve's linear gain: the first point
// keeps its own notch, the last takes its missing neighbour one spacing further (1200 Hz). At
// 200, 400, 800 and 1200 Hz a 400 Hz, 20 dB notch is (0.75 + 0.05j) / (0.75 + 0.5j), 0.1,
// (-3 + 0.2j) / (-3 + 2j) and (-8 + 0.3j) / (-8 + 3j); the figures are those worked in Python.
TEST(Notch, PreviewOnTheCurveRedoesTheThreePointMean) {
    const std::vector<BodePoint> curve = {{200, -3, -90}, {400, -30, 10}, {800, -12, 170}};
    const NotchFilter notches[] = {{400.0, 20.0}, {0.0, 10.0}};
    const auto out = PreviewNotchesOnCurve(curve, notches);
    ASSERT_EQ(out.size(), 3u);
    const BodePoint want[] = {{200, -4.577749218314732, -119.87599269168943},
                              {400, -31.825230368073683, 10.0},
                              {800, -13.525491479295969, 186.0948174943248}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(out[k].frequency, want[k].frequency);
        EXPECT_NEAR(out[k].gain, want[k].gain, 1e-9) << k;
        EXPECT_NEAR(out[k].phase, want[k].phase, 1e-9) << k;
    }
    // The notch's own depth at 400 Hz is mostly averaged away by its neighbours' gain.
    EXPECT_GT(out[1].gain, curve[1].gain - 2);

    // A gain with no value weighs nothing in its neighbours' mean: the last point's gain is then
    // the mean of its own notch and the one at 1200 Hz, (|N(800)| + |N(1200)|) / 2.
    std::vector<BodePoint> gap = curve;
    gap[1].gain = std::nan("");
    const auto withGap = PreviewNotchesOnCurve(gap, notches);
    EXPECT_NEAR(withGap[2].gain, -13.05679494441252, 1e-9);
    EXPECT_NEAR(withGap[2].phase, want[2].phase, 1e-9);
    EXPECT_TRUE(std::isnan(withGap[1].gain));
    // Nor does a point with no frequency: the last point then keeps its own notch alone.
    gap = curve;
    gap[1].frequency = std::nan("");
    const auto noFrequency = PreviewNotchesOnCurve(gap, notches);
    EXPECT_NEAR(noFrequency[2].gain, -13.577749218314732, 1e-9);
    EXPECT_NEAR(noFrequency[2].phase, 199.87599269168942, 1e-9);
    EXPECT_EQ(noFrequency[0].gain, out[0].gain);
}

// A curve on the computation's frequencies where the medium run meets the fast one, flat at 0 dB:
// 183.6 Hz (medium run's bin 47) is the blend's anchor; 187.5 Hz is the fast run's bin 6 and the
// medium run's blended bin 48 merged; 191.4..203.1 Hz are blended bins 49..52, each the mean of
// the anchor and a line from 156.25 to 187.5 Hz. A 150 Hz, 20 dB notch through that blend and the
// mean, worked in Python; the notch at each point's own frequency alone would be -8.2 to -5.9 dB.
TEST(Notch, PreviewOnTheCurveFollowsTheBlendWhereRunsMeet) {
    std::vector<BodePoint> curve;
    for (int bin = 47; bin <= 51; ++bin) curve.push_back(BodePoint{RunBinFrequency(1, bin), 0, 0});
    ASSERT_EQ(curve[1].frequency, RunBinFrequency(0, 6));
    const NotchFilter notch[] = {{150.0, 20.0}};
    const auto out = PreviewNotchesOnCurve(curve, notch);
    const double want[][2] = {{-8.220297154807, 54.050573544815},
                              {-9.272907050991, 50.018201962195},
                              {-9.928901046508, 47.938381475129},
                              {-10.086285219845, 47.811112083614},
                              {-9.594712600517, 48.978291718662}};
    ASSERT_EQ(out.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(out[k].gain, want[k][0], 1e-9) << curve[k].frequency;
        EXPECT_NEAR(out[k].phase, want[k][1], 1e-9) << curve[k].frequency;
    }
}

// Filters that are off leave the curve as it is, to the bit.
TEST(Notch, PreviewOnTheCurveWithoutAFilterIsTheCurve) {
    const std::vector<BodePoint> curve = {{200, -3, -90}, {400, -30, 10}, {800, std::nan(""), 170}};
    const NotchFilter off[] = {{400.0, 0.0}, {0.0, 20.0}, {-5.0, 10.0}};
    for (const auto& notches : {std::span<const NotchFilter>(), std::span<const NotchFilter>(off)}) {
        const auto out = PreviewNotchesOnCurve(curve, notches);
        ASSERT_EQ(out.size(), curve.size());
        EXPECT_EQ(std::memcmp(out.data(), curve.data(), sizeof(BodePoint) * curve.size()), 0);
    }
    EXPECT_TRUE(PreviewNotchesOnCurve({}, off).empty());
}

// Filters that are off leave the computation as it is: the hook changes no bit.
TEST(Notch, PreviewOnTheAcquisitionWithoutAFilterIsTheOrdinaryAnalysis) {
    std::mt19937 rng(5);
    AcquisitionBuffer t{};
    for (int k = 0; k < 128; ++k)
        for (int c = 0; c < 9; ++c)
            t[k][c] = c % 3 == 0 ? k : std::uniform_int_distribution<int>(-9000, 9000)(rng);
    BodeResultSet ordinary{}, preview{};
    ComputeResponse(t, ordinary);
    PlotPass(ordinary);
    const NotchFilter off[] = {{500.0, 0.0}, {0.0, 20.0}};
    PreviewNotchesOnAcquisition(t, off, preview);
    EXPECT_EQ(std::memcmp(ordinary.responsePoints.data(), preview.responsePoints.data(),
                          sizeof ordinary.responsePoints),
              0);
    EXPECT_EQ(std::memcmp(ordinary.plottedPoints.data(), preview.plottedPoints.data(),
                          sizeof ordinary.plottedPoints),
              0);
    EXPECT_EQ(ordinary.screenPoints, preview.screenPoints);
    EXPECT_EQ(ordinary.lastPlottedIndex, preview.lastPlottedIndex);
}

std::vector<BodePoint> LogGrid(double from, double to, int n, double slope, double phase) {
    std::vector<BodePoint> c;
    for (int i = 0; i < n; ++i) {
        const double f = from * std::pow(to / from, double(i) / (n - 1));
        c.push_back(BodePoint{f, 5 + slope * std::log10(f), phase});
    }
    return c;
}

TEST(Difference, ItselfIsZeroAShiftedCopyTheShift) {
    const auto a = LogGrid(2, 2000, 167, -20, 30);
    const auto zero = CurveDifference(a, a);
    ASSERT_EQ(zero.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(zero[i].frequency, a[i].frequency);
        EXPECT_EQ(zero[i].gain, 0.0);
        EXPECT_EQ(zero[i].phase, 0.0);
    }
    auto b = a;
    for (auto& p : b) {
        p.gain -= 6;
        p.phase += 200;  // -200 wrapped is +160
    }
    for (const auto& d : CurveDifference(a, b)) {
        EXPECT_NEAR(d.gain, 6.0, 1e-12);
        EXPECT_NEAR(d.phase, 160.0, 1e-12);
    }
}

// On a straight line over log frequency the interpolation is exact; beyond the second curve's
// range there is no point.
TEST(Difference, InterpolatesOverLogFrequencyAndLeavesOutWhatTheOtherDoesNotCover) {
    const auto a = LogGrid(2, 2000, 167, -20, 0);
    const auto b = LogGrid(10, 1000, 23, -20, 0);
    const auto d = CurveDifference(a, b);
    ASSERT_FALSE(d.empty());
    EXPECT_GE(d.front().frequency, 10.0);
    EXPECT_LE(d.back().frequency, 1000.0);
    std::size_t inside = 0;
    for (const auto& p : a) inside += p.frequency >= 10.0 && p.frequency <= b.back().frequency ? 1 : 0;
    EXPECT_EQ(d.size(), inside);
    for (const auto& p : d) EXPECT_NEAR(p.gain, 0.0, 1e-9) << p.frequency;
}

TEST(Difference, PhaseWrapsAndInterpolatesTheShortWayRound) {
    const std::vector<BodePoint> b = {{100, 0, 170}, {400, 0, -170}};
    const std::vector<BodePoint> a = {{100, 0, -170}, {200, 0, 180}, {50, 0, 0}, {kNaN, 0, 0}};
    const auto d = CurveDifference(a, b);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0].phase, 20.0, 1e-12);
    EXPECT_NEAR(d[1].phase, 0.0, 1e-12);  // halfway over log f between 170 and 190
    EXPECT_EQ(WrapDegrees(-180), 180.0);
    EXPECT_EQ(WrapDegrees(540), 180.0);
    EXPECT_EQ(WrapDegrees(-190), 170.0);
    EXPECT_TRUE(CurveDifference(a, {}).empty());
}

AcquisitionBuffer RandomTable(std::mt19937& rng, bool zeroExcitation) {
    AcquisitionBuffer t{};
    std::uniform_int_distribution<int> counts(-20000, 20000);
    for (int k = 0; k < 128; ++k)
        for (int r = 0; r < 3; ++r) {
            t[k][3 * r] = k;
            t[k][3 * r + 1] = counts(rng);
            t[k][3 * r + 2] = zeroExcitation ? 0 : counts(rng);
        }
    return t;
}

std::vector<AcquisitionBuffer> SeveralTables() {
    std::mt19937 rng(11);
    std::vector<AcquisitionBuffer> tables = {RandomTable(rng, false), RandomTable(rng, false),
                                             RandomTable(rng, true)};
    std::ifstream file(std::string(VX_SOURCE_DIR) + "/samples/example-samples.csv", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    AcquisitionBuffer example{};
    EXPECT_TRUE(ParseAcquisitionTable(text.str(), example, error)) << error;
    tables.push_back(example);
    return tables;
}

TEST(Averaging, OneRecordIsTheOrdinaryAnalysisToTheBit) {
    for (const AcquisitionBuffer& t : SeveralTables()) {
        BodeResultSet ordinary{}, averaged{};
        ComputeResponse(t, ordinary);
        std::array<double, kResultCapacity> coherence{};
        ASSERT_TRUE(ComputeAveragedResponse(std::span(&t, 1), averaged, coherence));
        EXPECT_EQ(std::memcmp(ordinary.responsePoints.data(), averaged.responsePoints.data(),
                              sizeof ordinary.responsePoints),
                  0);
    }
}

// Two copies of a record double every sum exactly, so H1 is again the record's ratio to the bit;
// and one record's coherence is 1 wherever it was excited.
TEST(Averaging, CopiesOfOneRecordChangeNothingAndAreFullyCoherent) {
    const auto tables = SeveralTables();
    const AcquisitionBuffer& example = tables.back();
    BodeResultSet one{}, two{};
    ComputeResponse(example, one);
    const std::vector<AcquisitionBuffer> copies = {example, example};
    std::array<double, kResultCapacity> coherence{};
    ASSERT_TRUE(ComputeAveragedResponse(copies, two, coherence));
    EXPECT_EQ(std::memcmp(one.responsePoints.data(), two.responsePoints.data(), sizeof one.responsePoints),
              0);
    for (int k = 0; k < kResponseCount; ++k) EXPECT_NEAR(coherence[k], 1.0, 1e-12) << k;
    for (int k = kResponseCount; k < kResultCapacity; ++k) EXPECT_EQ(coherence[k], 0.0) << k;

    // No excitation: nothing to relate, coherence 0.
    ASSERT_TRUE(ComputeAveragedResponse(std::span(&tables[2], 1), two, coherence));
    for (int k = 0; k < kResponseCount; ++k) EXPECT_EQ(coherence[k], 0.0) << k;
}

TEST(Averaging, NoRecordsWritesNothing) {
    BodeResultSet r{};
    r.responsePoints[0].gain = 42;
    std::array<double, kResultCapacity> coherence{};
    coherence[0] = 7;
    EXPECT_FALSE(ComputeAveragedResponse({}, r, coherence));
    EXPECT_EQ(r.responsePoints[0].gain, 42);
    EXPECT_EQ(coherence[0], 7);
}

// What a later command writes out as JSON field by field: aggregates of numbers, optionals
// and vectors of them, nothing hidden behind methods or pointers.
TEST(TuningResults, ArePlainStructs) {
    static_assert(std::is_aggregate_v<CurvePeak> && std::is_trivially_copyable_v<CurvePeak>);
    static_assert(std::is_aggregate_v<CurvePeaks>);
    static_assert(std::is_aggregate_v<NotchSuggestion> && std::is_trivially_copyable_v<NotchSuggestion>);
    static_assert(std::is_aggregate_v<SuggestedSettings>);
    static_assert(std::is_aggregate_v<NotchFilter> && std::is_trivially_copyable_v<NotchFilter>);
    static_assert(std::is_aggregate_v<BodePoint> && std::is_trivially_copyable_v<BodePoint>);
    const SuggestedSettings s{NotchSuggestion{500, 26}, std::nullopt, 250.0};
    EXPECT_EQ(s.notch1->frequencyHz, 500);
    EXPECT_FALSE(s.notch2.has_value());
}

}  // namespace
}  // namespace vx
