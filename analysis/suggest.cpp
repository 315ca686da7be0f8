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

int NotchFrequencySetting(double hz) {
    constexpr double step = kNotchFrequencyStepHz;
    return static_cast<int>(
               ClampedNearest(hz / step, kNotchFrequencyMinHz / step, kNotchFrequencyMaxHz / step)) *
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
    const std::vector<CurvePeak> order = ByProminence(peaks.Resonances);
    auto notch = [](const CurvePeak& p) {
        return NotchSuggestion{NotchFrequencySetting(p.FrequencyHz), NotchDepthSetting(p.ProminenceDb)};
    };
    if (!order.empty()) s.Notch1 = notch(order[0]);
    if (order.size() > 1) s.Notch2 = notch(order[1]);
    if (!peaks.AntiResonances.empty()) {
        const auto lowest = std::min_element(
            peaks.AntiResonances.begin(), peaks.AntiResonances.end(),
            [](const CurvePeak& a, const CurvePeak& b) { return a.FrequencyHz < b.FrequencyHz; });
        s.AntiResonance0Hz = AntiResonanceSetting(lowest->FrequencyHz);
    }
    return s;
}

}  // namespace vx
