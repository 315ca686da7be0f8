// The accurate response against the simulated plant's formula, for resonances from 20 Hz to
// 1.5 kHz with damping 0.02 to 0.1 under each of the simulator's signal modes: the periodic
// ones, drifting ones, noise averaged away, and the start from rest. The described curve is
// held to nothing here: it misplaces resonances where runs meet by design.
#include "tests/support/accuracy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "analysis/suggest.h"

namespace vx::test {
namespace {

using ampsim::ExcitationKind;
using ampsim::SignalOptions;

const PlantCase kPlants[] = {{20, 0.05},  {30, 0.02},   {45, 0.1},   {80, 0.02},  {120, 0.05},
                             {200, 0.02}, {250, 0.1},   {300, 0.03}, {450, 0.02}, {700, 0.05},
                             {1000, 0.1}, {1500, 0.02}, {1500, 0.05}};

struct Limits {
    double gainDb;
    double phaseDeg;
    double medianGainDb;
};

struct ModeCase {
    SignalCase signal;
    Limits limits;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.signal.name; }

// Peaks within 1 % of the formula's and none of 3 dB the plant does not have.
void ExpectPeaksWhereTheFormulaHasThem(const PlantCase& p, const Figures& f) {
    EXPECT_LT(std::abs(f.accurateResonance), 0.01) << "resonance near " << f.resonanceHz << " Hz";
    EXPECT_LT(std::abs(f.accurateAntiResonance), 0.01)
        << "anti-resonance near " << f.antiResonanceHz << " Hz";
    EXPECT_EQ(f.accurateSpurious, 0) << p.resonanceHz << " Hz plant";
}

class AccuratePeriodic : public ::testing::TestWithParam<ModeCase> {};

// Every resolvable bin from 5 Hz to 1.9 kHz within the limits; the median far inside them.
TEST_P(AccuratePeriodic, EveryBinAndPeakAsTheFormulaHasIt) {
    const ModeCase& mode = GetParam();
    for (const PlantCase& p : kPlants) {
        SCOPED_TRACE(std::to_string(p.resonanceHz) + " Hz, damping " + std::to_string(p.damping));
        const Figures f = Evaluate(p, mode.signal);
        ASSERT_FALSE(f.clipped);
        ASSERT_GT(f.accurate.size(), 80u);
        for (const BinError& e : f.accurate) {
            EXPECT_LE(std::abs(e.gainDb), mode.limits.gainDb) << e.hz << " Hz";
            EXPECT_LE(std::abs(e.phaseDeg), mode.limits.phaseDeg) << e.hz << " Hz";
        }
        EXPECT_LT(WorstOf(f.accurate).medianGainDb, mode.limits.medianGainDb);
        ExpectPeaksWhereTheFormulaHasThem(p, f);
    }
}

SignalCase Signal(std::string name, ExcitationKind kind, double drift, int torque = 50) {
    return SignalCase{std::move(name), SignalOptions{kind, drift, false}, torque, 0, 1};
}

INSTANTIATE_TEST_SUITE_P(
    , AccuratePeriodic,
    ::testing::Values(ModeCase{Signal("Tuned", ExcitationKind::Tuned, 0), {0.5, 3, 0.05}},
                      ModeCase{Signal("TunedDrift3000", ExcitationKind::Tuned, 3000), {0.5, 3, 0.05}},
                      ModeCase{Signal("Multisine", ExcitationKind::Multisine, 0), {0.5, 3, 0.05}},
                      ModeCase{Signal("MultisineDriftMinus3000", ExcitationKind::Multisine, -3000),
                               {0.5, 3, 0.05}},
                      // A binary sequence puts power where the rigid body's gain is large: at 20 %
                      // torque the slow run stays within 16 bits.
                      ModeCase{Signal("Prbs", ExcitationKind::Prbs, 0, 20), {0.5, 3, 0.05}},
                      ModeCase{Signal("PrbsDrift3000", ExcitationKind::Prbs, 3000, 20), {0.5, 3, 0.05}}),
    [](const auto& info) { return info.param.signal.name; });

// From rest the start-up transient is fitted, not measured away: the figures per band are what
// the local rational method reaches (README, "How accurate is the curve"). The worst bins are a
// resonance or anti-resonance sharper than its run's bins at the run's edge (30 Hz with damping
// 0.02 on the slow run's last bin; the 48 Hz dip of the 80 Hz plant) and, for the binary sequence,
// the medium run's last bins below a 300 Hz resonance that its sampling folds back.
class AccurateFromRest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(AccurateFromRest, PeaksAsTheFormulaAndBinsWithinTheirBandsFigures) {
    const ModeCase& mode = GetParam();
    for (const PlantCase& p : kPlants) {
        SCOPED_TRACE(std::to_string(p.resonanceHz) + " Hz, damping " + std::to_string(p.damping));
        const Figures f = Evaluate(p, mode.signal);
        ASSERT_FALSE(f.clipped);
        EXPECT_LE(WorstOf(f.accurate, 0, 30.3).gainDb, 1.5);
        EXPECT_LE(WorstOf(f.accurate, 30.3, 242.2).gainDb, mode.limits.gainDb);
        EXPECT_LE(WorstOf(f.accurate, 242.2, 1e9).gainDb, 0.5);
        EXPECT_LE(WorstOf(f.accurate).phaseDeg, mode.limits.phaseDeg);
        EXPECT_LT(WorstOf(f.accurate).medianGainDb, mode.limits.medianGainDb);
        ExpectPeaksWhereTheFormulaHasThem(p, f);
    }
}

SignalCase AtRest(std::string name, ExcitationKind kind, double drift, int torque = 50) {
    return SignalCase{std::move(name), SignalOptions{kind, drift, true}, torque, 0, 1};
}

INSTANTIATE_TEST_SUITE_P(
    , AccurateFromRest,
    ::testing::Values(ModeCase{AtRest("Tuned", ExcitationKind::Tuned, 0), {1.5, 6, 0.05}},
                      ModeCase{AtRest("MultisineDrift3000", ExcitationKind::Multisine, 3000), {1.5, 6, 0.05}},
                      ModeCase{AtRest("Prbs", ExcitationKind::Prbs, 0, 20), {2.5, 6, 0.05}}),
    [](const auto& info) { return info.param.signal.name; });

// Noise of 20 counts on every response sample: eight analyses averaged keep every bin whose
// response stands ten standard deviations of the averaged noise above it within half a dB and
// find every resonance; no peak is made of noise, and the coherence says where the noise is:
// lower at the dip than at the resonance, which stands far above it.
TEST(AccurateUnderNoise, EightAveragedFindTheResonancesAndNoPeakOfNoise) {
    const SignalCase eight{"Noise8", SignalOptions{}, 50, 20, 8};
    for (const PlantCase& p : kPlants) {
        SCOPED_TRACE(std::to_string(p.resonanceHz) + " Hz, damping " + std::to_string(p.damping));
        const Figures f = Evaluate(p, eight);
        for (const BinError& e : f.accurate) EXPECT_LE(std::abs(e.gainDb), 0.5) << e.hz << " Hz";
        EXPECT_LT(std::abs(f.accurateResonance), 0.01);
        EXPECT_EQ(f.accurateSpurious, 0);
        auto coherenceAt = [&](double hz) {
            const AccuratePoint* nearest = &f.response.points.front();
            for (const AccuratePoint& pt : f.response.points)
                if (std::abs(std::log(pt.frequencyHz / hz)) < std::abs(std::log(nearest->frequencyHz / hz)))
                    nearest = &pt;
            return nearest->coherence;
        };
        EXPECT_GT(coherenceAt(f.resonanceHz), 0.99);
        EXPECT_LT(coherenceAt(f.antiResonanceHz), coherenceAt(f.resonanceHz));
    }
}

// Two notches written and acting, at frequencies of their own: the response is the plant's
// times both filters.
TEST(AccurateTwoNotches, TheResponseIsThePlantTimesBothFilters) {
    ampsim::Notches written{};
    written[0] = {300, 12};
    written[1] = {900, 25};
    const Figures f = Evaluate({500, 0.05}, Signal("Tuned", ExcitationKind::Tuned, 0), written);
    for (const BinError& e : f.accurate) {
        EXPECT_LE(std::abs(e.gainDb), 0.5) << e.hz << " Hz";
        EXPECT_LE(std::abs(e.phaseDeg), 3) << e.hz << " Hz";
    }
    EXPECT_LT(std::abs(f.accurateResonance), 0.01);
}

// The case the described curve gets wrong: a resonance at 200 Hz, where runs meet. The accurate
// response puts it within 1 % of the plant's maximum and suggests notch 1 at 200 Hz.
TEST(AccurateWhereRunsMeet, FoundAndSuggestedWhereThePlantHasIt) {
    const Figures f = Evaluate({200, 0.05}, Signal("Tuned", ExcitationKind::Tuned, 0));
    EXPECT_LT(std::abs(f.accurateResonance), 0.01);
    EXPECT_FALSE(std::abs(f.curveResonance) < 0.05) << "the described curve's peak, if any, lies off";
    const TuningAdvice advice = AdviseTuning(f.response, WrittenSettings{}, false);
    ASSERT_TRUE(advice.settings.notch1.has_value());
    EXPECT_EQ(advice.settings.notch1->frequencyHz, 200);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// After notch 1 was written at the resonance and the analysis repeated with the notch filter on:
// the resonance is the written notch's (no new notch 1 over it, none for its shoulders), and a
// preview of another depth replaces it rather than adding a third filter.
TEST(AccurateWithWrittenNotch, NoSuggestionOverItAndThePreviewReplacesIt) {
    ampsim::Amplifier amp(ampsim::AmpConfig{});
    WriteNotchInProcess(amp, 0, 500, 20);
    const AcquisitionBuffer measured[] = {MeasureInProcess(amp, 50, 1)};
    const AccurateResponse response = ComputeAccurateResponse(measured);

    WrittenSettings written;
    written.notches[0] = {500, 20};
    const TuningAdvice advice = AdviseTuning(response, written, true);
    EXPECT_FALSE(advice.settings.notch1.has_value());
    EXPECT_FALSE(advice.settings.notch2.has_value()) << advice.settings.notch2->frequencyHz << " Hz";
    ASSERT_EQ(advice.plantPeaks.resonances.size(), 1u);
    const double plantPeak = Extremum(ampsim::PlantParams{}, {}, 500, +1);
    EXPECT_NEAR(advice.plantPeaks.resonances[0].frequencyHz, plantPeak, 0.01 * plantPeak);
    EXPECT_EQ(advice.covers[0], 0);

    const NotchFilter deeper{500, 30};
    const AccurateResponse preview =
        WithNotchChange(response, std::vector<NotchFilter>{{500, 20}}, std::vector<NotchFilter>{deeper});
    ampsim::Notches filters{};
    filters[0] = {500, 30};
    for (const AccuratePoint& p : preview.points) {
        const double formula = GainDb(ampsim::SystemResponse(ampsim::PlantParams{}, filters, p.frequencyHz));
        if (p.frequencyHz >= kFirstCheckedHz && p.frequencyHz <= kLastCheckedHz) {
            EXPECT_NEAR(GainDb(p.transfer), formula, 0.5) << p.frequencyHz << " Hz";
        }
    }
}

}  // namespace
}  // namespace vx::test
