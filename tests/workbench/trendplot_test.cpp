// The trend chart on Qt's off-screen platform: whose analyses its title names, the warning as
// its caption in the window's language, and the time axis spanning the analyses.
#include "workbench/trendplot.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <vector>

namespace vx {
namespace {

constexpr std::int64_t kStart = 1'800'000'000;  // 2027-01-15T08:00:00Z

// Analysis `id` a day after the one before, its one resonance at `hz`.
std::vector<HistoryPeaks> Analyses(const std::vector<double>& hz) {
    std::vector<HistoryPeaks> out;
    for (std::size_t i = 0; i < hz.size(); ++i)
        out.push_back({static_cast<std::int64_t>(i + 1),
                       kStart + 86400 * static_cast<std::int64_t>(i),
                       0x1234,
                       {{HistoryPeak::Kind::Resonance, hz[i], 10}}});
    return out;
}

TEST(TrendPlot, TitleAndCaptionSayWhoseAnalysesAndHowFarTheResonanceMoved) {
    struct Case {
        const char* name;
        TrendSubject subject;
        std::vector<double> hz;
        QString title, caption;
    };
    const Case cases[] = {
        {"a station, down 6 %",
         {TrendSubject::Kind::Station, 3},
         {500, 490, 470},
         QStringLiteral("站号 3 的共振点与反共振点"),
         QStringLiteral(
             "最强共振点移动了 -6.0 %（500 Hz → 470 Hz，分析 3，2027-01-17 08:00 UTC），超过 5 %")},
        {"an amplifier code, up 4 %",
         {TrendSubject::Kind::AmplifierCode, 0x1234},
         {500, 520},
         QStringLiteral("放大器代码 4660 (0x1234) 的共振点与反共振点"),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrendPlot plot;
        plot.setTrend(ComputeTrend(Analyses(c.hz), c.subject, 5));
        EXPECT_EQ(plot.title(), c.title);
        EXPECT_EQ(plot.caption(), c.caption);
        EXPECT_EQ(plot.pointCount(TrendSeries::Strongest), static_cast<int>(c.hz.size()));
        // The first and the last analysis lie within the time axis of both panes.
        for (QCPAxisRect* rect : plot.plot()->axisRects()) {
            const QCPRange shown = rect->axis(QCPAxis::atBottom)->range();
            EXPECT_LT(shown.lower, double(kStart));
            EXPECT_GT(shown.upper, double(kStart + 86400 * (c.hz.size() - 1)));
        }
    }
}

}  // namespace
}  // namespace vx
