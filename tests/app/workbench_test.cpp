// The tuning menu and the workbench window: the cursor on the resonance, what the workbench
// overlays, the suggested notch and its preview, the notch write and the before/after overlay,
// against files made here and against the simulated amplifier on a pseudo-terminal.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/messages.h"
#include "app/widgets.h"
#include "app/workbenchwindow.h"
#include "bode/cursor.h"
#include "files/bodfile.h"
#include "files/qualitytable.h"
#include "link/amplink.h"
#include "link/messages.h"
#include "tests/support/apprig.h"
#include "tests/support/cjk.h"
#include "tests/support/clirun.h"
#include "tests/support/english.h"
#include "tests/support/process.h"
#include "tests/support/shownwords.h"
#include "workbench/overlayplot.h"

namespace vx::test {
namespace {

constexpr int kLongWaitMs = 60000;  // a loaded two-core machine must not fail a wait

using Complex = std::complex<double>;

// The simulated amplifier's plant (README, "The simulated servo system") without its gain
// constant, and the notch filter form of analysis/notch.h, written out again here.
Complex Plant(double hz, double antiHz, double resonanceHz) {
    const Complex s(0, 2 * std::numbers::pi * hz);
    const double wa = 2 * std::numbers::pi * antiHz, wr = 2 * std::numbers::pi * resonanceHz;
    return 1.0 / s * (s * s / (wa * wa) + 2 * 0.05 * s / wa + 1.0) /
           (s * s / (wr * wr) + 2 * 0.05 * s / wr + 1.0);
}
double NotchDb(double hz, double notchHz, double depthDb) {
    const Complex s(0, 2 * std::numbers::pi * hz);
    const double wn = 2 * std::numbers::pi * notchHz, zp = 0.5, zz = zp * std::pow(10.0, -depthDb / 20);
    return 20 *
           std::log10(std::abs((s * s + 2 * zz * wn * s + wn * wn) / (s * s + 2 * zp * wn * s + wn * wn)));
}

// A .bod file of the plant on 100 frequencies from 2 Hz to 2 kHz, equal steps of log frequency.
BodFile PlantFile(double antiHz, double resonanceHz) {
    BodFile f;
    for (int k = 0; k < 100; ++k) {
        const double hz = 2 * std::pow(1000.0, k / 99.0);
        const Complex h = Plant(hz, antiHz, resonanceHz);
        f.points[static_cast<std::size_t>(k)] = {hz, 20 * std::log10(std::abs(h)),
                                                 std::arg(h) * 180 / std::numbers::pi};
    }
    f.points[100].frequency = kEndMarkerFrequency;
    return f;
}

std::string Saved(const TempDir& dir, const std::string& name, const BodFile& file) {
    std::string error;
    EXPECT_TRUE(WriteBodFile(dir / name, file, error)) << error;
    return dir / name;
}

// The index of the frequency nearest `hz` over log frequency, worked out here on its own.
int NearestIndex(const std::vector<double>& hz, double target) {
    int best = 0;
    for (int k = 1; k < static_cast<int>(hz.size()); ++k)
        if (std::abs(std::log(hz[k] / target)) < std::abs(std::log(hz[best] / target))) best = k;
    return best;
}

std::vector<const OverlayTrace*> TracesOf(const WorkbenchWindow& wb, TraceKind kind) {
    std::vector<const OverlayTrace*> out;
    for (const OverlayTrace& t : wb.plot->overlay().traces)
        if (t.kind == kind) out.push_back(&t);
    return out;
}

std::vector<std::string> EntryNames(const WorkbenchWindow& wb) {
    std::vector<std::string> names;
    for (int i = 0; i < wb.entryList->count(); ++i)
        names.push_back(wb.entryList->item(i)->text().toStdString());
    return names;
}

WorkbenchWindow& OpenWorkbench(MainWindow& w) {
    Child<QAction>(w, "workbenchAction")->trigger();
    EXPECT_NE(w.workbench(), nullptr);
    return *w.workbench();
}

// The trial's case: an analysis kept as the reference, a 20 dB notch written at its 500 Hz
// resonance, and a second analysis with the notch filter on.
void ReferenceThenNotchedAnalysis(SimulatedAppRig& rig) {
    MainWindow& w = rig.Window();
    ASSERT_TRUE(rig.Analyse());
    WorkbenchWindow& wb = OpenWorkbench(w);
    ASSERT_EQ(wb.frequencySpin->value(), 500);
    wb.keepAsReference();
    wb.depthSpin->setValue(20);
    wb.writeButton->click();
    ASSERT_TRUE(rig.RunToIdle());
    Child<TwoChoiceGroup>(w, "notchGroup")->setChoice(1);
    ASSERT_TRUE(rig.Analyse());
}

TEST(TuningMenu, StandsBeforeHelpAndWaitsForAResult) {
    AppRig rig;
    MainWindow& w = *rig.form;
    std::vector<QString> titles;
    for (QAction* a : w.menuBar()->actions()) titles.push_back(a->text());
    // The language menu stands between them, named in both languages.
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("文件(&F)"), QStringLiteral("通信设定(&T)"),
                                            QStringLiteral("调谐(&U)"), QStringLiteral("语言/&Language"),
                                            QStringLiteral("帮助(&H)")}));
    EXPECT_FALSE(Child<QAction>(w, "resonanceCursorAction")->isEnabled());
    EXPECT_TRUE(Child<QAction>(w, "workbenchAction")->isEnabled());

    WorkbenchWindow& wb = OpenWorkbench(w);
    EXPECT_TRUE(wb.isVisible());
    EXPECT_FALSE(wb.isModal());
    EXPECT_TRUE(wb.isWindow());
    EXPECT_TRUE(wb.inputs().empty());
    EXPECT_FALSE(wb.writeButton->isEnabled());
    EXPECT_FALSE(wb.keepButton->isEnabled());
    // A second time the same window comes up.
    wb.hide();
    Child<QAction>(w, "workbenchAction")->trigger();
    EXPECT_EQ(w.workbench(), &wb);
    EXPECT_TRUE(wb.isVisible());
}

TEST(TuningMenu, CursorGoesToTheStrongestResonanceOfAnOpenedFile) {
    struct Case {
        const char* name;
        std::vector<double> gains;  // dB on 10, 20, 40, ... Hz
        int index;                  // -1: no resonance, the message instead
    };
    // Prominences in "two": 10 dB at index 2 (bases 0 on both sides) and 12 dB at index 5 (the
    // same bases): the later, more prominent one counts.
    const Case cases[] = {
        {"one", {0, 0, 0, 8, 0, 0, 0}, 3},
        {"two", {0, 0, 10, 1, 0, 12, 0}, 5},
        {"falling", {10, 8, 6, 4, 2, 0, -2}, -1},
        {"too small", {0, 0, 2.5, 0, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        MainWindow& w = *rig.form;
        BodFile f;
        for (std::size_t k = 0; k < c.gains.size(); ++k)
            f.points[k] = {10.0 * std::pow(2.0, k), c.gains[k], 0};
        f.points[c.gains.size()].frequency = kEndMarkerFrequency;
        rig.prompts.openNames = {QString::fromStdString(Saved(rig.dir, "curve.bod", f))};
        w.openResult();
        ASSERT_TRUE(Child<QAction>(w, "resonanceCursorAction")->isEnabled());
        Child<QTabWidget>(w, "settingsTabs")->setCurrentWidget(Child<QWidget>(w, "excitationPage"));
        Child<QAction>(w, "resonanceCursorAction")->trigger();
        if (c.index < 0) {
            EXPECT_EQ(w.cursorIndex(), 0);
            ASSERT_EQ(rig.prompts.shown.size(), 1u);
            EXPECT_EQ(rig.prompts.shown[0].kind, "information");
            EXPECT_EQ(rig.prompts.shown[0].text, NoResonance());
        } else {
            EXPECT_EQ(w.cursorIndex(), c.index);
            EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text().toStdString(),
                      FormatCursorFrequency(f.points[c.index].frequency));
            EXPECT_EQ(Child<QTabWidget>(w, "settingsTabs")->currentWidget(),
                      Child<QWidget>(w, "monitorPage"));
            EXPECT_TRUE(rig.prompts.shown.empty());
        }
    }
}

// Files only: the current result follows the main window, the reference stays, files are
// added and removed, the preview from the curve follows each edit of the notch.
TEST(Workbench, OverlaysCurrentReferenceAndFilesWithThePreviewOnTheCurve) {
    AppRig rig;
    MainWindow& w = *rig.form;
    const BodFile before = PlantFile(250, 500);
    rig.prompts.openNames = {QString::fromStdString(Saved(rig.dir, "before.bod", before))};
    w.openResult();
    WorkbenchWindow& wb = OpenWorkbench(w);
    ASSERT_EQ(EntryNames(wb), (std::vector<std::string>{"当前结果"}));

    // The plant's resonance at 500 Hz: notch 1 there, and no second resonance.
    ASSERT_TRUE(wb.suggestion() && wb.suggestion()->notch1);
    EXPECT_EQ(wb.suggestion()->notch1->frequencyHz, 500);
    EXPECT_FALSE(wb.suggestion()->notch2);
    EXPECT_EQ(wb.frequencySpin->value(), 500);
    EXPECT_EQ(wb.depthSpin->value(), wb.suggestion()->notch1->depthDb);
    EXPECT_GT(wb.depthSpin->value(), 0);
    EXPECT_TRUE(wb.suggestionLabel->text().contains(QStringLiteral("500 Hz")));

    // The preview follows each edit.
    struct Edit {
        int hz, db;
    };
    for (const Edit e : {Edit{500, 20}, Edit{800, 20}, Edit{800, 35}, Edit{120, 6}}) {
        wb.frequencySpin->setValue(e.hz);
        wb.depthSpin->setValue(e.db);
        const auto preview = TracesOf(wb, TraceKind::NotchPreview);
        ASSERT_EQ(preview.size(), 1u) << e.hz;
        ASSERT_EQ(preview[0]->points.size(), 100u);
        // As a measurement would show it: each shown point is the mean of three in linear gain,
        // so it gets the notch of its neighbours weighted by their gain; the first point is
        // not a mean. The last point's outer neighbour lies beyond the file: not checked.
        const auto notchDb = [&](std::size_t k) { return NotchDb(before.points[k].frequency, e.hz, e.db); };
        const auto linear = [&](std::size_t k) { return std::pow(10.0, before.points[k].gain / 20); };
        for (std::size_t k = 0; k < 99; ++k) {
            double expected = before.points[k].gain + notchDb(k);
            if (k > 0) {
                double weighted = 0, sum = 0;
                for (std::size_t j = k - 1; j <= k + 1; ++j) {
                    weighted += linear(j) * std::pow(10.0, notchDb(j) / 20);
                    sum += linear(j);
                }
                expected = before.points[k].gain + 20 * std::log10(weighted / sum);
            }
            ASSERT_NEAR(preview[0]->points[k].gain, expected, 1e-9)
                << e.hz << " Hz " << e.db << " dB at " << before.points[k].frequency;
        }
    }
    // A frequency between the amplifier's steps goes to the nearer step.
    wb.frequencySpin->setValue(804);
    EXPECT_EQ(wb.frequencySpin->value(), 800);

    // Kept as the reference; the next file opened in the main window becomes the current one.
    wb.keepAsReference();
    rig.prompts.openNames = {QString::fromStdString(Saved(rig.dir, "after.bod", PlantFile(300, 700)))};
    w.openResult();
    EXPECT_EQ(EntryNames(wb), (std::vector<std::string>{"基准（调整前）", "当前结果"}));
    EXPECT_EQ(wb.frequencySpin->value(), 700);  // the new result's suggestion

    // Added: a Bode diagram file and the quality table of an averaged measurement.
    QualityTable table;
    for (int k = 0; k < 100; ++k)
        table.push_back(
            {before.points[k].frequency, before.points[k].gain - 3, before.points[k].phase, 0.5 + k / 200.0});
    std::string error;
    ASSERT_TRUE(WriteQualityTable(rig.dir / "averaged.csv", table, error)) << error;
    rig.prompts.curveNames = {QString::fromStdString(Saved(rig.dir, "other.bod", PlantFile(200, 400))),
                              QString::fromStdString(rig.dir / "averaged.csv")};
    wb.addButton->click();
    wb.addButton->click();
    EXPECT_TRUE(rig.prompts.shown.empty());
    EXPECT_EQ(EntryNames(wb),
              (std::vector<std::string>{"基准（调整前）", "当前结果", "other.bod", "averaged.csv"}));
    const auto results = TracesOf(wb, TraceKind::Result);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0]->points[50].gain, before.points[50].gain);
    EXPECT_TRUE(results[2]->coherence.empty());
    ASSERT_EQ(results[3]->coherence.size(), 100u);
    EXPECT_EQ(results[3]->coherence[10], 0.55);
    EXPECT_TRUE(HasCoherence(wb.plot->overlay()));
    EXPECT_TRUE(wb.plot->coherenceShown());
    // Each result's resonance and anti-resonance are listed: 4 curves, one of each.
    EXPECT_EQ(wb.peakTable->rowCount(), 8);

    // The difference view: each against the first, the reference.
    wb.differenceBox->setChecked(true);
    EXPECT_EQ(TracesOf(wb, TraceKind::Difference).size(), 3u);
    wb.differenceBox->setChecked(false);
    EXPECT_TRUE(TracesOf(wb, TraceKind::Difference).empty());

    // The current result cannot be removed (it follows the main window); the others can.
    wb.entryList->setCurrentRow(1);
    EXPECT_FALSE(wb.removeButton->isEnabled());
    wb.entryList->setCurrentRow(2);
    ASSERT_TRUE(wb.removeButton->isEnabled());
    wb.removeButton->click();
    wb.entryList->setCurrentRow(0);
    wb.removeButton->click();
    EXPECT_EQ(EntryNames(wb), (std::vector<std::string>{"当前结果", "averaged.csv"}));
}

TEST(Workbench, AddedFilesThatCannotBeTakenAreTold) {
    AppRig rig;
    WorkbenchWindow& wb = OpenWorkbench(*rig.form);
    WriteText(rig.dir / "short.bod", "too short");
    WriteText(rig.dir / "bad.csv", "1,2,3\r\n");
    WriteText(rig.dir / "notes.txt", "");
    struct Case {
        std::string path;
        std::string kind;
        QString text;
    };
    const Case cases[] = {
        {rig.dir / "short.bod", "error", CannotOpenFile(QString::fromStdString(rig.dir / "short.bod"))},
        {rig.dir / "missing.bod", "error", CannotOpenFile(QString::fromStdString(rig.dir / "missing.bod"))},
        {rig.dir / "notes.txt", "warning", CurveExtensionWarning()},
    };
    for (const Case& c : cases) {
        rig.prompts.shown.clear();
        rig.prompts.curveNames = {QString::fromStdString(c.path)};
        wb.addCurveFiles();
        ASSERT_EQ(rig.prompts.shown.size(), 1u) << c.path;
        EXPECT_EQ(rig.prompts.shown[0].kind, c.kind) << c.path;
        EXPECT_EQ(rig.prompts.shown[0].text, c.text) << c.path;
    }
    // A quality table's error names the line too.
    rig.prompts.shown.clear();
    rig.prompts.curveNames = {QString::fromStdString(rig.dir / "bad.csv")};
    wb.addCurveFiles();
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_TRUE(rig.prompts.shown[0].text.startsWith(
        CannotOpenFile(QString::fromStdString(rig.dir / "bad.csv")) + QLatin1Char('\n')));
    EXPECT_TRUE(wb.inputs().empty());
}

TEST(Workbench, ExportsTheChartAsPngSvgAndPdf) {
    AppRig rig;
    MainWindow& w = *rig.form;
    rig.prompts.openNames = {QString::fromStdString(Saved(rig.dir, "before.bod", PlantFile(250, 500)))};
    w.openResult();
    WorkbenchWindow& wb = OpenWorkbench(w);
    struct Case {
        const char* name;
        std::string head;  // the format's first bytes
    };
    for (const Case& c :
         {Case{"chart.png", "\x89PNG"}, Case{"chart.SVG", "<?xml"}, Case{"chart.pdf", "%PDF-"}}) {
        rig.prompts.chartNames = {QString::fromStdString(rig.dir / c.name)};
        wb.exportButton->click();
        EXPECT_TRUE(rig.prompts.shown.empty()) << c.name;
        std::ifstream in(rig.dir / c.name, std::ios::binary);
        std::string head(c.head.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, c.head) << c.name;
    }
    // Another extension is refused; a folder that does not exist fails with the system's reason.
    rig.prompts.chartNames = {QString::fromStdString(rig.dir / "chart.txt"),
                              QString::fromStdString(rig.dir / "none/chart.png")};
    wb.exportButton->click();
    wb.exportButton->click();
    ASSERT_EQ(rig.prompts.shown.size(), 2u);
    EXPECT_EQ(rig.prompts.shown[0].text, ChartExtensionWarning());
    EXPECT_EQ(rig.prompts.shown[1].kind, "error");
    EXPECT_TRUE(rig.prompts.shown[1].text.endsWith(QStringLiteral("No such file or directory")))
        << rig.prompts.shown[1].text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "chart.txt"));
}

// The nearest point's text, worked out here: one decimal of frequency (two below 100 Hz), two of
// gain, one of phase.
QString NearestText(const QString& name, const BodePoint& p) {
    return QStringLiteral("最近的点（%1）：%2 Hz，%3 dB，%4°")
        .arg(name, QString::number(p.frequency, 'f', p.frequency < 100 ? 2 : 1),
             QString::number(p.gain, 'f', 2), QString::number(p.phase, 'f', 1));
}

TEST(Workbench, ReadoutUnderTheMouseHasDecimals) {
    AppRig rig;
    MainWindow& w = *rig.form;
    rig.prompts.openNames = {QString::fromStdString(Saved(rig.dir, "before.bod", PlantFile(250, 500)))};
    w.openResult();
    WorkbenchWindow& wb = OpenWorkbench(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wb, kLongWaitMs));
    QCustomPlot* surface = wb.plot->plot();
    // Over the gain pane and over the phase pane, at 500 Hz: the frequency pointed at, and the
    // nearest point with its gain and its phase.
    for (int pane : {0, 1}) {
        const QRect rect = surface->axisRects().at(pane)->rect();
        const QPoint at(static_cast<int>(std::lround(wb.plot->frequencyToPixel(500))), rect.center().y());
        PlotReadout r;
        ASSERT_TRUE(wb.plot->readoutAt(surface->mapTo(wb.plot, at), r));
        ASSERT_GE(r.trace, 0);
        const std::string name = wb.plot->overlay().traces[static_cast<std::size_t>(r.trace)].name;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(surface->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        const QString text = wb.readoutLabel->text();
        EXPECT_NEAR(r.frequencyHz, 500, 25);
        EXPECT_EQ(text, QStringLiteral("频率 %1 Hz　｜　").arg(r.frequencyHz, 0, 'f', 1) +
                            NearestText(QString::fromStdString(name), r.nearest))
            << text.toStdString();
    }
}

// The trial's case: a reference kept, a second analysis after a 20 dB notch at 500 Hz, the
// difference shown. The mouse exactly on a point of each curve near the notch, in the gain pane
// and in the phase pane, names that curve and that point with its gain and phase.
TEST(Workbench, ReadoutNamesTheCurveUnderTheMouse) {
    SimulatedAppRig rig{ampsim::AmpConfig{}};
    ASSERT_NO_FATAL_FAILURE(ReferenceThenNotchedAnalysis(rig));
    MainWindow& w = rig.Window();
    WorkbenchWindow& wb = *w.workbench();
    wb.differenceBox->setChecked(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wb, kLongWaitMs));
    wb.plot->plot()->replot(QCustomPlot::rpImmediateRefresh);
    QCustomPlot* surface = wb.plot->plot();
    const auto& traces = wb.plot->overlay().traces;
    for (std::size_t t = 0; t < traces.size(); ++t) {
        if (traces[t].kind == TraceKind::NotchPreview) continue;
        // Its point nearest 470 Hz, on the notch's flank, where the curves lie apart in gain and
        // in phase (at its own frequency a notch shifts no phase).
        std::vector<double> hz;
        for (const BodePoint& p : traces[t].points) hz.push_back(p.frequency);
        const int k = NearestIndex(hz, 470);
        const BodePoint& target = traces[t].points[static_cast<std::size_t>(k)];
        for (int pane : {0, 1}) {
            SCOPED_TRACE(traces[t].name + (pane == 0 ? " gain" : " phase"));
            const QCPAxis* y = surface->axisRects().at(pane)->axis(QCPAxis::atLeft);
            const QPoint at(
                static_cast<int>(std::lround(wb.plot->frequencyToPixel(target.frequency))),
                static_cast<int>(std::lround(y->coordToPixel(pane == 0 ? target.gain : target.phase))));
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(surface->mapToGlobal(at)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(surface, &move);
            PlotReadout r;
            ASSERT_TRUE(wb.plot->readoutAt(surface->mapTo(wb.plot, at), r));
            EXPECT_EQ(r.trace, static_cast<int>(t));
            // The mouse lies on a whole pixel: a neighbouring point of the same curve may be as near.
            EXPECT_LE(std::abs(r.point - k), 1);
            EXPECT_TRUE(wb.readoutLabel->text().endsWith(
                NearestText(QString::fromStdString(traces[t].name), r.nearest)))
                << wb.readoutLabel->text().toStdString();
        }
    }
}

// Several files chosen at once are added in their order; one that cannot be read is told, over
// the workbench, and the others come in all the same. Each curve keeps its colour when another
// is removed, and a file added later takes a colour no other curve has.
TEST(Workbench, AddsSeveralFilesAtOnceEachKeepingItsColour) {
    AppRig rig;
    MainWindow& w = *rig.form;
    rig.prompts.openNames = {QString::fromStdString(Saved(rig.dir, "before.bod", PlantFile(250, 500)))};
    w.openResult();
    WorkbenchWindow& wb = OpenWorkbench(w);
    wb.keepAsReference();
    QualityTable table;
    for (int k = 0; k < 20; ++k) table.push_back({10.0 + 10 * k, -20.0, -90.0, 0.9});
    std::string error;
    ASSERT_TRUE(WriteQualityTable(rig.dir / "averaged.csv", table, error)) << error;
    const QString a = QString::fromStdString(Saved(rig.dir, "a.bod", PlantFile(200, 400)));
    const QString c = QString::fromStdString(Saved(rig.dir, "c.bod", PlantFile(300, 600)));
    const QString missing = QString::fromStdString(rig.dir / "missing.bod");
    rig.prompts.curveNames = {QStringList{a, missing, QString::fromStdString(rig.dir / "averaged.csv"), c}};
    wb.addButton->click();
    EXPECT_EQ(rig.prompts.fileDialogsOver,
              (std::vector<QWidget*>{nullptr, &wb}));  // the main window's open, then the workbench's
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].text, CannotOpenFile(missing));
    EXPECT_EQ(EntryNames(wb),
              (std::vector<std::string>{"基准（调整前）", "当前结果", "a.bod", "averaged.csv", "c.bod"}));

    // Each curve's colour as the chart draws it, and as its entry shows it.
    const auto colours = [&] {
        std::map<std::string, OverlayColor> byName;
        for (const OverlayTrace& t : wb.plot->overlay().traces)
            if (t.kind == TraceKind::Result || t.kind == TraceKind::Accurate) byName[t.name] = t.color;
        for (int i = 0; i < wb.entryList->count(); ++i) {
            const QColor shown = wb.entryList->item(i)->icon().pixmap(14, 14).toImage().pixelColor(7, 7);
            const OverlayColor& drawn = byName[wb.entryList->item(i)->text().toStdString()];
            EXPECT_EQ(shown, QColor(drawn.red, drawn.green, drawn.blue)) << i;
        }
        return byName;
    };
    const auto before = colours();
    std::set<std::tuple<int, int, int>> distinct;
    for (const auto& [name, colour] : before) distinct.insert({colour.red, colour.green, colour.blue});
    EXPECT_EQ(distinct.size(), before.size());

    // Without "a.bod" and without the reference, the others keep theirs.
    wb.entryList->setCurrentRow(2);
    wb.removeButton->click();
    wb.entryList->setCurrentRow(0);
    wb.removeButton->click();
    auto after = colours();
    ASSERT_EQ(after.size(), 3u);
    for (const auto& [name, colour] : after) EXPECT_EQ(colour, before.at(name)) << name;
    // The current result kept again as the reference: both keep the colours they had.
    wb.keepAsReference();
    after = colours();
    EXPECT_EQ(after.at("基准（调整前）"), before.at("基准（调整前）"));
    EXPECT_EQ(after.at("当前结果"), before.at("当前结果"));

    // Added later: a colour none of the others has.
    rig.prompts.curveNames = {
        QStringList{QString::fromStdString(Saved(rig.dir, "d.bod", PlantFile(150, 300)))}};
    wb.addButton->click();
    after = colours();
    ASSERT_EQ(after.size(), 5u);
    for (const auto& [name, colour] : after) {
        if (name == "d.bod") continue;
        EXPECT_NE(colour, after.at("d.bod")) << name;
    }
    // Cancelled: nothing changes.
    wb.addButton->click();
    EXPECT_EQ(colours().size(), 5u);
}

// Where it opens: beside the main window where a side has room for it (the right first), its top
// level with the main window's but within the screen; where neither side has room but the screen
// holds both, beside the main window moved to the edge it is nearer; else at its narrowest
// against the edge of the wider side. Frames of a 740 x 490 main window on 900-pixel screens and
// others, each with a 30-pixel panel at the bottom; the workbench wants 1070 x 715 and needs
// 830 x 560.
// However a write from the workbench ends, its button is greyed while the write runs and comes
// back after it. Each box runs Qt's events while it is open, as a real one does.
TEST(Workbench, WriteButtonComesBackHoweverTheWriteEnds) {
    struct Case {
        const char* name;
        std::function<void(SimulatedAppRig&)> prepare;
        const char* kind;
        QString text;
    };
    const Case cases[] = {
        {"accepted", [](SimulatedAppRig&) {}, "information",
         QStringLiteral("参数写入正常结束。\n陷波滤波器１频率：600 Hz\n陷波滤波器１衰减量：12 dB")},
        {"refused", [](SimulatedAppRig& r) { r.amp.Config().lockParams = true; }, "warning",
         BoxText(kMsgWriteLocked)},
        {"no reply", [](SimulatedAppRig& r) { r.port.onWrite = nullptr; }, "warning", BoxText(kMsgTimeout)},
        {"port fails", [](SimulatedAppRig& r) { r.port.failOpen = true; }, "warning",
         BoxText(kMsgPortOpenFailed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedAppRig rig{ampsim::AmpConfig{}};
        ASSERT_TRUE(rig.Analyse());
        WorkbenchWindow& wb = OpenWorkbench(rig.Window());
        ASSERT_TRUE(wb.writeButton->isEnabled());
        c.prepare(rig);
        std::vector<bool> enabledWhileOpen;
        rig.app.prompts.whileOpen = [&] {
            enabledWhileOpen.push_back(wb.writeButton->isEnabled());
            QCoreApplication::processEvents();
        };
        wb.notchChoice->setCurrentIndex(0);
        wb.frequencySpin->setValue(600);
        wb.depthSpin->setValue(12);
        wb.writeButton->click();
        ASSERT_TRUE(rig.RunToIdle());
        ASSERT_EQ(rig.app.prompts.shown.size(), 1u);
        EXPECT_EQ(rig.app.prompts.shown[0].kind, c.kind);
        EXPECT_EQ(rig.app.prompts.shown[0].text, c.text);
        EXPECT_EQ(enabledWhileOpen, std::vector<bool>{false});
        EXPECT_TRUE(wb.writeButton->isEnabled());
    }
}

// The operator's case: a write through a device that is not there. The box names it, and the
// button is back for the next try.
TEST(Workbench, WriteThroughAMissingDeviceNamesItAndTheButtonComesBack) {
    TempDir devices;
    const std::string missing = devices / "ttyUSB0";
    AppRig rig(missing);
    rig.prompts.openNames = {QString::fromStdString(Saved(rig.dir, "before.bod", PlantFile(250, 500)))};
    rig.form->openResult();
    WorkbenchWindow& wb = OpenWorkbench(*rig.form);
    ASSERT_TRUE(wb.writeButton->isEnabled());
    wb.writeButton->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].text.toStdString(),
              "通信端口无法打开。\n①Parm Tool跟踪或者监视2使用中。\n②伺服放大器的电源可能没有接通。\n" +
                  missing + ": " + std::strerror(ENOENT));
    EXPECT_TRUE(wb.writeButton->isEnabled());
}

TEST(WorkbenchPlacement, BesideTheMainWindowWithinTheScreen) {
    const QSize wanted(1070, 715), minimum(830, 560);
    const struct {
        const char* name;
        QRect available, main, workbench;
        QPoint mainTo;
    } cases[] = {
        {"1600 x 900, main at the left", {0, 0, 1600, 870}, {0, 0, 740, 490}, {740, 0, 860, 715}, {0, 0}},
        {"1600 x 900, main at the right", {0, 0, 1600, 870}, {860, 0, 740, 490}, {0, 0, 860, 715}, {860, 0}},
        {"1600 x 900, main low", {0, 0, 1600, 870}, {0, 380, 740, 490}, {740, 155, 860, 715}, {0, 380}},
        {"1600 x 900, main in the middle",
         {0, 0, 1600, 870},
         {430, 190, 740, 490},
         {740, 155, 860, 715},
         {0, 190}},
        {"1600 x 900, main right of the middle",
         {0, 0, 1600, 870},
         {700, 190, 740, 490},
         {0, 155, 860, 715},
         {860, 190}},
        {"1920 x 1080, room on the left only",
         {0, 0, 1920, 1050},
         {1000, 300, 740, 490},
         {0, 300, 1000, 715},
         {1000, 300}},
        {"2560 x 1440, main in the middle",
         {0, 0, 2560, 1410},
         {910, 460, 740, 490},
         {1650, 460, 910, 715},
         {910, 460}},
        {"1440 x 900, main at the left", {0, 0, 1440, 870}, {0, 0, 740, 490}, {610, 0, 830, 715}, {0, 0}},
        {"1440 x 900, main right of the middle",
         {0, 0, 1440, 870},
         {600, 200, 740, 490},
         {0, 155, 830, 715},
         {600, 200}},
        {"1024 x 768", {0, 0, 1024, 738}, {0, 0, 740, 490}, {194, 0, 830, 715}, {0, 0}},
        {"800 x 600, smaller than the least", {0, 0, 800, 570}, {0, 0, 740, 490}, {0, 0, 830, 570}, {0, 0}},
        {"second screen to the right",
         {1920, 0, 1600, 870},
         {1920, 0, 740, 490},
         {2660, 0, 860, 715},
         {1920, 0}},
    };
    for (const auto& c : cases) {
        const WorkbenchPlace place = PlaceWorkbench(c.available, c.main, wanted, minimum);
        EXPECT_EQ(place.workbench, c.workbench) << c.name;
        EXPECT_EQ(place.main, c.mainTo) << c.name;
    }
}

// The trial's hostile file: the bundled sample's .bod with the gain of each of its 168 points
// (the end marker's too) overwritten. vexolan-cli compare draws it with the workbench's widget
// and must end, within a minute on a loaded machine; it never did. The workbench takes it.
TEST(Workbench, CurvesOfValuesNoMeasurementGivesEndQuickly) {
    AppRig rig;
    const std::string sample = rig.dir / "sample.bod";
    Cli compute({"compute", VX_SOURCE_DIR "/samples/example-samples.csv", "-o", sample});
    ASSERT_EQ(compute.Finish(kLongWaitMs), 0) << compute.err;
    BodFile file;
    std::time_t mtime = 0;
    std::string error;
    ASSERT_EQ(ReadBodFile(sample, file, mtime, error), ReadError::None) << error;
    ASSERT_EQ(PlottedCount(file.points), 167);
    QStringList hostile;
    for (const double gain : {1e300, 1e308, -1e308}) {
        BodFile bad = file;
        for (int k = 0; k < 168; ++k) bad.points[static_cast<std::size_t>(k)].gain = gain;
        const std::string path = Saved(rig.dir, "bad" + std::to_string(hostile.size()) + ".bod", bad);
        hostile << QString::fromStdString(path);
        for (const char* chart : {"c.svg", "c.png", "c.pdf"}) {
            SCOPED_TRACE(std::to_string(gain) + " " + chart);
            std::filesystem::remove(rig.dir / chart);
            Cli compare({"compare", path, "-o", rig.dir / chart});
            ASSERT_EQ(compare.Finish(kLongWaitMs), 0) << "did not end in time, or failed: " << compare.err;
            EXPECT_GT(std::filesystem::file_size(rig.dir / chart), 0u);
        }
    }
    WorkbenchWindow& wb = OpenWorkbench(*rig.form);
    rig.prompts.curveNames = {hostile};
    wb.addButton->click();
    EXPECT_TRUE(rig.prompts.shown.empty());
    EXPECT_EQ(EntryNames(wb), (std::vector<std::string>{"bad0.bod", "bad1.bod", "bad2.bod"}));
    // No gain to draw: the gain pane shows its range for none.
    EXPECT_EQ(wb.plot->fittedValues(PlotPane::Gain), (ValueRange{-40, 40}));
}

class WorkbenchAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<Process>(VX_AMPSIM, std::vector<std::string>{});
        const auto path = sim_->ReadLine(20000);
        ASSERT_TRUE(path && path->rfind("/dev/", 0) == 0) << path.value_or("(nothing)");
        // The longest time-out but one: no case here is about a time-out.
        rig_ = std::make_unique<AppRig>(
            *path, "line1\r\nline2\r\nVEL, COM1,38400,2,5000ms,8,2,0,0\r\nampid=01,ampname=SIM\r\n");
        rig_->form->show();
    }

    bool WaitIdle() {
        const bool idle = QTest::qWaitFor(
            [&] {
                MainWindow& w = *rig_->form;
                return w.linkIdle() && !w.serialPort().IsOpen();
            },
            kLongWaitMs);
        // The window looks at the link once its handlers have returned.
        QCoreApplication::processEvents();
        return idle;
    }
    void Analyse() {
        MainWindow& w = *rig_->form;
        int completed = 0;
        const auto c = QObject::connect(&w, &MainWindow::resultChanged, [&] { ++completed; });
        w.startOrStop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed > 0; }, kLongWaitMs))
            << "no result; shown: "
            << (rig_->prompts.shown.empty() ? "" : rig_->prompts.shown[0].text.toStdString());
        QObject::disconnect(c);
        ASSERT_TRUE(WaitIdle());
    }
    // The plotted point nearest 500 Hz over log frequency, where the plant has its resonance.
    int ResonanceIndex() {
        const BodeResultSet& r = rig_->form->shownResult().result;
        std::vector<double> hz;
        for (int k = 0; k <= r.lastPlottedIndex; ++k) hz.push_back(r.plottedPoints[k].frequency);
        return NearestIndex(hz, 500);
    }

    std::unique_ptr<Process> sim_;
    std::unique_ptr<AppRig> rig_;
};

TEST_F(WorkbenchAnalysis, CursorToResonanceAndWhatWaitsForTheAnalysis) {
    MainWindow& w = *rig_->form;
    WorkbenchWindow& wb = OpenWorkbench(w);
    EXPECT_FALSE(Child<QAction>(w, "resonanceCursorAction")->isEnabled());
    EXPECT_FALSE(wb.writeButton->isEnabled());
    ASSERT_NO_FATAL_FAILURE(Analyse());
    EXPECT_TRUE(Child<QAction>(w, "resonanceCursorAction")->isEnabled());
    EXPECT_TRUE(wb.writeButton->isEnabled());
    const int expected = ResonanceIndex();
    EXPECT_EQ(w.shownResult().result.plottedPoints[expected].frequency, 500.0);
    Child<QAction>(w, "resonanceCursorAction")->trigger();
    EXPECT_EQ(w.cursorIndex(), expected);
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text(), QStringLiteral("500.0"));
    EXPECT_TRUE(rig_->prompts.shown.empty());

    // While the next analysis runs neither the menu item nor the workbench's write can be used.
    Child<QScrollBar>(w, "cursorScrollBar")->setValue(0);
    w.startOrStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wb.writeButton->isEnabled(); }, kLongWaitMs));
    EXPECT_TRUE(w.analysisRunning());
    EXPECT_FALSE(Child<QAction>(w, "resonanceCursorAction")->isEnabled());
    Child<QAction>(w, "resonanceCursorAction")->trigger();
    wb.writeNotch();
    EXPECT_EQ(w.cursorIndex(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wb.writeButton->isEnabled(); }, kLongWaitMs));
    EXPECT_TRUE(Child<QAction>(w, "resonanceCursorAction")->isEnabled());
    EXPECT_TRUE(rig_->prompts.shown.empty());
    const std::string params = sim_->Command("params");
    EXPECT_NE(params.find("notch1=off depth1=20dB(default) notch2=off"), std::string::npos) << params;
}

TEST_F(WorkbenchAnalysis, NotchWriteThenTheSecondAnalysisShowsTheResonanceReduced) {
    MainWindow& w = *rig_->form;
    ASSERT_NO_FATAL_FAILURE(Analyse());
    const BodeResultSet first = w.shownResult().result;
    const int peak = ResonanceIndex();
    WorkbenchWindow& wb = OpenWorkbench(w);
    ASSERT_TRUE(wb.suggestion() && wb.suggestion()->notch1);
    EXPECT_EQ(wb.suggestion()->notch1->frequencyHz, 500);
    EXPECT_EQ(wb.frequencySpin->value(), 500);
    wb.keepAsReference();
    wb.depthSpin->setValue(20);
    // From this session's acquisition: as an analysis with the filter would show it.
    const auto preview = TracesOf(wb, TraceKind::NotchPreview);
    ASSERT_EQ(preview.size(), 1u);
    const std::vector<BodePoint> previewPoints = preview[0]->points;

    // Frequency, then depth, answered together in one box.
    wb.writeButton->click();
    EXPECT_FALSE(wb.writeButton->isEnabled());
    EXPECT_FALSE(w.linkIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig_->prompts.shown.empty(); }, kLongWaitMs));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(wb.writeButton->isEnabled());
    ASSERT_EQ(rig_->prompts.shown.size(), 1u);
    EXPECT_EQ(rig_->prompts.shown[0].kind, "information");
    EXPECT_EQ(rig_->prompts.shown[0].text,
              QStringLiteral("参数写入正常结束。\n陷波滤波器１频率：500 Hz\n陷波滤波器１衰减量：20 dB"));
    const std::string params = sim_->Command("params");
    EXPECT_NE(params.find("notch1=500Hz depth1=20dB"), std::string::npos) << params;
    rig_->prompts.shown.clear();

    // The notch filter valid, as the manual has the operator set it for the check: the tuning
    // then knows the written notch acted.
    Child<TwoChoiceGroup>(w, "notchGroup")->setChoice(1);
    ASSERT_NO_FATAL_FAILURE(Analyse());
    const BodeResultSet& second = w.shownResult().result;
    EXPECT_EQ(EntryNames(wb), (std::vector<std::string>{"基准（调整前）", "当前结果"}));
    // The main chart's curves, dotted beside the accurate responses when asked for.
    wb.mainCurvesBox->setChecked(true);
    const auto results = TracesOf(wb, TraceKind::Result);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]->points[peak].gain, first.plottedPoints[peak].gain);
    EXPECT_EQ(results[1]->points[peak].gain, second.plottedPoints[peak].gain);
    wb.mainCurvesBox->setChecked(false);
    // The plotted 500 Hz point is the mean of the linear gains at 468.75, 500 and 531.25 Hz,
    // where the notch takes 15.81, 20 and 16.13 dB off the plant: worked by hand with the
    // plant's formula, 17.55 dB less. Far below, nothing changes.
    EXPECT_NEAR(first.plottedPoints[peak].gain - second.plottedPoints[peak].gain, 17.55, 1.0);
    EXPECT_NEAR(second.plottedPoints[10].gain, first.plottedPoints[10].gain, 0.2);
    // The preview made from the first acquisition foretold the second analysis's accurate
    // response.
    const auto accurate = TracesOf(wb, TraceKind::Accurate);
    ASSERT_EQ(accurate.size(), 2u);
    const std::vector<BodePoint> before = accurate[0]->points, after = accurate[1]->points;
    ASSERT_EQ(previewPoints.size(), after.size());
    for (std::size_t k = 0; k < after.size(); ++k)
        EXPECT_NEAR(previewPoints[k].gain, after[k].gain, 0.5) << previewPoints[k].frequency;
    wb.differenceBox->setChecked(true);
    const auto difference = TracesOf(wb, TraceKind::Difference);
    ASSERT_EQ(difference.size(), 1u);
    ASSERT_EQ(difference[0]->points.size(), after.size());
    for (std::size_t k = 0; k < after.size(); ++k)
        EXPECT_NEAR(difference[0]->points[k].gain, after[k].gain - before[k].gain, 1e-9);
    wb.differenceBox->setChecked(false);
    // The new result suggests no notch at 500 Hz any more.
    ASSERT_TRUE(wb.suggestion().has_value());
    EXPECT_FALSE(wb.suggestion()->notch1 && wb.suggestion()->notch1->frequencyHz == 500);

    wb.resize(1060, 680);
    wb.grab().save(QStringLiteral(VX_BINARY_DIR "/screenshot-workbench.png"));
}

TEST_F(WorkbenchAnalysis, RefusedFrequencyIsNotFollowedByTheDepth) {
    MainWindow& w = *rig_->form;
    ASSERT_NO_FATAL_FAILURE(Analyse());
    ASSERT_EQ(sim_->Command("lock on").rfind("ok", 0), 0u);
    WorkbenchWindow& wb = OpenWorkbench(w);
    wb.notchChoice->setCurrentIndex(1);
    wb.frequencySpin->setValue(700);
    wb.depthSpin->setValue(12);
    wb.writeButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig_->prompts.shown.empty(); }, kLongWaitMs));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return wb.writeButton->isEnabled(); }, kLongWaitMs));
    ASSERT_EQ(rig_->prompts.shown.size(), 1u);
    EXPECT_EQ(rig_->prompts.shown[0].kind, "warning");
    EXPECT_EQ(rig_->prompts.shown[0].text, BoxText(kMsgWriteLocked));
    const std::string stats = sim_->Command("stats");
    // An analysis is 30 requests (the identification read, then steps 0 to 28), then one write.
    EXPECT_NE(stats.find("requests=31 "), std::string::npos) << stats;
}

// The names the chart's legend shows, top to bottom.
QStringList LegendNames(const QCustomPlot& plot) {
    QStringList names;
    for (int i = 0; i < plot.legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot.legend->item(i)))
            names << item->plottable()->name();
    return names;
}

// The texts of the curve list and the peak table, which the shown-words check does not read.
std::vector<ShownText> ItemTexts(const WorkbenchWindow& wb) {
    std::vector<ShownText> texts;
    for (int i = 0; i < wb.entryList->count(); ++i)
        texts.push_back({"entryList", wb.entryList->item(i)->text()});
    for (int r = 0; r < wb.peakTable->rowCount(); ++r)
        for (int c = 0; c < wb.peakTable->columnCount(); ++c)
            if (const QTableWidgetItem* item = wb.peakTable->item(r, c))
                texts.push_back({"peakTable", item->text()});
    return texts;
}

class WorkbenchInEnglish : public InEnglish {};

// The trial's case in English: a reference kept, a 20 dB notch written, a second analysis with
// a deeper notch previewed, the difference and the main chart's curves shown, the mouse over the
// chart. Every text the workbench composes is English and fits its control.
TEST_F(WorkbenchInEnglish, ShowsItsResultPeaksSuggestionAndChartInEnglish) {
    SimulatedAppRig rig{ampsim::AmpConfig{}};
    ASSERT_NO_FATAL_FAILURE(ReferenceThenNotchedAnalysis(rig));
    MainWindow& w = rig.Window();
    WorkbenchWindow& wb = *w.workbench();
    wb.frequencySpin->setValue(500);
    wb.depthSpin->setValue(30);
    wb.differenceBox->setChecked(true);
    wb.mainCurvesBox->setChecked(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wb, kLongWaitMs));
    QCustomPlot* surface = wb.plot->plot();
    surface->replot(QCustomPlot::rpImmediateRefresh);
    const QRect gainRect = surface->axisRects().at(0)->rect();
    const QPoint at(static_cast<int>(std::lround(wb.plot->frequencyToPixel(500))), gainRect.center().y());
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(surface->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);

    ASSERT_GT(wb.peakTable->rowCount(), 0);
    EXPECT_TRUE(ChineseTexts(&wb).empty()) << Listed(ChineseTexts(&wb));
    std::vector<ShownText> chinese;
    for (const ShownText& t : ItemTexts(wb))
        if (FirstCjk(t.text.toStdString())) chinese.push_back(t);
    EXPECT_TRUE(chinese.empty()) << Listed(chinese);
    EXPECT_TRUE(ClippedTexts(&wb).empty()) << Listed(ClippedTexts(&wb));

    EXPECT_EQ(wb.windowTitle(), QStringLiteral("Tuning Workbench - Vexolan"));
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(R"(^Written: Notch filter 1 500 Hz, 20 dB \(\d\d-\d\d \d\d:\d\d\)$)"))
                    .match(wb.writtenLabel->text())
                    .hasMatch())
        << wb.writtenLabel->text().toStdString();
    EXPECT_TRUE(wb.suggestionLabel->text().startsWith(QStringLiteral("Suggested: notch filter 1 ")))
        << wb.suggestionLabel->text().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Frequency \d+\.\d Hz  \|  nearest point \(.+\): )"
                                                  R"(\d+\.\d Hz, -?\d+\.\d\d dB, -?\d+\.\d°$)"))
                    .match(wb.readoutLabel->text())
                    .hasMatch())
        << wb.readoutLabel->text().toStdString();
    EXPECT_EQ(EntryNames(wb), (std::vector<std::string>{"Reference (before)", "Current result"}));

    // The overlay's order: each result's accurate response then its curve, the difference, the
    // preview, then the keys of the marks.
    EXPECT_EQ(LegendNames(*surface),
              (QStringList{"Reference (before)", "Reference (before) (main chart curve)", "Current result",
                           "Current result (main chart curve)",
                           QStringLiteral("Current result \u2212 Reference (before)"),
                           "Current result notch 500 Hz/30 dB", "Resonance", "Anti-resonance"}));
    struct Axis {
        int pane;
        QCPAxis::AxisType type;
        const char* label;
    };
    const Axis axes[] = {
        {0, QCPAxis::atLeft, "Gain (dB)"},
        {1, QCPAxis::atLeft, "Phase (°)"},
        {1, QCPAxis::atBottom, "Frequency (Hz)"},
    };
    for (const Axis& a : axes)
        EXPECT_EQ(surface->axisRects().at(a.pane)->axis(a.type)->label(), QString::fromUtf8(a.label));
}

// An averaged file brings the coherence pane, the lowest, which then labels the frequencies.
TEST_F(WorkbenchInEnglish, CoherencePaneIsLabelledInEnglish) {
    AppRig rig;
    MainWindow& w = *rig.form;
    WorkbenchWindow& wb = OpenWorkbench(w);
    const BodFile plant = PlantFile(250, 500);
    QualityTable table;
    for (int k = 0; k < 100; ++k)
        table.push_back({plant.points[k].frequency, plant.points[k].gain, plant.points[k].phase, 0.9});
    std::string error;
    ASSERT_TRUE(WriteQualityTable(rig.dir / "averaged.csv", table, error)) << error;
    rig.prompts.curveNames = {QString::fromStdString(rig.dir / "averaged.csv")};
    wb.addButton->click();
    ASSERT_TRUE(wb.plot->coherenceShown());
    const QCPAxisRect* coherence = wb.plot->plot()->axisRects().at(2);
    EXPECT_EQ(coherence->axis(QCPAxis::atLeft)->label(), QStringLiteral("Coherence"));
    EXPECT_EQ(coherence->axis(QCPAxis::atBottom)->label(), QStringLiteral("Frequency (Hz)"));
    EXPECT_TRUE(wb.plot->plot()->axisRects().at(1)->axis(QCPAxis::atBottom)->label().isEmpty());
    EXPECT_EQ(wb.suggestionLabel->text(), QStringLiteral("No current result: analyse or open a file first."));
    EXPECT_EQ(wb.writtenLabel->text(), QStringLiteral("Written: none"));
    EXPECT_TRUE(ChineseTexts(&wb).empty()) << Listed(ChineseTexts(&wb));
}

}  // namespace
}  // namespace vx::test
