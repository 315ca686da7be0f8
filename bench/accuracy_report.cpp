// How accurate the curves are: the described curve and the accurate response of the simulated
// amplifier held to its plant's formula, for a table of plants under each of the simulator's
// signal modes. Prints the README's table (Markdown); --detail adds a line per plant.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/accuracy.h"

using namespace vx::test;
using vx::ampsim::ExcitationKind;
using vx::ampsim::SignalOptions;

namespace {

// Resonance in Hz, then damping. The resonances all lie within the 20 to 1500 Hz that main checks,
// but the 20 and 30 Hz plants fall out of its anti-resonance check.
const std::vector<PlantCase> kPlants = {{20, 0.05},  {30, 0.02},  {45, 0.1},    {80, 0.02},  {120, 0.05},
                                        {200, 0.02}, {200, 0.05}, {250, 0.1},   {300, 0.03}, {450, 0.02},
                                        {700, 0.05}, {1000, 0.1}, {1500, 0.02}, {1500, 0.05}};

// One entry per row of the table, printed in this order. A row stays at 50 % torque, without noise
// and with a single record unless it says otherwise.
std::vector<SignalCase> Modes() {
    // The defaults are positional, so a row that sets noise or records has to spell out the torque
    // before them, as the two noise rows do with 50.
    auto mode = [](std::string name, ExcitationKind kind, double drift, bool fromRest, int torque = 50,
                   double noise = 0, int records = 1) {
        return SignalCase{std::move(name), SignalOptions{kind, drift, fromRest}, torque, noise, records};
    };
    return {
        mode("tuned multisine (default)", ExcitationKind::Tuned, 0, false),
        mode("tuned multisine, drift 3000", ExcitationKind::Tuned, 3000, false),
        mode("plain multisine", ExcitationKind::Multisine, 0, false),
        mode("plain multisine, drift -3000", ExcitationKind::Multisine, -3000, false),
        mode("PRBS (torque 20 %)", ExcitationKind::Prbs, 0, false, 20),
        mode("PRBS, drift 3000 (torque 20 %)", ExcitationKind::Prbs, 3000, false, 20),
        mode("noise 20 counts, 1 analysis", ExcitationKind::Tuned, 0, false, 50, 20, 1),
        mode("noise 20 counts, 8 averaged", ExcitationKind::Tuned, 0, false, 50, 20, 8),
        mode("from rest, tuned multisine", ExcitationKind::Tuned, 0, true),
        mode("from rest, plain multisine, drift 3000", ExcitationKind::Multisine, 3000, true),
        mode("from rest, PRBS (torque 20 %)", ExcitationKind::Prbs, 0, true, 20),
    };
}

// The worst error, and how many plants had no peak within 5 %.
std::string WorstText(double e, int missed) {
    char t[64];
    std::snprintf(t, sizeof t, "%.2f %%", 100 * e);
    // A missed peak never enters e, so a row where every peak was missed reads 0.00 % with the
    // count behind it. The count has to be read with the figure.
    return missed ? std::string(t) + " (" + std::to_string(missed) + " missed)" : std::string(t);
}

// For the detail lines: the error comes as a signed fraction, so -0.0123 prints as 1.23 %, and NaN
// stands for a peak that was not found.
std::string Percent(double e) {
    if (std::isnan(e)) return "missed";
    char t[32];
    std::snprintf(t, sizeof t, "%.2f %%", 100 * std::abs(e));
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    // Only the first argument is looked at, and it must match exactly.
    const bool detail = argc > 1 && std::strcmp(argv[1], "--detail") == 0;
    std::printf(
        "| samples | described curve: gain, phase | accurate: gain (median), phase | accurate by band: "
        "2-30 / 30-242 / 242-1900 Hz | bins below the resolution, worst there | resonance, "
        "anti-resonance: described | accurate |\n");
    std::printf("| --- | --- | --- | --- | --- | --- | --- |\n");
    for (const SignalCase& s : Modes()) {
        Worst curve, accurate, bands[3];
        // First letter: c for the described curve, a for the accurate response. Second letter: r
        // for resonance, a for anti-resonance.
        double cr = 0, ca = 0, ar = 0, aa = 0;
        int crMissed = 0, caMissed = 0, arMissed = 0, aaMissed = 0;
        int spuriousCurve = 0, spuriousAccurate = 0, clipped = 0;
        std::size_t checked = 0, unresolvable = 0;
        Worst below;
        for (const PlantCase& p : kPlants) {
            const Figures f = Evaluate(p, s);
            const Worst c = WorstOf(f.curve), a = WorstOf(f.accurate);
            // Each figure keeps its own maximum over the plants, so the gain and phase printed in
            // one row can come from different plants.
            curve.gainDb = std::max(curve.gainDb, c.gainDb);
            curve.phaseDeg = std::max(curve.phaseDeg, c.phaseDeg);
            accurate.gainDb = std::max(accurate.gainDb, a.gainDb);
            // The largest of the plants' medians, not a median over the bins of all plants
            // together.
            accurate.medianGainDb = std::max(accurate.medianGainDb, a.medianGainDb);
            accurate.phaseDeg = std::max(accurate.phaseDeg, a.phaseDeg);
            // Band b runs from edges[b] to edges[b + 1]. The outer edges are wide open, so bins at
            // either end of the spectrum still land in a band.
            const double edges[4] = {0, 30.3, 242.2, 1e9};
            for (int b = 0; b < 3; ++b) {
                const Worst w = WorstOf(f.accurate, edges[b], edges[b + 1]);
                bands[b].gainDb = std::max(bands[b].gainDb, w.gainDb);
            }
            const bool inRange = p.resonanceHz >= 20 && p.resonanceHz <= 1500;
            if (inRange) {
                auto track = [](double e, double& worst, int& missed) {
                    // NaN has to be caught first: std::max(worst, NaN) returns worst, so a missed
                    // peak would otherwise vanish from the row without a trace.
                    if (std::isnan(e))
                        ++missed;
                    else
                        worst = std::max(worst, std::abs(e));
                };
                track(f.curveResonance, cr, crMissed);
                track(f.accurateResonance, ar, arMissed);
                // The anti-resonance is checked at 0.6 of the resonance: 30 Hz gives 18 Hz and is
                // left out, 45 Hz gives 27 Hz and counts.
                if (0.6 * p.resonanceHz >= 20) {
                    track(f.curveAntiResonance, ca, caMissed);
                    track(f.accurateAntiResonance, aa, aaMissed);
                }
            }
            spuriousCurve += f.curveSpurious;
            spuriousAccurate += f.accurateSpurious;
            unresolvable += f.unresolvable.size();
            // Both groups of bins are added, so the row's "x of y" is the share left out of the
            // accurate figures.
            checked += f.accurate.size() + f.unresolvable.size();
            below.gainDb = std::max(below.gainDb, WorstOf(f.unresolvable).gainDb);
            clipped += f.clipped;
            if (detail) {
                const Worst worstBin = a;
                double worstHz = 0;
                // The bin is found by exact equality, so WorstOf must hand back the unrounded
                // magnitude of one bin. On a tie the last bin wins; with no match 0 Hz is printed.
                for (const BinError& e : f.accurate)
                    if (std::abs(e.gainDb) == worstBin.gainDb) worstHz = e.hz;
                std::printf(
                    "|   %g Hz, damping %g | %.2f dB, %.1f° | %.3f dB (%.3f) at %.1f Hz, %.2f° | %d left out "
                    "| %s, %s%s | %s, %s%s |\n",
                    p.resonanceHz, p.damping, c.gainDb, c.phaseDeg, a.gainDb, a.medianGainDb, worstHz,
                    a.phaseDeg, static_cast<int>(f.unresolvable.size()), Percent(f.curveResonance).c_str(),
                    Percent(f.curveAntiResonance).c_str(), f.curveSpurious ? " +spurious" : "",
                    Percent(f.accurateResonance).c_str(), Percent(f.accurateAntiResonance).c_str(),
                    f.accurateSpurious ? " +spurious" : "");
            }
        }
        // The strings behind c_str() are temporaries that live until the end of this full
        // expression, so they may be used here but not stored in a pointer beforehand.
        std::printf(
            "| %s | %.1f dB, %.0f° | %.2f dB (%.3f), %.1f° | %.2f / %.2f / %.2f dB | %zu of %zu, %.1f dB | "
            "%s, %s%s | %s, %s%s |\n",
            s.name.c_str(), curve.gainDb, curve.phaseDeg, accurate.gainDb, accurate.medianGainDb,
            accurate.phaseDeg, bands[0].gainDb, bands[1].gainDb, bands[2].gainDb, unresolvable, checked,
            below.gainDb, WorstText(cr, crMissed).c_str(), WorstText(ca, caMissed).c_str(),
            spuriousCurve ? (", " + std::to_string(spuriousCurve) + " spurious").c_str() : "",
            WorstText(ar, arMissed).c_str(), WorstText(aa, aaMissed).c_str(),
            spuriousAccurate ? (", " + std::to_string(spuriousAccurate) + " spurious").c_str() : "");
        if (clipped) std::printf("|   (%d plants clipped) |||||\n", clipped);
    }
    return 0;
}
