/*
 * Checks how a Bode result turns into chart pixels and line segments. PlotPass reads
 * responsePoints and fills plottedPoints (gain in dB), screenPoints and lastPlottedIndex;
 * RebuildScreenPoints starts from plottedPoints alone, as after reopening an analysis, and derives
 * the other two again. An entry with frequency 65535 marks the end of the list, and what lies
 * behind it is stale. The two passes differ by one segment, because the end point of the last
 * plotted segment is not stored.
 */
#include "bode/plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "analysis/response.h"

namespace vx {
namespace {

// Computes a response from random integer samples; a fixed seed gives a test the same data on each
// run.
BodeResultSet AnalysedResult(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(-20000, 20000);
    AcquisitionBuffer t{};
    for (auto& row : t)
        for (double& v : row) v = u(rng);
    BodeResultSet result{};
    ComputeResponse(t, result);
    return result;
}

// Ties go to the even neighbour: 312.5 gives 312 and 0.5 gives 0, where rounding half up would
// give 313 and 1. Gain runs at 1.25 pixels per dB up from y = 70, so a ratio of 10, which is 20
// dB, lands on 70 - 25 = 45.
TEST(ChartCoordinates, RoundHalfToEven) {
    struct Case {
        double value;
        std::int32_t pixel;
    };
    // +50 dB: 70 - 62.5 = 7.5 -> 8; +100 deg: 237.5 -> 238; -100 deg: 312.5 -> 312.
    for (const Case c : {Case{GainYFromDb(50), 8}, Case{PhaseY(100), 238}, Case{PhaseY(-100), 312},
                         Case{PhaseY(0), 275}, Case{GainYFromRatio(1), 70}, Case{GainYFromRatio(10), 45},
                         Case{0.5, 0}, Case{1.5, 2}, Case{-0.5, 0}, Case{-1.5, -2}}) {
        EXPECT_EQ(ToPixel(c.value), c.pixel) << c.value;
    }
    // The frequency axis is logarithmic, 150 pixels per decade from x = 40 at 2 Hz; 2000 Hz is
    // three decades up, at 40 + 450 = 490.
    EXPECT_EQ(ChartX(2.0), 40.0);
    EXPECT_NEAR(ChartX(20.0), 190.0, 1e-9);
    EXPECT_NEAR(ChartX(2000.0), 490.0, 1e-9);
}

TEST(ChartCoordinates, ValuesWithoutAPixel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        bool fits;
        std::int32_t pixel;
    };
    // Values out of range saturate on the side of their sign, and NaN goes to INT32_MIN. The
    // limits themselves fit, but 2147483647.5 does not, since it would round to one above the
    // maximum.
    for (const Case c :
         {Case{nan, false, INT32_MIN}, Case{inf, false, INT32_MAX}, Case{-inf, false, INT32_MIN},
          Case{3e9, false, INT32_MAX}, Case{-3e9, false, INT32_MIN}, Case{2147483647.0, true, INT32_MAX},
          Case{2147483647.5, false, INT32_MAX}, Case{-2147483648.0, true, INT32_MIN}}) {
        EXPECT_EQ(FitsPixel(c.value), c.fits) << c.value;
        EXPECT_EQ(ToPixel(c.value), c.pixel) << c.value;
    }
}

TEST(PlotPass, AnalysisGives167SegmentsAndMarker) {
    BodeResultSet result = AnalysedResult(1);
    for (auto& p : result.plottedPoints) p = BodePoint{7, 7, 7};  // an earlier result
    const auto segments = PlotPass(result);
    // Each of the entries 0 to 166 starts one segment, so the count is lastPlottedIndex + 1 and
    // the marker takes the next index, 167.
    ASSERT_EQ(segments.size(), 167u);
    EXPECT_EQ(result.lastPlottedIndex, 166);
    EXPECT_EQ(result.plottedPoints[167].frequency, 65535.0);
    EXPECT_EQ(result.screenPoints[167].x, 65535);
    // The marker's other fields and everything after it keep what they held.
    EXPECT_EQ(result.plottedPoints[167].gain, 7);
    for (int k = 168; k < 192; ++k) EXPECT_EQ(result.plottedPoints[k], (BodePoint{7, 7, 7})) << k;
    for (int k = 0; k <= 166; ++k) {
        const BodePoint& r = result.responsePoints[k];
        const BodePoint& p = result.plottedPoints[k];
        EXPECT_EQ(p.frequency, r.frequency);
        // Response gains are ratios and plotted gains are dB. The formula holds for positive gains
        // only; others plot as 0 dB, as the next test shows.
        EXPECT_DOUBLE_EQ(p.gain, 20 * std::log10(r.gain));
        EXPECT_EQ(p.phase, r.phase);
        const ScreenPoint& s = result.screenPoints[k];
        EXPECT_GE(s.x, 40);
        EXPECT_LE(s.x, 490);
        EXPECT_EQ(s.x, segments[k].x0);
        if (k > 0) {
            // Each segment starts where the one before ended, so the curve has no gaps.
            EXPECT_EQ(segments[k - 1].x1, s.x);
        }
    }
    // The last segment ends at 1937.5 Hz, which has no entry of its own.
    EXPECT_EQ(segments[166].x1, ToPixel(ChartX(1937.5)));
}

TEST(PlotPass, ReplacementsAndRange) {
    BodeResultSet result{};
    auto& r = result.responsePoints;
    // 5000 Hz lies beyond the chart's 2000 Hz, so the points not set below add no segment.
    for (auto& p : r) p = BodePoint{5000, 1, 0};
    r[0] = {2.0, 0.0, 10};                  // exactly 2 Hz is inside; gain 0 plots as 0 dB
    r[1] = {10.0, -3.0, 20};                // negative gain plots as 0 dB
    r[2] = {100.0, 316.2277660168379, 30};  // +50 dB
    r[3] = {0.0, 1.0, 0};                   // frequency 0 plots as 1 Hz: outside, so both its segments vanish
    r[4] = {1000.0, 1.0, 0};
    r[5] = {1999.0, 1.0, 0};
    const auto segments = PlotPass(result);
    // A segment needs both ends on the chart, and only its start gets an entry. The entries are
    // therefore 2, 10 and 1000 Hz, followed by the marker at index 3; 100 Hz and 1999 Hz only end
    // segments and have none.
    ASSERT_EQ(segments.size(), 3u);  // 0-1, 1-2, 4-5
    EXPECT_EQ(result.lastPlottedIndex, 2);
    EXPECT_EQ(result.screenPoints[0], (ScreenPoint{40, 70, ToPixel(PhaseY(10))}));
    EXPECT_EQ(result.plottedPoints[0], (BodePoint{2.0, 0.0, 10}));
    EXPECT_EQ(result.plottedPoints[1], (BodePoint{10.0, 0.0, 20}));
    EXPECT_EQ(segments[1].gainY1, 8);  // 7.5 rounds to 8, above the white gain area
    EXPECT_EQ(result.plottedPoints[2].frequency, 1000.0);
    EXPECT_EQ(result.plottedPoints[3].frequency, 65535.0);
}

TEST(PlotPass, NothingDrawable) {
    BodeResultSet result{};  // all zero: every frequency plots as 1 Hz
    EXPECT_TRUE(PlotPass(result).empty());
    // -1 stands for no entry at all. A caller must not look for a marker in this case, as none is
    // written.
    EXPECT_EQ(result.lastPlottedIndex, -1);
    EXPECT_EQ(result.plottedPoints[0].frequency, 0.0);  // no marker written
}

TEST(PlotPass, PointsWithoutPixelsAreLeftOutNotCrashed) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BodeResultSet result{};
    auto& r = result.responsePoints;
    // Frequencies from 2.5 to 193.5 Hz are all on the chart, so 192 good points would give 191
    // segments.
    for (int k = 0; k < 192; ++k) r[k] = BodePoint{2.5 + k, 1, 0};
    r[10].gain = inf;
    r[20].phase = nan;
    r[30].phase = 1e300;
    r[40].gain = nan;  // NaN is not above 0, so it plots as 0 dB like a non-positive gain
    const auto segments = PlotPass(result);
    // Points 10, 20 and 30 each take away the two segments that touch them, six in all; point 40
    // takes away none.
    EXPECT_EQ(segments.size(), 191u - 6u);
    for (int k = 0; k <= result.lastPlottedIndex; ++k) {
        EXPECT_GE(result.screenPoints[k].x, 40);
        EXPECT_LE(result.screenPoints[k].x, 490);
    }
}

TEST(Rebuild, ReopenedAnalysisMatchesExceptTheLastSegment) {
    BodeResultSet result = AnalysedResult(2);
    const auto plotted = PlotPass(result);
    BodeResultSet reopened{};
    // Only the plotted points are carried over, so everything compared below has been derived from
    // them again.
    reopened.plottedPoints = result.plottedPoints;
    const auto rebuilt = RebuildScreenPoints(reopened);
    // Joining 167 stored entries in pairs gives 166 segments; the one that ended at 1937.5 Hz
    // cannot be rebuilt.
    ASSERT_EQ(rebuilt.size(), 166u);
    EXPECT_EQ(reopened.lastPlottedIndex, 166);
    for (int k = 0; k <= 166; ++k) EXPECT_EQ(reopened.screenPoints[k], result.screenPoints[k]) << k;
    EXPECT_EQ(reopened.screenPoints[167].x, 65535);
    for (std::size_t i = 0; i < rebuilt.size(); ++i) {
        EXPECT_EQ(rebuilt[i].x0, plotted[i].x0);
        EXPECT_EQ(rebuilt[i].gainY1, plotted[i].gainY1);
        EXPECT_EQ(rebuilt[i].phaseY1, plotted[i].phaseY1);
    }
}

TEST(Rebuild, MarkerPositions) {
    struct Case {
        int markerAt;  // -1: no marker
        std::size_t segments;
        int last;
    };
    // With n entries before the marker there are n - 1 segments, and none for n = 0 or 1. A marker
    // at 1 leaves the single entry 0, hence last = 0 without a segment. Without a marker all 192
    // entries count.
    for (const Case c :
         {Case{-1, 191, 191}, Case{0, 0, 0}, Case{1, 0, 0}, Case{2, 1, 1}, Case{167, 166, 166}}) {
        BodeResultSet result{};
        for (int k = 0; k < 192; ++k) result.plottedPoints[k] = BodePoint{3.0 + k, -10, 45};
        if (c.markerAt >= 0) result.plottedPoints[c.markerAt].frequency = 65535.0;
        EXPECT_EQ(RebuildScreenPoints(result).size(), c.segments) << c.markerAt;
        EXPECT_EQ(result.lastPlottedIndex, c.last) << c.markerAt;
        if (c.markerAt >= 0) {
            EXPECT_EQ(result.screenPoints[c.markerAt].x, 65535);
        }
    }
}

TEST(Rebuild, EntriesThatCannotBeMappedKeepTheirPlace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BodeResultSet result{};
    for (int k = 0; k < 192; ++k) result.plottedPoints[k] = BodePoint{3.0 + k, 0, 0};
    result.plottedPoints[5].frequency = 0;    // log of 0
    result.plottedPoints[6].frequency = -20;  // log of a negative number
    result.plottedPoints[7].gain = 1e308;     // far beyond 32 bits
    result.plottedPoints[8].phase = nan;
    result.plottedPoints[9] = BodePoint{1e6, -1e6, 1e6};  // off the chart but still in 32 bits
    result.plottedPoints[20].frequency = 65535.0;
    const auto segments = RebuildScreenPoints(result);
    // Segments 1..19 (19 of them) minus those touching entries 5, 6, 7 and 8 (4-5 .. 8-9).
    EXPECT_EQ(segments.size(), 19u - 5u);
    // Entries that cannot be mapped do not end the list; only the marker at 20 does.
    EXPECT_EQ(result.lastPlottedIndex, 19);
    EXPECT_EQ(result.screenPoints[5].x, INT32_MIN);
    // Pixel y falls as gain rises, so a huge positive gain saturates at the minimum, not the
    // maximum.
    EXPECT_EQ(result.screenPoints[7].gainY, INT32_MIN);
    EXPECT_EQ(result.screenPoints[9].gainY, ToPixel(70 + 1.25e6));
}

}  // namespace
}  // namespace vx
