/*
 * Turns the peaks of a measured response into notch and anti-resonance settings on the amplifier's
 * grid. AdviseTuning takes the acting notches out of the response and hands its peaks to
 * AdviseFromPeaks, which gets the anti-resonance from SuggestSettings but assigns the notches
 * itself: it first matches the written notches to resonances, then gives what is left to the free
 * ones. Frequencies and depths pass through the rounding helpers on the way out.
 */
#include "analysis/suggest.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {
// Finite values only; NaN goes to the low end, so a setting is always in range.
double ClampedNearest(double v, double lo, double hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return std::nearbyint(v);
}
}  // namespace

// Rounds and clamps in units of steps, so the product stays a multiple of the step: 1234 Hz is
// 123.4 steps, giving 1230; 2040 Hz is 204 steps, clamped to 200, giving 2000.
int NotchFrequencySetting(double hz) {
    constexpr double kStep = kNotchFrequencyStepHz;
    return static_cast<int>(
               ClampedNearest(hz / kStep, kNotchFrequencyMinHz / kStep, kNotchFrequencyMaxHz / kStep)) *
           kNotchFrequencyStepHz;
}

int NotchDepthSetting(double db) { return static_cast<int>(ClampedNearest(db, 0, kNotchDepthMaxDb)); }

double AntiResonanceSetting(double hz) {
    return ClampedNearest(hz * 10, kAntiResonanceMinHz * 10, kAntiResonanceMaxHz * 10) / 10;
}

std::vector<CurvePeak> ByProminence(std::vector<CurvePeak> peaks) {
    std::stable_sort(peaks.begin(), peaks.end(), StrongerResonance);
    return peaks;
}

SuggestedSettings SuggestSettings(const CurvePeaks& peaks) {
    SuggestedSettings s;
    const std::vector<CurvePeak> order = ByProminence(peaks.resonances);
    auto notch = [](const CurvePeak& p) {
        return NotchSuggestion{NotchFrequencySetting(p.frequencyHz), NotchDepthSetting(p.prominenceDb)};
    };
    if (!order.empty()) s.notch1 = notch(order[0]);
    if (order.size() > 1) s.notch2 = notch(order[1]);
    if (!peaks.antiResonances.empty()) {
        const auto lowest = std::min_element(
            peaks.antiResonances.begin(), peaks.antiResonances.end(),
            [](const CurvePeak& a, const CurvePeak& b) { return a.frequencyHz < b.frequencyHz; });
        s.antiResonance0Hz = AntiResonanceSetting(lowest->frequencyHz);
    }
    return s;
}

// With notchesAct false the response is used as measured, yet the written notches still go on to
// AdviseFromPeaks, where they cover resonances and keep their slots.
TuningAdvice AdviseTuning(const AccurateResponse& response, const WrittenSettings& written, bool notchesAct) {
    std::vector<NotchFilter> acting;
    if (notchesAct)
        for (const NotchFilter& n : written.notches)
            if (NotchActs(n)) acting.push_back(n);
    return AdviseFromPeaks(
        FindAccuratePeaks(acting.empty() ? response : WithNotchChange(response, acting, {})), written);
}

TuningAdvice AdviseFromPeaks(CurvePeaks plantPeaks, const WrittenSettings& written) {
    TuningAdvice advice;
    advice.plantPeaks = std::move(plantPeaks);
    const CurvePeaks& peaks = advice.plantPeaks;
    advice.settings = SuggestSettings(peaks);
    // Only the anti-resonance is kept from SuggestSettings, because its notch choice ignores what
    // is already written.
    advice.settings.notch1.reset();
    advice.settings.notch2.reset();

    // Distances are compared as logarithms, so the ratio counts alike upward and downward: a notch
    // at 500 Hz reaches from about 454.5 to 550 Hz.
    const double coverLog = std::log(kNotchCoverRatio);
    std::vector<bool> covered(peaks.resonances.size(), false);
    for (std::size_t i = 0; i < written.notches.size(); ++i) {
        const NotchFilter& n = written.notches[i];
        if (!NotchActs(n)) continue;
        int nearest = -1;
        double distance = 0;
        for (std::size_t r = 0; r < peaks.resonances.size(); ++r) {
            const double d = std::abs(std::log(peaks.resonances[r].frequencyHz / n.frequencyHz));
            if (d <= coverLog && (nearest < 0 || d < distance)) {
                nearest = static_cast<int>(r);
                distance = d;
            }
        }
        advice.covers[i] = nearest;
        // Only the nearest resonance is marked; another one within reach stays open for a free
        // notch. Two notches may cover the same resonance.
        if (nearest >= 0) covered[static_cast<std::size_t>(nearest)] = true;
    }

    std::vector<CurvePeak> open;
    for (std::size_t r = 0; r < peaks.resonances.size(); ++r)
        if (!covered[r]) open.push_back(peaks.resonances[r]);
    open = ByProminence(std::move(open));
    auto next = open.begin();
    std::optional<NotchSuggestion>* slots[] = {&advice.settings.notch1, &advice.settings.notch2};
    for (std::size_t i = 0; i < written.notches.size() && next != open.end(); ++i) {
        // An acting notch keeps its slot empty and uses up no resonance, so with only notch 1
        // acting the strongest open one goes to notch 2.
        if (NotchActs(written.notches[i])) continue;
        *slots[i] =
            NotchSuggestion{NotchFrequencySetting(next->frequencyHz), NotchDepthSetting(next->prominenceDb)};
        ++next;
    }
    return advice;
}

}  // namespace vx
