#pragma once
// The trend of one station's or one amplifier code's analyses, for vexolan-cli history trend and
// the trend chart alike: each analysis's resonances and anti-resonances over time, its strongest
// resonance, and whether that moved more than a threshold from the first analysis of the span.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/historystore.h"

namespace vx {

// Whose analyses a trend follows.
struct TrendSubject {
    enum class Kind : std::uint8_t { Station, AmplifierCode };
    Kind kind = Kind::Station;
    std::int64_t value = 0;
};

// One peak of one analysis, placed in time.
struct TrendPoint {
    std::int64_t id = 0;
    std::int64_t timeUtc = 0;
    double frequencyHz = 0;
    double gainDb = 0;
    bool operator==(const TrendPoint&) const = default;
};

// The strongest resonance moved more than the threshold: from `first` (that of the first
// analysis with a resonance) to `moved`, the last analysis beyond the threshold.
struct TrendShift {
    TrendPoint first;
    TrendPoint moved;
    double percent = 0;  // signed, from first to moved
};

struct HistoryTrend {
    TrendSubject subject;
    double thresholdPercent = 5;
    // Oldest first, every analysis's in its stored order.
    std::vector<TrendPoint> resonances;
    std::vector<TrendPoint> antiResonances;
    // One per analysis that has a resonance, oldest first.
    std::vector<TrendPoint> strongest;
    std::optional<TrendShift> shift;
};

// The strongest resonance of an analysis: the most prominent is not kept, so the highest gain.
// Anti-resonances never count.
std::optional<HistoryPeak> StrongestResonance(const HistoryPeaks& analysis);

// `analyses` oldest first, as HistoryStore::Peaks gives them.
HistoryTrend ComputeTrend(const std::vector<HistoryPeaks>& analyses, TrendSubject subject,
                          double thresholdPercent);

// "the strongest resonance of station 1 moved +8.0 % (500 Hz to 540 Hz, analysis 5 of
// 2027-01-19T08:00:00Z), more than 5 %"; none without a shift.
std::optional<std::string> TrendWarningText(const HistoryTrend& trend);

// As the history's texts show them: %.6g, "null" where not finite; ISO 8601 in UTC.
std::string TrendNumber(double v);
std::string TrendTimeText(std::int64_t utc);

}  // namespace vx
