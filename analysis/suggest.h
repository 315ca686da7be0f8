#pragma once
// Settings to try after an analysis, from the resonances and anti-resonances it found: the
// values as the amplifier takes them (its steps and ranges).
#include <array>
#include <optional>
#include <vector>

#include "analysis/accurateresponse.h"
#include "analysis/notch.h"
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
    int frequencyHz = 0;  // multiple of 10 within 100..2000
    int depthDb = 0;      // 0..40
};

struct SuggestedSettings {
    std::optional<NotchSuggestion> notch1;   // at the most prominent resonance
    std::optional<NotchSuggestion> notch2;   // at the next one
    std::optional<double> antiResonance0Hz;  // the lowest anti-resonance, in 0.1 Hz steps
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

// What this program last wrote to an amplifier (a frequency of 0: never written). The protocol
// has no parameter read, so this is all that is known of the settings in use.
struct WrittenSettings {
    std::array<NotchFilter, 2> notches{};     // a notch with depth 0 is written but off
    std::array<double, 4> antiResonanceHz{};  // 0: not written
    bool operator==(const WrittenSettings&) const = default;
};

// A written notch is taken as the one for a resonance within this ratio of its frequency.
constexpr double kNotchCoverRatio = 1.1;

struct TuningAdvice {
    // Of the response with the written notches that acted in the measurement divided out, so
    // that the shoulders a notch makes beside its dip are not taken for resonances.
    CurvePeaks plantPeaks;
    // For the notches not in use only: each resonance not covered by a written notch goes to
    // a free one, strongest first. The anti-resonance as SuggestSettings gives it.
    SuggestedSettings settings;
    // The resonance (index into PlantPeaks.Resonances) each written notch covers, -1 for none.
    std::array<int, 2> covers{-1, -1};
};

// `notchesAct`: the measurement was made with the written notches acting (the notch filter
// switched on in its conditions). Nothing written: the settings are SuggestSettings' of the
// response's peaks.
TuningAdvice AdviseTuning(const AccurateResponse& response, const WrittenSettings& written, bool notchesAct);

// The same from peaks found elsewhere, taken as the plant's: for a curve whose samples are not
// at hand, out of which no acting notch can be divided.
TuningAdvice AdviseFromPeaks(CurvePeaks plantPeaks, const WrittenSettings& written);

}  // namespace vx
