// The overlay widget on Qt's off-screen platform: its log frequency axis, the readout under
// the mouse, zoom, pan and reset in every pane together, the panes and legend an overlay
// needs, and its export to PNG, SVG and PDF.
#include "workbench/overlayplot.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <cmath>

#include "tests/support/overlayoptions.h"
#include "tests/support/pdfpage.h"

namespace vx {
namespace {

std::vector<BodePoint> Line(std::initializer_list<double> hz, double gain, double phase) {
    std::vector<BodePoint> c;
    for (double f : hz) c.push_back(BodePoint{f, gain, phase});
    return c;
}

// Flat at -20 dB with one dip and one peak that FindPeaks reports.
std::vector<BodePoint> Curve(int n = 167) {
    std::vector<BodePoint> c;
    for (int i = 0; i < n; ++i) {
        const double f = 2 * std::pow(1000.0, double(i) / (n - 1));
        double g = -20;
        if (i == n / 3) g -= 12;
        if (i == 2 * n / 3) g += 15;
        c.push_back(BodePoint{f, g, -90});
    }
    return c;
}

OverlayInput Input(const std::string& name, std::vector<BodePoint> curve) {
    OverlayInput in;
    in.Name = name;
    in.Curve = std::move(curve);
    return in;
}

class Plot : public ::testing::Test {
protected:
    void Show(const Overlay& overlay) {
        plot_.resize(800, 600);
        plot_.setOverlay(overlay);
        plot_.show();
        plot_.plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    QList<QCPAxisRect*> Panes() const { return plot_.plot()->axisRects(); }
    QCPAxis* X(int pane) const { return Panes().at(pane)->axis(QCPAxis::atBottom); }
    // The column of `hz` by the log axis: left + width log(hz/lower) / log(upper/lower).
    int Column(double hz) const {
        const QRect r = Panes().at(0)->rect();
        return r.left() +
               static_cast<int>(std::lround(r.width() * std::log(hz / plot_.lowerFrequency()) /
                                            std::log(plot_.upperFrequency() / plot_.lowerFrequency())));
    }
    // The inverse, at a whole pixel.
    double FrequencyAt(int column) const {
        const QRect r = Panes().at(0)->rect();
        return plot_.lowerFrequency() * std::pow(plot_.upperFrequency() / plot_.lowerFrequency(),
                                                 double(column - r.left()) / r.width());
    }
    void ExpectAllPanes(double lower, double upper) {
        for (int i = 0; i < Panes().size(); ++i) {
            EXPECT_NEAR(X(i)->range().lower, lower, lower * 1e-9) << "pane " << i;
            EXPECT_NEAR(X(i)->range().upper, upper, upper * 1e-9) << "pane " << i;
        }
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(plot_.plot()->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(plot_.plot(), &event);
    }

    OverlayPlot plot_;
};

TEST_F(Plot, LogFrequencyAxisWithDecadeTicksInEveryPane) {
    Show(ComposeOverlay(std::vector<OverlayInput>{Input("a", Curve())}, {}));
    ASSERT_EQ(Panes().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(X(i)->scaleType(), QCPAxis::stLogarithmic);
        EXPECT_EQ(X(i)->range().lower, 2.0);
        EXPECT_EQ(X(i)->range().upper, 2000.0);
        EXPECT_EQ(X(i)->tickVector(), (QVector<double>{10, 100, 1000}));
    }
    // Gain above phase; only the lowest pane labels the frequencies.
    EXPECT_LT(Panes()[0]->rect().bottom(), Panes()[1]->rect().top());
    EXPECT_FALSE(X(0)->tickLabels());
    EXPECT_TRUE(X(1)->tickLabels());
    EXPECT_EQ(Panes()[0]->rect().left(), Panes()[1]->rect().left());
    EXPECT_EQ(Panes()[0]->rect().width(), Panes()[1]->rect().width());
}

// Whole 10 dB steps around every point and every peak mark with 2 dB to spare, at least 20 dB.
TEST_F(Plot, GainRangeHoldsEveryPointAndPeak) {
    const struct {
        std::vector<OverlayInput> in;
        double lower, upper;
    } cases[] = {
        {{Input("a", Curve())}, -40, 0},                          // -32 (dip) .. -5 (peak)
        {{Input("a", Line({10, 100, 1000}, -40, 0))}, -50, -30},  // -40 flat: no room below
        {{Input("a", Line({10, 100}, -12, 0)), Input("b", Line({10, 100}, 19, 0))}, -20, 30},
        {{}, -40, 40},
    };
    for (const auto& c : cases) {
        Show(ComposeOverlay(c.in, {}));
        EXPECT_EQ(Panes()[0]->axis(QCPAxis::atLeft)->range(), QCPRange(c.lower, c.upper)) << c.in.size();
        EXPECT_EQ(Panes()[1]->axis(QCPAxis::atLeft)->range(), QCPRange(-180, 180));
    }
}

TEST_F(Plot, ReadoutAtAPixelByTheAxisFormula) {
    // Nearest points by log distance: 40 Hz is nearer 100 (0.40 decades) than 10 (0.60); 50 Hz
    // of the second trace is nearer still; at 100 Hz both traces have a point and the first wins.
    Show(ComposeOverlay(std::vector<OverlayInput>{Input("a", Line({10, 100, 1000}, -10, -45)),
                                                  Input("b", Line({50, 100}, -20, -135))},
                        {}));
    const QRect gain = Panes()[0]->rect(), phase = Panes()[1]->rect();
    const QCPRange gainRange = Panes()[0]->axis(QCPAxis::atLeft)->range();
    const QCPRange phaseRange = Panes()[1]->axis(QCPAxis::atLeft)->range();
    const struct {
        double hz;
        bool inGain;
        int trace, point;
    } cases[] = {
        {15, true, 0, 0}, {40, true, 1, 0}, {100, false, 0, 1}, {600, false, 0, 2}, {2.5, true, 0, 0}};
    for (const auto& c : cases) {
        const int x = Column(c.hz);
        const QRect pane = c.inGain ? gain : phase;
        const int y = pane.top() + pane.height() / 3;
        PlotReadout r;
        ASSERT_TRUE(plot_.readoutAt(QPoint(x, y), r)) << c.hz;
        EXPECT_NEAR(r.FrequencyHz, FrequencyAt(x), FrequencyAt(x) * 1e-9) << c.hz;
        EXPECT_NEAR(r.FrequencyHz, c.hz, c.hz * 0.01) << c.hz;  // one pixel is 0.46 % of a decade
        // Value: upper at the top edge, lower at the bottom; one pixel's worth of slack.
        const QCPRange range = c.inGain ? gainRange : phaseRange;
        const double value = range.upper - double(y - pane.top()) / pane.height() * range.size();
        EXPECT_NEAR(c.inGain ? r.GainDb : r.PhaseDeg, value, range.size() / pane.height()) << c.hz;
        EXPECT_TRUE(std::isnan(c.inGain ? r.PhaseDeg : r.GainDb)) << c.hz;
        EXPECT_EQ(r.Trace, c.trace) << c.hz;
        EXPECT_EQ(r.Point, c.point) << c.hz;
    }
    PlotReadout r;
    EXPECT_FALSE(plot_.readoutAt(QPoint(gain.left() - 5, gain.center().y()), r));  // on the value axis
    EXPECT_FALSE(plot_.readoutAt(QPoint(gain.center().x(), 2), r));                // in the legend
    EXPECT_NEAR(plot_.pixelToFrequency(plot_.frequencyToPixel(63.0)), 63.0, 1e-9);
}

TEST_F(Plot, MouseMoveSignalsTheReadoutAndLeavingThePanesClearsIt) {
    Show(ComposeOverlay(std::vector<OverlayInput>{Input("a", Curve())}, {}));
    double seen = 0;
    int cleared = 0;
    QObject::connect(&plot_, &OverlayPlot::readoutChanged,
                     [&](const PlotReadout& r) { seen = r.FrequencyHz; });
    QObject::connect(&plot_, &OverlayPlot::readoutCleared, [&] { ++cleared; });
    const QRect gain = Panes()[0]->rect();
    // The middle column of the full range is the geometric mean, sqrt(2 * 2000) Hz.
    const int middle = gain.left() + gain.width() / 2;
    Send(QEvent::MouseMove, QPoint(middle, gain.center().y()), Qt::NoButton);
    EXPECT_NEAR(seen, FrequencyAt(middle), 1e-9);
    if (gain.width() % 2 == 0) {
        EXPECT_NEAR(seen, std::sqrt(2.0 * 2000.0), 1e-9);
    }
    EXPECT_EQ(cleared, 0);
    Send(QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);
    EXPECT_EQ(cleared, 1);
}

TEST_F(Plot, ZoomKeepsEveryPaneTogetherWithinTheRangeAndResetReturnsToIt) {
    Show(ComposeOverlay(std::vector<OverlayInput>{Input("a", Curve())}, {}));
    // Half the decades around 63.25 Hz: sqrt(2 c) .. sqrt(2000 c).
    const double c = std::sqrt(2.0 * 2000.0);
    plot_.zoomFrequency(0.5, c);
    ExpectAllPanes(std::sqrt(2 * c), std::sqrt(2000 * c));
    plot_.resetView();
    ExpectAllPanes(2, 2000);

    const struct {
        double lower, upper, wantLower, wantUpper;
    } cases[] = {
        {20, 200, 20, 200},
        {1, 100, 2, 200},       // pushed past 2 Hz: keeps its two decades
        {100, 5000, 40, 2000},  // log10(50) decades, ending at 2 kHz
        {0.5, 1e5, 2, 2000},    // wider than the whole range
        {100, 100.5, std::sqrt(100 * 100.5) / std::pow(10, 0.05),
         std::sqrt(100 * 100.5) * std::pow(10, 0.05)},
    };
    for (const auto& k : cases) {
        plot_.setFrequencyRange(k.lower, k.upper);
        ExpectAllPanes(k.wantLower, k.wantUpper);
        EXPECT_NEAR(plot_.lowerFrequency(), k.wantLower, k.wantLower * 1e-9);
    }
}

TEST_F(Plot, WheelZoomsAroundTheMouseDragPansAllPanesDoubleClickResets) {
    Show(ComposeOverlay(std::vector<OverlayInput>{Input("a", Curve())}, {}));
    plot_.plot()->replot(QCustomPlot::rpImmediateRefresh);
    const QRect phase = Panes()[1]->rect();
    const QPoint at(phase.left() + phase.width() / 3, phase.center().y());
    const double before = FrequencyAt(at.x());
    QWheelEvent wheel(QPointF(at), QPointF(plot_.plot()->mapToGlobal(at)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot_.plot(), &wheel);
    // One notch: the three decades times QCustomPlot's zoom factor of 0.85, fixed at the mouse.
    const double decades = std::log10(plot_.upperFrequency() / plot_.lowerFrequency());
    EXPECT_NEAR(decades, 3 * 0.85, 1e-9);
    EXPECT_NEAR(FrequencyAt(at.x()), before, before * 1e-6);
    ExpectAllPanes(plot_.lowerFrequency(), plot_.upperFrequency());

    // A drag of 100 pixels to the right in the gain pane shows 100 / width decades lower.
    plot_.setFrequencyRange(20, 200);
    plot_.plot()->replot(QCustomPlot::rpImmediateRefresh);
    const QRect gain = Panes()[0]->rect();
    const QPoint from(gain.center());
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    Send(QEvent::MouseMove, from + QPoint(100, 0), Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, from + QPoint(100, 0), Qt::NoButton);
    const double shift = std::pow(10.0, -100.0 / gain.width());
    ExpectAllPanes(20 * shift, 200 * shift);

    Send(QEvent::MouseButtonDblClick, from, Qt::LeftButton);
    ExpectAllPanes(2, 2000);
}

TEST_F(Plot, CoherencePaneOnlyWhileSomeResultHasIt) {
    OverlayInput with = Input("b", Curve(3));
    with.Coherence = {1.0, 0.8, 0.2};
    const std::vector<OverlayInput> without = {Input("a", Curve(3))};
    const std::vector<OverlayInput> mixed = {Input("a", Curve(3)), with};
    for (const auto* in : {&without, &mixed, &without, &mixed}) {
        Show(ComposeOverlay(*in, {}));
        const bool shown = in == &mixed;
        EXPECT_EQ(plot_.coherenceShown(), shown);
        ASSERT_EQ(Panes().size(), shown ? 3 : 2);
        if (shown) {
            EXPECT_EQ(Panes()[2]->axis(QCPAxis::atLeft)->range(), QCPRange(0, 1.05));
            EXPECT_LT(Panes()[1]->rect().bottom(), Panes()[2]->rect().top());
            EXPECT_LT(Panes()[2]->rect().height(), Panes()[1]->rect().height());
        }
        // The lowest pane labels the frequencies.
        EXPECT_TRUE(X(Panes().size() - 1)->tickLabels());
        EXPECT_FALSE(X(Panes().size() - 2)->tickLabels());
        ExpectAllPanes(2, 2000);
    }
}

TEST_F(Plot, LegendNamesTracesAndMarksPeaksBySort) {
    const std::vector<OverlayInput> in = {Input("a.bod", Curve()), Input("b.bod", Curve())};
    const Overlay overlay = ComposeOverlay(in, WithOptions(true, {{300, 10}}));
    Show(overlay);
    QStringList names;
    for (int i = 0; i < plot_.plot()->legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot_.plot()->legend->item(i)))
            names << item->plottable()->name();
    EXPECT_EQ(names, (QStringList{"a.bod", "b.bod", "b.bod \u2212 a.bod", "a.bod 陷波 300 Hz/10 dB", "共振",
                                  "反共振"}));

    ASSERT_EQ(overlay.Traces[0].Peaks.Resonances.size(), 1u);
    ASSERT_EQ(overlay.Traces[0].Peaks.AntiResonances.size(), 1u);
    const double resonance = overlay.Traces[0].Peaks.Resonances[0].FrequencyHz;
    const double antiResonance = overlay.Traces[0].Peaks.AntiResonances[0].FrequencyHz;
    int up = 0, down = 0;
    for (int i = 0; i < plot_.plot()->graphCount(); ++i) {
        QCPGraph* g = plot_.plot()->graph(i);
        if (g->lineStyle() != QCPGraph::lsNone || g->data()->isEmpty()) continue;
        const double key = g->data()->begin()->key;
        if (g->scatterStyle().shape() == QCPScatterStyle::ssTriangle && key == resonance) ++up;
        if (g->scatterStyle().shape() == QCPScatterStyle::ssTriangleInverted && key == antiResonance) ++down;
        EXPECT_EQ(g->valueAxis(), Panes()[0]->axis(QCPAxis::atLeft));
    }
    EXPECT_EQ(up, 2);  // both results
    EXPECT_EQ(down, 2);
    // Differences dashed, the preview dash-dotted, in the gain and the phase pane.
    int dashed = 0, dashDotted = 0;
    for (int i = 0; i < plot_.plot()->graphCount(); ++i) {
        dashed += plot_.plot()->graph(i)->pen().style() == Qt::DashLine;
        dashDotted += plot_.plot()->graph(i)->pen().style() == Qt::DashDotLine;
    }
    EXPECT_EQ(dashed, 2);
    EXPECT_EQ(dashDotted, 2);
}

class Export : public Plot {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Show(ComposeOverlay(
            std::vector<OverlayInput>{Input("first.bod", Curve()), Input("second.bod", Curve())}, {}));
    }
    std::string P(const QString& name) const { return dir_.filePath(name).toStdString(); }
    QByteArray Read(const std::string& path) const {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

TEST_F(Export, EachFormatByItsExtensionAtTheSizeAsked) {
    for (const QString name : {"c.png", "C.PNG", "c.svg", "c.pdf", "C.Pdf"}) {
        const std::string path = P(name);
        std::string error;
        ASSERT_EQ(plot_.exportChart(path, 640, 480, error), ExportOutcome::Written) << error;
        const QByteArray bytes = Read(path);
        const QString ext = name.section('.', -1).toLower();
        if (ext == "png") {
            QImage image;
            ASSERT_TRUE(image.loadFromData(bytes, "PNG")) << path;
            EXPECT_EQ(image.size(), QSize(640, 480));
        } else if (ext == "svg") {
            QXmlStreamReader xml(bytes);
            while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
            EXPECT_EQ(xml.name().toString(), "svg");
            EXPECT_EQ(xml.attributes().value("viewBox").toString(), "0 0 640 480");
            while (!xml.atEnd()) xml.readNext();
            EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
            EXPECT_TRUE(bytes.contains("first.bod"));
            EXPECT_TRUE(bytes.contains("second.bod"));
        } else {
            EXPECT_TRUE(bytes.startsWith("%PDF"));
            QString failure;
            const QString info = test::RunTool("pdfinfo", {QString::fromStdString(path)}, &failure);
            ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
            EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+640 x 480 pts")))
                << info.toStdString();
            EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\b")));
        }
    }
    // Exporting at another size leaves the widget's own drawing as it was.
    EXPECT_EQ(plot_.plot()->viewport().size(), QSize(800, 600));
}

TEST_F(Export, RefusedOrFailedLeavesNothing) {
    const struct {
        std::string path;
        int width, height;
        ExportOutcome outcome;
        const char* reason;
    } cases[] = {
        {P("c.jpg"), 640, 480, ExportOutcome::Refused, "extension"},
        {P("png"), 640, 480, ExportOutcome::Refused, "extension"},
        {P("c.png"), 0, 480, ExportOutcome::Refused, "size"},
        {P("missing/c.png"), 640, 480, ExportOutcome::Failed, "No such file or directory"},
        {P("missing/c.pdf"), 640, 480, ExportOutcome::Failed, "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(plot_.exportChart(c.path, c.width, c.height, error), c.outcome) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_TRUE(
        QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(ChartFormat, ByExtensionInEitherCase) {
    const struct {
        const char* path;
        ChartFormat format;
    } cases[] = {{"a.png", ChartFormat::Png},   {"dir.pdf/a.SVG", ChartFormat::Svg},
                 {"a.b.Pdf", ChartFormat::Pdf}, {"a.pdf.txt", ChartFormat::None},
                 {"a", ChartFormat::None},      {"dir.png/a", ChartFormat::None},
                 {".png", ChartFormat::None},   {"a.", ChartFormat::None}};
    for (const auto& c : cases) EXPECT_EQ(ChartFormatForPath(c.path), c.format) << c.path;
}

}  // namespace
}  // namespace vx
