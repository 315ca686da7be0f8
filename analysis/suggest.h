#pragma once
// Settings to try after an analysis, from the resonances and anti-resonances it found: the
// values as the amplifier takes them (its steps and ranges).
#include <optional>
#include <vector>

#include "analysis/peaks.h"

namespace vx {

// The amplifier's ranges and steps (link/paramwrite.h sends them; the amplifier refuses
// values outside).
constexpr int kNotchFrequencyStepHz = 10;
constexpr int kNotchFrequencyMinHz = 100;
constexpr int kNotchFrequencyMaxHz = 2000;
constexpr int kNotchDepthMaxDb = 40;
constexpr double kAntiResonanceMinHz = 1.0;
constexpr double kAntiResonanceMaxHz = 2000.0;

struct NotchSuggestion {
    int FrequencyHz = 0;  // multiple of 10 within 100..2000
    int DepthDb = 0;      // 0..40
};

struct SuggestedSettings {
    std::optional<NotchSuggestion> Notch1;   // at the most prominent resonance
    std::optional<NotchSuggestion> Notch2;   // at the next one
    std::optional<double> AntiResonance0Hz;  // the lowest anti-resonance, in 0.1 Hz steps
};

// The peaks strongest first; ties in prominence go to the lower frequency.
std::vector<CurvePeak> ByProminence(std::vector<CurvePeak> peaks);

// Notches go to the resonances in ByProminence's order. Roundings are to the nearest step, halves to
// even (as a write of the same value in the cursor field would send it); then clamped.
SuggestedSettings SuggestSettings(const CurvePeaks& peaks);

// The single roundings, for the window's own fields.
int NotchFrequencySetting(double hz);
int NotchDepthSetting(double db);
double AntiResonanceSetting(double hz);

}  // namespace vx
