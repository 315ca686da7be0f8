// The history's trend: each analysis's peaks placed in time, the strongest resonance by gain
// (never an anti-resonance), and the warning when it moved beyond the threshold from the first.
#include "files/historytrend.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vx {
namespace {

using Kind = HistoryPeak::Kind;
// Seconds in a day. It puts analysis 3 two days after kStart, the 2027-01-17T08:00:00Z that the
// warning texts below expect.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStart = 1'800'000'000;  // 2027-01-15T08:00:00Z

// Analysis `id`, a day after the one before, with a resonance at `hz` (10 dB), a weaker one at
// 900 Hz and an anti-resonance far above both in gain.
HistoryPeaks Analysis(std::int64_t id, double hz) {
    // The varying resonance comes last on purpose: taking the first peak would give 900 Hz, and
    // taking the highest gain of either kind would give the 300 Hz anti-resonance.
    return {id,
            kStart + (id - 1) * kDay,
            0x1234,
            {{Kind::Resonance, 900, 4}, {Kind::AntiResonance, 300, 40}, {Kind::Resonance, hz, 10}}};
}

std::vector<HistoryPeaks> Analyses(const std::vector<double>& hz) {
    std::vector<HistoryPeaks> out;
    // Ids count from 1 while the index counts from 0, so hz[2] belongs to analysis 3, the id the
    // cases below name as moved.
    for (std::size_t i = 0; i < hz.size(); ++i)
        out.push_back(Analysis(static_cast<std::int64_t>(i + 1), hz[i]));
    return out;
}

TEST(HistoryTrend, SeriesPlaceEveryPeakInTimeAndTheStrongestIsTheHighestResonance) {
    std::vector<HistoryPeaks> analyses = Analyses({500, 520});
    // Only an anti-resonance: no strongest resonance of its own.
    analyses.push_back({3, kStart + 2 * kDay, 0x1234, {{Kind::AntiResonance, 310, 50}}});
    const HistoryTrend t = ComputeTrend(analyses, {TrendSubject::Kind::Station, 1}, 5);

    // Vector equality also fixes the order: by analysis first, then as the peaks stand within it,
    // so 900 Hz comes before the stronger 500 Hz.
    const std::vector<TrendPoint> resonances = {
        {1, kStart, 900, 4}, {1, kStart, 500, 10}, {2, kStart + kDay, 900, 4}, {2, kStart + kDay, 520, 10}};
    const std::vector<TrendPoint> anti = {
        {1, kStart, 300, 40}, {2, kStart + kDay, 300, 40}, {3, kStart + 2 * kDay, 310, 50}};
    // Analysis 3 adds no entry here, so this series can be shorter than the list of analyses.
    const std::vector<TrendPoint> strongest = {{1, kStart, 500, 10}, {2, kStart + kDay, 520, 10}};
    EXPECT_EQ(t.resonances, resonances);
    EXPECT_EQ(t.antiResonances, anti);
    EXPECT_EQ(t.strongest, strongest);
    EXPECT_FALSE(t.shift);  // 520 is 4 % above 500
    EXPECT_FALSE(StrongestResonance(analyses[2]));
    EXPECT_FALSE(TrendWarningText(t));
}

TEST(HistoryTrend, WarnsWhenTheStrongestResonanceMovedMoreThanTheThreshold) {
    struct Case {
        const char* name;
        std::vector<double> hz;
        double threshold;
        // No value means that no shift is expected; percent is then not compared.
        std::optional<std::int64_t> movedId;
        double percent;
    };
    // The percentage is taken against the first analysis, not the one before: 540 against 500 is
    // 40 / 500 = +8 %. In the series ending at 505 Hz, that last value is only +1 %, so the report
    // falls on 530 Hz, analysis 3 at +6 %, and not on the larger move to 540 Hz.
    const Case cases[] = {
        {"500 to 540 Hz is +8 %, more than 5", {500, 520, 540}, 5, 3, 8},
        {"+8 % is not more than 10", {500, 520, 540}, 10, std::nullopt, 0},
        {"exactly 5 % is not more than 5", {500, 525}, 5, std::nullopt, 0},
        {"down to 470 Hz is -6 %", {500, 470}, 5, 2, -6},
        {"the last beyond the threshold is reported", {500, 540, 530, 505}, 5, 3, 6},
        {"one analysis has nothing to compare", {500}, 5, std::nullopt, 0},
        {"no analysis", {}, 5, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryTrend t = ComputeTrend(Analyses(c.hz), {TrendSubject::Kind::Station, 1}, c.threshold);
        // Both sides must agree before either is dereferenced below.
        ASSERT_EQ(t.shift.has_value(), c.movedId.has_value());
        if (!t.shift) continue;
        EXPECT_EQ(t.shift->moved.id, *c.movedId);
        EXPECT_EQ(t.shift->first.frequencyHz, 500);
        EXPECT_NEAR(t.shift->percent, c.percent, 1e-9);
    }
}

TEST(HistoryTrend, TheWarningNamesTheStationOrTheAmplifierCode) {
    const std::vector<HistoryPeaks> analyses = Analyses({500, 520, 540});
    EXPECT_EQ(TrendWarningText(ComputeTrend(analyses, {TrendSubject::Kind::Station, 7}, 5)),
              "the strongest resonance of station 7 moved +8.0 % (500 Hz to 540 Hz, analysis 3 of "
              "2027-01-17T08:00:00Z), more than 5 %");
    // At 2.5 % the 520 Hz of analysis 2 (+4 %) is beyond the threshold as well, yet the text still
    // names analysis 3, the last one.
    EXPECT_EQ(TrendWarningText(ComputeTrend(analyses, {TrendSubject::Kind::AmplifierCode, 4660}, 2.5)),
              "the strongest resonance of amplifier code 4660 moved +8.0 % (500 Hz to 540 Hz, analysis 3 "
              "of 2027-01-17T08:00:00Z), more than 2.5 %");
}

}  // namespace
}  // namespace vx
