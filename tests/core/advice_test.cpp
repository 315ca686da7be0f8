// The notch change on an accurate response and the tuning advice that knows the written
// notches, on accurate responses made from a formula: a point every 5 Hz from 100 Hz to 1.5 kHz.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/notch.h"
#include "analysis/suggest.h"

namespace vx {
namespace {

using Cx = std::complex<double>;

Cx Resonance(double hz, double f0, double z) {
    const double u = hz / f0;
    return 1.0 / Cx(1 - u * u, 2 * z * u);
}

// Two resonances: 300 Hz damped 0.1 and, more prominent, 800 Hz damped 0.015; the valley
// between them is the only anti-resonance.
Cx Plant(double hz) { return Resonance(hz, 300, 0.1) * Resonance(hz, 800, 0.015); }

// The filter's form computed here: (s^2 + 2 zz wn s + wn^2) / (s^2 + 2 zp wn s + wn^2),
// zp = 0.5, zz = zp 10^(-depth/20).
Cx NotchFormula(const NotchFilter& n, double hz) {
    const Cx s(0, 2 * std::numbers::pi * hz);
    const double wn = 2 * std::numbers::pi * n.frequencyHz;
    const double zz = 0.5 * std::pow(10.0, -n.depthDb / 20);
    return (s * s + 2 * zz * wn * s + wn * wn) / (s * s + 2 * 0.5 * wn * s + wn * wn);
}

// The plant as measured with `acting` in series.
AccurateResponse Measured(std::vector<NotchFilter> acting = {}) {
    AccurateResponse r;
    r.records = 1;
    for (int i = 0; i <= 280; ++i) {
        const double hz = 100 + 5.0 * i;
        Cx h = Plant(hz);
        for (const NotchFilter& n : acting) h *= NotchFormula(n, hz);
        r.points.push_back(AccuratePoint{hz, h, 1 - i / 1000.0, 0, i, 0.01 * i});
    }
    return r;
}

using Suggestion = std::optional<std::pair<int, int>>;  // frequency, depth
Suggestion Of(const std::optional<NotchSuggestion>& s) {
    if (!s) return std::nullopt;
    return std::pair(s->frequencyHz, s->depthDb);
}
Suggestion For(const CurvePeak& p) {
    return std::pair(NotchFrequencySetting(p.frequencyHz), NotchDepthSetting(p.prominenceDb));
}

std::vector<double> Frequencies(const std::vector<CurvePeak>& peaks) {
    std::vector<double> f;
    for (const CurvePeak& p : peaks) f.push_back(p.frequencyHz);
    return f;
}

void ExpectSamePeaks(const CurvePeaks& got, const CurvePeaks& want) {
    ASSERT_EQ(got.resonances.size(), want.resonances.size());
    ASSERT_EQ(got.antiResonances.size(), want.antiResonances.size());
    for (std::size_t i = 0; i < want.resonances.size(); ++i) {
        EXPECT_NEAR(got.resonances[i].frequencyHz, want.resonances[i].frequencyHz, 1e-6);
        EXPECT_NEAR(got.resonances[i].prominenceDb, want.resonances[i].prominenceDb, 1e-9);
    }
    for (std::size_t i = 0; i < want.antiResonances.size(); ++i)
        EXPECT_NEAR(got.antiResonances[i].frequencyHz, want.antiResonances[i].frequencyHz, 1e-6);
}

TEST(NotchChange, AddingMultipliesByTheFilterRemovingDividesByIt) {
    const AccurateResponse plant = Measured();
    const std::vector<std::vector<NotchFilter>> sets = {
        {{500, 20}}, {{280, 30}, {1234.5, 7.5}}, {{150, 40}, {150, 40}}};
    for (const auto& notches : sets) {
        const AccurateResponse added = WithNotchChange(plant, {}, notches);
        const AccurateResponse back = WithNotchChange(added, notches, {});
        const AccurateResponse swapped = WithNotchChange(Measured(notches), notches, notches);
        ASSERT_EQ(added.points.size(), plant.points.size());
        for (std::size_t i = 0; i < plant.points.size(); ++i) {
            const AccuratePoint& p = plant.points[i];
            Cx want = p.transfer;
            for (const NotchFilter& n : notches) want *= NotchFormula(n, p.frequencyHz);
            EXPECT_LT(std::abs(added.points[i].transfer - want), 1e-12 * std::abs(want)) << p.frequencyHz;
            EXPECT_LT(std::abs(back.points[i].transfer - p.transfer), 1e-12 * std::abs(p.transfer))
                << p.frequencyHz;
            EXPECT_LT(std::abs(swapped.points[i].transfer - want), 1e-12 * std::abs(want)) << p.frequencyHz;
            // Only the transfer values change.
            const AccuratePoint& a = added.points[i];
            EXPECT_EQ(std::tuple(a.frequencyHz, a.coherence, a.run, a.bin, a.uncertaintyDb),
                      std::tuple(p.frequencyHz, p.coherence, p.run, p.bin, p.uncertaintyDb));
        }
        EXPECT_EQ(added.records, plant.records);
    }

    // Filters that are off change nothing, removed or added.
    const std::vector<NotchFilter> off = {{0, 20}, {500, 0}, {-300, 10}, {500, -6}};
    const AccurateResponse unchanged = WithNotchChange(plant, off, off);
    for (std::size_t i = 0; i < plant.points.size(); ++i)
        EXPECT_EQ(unchanged.points[i].transfer, plant.points[i].transfer) << plant.points[i].frequencyHz;
}

// The peaks the advice works from, each near its formula's resonance.
struct PlantPeaks : ::testing::Test {
    CurvePeaks peaks = FindAccuratePeaks(Measured());
    void SetUp() override {
        ASSERT_EQ(peaks.resonances.size(), 2u);
        ASSERT_NEAR(peaks.resonances[0].frequencyHz, 300, 3);
        ASSERT_NEAR(peaks.resonances[1].frequencyHz, 800, 8);
        ASSERT_GT(peaks.resonances[1].prominenceDb, peaks.resonances[0].prominenceDb);
    }
    const CurvePeak& Low() const { return peaks.resonances[0]; }
    const CurvePeak& High() const { return peaks.resonances[1]; }
};

// Measured without the written notches acting: each written notch covers the resonance within
// 10 % of its frequency; the notches not in use (frequency or depth 0) take the uncovered
// resonances, strongest first. The anti-resonance is SuggestSettings' whatever was written.
TEST_F(PlantPeaks, AdviceLeavesTheWrittenNotchesTheirResonances) {
    const AccurateResponse r = Measured();
    const SuggestedSettings plain = SuggestSettings(peaks);
    ASSERT_EQ(Of(plain.notch1), For(High()));
    ASSERT_EQ(Of(plain.notch2), For(Low()));
    const double low = Low().frequencyHz, high = High().frequencyHz;
    const struct {
        const char* name;
        NotchFilter notch1, notch2;
        Suggestion want1, want2;
        std::array<int, 2> covers;
    } cases[] = {
        {"nothing written", {}, {}, For(High()), For(Low()), {-1, -1}},
        {"notch 1 written but off", {low, 0}, {0, 12}, For(High()), For(Low()), {-1, -1}},
        {"notch 1 at the low resonance", {0.94 * low, 30}, {}, std::nullopt, For(High()), {0, -1}},
        {"notch 1 just within 10 %", {1.099 * low, 30}, {}, std::nullopt, For(High()), {0, -1}},
        {"notch 1 just beyond 10 %", {1.101 * low, 30}, {}, std::nullopt, For(High()), {-1, -1}},
        {"notch 1 below by 10 %", {low / 1.099, 30}, {}, std::nullopt, For(High()), {0, -1}},
        {"notch 2 at the high resonance", {}, {790, 20}, For(Low()), std::nullopt, {-1, 1}},
        {"notch 1 at the high resonance", {high, 20}, {}, std::nullopt, For(Low()), {1, -1}},
        {"both written", {low, 30}, {high, 20}, std::nullopt, std::nullopt, {0, 1}},
        {"both written elsewhere", {500, 10}, {1500, 10}, std::nullopt, std::nullopt, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrittenSettings written;
        written.notches = {c.notch1, c.notch2};
        const TuningAdvice advice = AdviseTuning(r, written, false);
        ExpectSamePeaks(advice.plantPeaks, peaks);
        EXPECT_EQ(Of(advice.settings.notch1), c.want1);
        EXPECT_EQ(Of(advice.settings.notch2), c.want2);
        EXPECT_EQ(advice.settings.antiResonance0Hz, plain.antiResonance0Hz);
        EXPECT_EQ(advice.covers, c.covers);
    }
}

// A notch at 280 Hz, 30 dB deep, acting in the measurement leaves a shoulder beside its dip that
// the peak finder takes for a resonance 18 % above it. With the notch divided out the advice
// sees the plant's peaks: the low resonance covered, the high one suggested for notch 2.
// Without it (the filter was off in the measurement) the response is taken as it is.
TEST_F(PlantPeaks, NotchesThatActedAreDividedOut) {
    const NotchFilter notch{280, 30};
    const AccurateResponse measured = Measured({notch});
    const CurvePeaks asMeasured = FindAccuratePeaks(measured);
    const std::vector<double> measuredHz = Frequencies(asMeasured.resonances);
    const bool shoulder = std::any_of(measuredHz.begin(), measuredHz.end(), [&](double hz) {
        return std::abs(std::log(hz / Low().frequencyHz)) > std::log(1.1) &&
               std::abs(std::log(hz / High().frequencyHz)) > std::log(1.1);
    });
    ASSERT_TRUE(shoulder);

    WrittenSettings written;
    written.notches[0] = notch;
    const TuningAdvice acted = AdviseTuning(measured, written, true);
    ExpectSamePeaks(acted.plantPeaks, peaks);
    EXPECT_EQ(acted.covers, (std::array<int, 2>{0, -1}));
    EXPECT_EQ(Of(acted.settings.notch1), std::nullopt);
    EXPECT_EQ(Of(acted.settings.notch2), For(High()));

    const TuningAdvice asIs = AdviseTuning(measured, written, false);
    ExpectSamePeaks(asIs.plantPeaks, asMeasured);

    // Nothing written: nothing to divide out, whether the filters acted or not.
    const TuningAdvice none = AdviseTuning(measured, {}, true);
    ExpectSamePeaks(none.plantPeaks, asMeasured);
    const SuggestedSettings plain = SuggestSettings(asMeasured);
    EXPECT_EQ(Of(none.settings.notch1), Of(plain.notch1));
    EXPECT_EQ(Of(none.settings.notch2), Of(plain.notch2));
    EXPECT_EQ(none.settings.antiResonance0Hz, plain.antiResonance0Hz);
}

}  // namespace
}  // namespace vx
