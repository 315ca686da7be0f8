/*
 * Sorts the peaks of a series of analyses into resonances and anti-resonances, picks each
 * analysis's strongest resonance and measures how far it has moved from the first one found.
 * ComputeTrend gathers all of this in a HistoryTrend, and TrendWarningText words its shift without
 * looking at the analyses again. The input has to be oldest first: the first resonance met is the
 * baseline, and a later shift replaces an earlier one.
 */
#include "files/historytrend.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vx {

std::string TrendNumber(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string TrendTimeText(std::int64_t utc) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::optional<HistoryPeak> StrongestResonance(const HistoryPeaks& analysis) {
    std::optional<HistoryPeak> best;
    // The first resonance is taken whatever its gain, since gains in dB may be negative; on equal
    // gains the earlier peak stays.
    for (const HistoryPeak& p : analysis.peaks)
        if (p.kind == HistoryPeak::Kind::Resonance && (!best || p.gainDb > best->gainDb)) best = p;
    return best;
}

HistoryTrend ComputeTrend(const std::vector<HistoryPeaks>& analyses, TrendSubject subject,
                          double thresholdPercent) {
    HistoryTrend trend;
    trend.subject = subject;
    trend.thresholdPercent = thresholdPercent;
    for (const HistoryPeaks& e : analyses) {
        for (const HistoryPeak& p : e.peaks)
            (p.kind == HistoryPeak::Kind::Resonance ? trend.resonances : trend.antiResonances)
                .push_back({e.id, e.timeUtc, p.frequencyHz, p.gainDb});
        const auto s = StrongestResonance(e);
        // An analysis with only anti-resonances has already added them above, but gives no
        // strongest point and cannot become the baseline.
        if (!s) continue;
        const TrendPoint point{e.id, e.timeUtc, s->frequencyHz, s->gainDb};
        trend.strongest.push_back(point);
        const TrendPoint& first = trend.strongest.front();
        // From 500 Hz to 540 Hz is 100 * 40 / 500 = +8 %. If a third analysis is back at 505 Hz
        // (+1 %) with a threshold of 5, the shift to 540 Hz stays reported.
        const double moved = 100 * (point.frequencyHz - first.frequencyHz) / first.frequencyHz;
        // The last analysis beyond the threshold is the one reported.
        if (trend.strongest.size() > 1 && std::abs(moved) > thresholdPercent)
            trend.shift = TrendShift{first, point, moved};
    }
    return trend;
}

std::optional<std::string> TrendWarningText(const HistoryTrend& trend) {
    if (!trend.shift) return std::nullopt;
    const TrendShift& s = *trend.shift;
    const std::string whose =
        (trend.subject.kind == TrendSubject::Kind::Station ? "station " : "amplifier code ") +
        std::to_string(trend.subject.value);
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "the strongest resonance of %s moved %+.1f %% (%s Hz to %s Hz, analysis %lld of %s), "
                  "more than %s %%",
                  whose.c_str(), s.percent, TrendNumber(s.first.frequencyHz).c_str(),
                  TrendNumber(s.moved.frequencyHz).c_str(), static_cast<long long>(s.moved.id),
                  TrendTimeText(s.moved.timeUtc).c_str(), TrendNumber(trend.thresholdPercent).c_str());
    return std::string(buf);
}

}  // namespace vx
