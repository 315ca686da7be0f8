// The trend window the workbench opens: the chart of the station's analyses read from the
// window's history database, another station from its spin box, and calm lines in place of a
// chart when there is no history yet or it cannot be read.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <string>

#include "app/trendwindow.h"
#include "app/workbenchwindow.h"
#include "files/historystore.h"
#include "tests/support/apprig.h"
#include "tests/support/english.h"
#include "tests/support/shownwords.h"
#include "tests/support/tempdir.h"
#include "workbench/trendplot.h"

namespace vx::test {
namespace {

// Station `station`'s analysis, a day after 2027-01-15T08:00:00Z per `day`, with a resonance at
// `hz` (12 dB), a weaker one at 1 kHz and an anti-resonance at 250 Hz.
HistoryEntry Analysis(std::int32_t station, int day, double hz) {
    HistoryEntry e;
    // The sum is worked out in int, so it holds for days up to 4021; day 2 gives 1,800,172,800.
    e.timeUtc = 1'800'000'000 + 86400 * day;
    e.port = "COM1";
    e.station = station;
    e.amplifierCode = 0x1234;
    // Each entry adds two resonances and one anti-resonance to the chart's counts. The 12 dB peak
    // outranks the 3 dB one, so the strongest resonance follows `hz`.
    e.peaks = {{HistoryPeak::Kind::Resonance, hz, 12},
               {HistoryPeak::Kind::Resonance, 1000, 3},
               {HistoryPeak::Kind::AntiResonance, 250, -6}};
    return e;
}

// An ASSERT here returns from this function alone: the calling test records the failure and still
// goes on.
void Keep(const std::string& path, const std::vector<HistoryEntry>& entries) {
    std::string error, notice;
    const auto store = HistoryStore::Open(path, error, notice);
    ASSERT_TRUE(store) << error;
    for (const HistoryEntry& e : entries) ASSERT_TRUE(store->Add(e, error)) << error;
}

// Goes the operator's way, menu item and then button. The order matters: the workbench is looked
// up only after the action has brought it up. Calling this again gives the same trend window, with
// its station and chart taken afresh.
TrendWindow& OpenTrend(MainWindow& w) {
    Child<QAction>(w, "workbenchAction")->trigger();
    Child<QPushButton>(*w.workbench(), "trendButton")->click();
    return *Child<TrendWindow>(*w.workbench(), "trendWindow");
}

TEST(TrendWindow, ShowsTheStationsAnalysesFromTheWindowsHistory) {
    AppRig rig;
    MainWindow& w = *rig.form;
    // Station 3's entry lies between those of station 2, so a chart that did not filter by station
    // would show wrong counts.
    Keep(w.historyPath(),
         {Analysis(2, 0, 500), Analysis(3, 0, 700), Analysis(2, 1, 520), Analysis(2, 2, 540)});
    // Set before the button is clicked, since the click is what carries the settings' station into
    // the spin box.
    w.commSettings().stationNumber = 2;

    TrendWindow& trend = OpenTrend(w);
    EXPECT_TRUE(trend.isVisible());
    // It is found among the workbench's children, yet must stand as a window of its own.
    EXPECT_TRUE(trend.isWindow());
    EXPECT_FALSE(trend.isModal());
    EXPECT_TRUE(trend.windowTitle().startsWith(QStringLiteral("趋势")));
    EXPECT_EQ(trend.stationSpin->value(), 2);
    EXPECT_EQ(trend.historyPath(), rig.dir / "history.sqlite");

    struct Case {
        int station;
        int resonances, antiResonances, strongest;
        bool warns;     // 540 Hz is 8 % above 500 Hz
        // True where the station has analyses, and the message label is then hidden; false expects
        // the label to be shown.
        bool analyses;  // the message says there are none
    };
    // Station 2 has three analyses, so 3 x 2 = 6 resonances, 3 anti-resonances and 3 strongest
    // points. Station 3's single analysis gives 2, 1 and 1, and leaves no earlier one to have
    // moved from, so no warning.
    const Case cases[] = {{2, 6, 3, 3, true, true}, {3, 2, 1, 1, false, true}, {5, 0, 0, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        // The first case sets the value the spin box already has, so it checks the chart as
        // opened; the later ones check the change of station.
        trend.stationSpin->setValue(c.station);
        for (TrendPane pane : {TrendPane::Frequency, TrendPane::Gain}) {
            EXPECT_EQ(trend.plot->pointCount(TrendSeries::Resonances, pane), c.resonances);
            EXPECT_EQ(trend.plot->pointCount(TrendSeries::AntiResonances, pane), c.antiResonances);
            EXPECT_EQ(trend.plot->pointCount(TrendSeries::Strongest, pane), c.strongest);
        }
        EXPECT_EQ(trend.plot->title(), QStringLiteral("站号 %1 的共振点与反共振点").arg(c.station));
        EXPECT_EQ(
            trend.plot->caption().startsWith(QStringLiteral("最强共振点移动了 +8.0 %（500 Hz → 540 Hz")),
            c.warns)
            << trend.plot->caption().toStdString();
        // isVisibleTo asks about the label's own state under the window, whether or not the window
        // itself is on the screen.
        EXPECT_EQ(trend.messageLabel->isVisibleTo(&trend), !c.analyses);
        if (!c.analyses) {
            // Only the case of station 5 gets here, so its number can stand in the text.
            EXPECT_EQ(trend.messageLabel->text(), QStringLiteral("历史中没有站号 5 的分析。"));
        }
    }

    // A later analysis shows once asked for; the button again takes the settings' station.
    Keep(w.historyPath(), {Analysis(2, 3, 500)});
    // The loop left the spin box on 5; the click must bring back 2 and read the database again,
    // for 3 + 1 = 4 strongest points.
    EXPECT_EQ(&OpenTrend(w), &trend);
    EXPECT_EQ(trend.stationSpin->value(), 2);
    EXPECT_EQ(trend.plot->pointCount(TrendSeries::Strongest), 4);
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(TrendWindow, NoHistoryIsAnEmptyChartAndAPlainLineNeverMadeOrABox) {
    AppRig rig;
    MainWindow& w = *rig.form;
    TrendWindow& trend = OpenTrend(w);
    EXPECT_EQ(trend.plot->pointCount(TrendSeries::Resonances), 0);
    EXPECT_EQ(trend.plot->pointCount(TrendSeries::Strongest), 0);
    EXPECT_TRUE(trend.plot->caption().isEmpty());
    EXPECT_TRUE(trend.messageLabel->isVisibleTo(&trend));
    EXPECT_TRUE(trend.messageLabel->text().startsWith(QStringLiteral("还没有分析历史")))
        << trend.messageLabel->text().toStdString();
    // Checked after the window has looked for the history: looking must not create the database.
    EXPECT_FALSE(std::filesystem::exists(w.historyPath()));
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(TrendWindow, AHistoryThatCannotBeReadShowsTheReason) {
    const TempDir dir("vx-trend");
    // A folder where the database should be: SQLite cannot open it.
    std::filesystem::create_directories(dir / "history.sqlite");
    TrendWindow trend(dir / "history.sqlite", 1);
    EXPECT_TRUE(trend.messageLabel->text().startsWith(QStringLiteral("无法读取分析历史：")))
        << trend.messageLabel->text().toStdString();
    // Longer than the prefix alone, so some reason follows it, whatever its wording.
    EXPECT_GT(trend.messageLabel->text().size(), QStringLiteral("无法读取分析历史：").size());
    EXPECT_EQ(trend.plot->pointCount(TrendSeries::Resonances), 0);
    // The failed read must leave what stands at the path as it was.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "history.sqlite"));
}

class TrendWindowInEnglish : public InEnglish {};

// The window, the chart's title, warning, axes and legend, and the lines in place of a chart,
// in English and whole at the window's size.
TEST_F(TrendWindowInEnglish, ChartAndLinesInEnglish) {
    AppRig rig;
    MainWindow& w = *rig.form;
    // The same window serves the whole test: `empty` and the later `trend` refer to one object.
    TrendWindow& empty = OpenTrend(w);
    EXPECT_EQ(empty.messageLabel->text(),
              QStringLiteral("No analysis history yet (%1).").arg(QString::fromStdString(w.historyPath())));

    Keep(w.historyPath(), {Analysis(2, 0, 500), Analysis(2, 1, 520), Analysis(2, 2, 540)});
    w.commSettings().stationNumber = 2;
    TrendWindow& trend = OpenTrend(w);
    ASSERT_EQ(&trend, &empty);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&trend));
    EXPECT_EQ(trend.windowTitle(), QStringLiteral("Trend - Vexolan"));
    EXPECT_EQ(trend.plot->title(), QStringLiteral("Resonances and anti-resonances of station 2"));
    EXPECT_TRUE(trend.plot->caption().startsWith(
        QStringLiteral("The strongest resonance moved by +8.0 % (500 Hz \u2192 540 Hz, analysis ")))
        << trend.plot->caption().toStdString();
    // The start and the end are checked apart because the analysis times stand between them. The
    // move from 500 to 540 Hz is 40 / 500 = 8 %, over the 5 % named here.
    EXPECT_TRUE(trend.plot->caption().endsWith(QStringLiteral(" UTC), more than 5 %")))
        << trend.plot->caption().toStdString();
    EXPECT_TRUE(ChineseTexts(&trend).empty()) << Listed(ChineseTexts(&trend));
    EXPECT_TRUE(ClippedTexts(&trend).empty()) << Listed(ClippedTexts(&trend));

    const QCustomPlot& chart = *trend.plot->plot();
    QStringList legend;
    // The cast passes over legend items that do not belong to a plottable.
    for (int i = 0; i < chart.legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(chart.legend->item(i)))
            legend << item->plottable()->name();
    EXPECT_EQ(legend, (QStringList{"Resonance", "Anti-resonance", "Strongest resonance"}));
    struct Axis {
        int pane;
        QCPAxis::AxisType type;
        const char* label;
    };
    // Pane 0 is the frequency pane and pane 1 the gain pane below it, whose bottom axis carries
    // the time label.
    const Axis axes[] = {
        {0, QCPAxis::atLeft, "Frequency (Hz)"},
        {1, QCPAxis::atLeft, "Gain (dB)"},
        {1, QCPAxis::atBottom, "Time (UTC)"},
    };
    for (const Axis& a : axes)
        EXPECT_EQ(chart.axisRects().at(a.pane)->axis(a.type)->label(), QString::fromLatin1(a.label));

    // No entry was kept for station 5, so the chart's title changes while the message takes the
    // place of its points.
    trend.stationSpin->setValue(5);
    EXPECT_EQ(trend.messageLabel->text(), QStringLiteral("The history holds no analysis of station 5."));
    EXPECT_EQ(trend.plot->title(), QStringLiteral("Resonances and anti-resonances of station 5"));
    EXPECT_TRUE(ChineseTexts(&trend).empty()) << Listed(ChineseTexts(&trend));
}

}  // namespace
}  // namespace vx::test
