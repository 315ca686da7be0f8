// The window and the workbench tuning on the accurate response: the samples kept with a result,
// saved beside its .bod and taken back on opening; the resonance cursor, the suggestion, the
// preview and the notch write from the accurate response; the written settings recorded and
// taken into the next suggestion. Against the simulated amplifier in this process, on the
// virtual clock.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/acquisition.h"
#include "app/widgets.h"
#include "app/workbenchwindow.h"
#include "link/messages.h"
#include "tests/support/apprig.h"
#include "tests/support/tempdir.h"
#include "tools/ampsim/excitation.h"
#include "tools/ampsim/plant.h"
#include "workbench/overlayplot.h"

namespace vx::test {
namespace {

// A resonance that the main chart's curve, blending runs 0 and 1, shows near 220 Hz. Written
// notches act only in runs started with the notch filter valid.
ampsim::AmpConfig ResonanceAt200() {
    ampsim::AmpConfig config;
    config.plant.resonanceHz = 200;
    config.plant.antiResonanceHz = 120;
    config.notchFollowsMode = true;
    return config;
}

// The frequency of the plant's greatest (or least) gain between lo and hi, on a 0.01 Hz grid.
double PlantExtremeHz(const ampsim::PlantParams& plant, double lo, double hi, bool greatest) {
    double best = lo, bestGain = std::abs(ampsim::SystemResponse(plant, {}, lo));
    for (double hz = lo; hz <= hi; hz += 0.01) {
        const double g = std::abs(ampsim::SystemResponse(plant, {}, hz));
        if (greatest ? g > bestGain : g < bestGain) {
            best = hz;
            bestGain = g;
        }
    }
    return best;
}

double NotchDb(double hz, double notchHz, double depthDb) {
    return 20 * std::log10(std::abs(ampsim::NotchResponse({notchHz, depthDb}, hz)));
}

// The index of the frequency nearest `hz` over log frequency.
int NearestIndex(const std::vector<double>& hz, double target) {
    int best = 0;
    for (int k = 1; k < static_cast<int>(hz.size()); ++k)
        if (std::abs(std::log(hz[k] / target)) < std::abs(std::log(hz[best] / target))) best = k;
    return best;
}

std::vector<double> PlottedFrequencies(const BodeResultSet& r) {
    std::vector<double> hz;
    for (int k = 0; k <= r.lastPlottedIndex; ++k) hz.push_back(r.plottedPoints[k].frequency);
    return hz;
}

std::vector<const OverlayTrace*> TracesOf(const WorkbenchWindow& wb, TraceKind kind) {
    std::vector<const OverlayTrace*> out;
    for (const OverlayTrace& t : wb.plot->overlay().traces)
        if (t.kind == kind) out.push_back(&t);
    return out;
}

struct PeakRow {
    std::string kind;
    double hz;
};
std::vector<PeakRow> PeakRows(const WorkbenchWindow& wb) {
    std::vector<PeakRow> rows;
    for (int r = 0; r < wb.peakTable->rowCount(); ++r)
        rows.push_back(
            {wb.peakTable->item(r, 1)->text().toStdString(), wb.peakTable->item(r, 2)->text().toDouble()});
    return rows;
}

WorkbenchWindow& OpenWorkbench(MainWindow& w) {
    Child<QAction>(w, "workbenchAction")->trigger();
    EXPECT_NE(w.workbench(), nullptr);
    return *w.workbench();
}

// The written-settings file's lines, read here on their own: device, station, parameter ->
// value; each time must be an ISO 8601 UTC time.
std::map<std::string, std::string> WrittenLines(const std::string& configHome) {
    std::map<std::string, std::string> lines;
    std::istringstream in(Slurp(configHome + "/vexolan/written-settings.tsv"));
    const std::regex line(R"(([^\t]+)\t(\d+)\t([a-z0-9-]+)\t([0-9.]+)\t\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(text, m, line)) << text;
        if (!m.empty()) lines[m[1].str() + " " + m[2].str() + " " + m[3].str()] = m[4].str();
    }
    return lines;
}

// The samples of an analysis of `plant`, as the simulator records them.
AcquisitionBuffer SamplesOf(const ampsim::PlantParams& plant) {
    AcquisitionBuffer samples{};
    for (int r = 0; r < 3; ++r) {
        const auto run = ampsim::GenerateRun(plant, {}, r, 50);
        for (int k = 0; k < 128; ++k) {
            samples[k][3 * r] = k;
            samples[k][3 * r + 1] = run.response[k];
            samples[k][3 * r + 2] = run.excitation[k];
        }
    }
    return samples;
}

TEST(AccurateTuning, NotchAt200HzFromTheWorkbenchThenTheSecondAnalysis) {
    const ampsim::AmpConfig config = ResonanceAt200();
    SimulatedAppRig rig(config);
    MainWindow& w = rig.Window();
    ASSERT_TRUE(rig.Analyse());
    ASSERT_EQ(w.shownResult().samples.size(), 1u);
    EXPECT_TRUE(rig.app.prompts.shown.empty());

    // The cursor goes to the plotted point nearest the plant's gain maximum (200.55 Hz), not to
    // the curve's own peak.
    const double resonanceHz = PlantExtremeHz(config.plant, 150, 250, true);
    const double antiResonanceHz = PlantExtremeHz(config.plant, 100, 140, false);
    const BodeResultSet first = w.shownResult().result;
    const std::vector<double> hz = PlottedFrequencies(first);
    const int expected = NearestIndex(hz, resonanceHz);
    int curvePeak = -1;
    for (int k = 0; k <= first.lastPlottedIndex; ++k)
        if (hz[k] > 150 && hz[k] < 300 &&
            (curvePeak < 0 || first.plottedPoints[k].gain > first.plottedPoints[curvePeak].gain))
            curvePeak = k;
    ASSERT_GT(hz[curvePeak], 210) << "the curve's peak is where the blend puts it";
    Child<QAction>(w, "resonanceCursorAction")->trigger();
    EXPECT_EQ(w.cursorIndex(), expected);

    // The workbench shows the accurate response alone, its peaks those of the plant.
    WorkbenchWindow& wb = OpenWorkbench(w);
    ASSERT_TRUE(wb.suggestion() && wb.suggestion()->notch1);
    EXPECT_EQ(wb.suggestion()->notch1->frequencyHz, 200);
    EXPECT_FALSE(wb.suggestion()->notch2);
    EXPECT_EQ(wb.frequencySpin->value(), 200);
    const int depth = wb.depthSpin->value();
    EXPECT_GT(depth, 20);
    const auto accurate = TracesOf(wb, TraceKind::Accurate);
    ASSERT_EQ(accurate.size(), 1u);
    EXPECT_EQ(accurate[0]->name, "当前结果");
    EXPECT_TRUE(TracesOf(wb, TraceKind::Result).empty());
    const std::vector<PeakRow> peaks = PeakRows(wb);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].kind, "共振");
    EXPECT_NEAR(peaks[0].hz, resonanceHz, 1.0);
    EXPECT_EQ(peaks[1].kind, "反共振");
    EXPECT_NEAR(peaks[1].hz, antiResonanceHz, 1.0);
    EXPECT_TRUE(wb.suggestionLabel->text().contains(QStringLiteral("陷波滤波器１ 200 Hz")));
    EXPECT_EQ(wb.writtenLabel->text(), QStringLiteral("已写入：无"));
    EXPECT_EQ(wb.writtenLabel->toolTip(), QStringLiteral("写入到 COM1（/dev/ttyVX0）站号 01 的设定"));

    // The main chart's curve beside it, dotted, on demand; its peaks are not listed.
    wb.mainCurvesBox->setChecked(true);
    const auto curves = TracesOf(wb, TraceKind::Result);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0]->name, "当前结果（主图曲线）");
    EXPECT_EQ(curves[0]->line, TraceLine::Dotted);
    ASSERT_EQ(curves[0]->points.size(), hz.size());
    for (std::size_t k = 0; k < hz.size(); ++k)
        EXPECT_EQ(curves[0]->points[k].gain, first.plottedPoints[k].gain);
    EXPECT_EQ(wb.peakTable->rowCount(), 2);
    wb.mainCurvesBox->setChecked(false);
    EXPECT_TRUE(TracesOf(wb, TraceKind::Result).empty());

    // Nothing acts in this measurement: the preview adds the notch to each point.
    const auto shown = TracesOf(wb, TraceKind::Accurate);
    const auto preview = TracesOf(wb, TraceKind::NotchPreview);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(preview.size(), 1u);
    ASSERT_EQ(preview[0]->points.size(), shown[0]->points.size());
    for (std::size_t k = 0; k < preview[0]->points.size(); ++k) {
        const BodePoint& p = shown[0]->points[k];
        EXPECT_NEAR(preview[0]->points[k].gain - p.gain, NotchDb(p.frequency, 200, depth), 1e-6)
            << p.frequency;
    }

    // Written from the workbench: the accurate frequency, then the depth; both recorded and
    // answered in one box.
    wb.keepAsReference();
    wb.writeButton->click();
    ASSERT_TRUE(rig.RunToIdle());
    ASSERT_EQ(rig.app.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.app.prompts.shown[0].kind, "information");
    EXPECT_EQ(
        rig.app.prompts.shown[0].text,
        QStringLiteral("参数写入正常结束。\n陷波滤波器１频率：200 Hz\n陷波滤波器１衰减量：%1 dB").arg(depth));
    EXPECT_EQ(rig.amp.StationParameters().notchFreq[0], 20);  // tens of Hz
    EXPECT_EQ(rig.amp.StationParameters().notchDepth[0], depth);
    EXPECT_EQ(WrittenLines(rig.app.dir / "config"),
              (std::map<std::string, std::string>{{"/dev/ttyVX0 1 notch1-freq", "200"},
                                                  {"/dev/ttyVX0 1 notch1-depth", std::to_string(depth)}}));
    EXPECT_TRUE(wb.writtenLabel->text().contains(QStringLiteral("陷波滤波器１ 200 Hz，%1 dB（").arg(depth)))
        << wb.writtenLabel->text().toStdString();
    EXPECT_TRUE(wb.writeButton->isEnabled());
    rig.app.prompts.shown.clear();

    // The second analysis with the notch filter valid: the resonance down by the notch at each
    // bin, and no new notch over it.
    Child<TwoChoiceGroup>(w, "notchGroup")->setChoice(1);
    ASSERT_TRUE(rig.Analyse());
    EXPECT_TRUE(rig.app.prompts.shown.empty());
    EXPECT_EQ(w.shownResult().written.notches[0].frequencyHz, 200);
    const auto both = TracesOf(wb, TraceKind::Accurate);
    ASSERT_EQ(both.size(), 2u);
    const std::vector<BodePoint> before = both[0]->points;
    const std::vector<BodePoint> after = both[1]->points;
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        EXPECT_NEAR(after[k].gain - before[k].gain, NotchDb(after[k].frequency, 200, depth), 0.5)
            << after[k].frequency;
    }
    ASSERT_TRUE(wb.suggestion().has_value());
    EXPECT_FALSE(wb.suggestion()->notch1);
    EXPECT_FALSE(wb.suggestion()->notch2);
    EXPECT_TRUE(wb.suggestionLabel->text().contains(QStringLiteral("陷波滤波器１ 使用中")));

    // The notch in use is where the fields start; the preview replaces it rather than adding
    // another: 10 dB in place of the written depth.
    EXPECT_EQ(wb.frequencySpin->value(), 200);
    EXPECT_EQ(wb.depthSpin->value(), depth);
    EXPECT_TRUE(TracesOf(wb, TraceKind::NotchPreview).empty());
    wb.depthSpin->setValue(10);
    const auto replaced = TracesOf(wb, TraceKind::NotchPreview);
    ASSERT_EQ(replaced.size(), 1u);
    ASSERT_EQ(replaced[0]->points.size(), after.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        const double f = after[k].frequency;
        EXPECT_NEAR(replaced[0]->points[k].gain - after[k].gain, NotchDb(f, 200, 10) - NotchDb(f, 200, depth),
                    1e-6)
            << f;
    }
}

TEST(AccurateTuning, SavedWithItsSamplesAndOpenedWithThem) {
    SimulatedAppRig rig(ResonanceAt200());
    MainWindow& w = rig.Window();
    ASSERT_TRUE(rig.Analyse());
    const std::vector<AcquisitionBuffer> samples = w.shownResult().samples;
    const BodeResultSet analysed = w.shownResult().result;
    Child<QAction>(w, "resonanceCursorAction")->trigger();
    const int resonance = w.cursorIndex();

    TempDir out;
    rig.app.prompts.saveNames = {QString::fromStdString(out / "axis.bod"),
                                 QString::fromStdString(out / "axis.csv")};
    EXPECT_EQ(w.saveResult(), SaveResult::Saved);
    EXPECT_EQ(w.saveResult(), SaveResult::Saved);
    EXPECT_TRUE(rig.app.prompts.shown.empty());
    // The export has no samples beside it.
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(out.path)) files.insert(e.path().filename());
    EXPECT_EQ(files, (std::set<std::string>{"axis.bod", "axis.samples.csv", "axis.csv"}));
    EXPECT_EQ(std::filesystem::file_size(out / "axis.bod"), 4628u);
    std::vector<AcquisitionBuffer> table;
    std::string error;
    ASSERT_TRUE(ParseAcquisitionTables(Slurp(out / "axis.samples.csv"), table, error)) << error;
    EXPECT_EQ(table, samples);

    // Opened in a window of its own: the samples come along, the workbench tunes on them.
    AppRig other;
    MainWindow& o = *other.form;
    other.prompts.openNames = {QString::fromStdString(out / "axis.bod")};
    o.openResult();
    EXPECT_TRUE(other.prompts.shown.empty());
    EXPECT_EQ(o.shownResult().samples, samples);
    EXPECT_EQ(o.shownResult().result.plottedPoints, analysed.plottedPoints);
    Child<QAction>(o, "resonanceCursorAction")->trigger();
    EXPECT_EQ(o.cursorIndex(), resonance);
    WorkbenchWindow& wb = OpenWorkbench(o);
    EXPECT_EQ(TracesOf(wb, TraceKind::Accurate).size(), 1u);
    ASSERT_TRUE(wb.suggestion() && wb.suggestion()->notch1);
    EXPECT_EQ(wb.suggestion()->notch1->frequencyHz, 200);
    // The readout finds the accurate response's points: run 1's bins, 3.9 Hz apart. The mouse
    // on the curve at 200 Hz.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wb));
    const auto shown = TracesOf(wb, TraceKind::Accurate);
    ASSERT_EQ(shown.size(), 1u);
    std::vector<double> bins;
    for (const BodePoint& p : shown[0]->points) bins.push_back(p.frequency);
    const BodePoint& on = shown[0]->points[static_cast<std::size_t>(NearestIndex(bins, 200))];
    const QPoint at(static_cast<int>(std::lround(wb.plot->frequencyToPixel(on.frequency))),
                    static_cast<int>(std::lround(
                        wb.plot->plot()->axisRects().at(0)->axis(QCPAxis::atLeft)->coordToPixel(on.gain))));
    PlotReadout r;
    ASSERT_TRUE(wb.plot->readoutAt(wb.plot->plot()->mapTo(wb.plot, at), r));
    ASSERT_GE(r.trace, 0);
    EXPECT_EQ(wb.plot->overlay().traces[static_cast<std::size_t>(r.trace)].kind, TraceKind::Accurate);
    EXPECT_NEAR(r.nearest.frequency, 200, 2.0);

    // Added to the workbench, it is an accurate response too.
    other.prompts.curveNames = {QString::fromStdString(out / "axis.bod")};
    wb.addButton->click();
    EXPECT_TRUE(other.prompts.shown.empty());
    EXPECT_EQ(TracesOf(wb, TraceKind::Accurate).size(), 2u);
}

TEST(AccurateTuning, SamplesBesideThatAreNotTheResultsAreNotTaken) {
    SimulatedAppRig rig(ResonanceAt200());
    MainWindow& w = rig.Window();
    ASSERT_TRUE(rig.Analyse());
    const AcquisitionBuffer own = w.shownResult().samples.at(0);
    TempDir out;
    rig.app.prompts.saveNames = {QString::fromStdString(out / "axis.bod")};
    ASSERT_EQ(w.saveResult(), SaveResult::Saved);
    const std::string samplesPath = out / "axis.samples.csv";

    AcquisitionBuffer countOff = own;
    countOff[100][4] += 1;  // one response sample of run 1
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* told;  // none, another, unreadable
        const char* reason;
    };
    const Case cases[] = {
        {"another plant's", [&] { WriteText(samplesPath, FormatAcquisitionTable(SamplesOf({}))); }, "another",
         ""},
        {"a count off", [&] { WriteText(samplesPath, FormatAcquisitionTable(countOff)); }, "another", ""},
        {"not a table", [&] { WriteText(samplesPath, "1,2,3\n"); }, "unreadable", "line 1"},
        {"a folder", [&] { std::filesystem::create_directory(samplesPath); }, "unreadable", "Is a directory"},
        {"none", [] {}, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(samplesPath);
        c.make();
        AppRig other;
        other.prompts.openNames = {QString::fromStdString(out / "axis.bod")};
        other.form->openResult();
        EXPECT_EQ(other.Caption(), "Vexolan - axis.bod");
        EXPECT_TRUE(other.form->shownResult().samples.empty());
        if (!c.told) {
            EXPECT_TRUE(other.prompts.shown.empty());
        } else {
            ASSERT_EQ(other.prompts.shown.size(), 1u);
            const Shown& s = other.prompts.shown[0];
            EXPECT_EQ(s.kind, "warning");
            EXPECT_EQ(s.title, QStringLiteral("警告"));
            if (std::string(c.told) == "another") {
                EXPECT_EQ(s.text, QStringLiteral("旁边的采样文件不属于此结果，未采用。\n") +
                                      QString::fromStdString(samplesPath));
            } else {
                EXPECT_TRUE(s.text.startsWith(QStringLiteral("旁边的采样文件无法读取，未采用。\n")));
                EXPECT_TRUE(s.text.contains(QString::fromStdString(samplesPath))) << s.text.toStdString();
                EXPECT_TRUE(s.text.contains(QString::fromUtf8(c.reason))) << s.text.toStdString();
            }
        }
        // Without samples the workbench shows the file's curve as before.
        WorkbenchWindow& wb = OpenWorkbench(*other.form);
        EXPECT_TRUE(TracesOf(wb, TraceKind::Accurate).empty());
        EXPECT_EQ(TracesOf(wb, TraceKind::Result).size(), 1u);
    }
}

TEST(AccurateTuning, SamplesThatCannotBeWrittenAreToldAndTheBodStays) {
    SimulatedAppRig rig(ResonanceAt200());
    MainWindow& w = rig.Window();
    ASSERT_TRUE(rig.Analyse());
    TempDir out;
    std::filesystem::create_directory(out / "axis.samples.csv");
    rig.app.prompts.saveNames = {QString::fromStdString(out / "axis.bod")};
    EXPECT_EQ(w.saveResult(), SaveResult::Saved);
    ASSERT_EQ(rig.app.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.app.prompts.shown[0].kind, "error");
    EXPECT_EQ(rig.app.prompts.shown[0].text,
              QStringLiteral("不能创建文件 ") + QString::fromStdString(out / "axis.samples.csv") +
                  QStringLiteral(".\n") + QString::fromUtf8(std::strerror(EISDIR)));
    EXPECT_EQ(std::filesystem::file_size(out / "axis.bod"), 4628u);
    EXPECT_EQ(rig.app.Caption(), "Vexolan - axis.bod");
    EXPECT_FALSE(w.shownResult().unsaved);
}

// The main window's two write buttons: what the amplifier got is recorded, as it got it.
TEST(AccurateTuning, WritesOfTheMainWindowAreRecorded) {
    SimulatedAppRig rig(ResonanceAt200());
    MainWindow& w = rig.Window();
    ASSERT_TRUE(rig.Analyse());
    WorkbenchWindow& wb = OpenWorkbench(w);
    const BodeResultSet& r = w.shownResult().result;
    const int at200 = NearestIndex(PlottedFrequencies(r), 200);  // 199.2 Hz
    const int at503 = NearestIndex(PlottedFrequencies(r), 503);  // 500 Hz
    struct Case {
        int target;  // the frequency list's position; -1: the depth's second entry
        int point;
        const char* line;
        const char* value;
        const char* answer;  // after "参数写入正常结束。"
    };
    const Case cases[] = {
        {1, at503, "notch2-freq", "500", "陷波滤波器２频率：500 Hz"},
        {4, at200, "antires2", "199.2", "反共振频率２：199.2 Hz"},
        {0, at200, "notch1-freq", "200", "陷波滤波器１频率：200 Hz"},
        {-1, 0, "notch2-depth", "12", "陷波滤波器２衰减量：12 dB"},
    };
    std::map<std::string, std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        rig.app.prompts.shown.clear();
        if (c.target >= 0) {
            Child<QScrollBar>(w, "cursorScrollBar")->setValue(c.point);
            Child<QComboBox>(w, "frequencyTarget")->setCurrentIndex(c.target);
            Child<TwoLineButton>(w, "frequencyWriteButton")->click();
        } else {
            Child<QComboBox>(w, "depthTarget")->setCurrentIndex(1);
            Child<ClampedSpinBox>(w, "depthSpin")->setClampedValue(12);
            Child<QPushButton>(w, "depthWriteButton")->click();
        }
        ASSERT_TRUE(rig.RunToIdle());
        ASSERT_EQ(rig.app.prompts.shown.size(), 1u);
        EXPECT_EQ(rig.app.prompts.shown[0].text,
                  QStringLiteral("参数写入正常结束。\n") + QString::fromUtf8(c.answer));
        expected[std::string("/dev/ttyVX0 1 ") + c.line] = c.value;
        EXPECT_EQ(WrittenLines(rig.app.dir / "config"), expected);
    }
    const ampsim::Parameters& p = rig.amp.StationParameters();
    EXPECT_EQ(p.notchFreq, (std::array<int, 2>{20, 50}));
    EXPECT_EQ(p.notchDepth[1], 12);
    EXPECT_EQ(p.antiResonance[2], 1992);  // tenths of Hz
    const QString written = wb.writtenLabel->text();
    for (const char* part :
         {"陷波滤波器１ 200 Hz（", "陷波滤波器２ 500 Hz，12 dB（", "反共振频率２ 199.2 Hz（"})
        EXPECT_TRUE(written.contains(QString::fromUtf8(part))) << written.toStdString();
}

// A written-settings file that cannot be made: the notch write goes through, and the operator
// hears of it once.
TEST(AccurateTuning, AWriteThatCannotBeRecordedIsToldOnce) {
    SimulatedAppRig rig(ResonanceAt200());
    MainWindow& w = rig.Window();
    ASSERT_TRUE(rig.Analyse());
    WorkbenchWindow& wb = OpenWorkbench(w);
    WriteText(rig.app.dir / "blocked", "");
    ScratchConfigHome blocked(rig.app.dir / "blocked");
    wb.writeButton->click();
    ASSERT_TRUE(rig.RunToIdle());
    std::vector<std::string> kinds;
    for (const Shown& s : rig.app.prompts.shown) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"information", "warning"}));
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_TRUE(
        rig.app.prompts.shown[1].text.startsWith(QStringLiteral("参数已写入，但写入的设定无法记录。\n")));
    EXPECT_TRUE(rig.app.prompts.shown[1].text.contains(QStringLiteral("Not a directory")))
        << rig.app.prompts.shown[1].text.toStdString();
    EXPECT_EQ(rig.amp.StationParameters().notchFreq[0], 20);
    EXPECT_EQ(rig.amp.StationParameters().notchDepth[0], wb.depthSpin->value());
    EXPECT_EQ(wb.writtenLabel->text(), QStringLiteral("已写入：无"));
}

// A depth the amplifier refuses after it took the frequency: the frequency's answer first, then
// the refusal.
TEST(AccurateTuning, ARefusedDepthFollowsTheAnswerToItsFrequency) {
    SimulatedAppRig rig(ResonanceAt200());
    MainWindow& w = rig.Window();
    ASSERT_TRUE(rig.Analyse());
    ASSERT_TRUE(w.writeNotch(DepthParameter::Notch2, 700, 41));  // the amplifier takes 0..40 dB
    ASSERT_TRUE(rig.RunToIdle());
    ASSERT_EQ(rig.app.prompts.shown.size(), 2u);
    EXPECT_EQ(rig.app.prompts.shown[0].kind, "information");
    EXPECT_EQ(rig.app.prompts.shown[0].text, QStringLiteral("参数写入正常结束。\n陷波滤波器２频率：700 Hz"));
    EXPECT_EQ(rig.app.prompts.shown[1].kind, "warning");
    EXPECT_EQ(rig.app.prompts.shown[1].text, BoxText(kMsgWriteRange));
    EXPECT_EQ(rig.amp.StationParameters().notchFreq[1], 70);  // tens of Hz
    EXPECT_EQ(WrittenLines(rig.app.dir / "config"),
              (std::map<std::string, std::string>{{"/dev/ttyVX0 1 notch2-freq", "700"}}));
    EXPECT_TRUE(w.linkIdle());
}

// The depth follows only a frequency the amplifier took; any other end of the frequency's write
// is told once and sends nothing more.
TEST(AccurateTuning, TheDepthFollowsOnlyAFrequencyTheAmplifierTook) {
    struct Case {
        const char* name;
        const char* fault;    // of the simulator; "line" for a line error instead of the reply
        const char* warning;  // nullptr: taken
    };
    const Case cases[] = {
        {"taken", "", nullptr},
        {"out of range", "range@write", kMsgWriteRange},
        {"not writable", "lock@write", kMsgWriteLocked},
        {"no reply", "none@write", kMsgTimeout},
        {"too long", "long@write", kMsgWrongLength},
        {"line error", "line", kMsgLineError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedAppRig rig(ResonanceAt200());
        MainWindow& w = rig.Window();
        const int depthBefore = rig.amp.StationParameters().notchDepth[1];
        ASSERT_NE(depthBefore, 12);
        if (std::string(c.fault) == "line") {
            auto answer = rig.port.onWrite;
            rig.port.onWrite = [&rig, answer, first = true](const Bytes& request) mutable {
                if (!std::exchange(first, false)) return answer(request);
                rig.clock.Post([&rig] { rig.port.LineError(); });
            };
        } else if (*c.fault) {
            ampsim::FaultSpec f;
            std::string error;
            ASSERT_TRUE(ampsim::ParseFault(c.fault, f, error)) << error;
            rig.amp.Faults().Add(f);
        }
        ASSERT_TRUE(w.writeNotch(DepthParameter::Notch2, 700, 12));
        ASSERT_TRUE(rig.RunToIdle());
        const auto names = rig.port.Names();
        const auto writes = std::count(names.begin(), names.end(), "write");
        ASSERT_EQ(rig.app.prompts.shown.size(), 1u);
        if (!c.warning) {
            EXPECT_EQ(writes, 2);
            EXPECT_EQ(rig.amp.StationParameters().notchDepth[1], 12);
            EXPECT_EQ(rig.app.prompts.shown[0].kind, "information");
        } else {
            EXPECT_EQ(writes, 1);
            EXPECT_EQ(rig.amp.StationParameters().notchDepth[1], depthBefore);
            EXPECT_EQ(rig.app.prompts.shown[0].kind, "warning");
            EXPECT_EQ(rig.app.prompts.shown[0].text, BoxText(c.warning));
        }
        EXPECT_TRUE(w.linkIdle());
    }
}

}  // namespace
}  // namespace vx::test
