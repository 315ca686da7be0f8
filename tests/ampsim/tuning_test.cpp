// The tuning workbench's analysis against the simulated amplifier: the plant's resonance and
// anti-resonance found where its formula puts them, a notch previewed against the measurement
// after writing it, averaging and coherence under noise, and the settings it suggests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/averaging.h"
#include "analysis/conditions.h"
#include "analysis/difference.h"
#include "analysis/notch.h"
#include "analysis/peaks.h"
#include "analysis/suggest.h"
#include "bode/plot.h"
#include "tests/support/ampmeasure.h"
#include "tools/ampsim/amplifier.h"

namespace vx::ampsim {
namespace {

using test::MeasureInProcess;
using test::WriteParameterInProcess;

BodeResultSet Plotted(const AcquisitionBuffer& t) {
    BodeResultSet r{};
    ComputeResponse(t, r);
    PlotPass(r);
    return r;
}

double Db(std::complex<double> v) { return 20 * std::log10(std::abs(v)); }

// The plant with its features as the formula has them. The chart's curve is the mean of three
// neighbouring points and its top has the bins' spacing, so the refined frequency is held to
// 3 %. Left out are features between about 170 and 270 Hz: there the host blends the medium
// run's top bins with a line through the fast run's first bins (188..242 Hz, README), which
// moves a resonance at 200 Hz to 227 Hz and an anti-resonance at 200 Hz to 226 Hz on the
// shown curve itself; and the same blend can ripple by just over 3 dB next to a strong
// feature below it, so anything else found must lie in that stretch.
struct PlantCase {
    double resonanceHz;
    double antiResonanceHz;
};
std::string Name(const PlantCase& c) {
    return "Resonance" + std::to_string(int(c.resonanceHz)) + "AntiResonance" +
           std::to_string(int(c.antiResonanceHz));
}
void PrintTo(const PlantCase& c, std::ostream* os) { *os << Name(c); }

class PlantFeatures : public ::testing::TestWithParam<PlantCase> {};

TEST_P(PlantFeatures, FoundWhereTheFormulaPutsThem) {
    AmpConfig cfg;
    cfg.plant.resonanceHz = GetParam().resonanceHz;
    cfg.plant.antiResonanceHz = GetParam().antiResonanceHz;
    Amplifier amp(cfg);
    const BodeResultSet r = Plotted(MeasureInProcess(amp));
    const CurvePeaks peaks = FindPeaks(PlottedCurve(r));

    ASSERT_FALSE(peaks.resonances.empty());
    const auto strongest = std::max_element(
        peaks.resonances.begin(), peaks.resonances.end(),
        [](const CurvePeak& a, const CurvePeak& b) { return a.prominenceDb < b.prominenceDb; });
    EXPECT_NEAR(strongest->frequencyHz, cfg.plant.resonanceHz, 0.03 * cfg.plant.resonanceHz);
    ASSERT_FALSE(peaks.antiResonances.empty());
    const auto lowest = std::min_element(
        peaks.antiResonances.begin(), peaks.antiResonances.end(),
        [](const CurvePeak& a, const CurvePeak& b) { return a.frequencyHz < b.frequencyHz; });
    EXPECT_NEAR(lowest->frequencyHz, cfg.plant.antiResonanceHz, 0.03 * cfg.plant.antiResonanceHz);

    auto inBlend = [](const CurvePeak& p) { return p.frequencyHz > 170 && p.frequencyHz < 270; };
    for (const auto* list : {&peaks.resonances, &peaks.antiResonances})
        for (const CurvePeak& p : *list) {
            if (&p == &*strongest || &p == &*lowest) continue;
            EXPECT_TRUE(inBlend(p)) << p.frequencyHz << " Hz, " << p.prominenceDb << " dB";
        }
}

INSTANTIATE_TEST_SUITE_P(, PlantFeatures,
                         ::testing::Values(PlantCase{500, 250}, PlantCase{150, 75}, PlantCase{170, 85},
                                           PlantCase{300, 150}, PlantCase{700, 350}, PlantCase{1000, 500},
                                           PlantCase{1200, 600}, PlantCase{1500, 750}, PlantCase{800, 600},
                                           PlantCase{1500, 1000}, PlantCase{1000, 300}),
                         [](const auto& info) { return Name(info.param); });

// The default plant: notch 1 at the resonance, as deep as the peak stands above its higher
// base, and anti-resonance 0 at the dip.
TEST(SuggestedSettings, FromTheDefaultPlant) {
    Amplifier amp(AmpConfig{});
    const BodeResultSet r = Plotted(MeasureInProcess(amp));
    const auto curve = PlottedCurve(r);
    const SuggestedSettings s = SuggestSettings(FindPeaks(curve));
    ASSERT_TRUE(s.notch1.has_value());
    EXPECT_EQ(s.notch1->frequencyHz, 500);
    EXPECT_FALSE(s.notch2.has_value());
    ASSERT_TRUE(s.antiResonance0Hz.has_value());
    EXPECT_NEAR(*s.antiResonance0Hz, 250.0, 0.03 * 250.0);
    // By the formula the peak stands above the curve's right end (the higher base) by this;
    // the shown curve's three-point mean lowers the peak by about 2.5 dB (README).
    const PlantParams plant{};
    const double formula = Db(PlantResponse(plant, 500.0)) - Db(PlantResponse(plant, curve.back().frequency));
    EXPECT_NEAR(s.notch1->depthDb, formula - 2.5, 2.0);
}

// curveDb bounds the preview from the curve alone, which redoes the three-point mean and the
// blend on the notch with the curve's points in place of the merged points they came from. It
// is furthest off where those differ most: at 468.8 Hz beside the 500 Hz resonance, 1.56 dB
// under a 40 dB notch there and 0.62 dB under a 20 dB one; at 281.2 Hz on the anti-resonance's
// flank, 1.10 and 1.48 dB under a 300 Hz notch of 20 and 40 dB; 0.73 dB at 195.3 Hz, where a
// 150 Hz notch reaches the blend. Adding only the notch at each point's own frequency was 4.4
// to 17 dB off in these cases. The phase stays within 0.6 degrees of the measurement.
struct NotchCase {
    int frequencyHz;
    int depthDb;
    double curveDb;
};
std::string Name(const NotchCase& c) {
    return "Notch" + std::to_string(c.frequencyHz) + "Hz" + std::to_string(c.depthDb) + "dB";
}
void PrintTo(const NotchCase& c, std::ostream* os) { *os << Name(c); }

class NotchPreview : public ::testing::TestWithParam<NotchCase> {};

// The preview made before writing against the measurement after writing, over 100 Hz..2 kHz.
// At 100 % torque: a notch at 150 or 300 Hz takes the response near the anti-resonance down to
// a few counts, and at 50 % the 16-bit rounding of that measurement alone moves it by 0.12 dB.
TEST_P(NotchPreview, AgreesWithTheMeasurementAfterTheWrite) {
    const auto [hz, db, curveDb] = GetParam();
    constexpr int kTorque = 100;
    Amplifier amp(AmpConfig{});
    const AcquisitionBuffer before = MeasureInProcess(amp, kTorque);
    WriteParameterInProcess(amp, kParamNotch1Freq, static_cast<std::uint32_t>(hz / 10));
    WriteParameterInProcess(amp, kParamNotch1Depth, static_cast<std::uint32_t>(db));
    const BodeResultSet after = Plotted(MeasureInProcess(amp, kTorque));

    const NotchFilter notch[] = {{double(hz), double(db)}};
    BodeResultSet fromAcquisition{};
    PreviewNotchesOnAcquisition(before, notch, fromAcquisition);
    const std::vector<BodePoint> fromCurve = PreviewNotchesOnCurve(PlottedCurve(Plotted(before)), notch);

    const auto measured = PlottedCurve(after);
    const auto preview = PlottedCurve(fromAcquisition);
    ASSERT_EQ(preview.size(), measured.size());
    ASSERT_EQ(fromCurve.size(), measured.size());
    int checked = 0;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const BodePoint& m = measured[i];
        if (m.frequency < 100.0) continue;
        ASSERT_EQ(preview[i].frequency, m.frequency);
        EXPECT_NEAR(preview[i].gain, m.gain, 0.1) << m.frequency;
        EXPECT_NEAR(WrapDegrees(preview[i].phase - m.phase), 0.0, 1.0) << m.frequency;
        EXPECT_NEAR(fromCurve[i].gain, m.gain, curveDb) << m.frequency;
        EXPECT_NEAR(WrapDegrees(fromCurve[i].phase - m.phase), 0.0, 1.0) << m.frequency;
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

INSTANTIATE_TEST_SUITE_P(, NotchPreview,
                         ::testing::Values(NotchCase{300, 20, 1.5}, NotchCase{500, 20, 1.0},
                                           NotchCase{1000, 10, 0.5}, NotchCase{1500, 20, 0.5},
                                           NotchCase{150, 20, 1.0}, NotchCase{500, 40, 2.0},
                                           NotchCase{300, 40, 2.0}, NotchCase{150, 40, 1.5}),
                         [](const auto& info) { return Name(info.param); });

double RmsDb(std::span<const BodePoint> a, std::span<const BodePoint> b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i].gain - b[i].gain) * (a[i].gain - b[i].gain);
    return std::sqrt(sum / double(a.size()));
}

// Noise of 20 counts against a multisine of about 475 counts a component at 50 % torque: a
// bin's signal-to-noise ratio is about 128 (475 |H|)^2 / 20^2, some 6000 where the gain is -10
// dB (coherence 0.9998), about 3 at the anti-resonance's -44 dB (coherence near 0.7).
TEST(Averaging, CoherenceAndAnAverageUnderNoise) {
    Amplifier quiet(AmpConfig{});
    const BodeResultSet clean = Plotted(MeasureInProcess(quiet));
    AmpConfig cfg;
    cfg.noiseCounts = 20;
    cfg.seed = 5;
    Amplifier noisy(cfg);
    std::vector<AcquisitionBuffer> records;
    for (int i = 0; i < 8; ++i) records.push_back(MeasureInProcess(noisy));

    BodeResultSet averaged{};
    std::array<double, kResultCapacity> responseCoherence{};
    ASSERT_TRUE(ComputeAveragedResponse(records, averaged, responseCoherence));
    PlotPass(averaged);
    const auto coherence = PlottedCoherence(averaged, responseCoherence);
    const auto curve = PlottedCurve(averaged);
    ASSERT_EQ(curve.size(), PlottedCurve(clean).size());

    const PlantParams plant{};
    double weakest = 1;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const double f = curve[i].frequency;
        ASSERT_TRUE(std::isfinite(coherence[i])) << f;
        EXPECT_GE(coherence[i], 0.0);
        EXPECT_LE(coherence[i], 1.0 + 1e-12);
        if (Db(PlantResponse(plant, f)) > -10) {
            EXPECT_GT(coherence[i], 0.99) << f;
        }
        if (f > 200 && f < 300) weakest = std::min(weakest, coherence[i]);
    }
    EXPECT_LT(weakest, 0.9);

    // One noisy record alone is the ordinary analysis to the bit.
    BodeResultSet one{}, ordinary{};
    ASSERT_TRUE(ComputeAveragedResponse(std::span(&records[0], 1), one, responseCoherence));
    ComputeResponse(records[0], ordinary);
    EXPECT_EQ(
        std::memcmp(one.responsePoints.data(), ordinary.responsePoints.data(), sizeof one.responsePoints), 0);

    // Eight records average the noise down (by about the square root of 8 in amplitude).
    const double single = RmsDb(PlottedCurve(Plotted(records[0])), PlottedCurve(clean));
    const double eight = RmsDb(curve, PlottedCurve(clean));
    EXPECT_LT(eight, 0.6 * single) << single << " " << eight;
}

// Each run draws new noise; a seed repeats it; its spread is what was asked for.
TEST(ResponseNoise, SeededGaussianOfTheGivenSpread) {
    const RunRecord clean = GenerateRun(PlantParams{}, Notches{}, 0, 50);
    ResponseNoise a{50.0, 77}, b{50.0, 77};
    const RunRecord first = GenerateRun(PlantParams{}, Notches{}, 0, 50, &a);
    const RunRecord again = GenerateRun(PlantParams{}, Notches{}, 0, 50, &b);
    const RunRecord second = GenerateRun(PlantParams{}, Notches{}, 0, 50, &a);
    EXPECT_EQ(first.response, again.response);
    EXPECT_NE(first.response, second.response);
    EXPECT_EQ(first.excitation, clean.excitation);
    double sum = 0, sum2 = 0;
    for (const RunRecord* r : {&first, &second})
        for (int k = 0; k < 128; ++k) {
            const double d = r->response[k] - clean.response[k];
            sum += d;
            sum2 += d * d;
        }
    const double n = 256, mean = sum / n, sd = std::sqrt(sum2 / n - mean * mean);
    // 256 draws: the spread within 15 % of 50 and the mean within 4 standard errors.
    EXPECT_NEAR(sd, 50.0, 7.5);
    EXPECT_NEAR(mean, 0.0, 4 * 50.0 / 16);
    ResponseNoise none{0.0, 77};
    EXPECT_EQ(GenerateRun(PlantParams{}, Notches{}, 0, 50, &none).response, clean.response);
}

}  // namespace
}  // namespace vx::ampsim
