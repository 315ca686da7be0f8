// The plant and notch formulas against values worked out by hand at their landmarks.
#include "tools/ampsim/plant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace vx::ampsim {
namespace {

constexpr double kPi = std::numbers::pi;
using Cx = std::complex<double>;

// Rigid-body constant for 15 dB at 2 Hz: |K / (j 2 pi 2)| = 10^(15/20).
const double kDefaultK = std::pow(10.0, 15.0 / 20.0) * 4.0 * kPi;

void ExpectNear(Cx got, Cx want, double rel) {
    EXPECT_NEAR(std::abs(got - want), 0.0, rel * std::abs(want)) << got << " vs " << want;
}

TEST(Plant, AtTheAntiResonanceOnlyTheDampingTermOfTheNumeratorRemains) {
    // s = j wa: numerator = -1 + 2 za j + 1 = 0.1 j; denominator = 1 - (250/500)^2 + 0.05 j.
    const Cx want = kDefaultK / Cx(0, 2 * kPi * 250) * Cx(0, 0.1) / Cx(0.75, 0.05);
    ExpectNear(PlantResponse(PlantParams{}, 250.0), want, 1e-12);
    EXPECT_NEAR(20 * std::log10(std::abs(want)), -44.46, 0.01);  // deep inside the chart
}

TEST(Plant, AtTheResonanceTheDenominatorIsItsDampingTerm) {
    // numerator = 1 - 4 + 0.2 j; denominator = 0.1 j.
    const Cx want = kDefaultK / Cx(0, 2 * kPi * 500) * Cx(-3, 0.2) / Cx(0, 0.1);
    ExpectNear(PlantResponse(PlantParams{}, 500.0), want, 1e-12);
    EXPECT_GT(std::abs(want), std::abs(PlantResponse(PlantParams{}, 400.0)));
}

TEST(Plant, FarFromTheModesItIsARigidBody) {
    // Low: K/s. High: K/s scaled by (wr/wa)^2 = 4. Both lag by 90 degrees.
    ExpectNear(PlantResponse(PlantParams{}, 0.01), kDefaultK / Cx(0, 2 * kPi * 0.01), 1e-5);
    ExpectNear(PlantResponse(PlantParams{}, 1e6), 4.0 * kDefaultK / Cx(0, 2 * kPi * 1e6), 1e-3);
}

TEST(Plant, GainOptionSetsTheRatioAtTwoHertz) {
    for (double db : {-10.0, 0.0, 20.0, 35.0}) {
        PlantParams p;
        p.gainDb = db;
        // At 2 Hz the two-inertia factor is 1 within 0.01 %.
        EXPECT_NEAR(20 * std::log10(std::abs(PlantResponse(p, 2.0))), db, 0.001) << db;
    }
}

TEST(Plant, DefaultCurveLiesInsideTheChartRange) {
    for (double f = 2.0; f <= 2000.0; f *= 1.01) {
        const double db = 20 * std::log10(std::abs(PlantResponse(PlantParams{}, f)));
        EXPECT_LT(db, 40.0) << f;
        EXPECT_GT(db, -80.0) << f;
    }
}

TEST(Plant, ValidationRejectsWhatWouldBreakTheSamples) {
    struct Case {
        const char* what;
        PlantParams p;
    };
    PlantParams zeroDamping, negativeFreq, hugeGain, nanFreq;
    zeroDamping.resonanceDamping = 0.0;
    negativeFreq.antiResonanceHz = -5.0;
    hugeGain.gainDb = 500.0;
    nanFreq.resonanceHz = std::nan("");
    for (const auto& c : {Case{"zero damping", zeroDamping}, Case{"negative frequency", negativeFreq},
                          Case{"huge gain", hugeGain}, Case{"nan frequency", nanFreq}})
        EXPECT_STRNE(ValidatePlant(c.p), "") << c.what;
    EXPECT_STREQ(ValidatePlant(PlantParams{}), "");
}

TEST(Notch, AttenuatesByItsDepthAtItsFrequencyAndPassesFarAway) {
    for (double depth : {6.0, 20.0, 40.0}) {
        const Notch n{500.0, depth};
        // At s = j wn the s^2 + wn^2 terms cancel: the ratio is zz/zp, real.
        ExpectNear(NotchResponse(n, 500.0), Cx(std::pow(10.0, -depth / 20.0), 0.0), 1e-12);
        EXPECT_NEAR(std::abs(NotchResponse(n, 5.0)), 1.0, 1e-3) << depth;
        EXPECT_NEAR(std::abs(NotchResponse(n, 50000.0)), 1.0, 1e-3) << depth;
    }
}

TEST(Notch, NoFrequencyOrNoDepthMeansNoFilter) {
    for (const Notch n : {Notch{0.0, 20.0}, Notch{500.0, 0.0}})
        EXPECT_EQ(NotchResponse(n, 500.0), Cx(1.0, 0.0));
}

TEST(Notch, InSeriesItReducesTheResonancePeak) {
    const PlantParams p;
    const Notches notches{Notch{500.0, 20.0}, Notch{}};
    ExpectNear(SystemResponse(p, notches, 500.0), PlantResponse(p, 500.0) * 0.1, 1e-12);
    const Notches both{Notch{500.0, 20.0}, Notch{250.0, 6.0}};
    ExpectNear(SystemResponse(p, both, 250.0),
               PlantResponse(p, 250.0) * NotchResponse(both[0], 250.0) * std::pow(10.0, -6.0 / 20.0), 1e-12);
}

}  // namespace
}  // namespace vx::ampsim
