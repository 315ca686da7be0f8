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
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <cmath>

#include "tests/support/overlayoptions.h"
#include "tests/support/pdfpage.h"
#include "tests/support/tempdir.h"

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
    in.name = name;
    in.curve = std::move(curve);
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

// The panes take the chart's width whatever the legend holds, nothing included.
TEST_F(Plot, PanesSpanTheChartWhateverTheLegendHolds) {
    const std::vector<OverlayInput> none,
        one = {Input("a", Curve())}, three = {Input("a", Curve()), Input("b", Curve()), Input("c", Curve())};
    for (const auto* in : {&none, &one, &three, &none}) {
        Show(ComposeOverlay(*in, WithOptions(true, {})));
        // 800 pixels less the value axis and its labels.
        EXPECT_GT(Panes()[0]->rect().width(), 650) << in->size();
        EXPECT_EQ(Panes()[1]->rect().width(), Panes()[0]->rect().width()) << in->size();
    }
}

TEST_F(Plot, ReadoutAtAPixelByTheAxisFormula) {
    Show(ComposeOverlay(std::vector<OverlayInput>{Input("a", Line({10, 100, 1000}, -10, -45)),
                                                  Input("b", Line({50, 100}, -20, -135))},
                        {}));
    const QRect gain = Panes()[0]->rect(), phase = Panes()[1]->rect();
    const QCPRange gainRange = Panes()[0]->axis(QCPAxis::atLeft)->range();
    const QCPRange phaseRange = Panes()[1]->axis(QCPAxis::atLeft)->range();
    const struct {
        double hz;
        bool inGain;
    } cases[] = {{15, true}, {40, true}, {100, false}, {600, false}, {2.5, true}};
    for (const auto& c : cases) {
        const int x = Column(c.hz);
        const QRect pane = c.inGain ? gain : phase;
        const int y = pane.top() + pane.height() / 3;
        PlotReadout r;
        ASSERT_TRUE(plot_.readoutAt(QPoint(x, y), r)) << c.hz;
        EXPECT_EQ(r.pane, c.inGain ? PlotPane::Gain : PlotPane::Phase);
        EXPECT_NEAR(r.frequencyHz, FrequencyAt(x), FrequencyAt(x) * 1e-9) << c.hz;
        EXPECT_NEAR(r.frequencyHz, c.hz, c.hz * 0.01) << c.hz;  // one pixel is 0.46 % of a decade
        // Value: upper at the top edge, lower at the bottom; one pixel's worth of slack.
        const QCPRange range = c.inGain ? gainRange : phaseRange;
        const double value = range.upper - double(y - pane.top()) / pane.height() * range.size();
        EXPECT_NEAR(c.inGain ? r.gainDb : r.phaseDeg, value, range.size() / pane.height()) << c.hz;
        EXPECT_TRUE(std::isnan(c.inGain ? r.phaseDeg : r.gainDb)) << c.hz;
    }
    PlotReadout r;
    EXPECT_FALSE(plot_.readoutAt(QPoint(gain.left() - 5, gain.center().y()), r));  // on the value axis
    EXPECT_FALSE(plot_.readoutAt(QPoint(gain.center().x(), 2), r));                // in the legend
    EXPECT_NEAR(plot_.pixelToFrequency(plot_.frequencyToPixel(63.0)), 63.0, 1e-9);
}

// The mouse picks the point nearest on the screen, by both axes of its pane. Each case's
// expected point is the nearest by a wide margin: a point 10 dB or 45 degrees off lies some
// 40 pixels away in an 800 x 600 chart, a tenth of a decade some 20.
TEST_F(Plot, ReadoutNamesThePointNearestOnTheScreen) {
    OverlayInput withCoherence = Input("b", Line({10, 100, 1000}, -10, -45));
    withCoherence.coherence = {0.9, 0.2, 0.9};
    const struct {
        const char* name;
        std::vector<OverlayInput> in;
        PlotPane pane;
        double hz, value;  // where the mouse is
        int trace, point;  // -1: none
    } cases[] = {
        // The trial's case: on the current curve between its points, beside the reference's
        // point 11 dB higher and nearer in frequency.
        {"on a curve between its points",
         {Input("reference", {{300, -17, -90}, {406.3, -16.91, -90}, {500, -17, -90}}),
          Input("current", {{370, -27.82, -90}, {415, -27.82, -90}})},
         PlotPane::Gain,
         402.9,
         -27.82,
         1,
         1},
        {"on the other curve's point",
         {Input("reference", {{300, -17, -90}, {406.3, -16.91, -90}, {500, -17, -90}}),
          Input("current", {{370, -27.82, -90}, {415, -27.82, -90}})},
         PlotPane::Gain,
         406.3,
         -16.91,
         0,
         1},
        // A dip of the second curve at the frequency of a point of the first.
        {"in a dip",
         {Input("reference", {{480, -5.92, 0}, {504.8, -5.92, 0}, {530, -5.92, 0}}),
          Input("difference", {{470, -2, 0}, {504.8, -17.66, 0}, {540, -2, 0}})},
         PlotPane::Gain,
         504.8,
         -17.66,
         1,
         1},
        // Same frequencies: the value decides, by the pane's own value.
        {"gain nearer the lower curve",
         {Input("a", Line({10, 100, 1000}, -10, -135)), Input("b", Line({10, 100, 1000}, -30, -45))},
         PlotPane::Gain,
         100,
         -26,
         1,
         1},
        {"phase nearer the curve lower in gain",
         {Input("a", Line({10, 100, 1000}, -10, -135)), Input("b", Line({10, 100, 1000}, -30, -45))},
         PlotPane::Phase,
         100,
         -60,
         1,
         1},
        {"phase nearer the curve higher in gain",
         {Input("a", Line({10, 100, 1000}, -10, -135)), Input("b", Line({10, 100, 1000}, -30, -45))},
         PlotPane::Phase,
         12,
         -120,
         0,
         0},
        {"equally near: the first",
         {Input("a", Line({10, 100, 1000}, -20, -90)), Input("b", Line({10, 100, 1000}, -20, -90))},
         PlotPane::Gain,
         90,
         -20,
         0,
         1},
        // The coherence pane knows only the traces with coherence.
        {"coherence",
         {Input("a", Line({10, 100, 1000}, -10, -45)), withCoherence},
         PlotPane::Coherence,
         100,
         0.9,
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(ComposeOverlay(c.in, {}));
        const QCPAxisRect* pane = Panes().at(static_cast<int>(c.pane));
        const QCPRange range = pane->axis(QCPAxis::atLeft)->range();
        const QPoint at(Column(c.hz),
                        pane->rect().top() +
                            static_cast<int>(
                                std::lround(pane->rect().height() * (range.upper - c.value) / range.size())));
        PlotReadout r;
        ASSERT_TRUE(plot_.readoutAt(at, r));
        EXPECT_EQ(r.pane, c.pane);
        EXPECT_EQ(r.trace, c.trace);
        EXPECT_EQ(r.point, c.point);
        const BodePoint& want =
            c.in[static_cast<std::size_t>(c.trace)].curve[static_cast<std::size_t>(c.point)];
        EXPECT_EQ(r.nearest.frequency, want.frequency);
        EXPECT_EQ(r.nearest.gain, want.gain);
        EXPECT_EQ(r.nearest.phase, want.phase);
    }
}

TEST_F(Plot, ReadoutNamesNoPointOutOfSight) {
    // Zoomed between the points: none is drawn, none is named.
    Show(ComposeOverlay(std::vector<OverlayInput>{Input("a", Line({10, 1000}, -10, -45)),
                                                  Input("b", Line({10, 1000}, -30, -45))},
                        {}));
    plot_.setFrequencyRange(30, 300);
    plot_.plot()->replot(QCustomPlot::rpImmediateRefresh);
    PlotReadout r;
    ASSERT_TRUE(plot_.readoutAt(Panes()[0]->rect().center(), r));
    EXPECT_EQ(r.trace, -1);
    EXPECT_EQ(r.point, -1);
}

TEST_F(Plot, MouseMoveSignalsTheReadoutAndLeavingThePanesClearsIt) {
    Show(ComposeOverlay(std::vector<OverlayInput>{Input("a", Curve())}, {}));
    double seen = 0;
    int cleared = 0;
    QObject::connect(&plot_, &OverlayPlot::readoutChanged,
                     [&](const PlotReadout& r) { seen = r.frequencyHz; });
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

// The labelled frequencies of a range, as the ticker gives them.
QVector<double> Labels(QCPAxis* axis, double lower, double upper) {
    QVector<double> ticks;
    axis->ticker()->generate(QCPRange(lower, upper), QLocale::c(), 'g', 6, ticks, nullptr, nullptr);
    return ticks;
}

// The labelled frequencies over log frequency: the widest stretch without one, at the ends or
// between two, as a part of the shown decades.
double WidestGap(const QVector<double>& labels, double lower, double upper) {
    double last = std::log10(lower), widest = 0;
    for (double v : labels) {
        widest = std::max(widest, std::log10(v) - last);
        last = std::log10(v);
    }
    return std::max(widest, std::log10(upper) - last) / std::log10(upper / lower);
}

TEST_F(Plot, ZoomedFrequencyAxisHasLabelsAcrossEveryView) {
    Show(ComposeOverlay(std::vector<OverlayInput>{Input("a", Curve())}, {}));
    // The coarsest of: decades; 1, 2 and 5 in each; every digit; every half, fifth, tenth and
    // twentieth of one, that labels two frequencies and leaves a third of the view at most
    // without a label.
    const struct {
        double lower, upper;
        QVector<double> labels;
    } cases[] = {
        {2, 2000, {10, 100, 1000}},                        // stretches of 0.70, 1, 1, 0.30 decades of 3
        {18, 1500, {20, 50, 100, 200, 500, 1000}},         // decades: 18 to 100 is 0.74 of 1.92
        {15, 900, {20, 50, 100, 200, 500}},                // decades: 100 alone
        {18, 100, {20, 30, 40, 50, 60, 70, 80, 90, 100}},  // 1-2-5: 20 to 50 is 0.40 of 0.74
        {50, 600, {50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600}},  // 1-2-5: 200 to 500 is 0.40 of 1.08
        {5.5, 9, {6, 7, 8, 9}},
        {110, 190, {120, 140, 160, 180}},                      // halves: 150 alone
        {1000, 1258.9, {1000, 1050, 1100, 1150, 1200, 1250}},  // tenths: 1000 to 1100 is 0.041 of 0.10
        {2.3, 2.9, {2.3, 2.4, 2.5, 2.6, 2.7, 2.8, 2.9}},       // fifths: 2.4 to 2.6 is 0.035 of 0.10
    };
    QCPAxis* x = X(1);
    for (const auto& c : cases)
        EXPECT_EQ(Labels(x, c.lower, c.upper), c.labels) << c.lower << ".." << c.upper;
    // Every view the zoom allows, down to the narrowest, at every place.
    for (double decades : {3.0, 2.5, 1.9, 1.0, 0.5, 0.3, 0.2, 0.1})
        for (double lower = 2; lower * std::pow(10, decades) <= 2000 * (1 + 1e-9); lower *= 1.01) {
            const double upper = lower * std::pow(10, decades);
            const QVector<double> labels = Labels(x, lower, upper);
            EXPECT_GE(labels.size(), 2) << lower << ".." << upper;
            EXPECT_LE(WidestGap(labels, lower, upper), 1.0 / 3 + 1e-9) << lower << ".." << upper;
        }
    // The axis shows them at a zoom.
    plot_.setFrequencyRange(15, 900);
    plot_.plot()->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_EQ(X(1)->tickVector(), (QVector<double>{20, 50, 100, 200, 500}));
    EXPECT_EQ(X(1)->tickVectorLabels(), (QVector<QString>{"20", "50", "100", "200", "500"}));
}

TEST_F(Plot, WheelOverAValueAxisOrWithCtrlZoomsThatPanesValues) {
    Show(ComposeOverlay(std::vector<OverlayInput>{Input("a", Curve())}, {}));
    const ValueRange gainFit = plot_.fittedValues(PlotPane::Gain);
    const ValueRange phaseFit = plot_.fittedValues(PlotPane::Phase);
    ASSERT_EQ(gainFit, (ValueRange{-40, 0}));
    ASSERT_EQ(phaseFit, (ValueRange{-180, 180}));
    auto wheel = [&](QPoint at, Qt::KeyboardModifiers modifiers, int notches) {
        QWheelEvent event(QPointF(at), QPointF(plot_.plot()->mapToGlobal(at)), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot_.plot(), &event);
        plot_.plot()->replot(QCustomPlot::rpImmediateRefresh);
    };
    auto range = [&](int pane) { return Panes()[pane]->axis(QCPAxis::atLeft)->range(); };
    // Over the gain axis's labels, at the pixel of -10 dB: the span times 0.85, -10 dB in place.
    const QRect gain = Panes()[0]->rect();
    const int row10 = gain.top() + gain.height() / 4;  // -10 dB of -40..0
    const double pointed = Panes()[0]->axis(QCPAxis::atLeft)->pixelToCoord(row10);
    wheel(QPoint(gain.left() - 15, row10), Qt::NoModifier, 1);
    EXPECT_NEAR(range(0).size(), 40 * 0.85, 1e-9);
    EXPECT_NEAR(Panes()[0]->axis(QCPAxis::atLeft)->pixelToCoord(row10), pointed, 1e-6);
    EXPECT_EQ(range(1), QCPRange(-180, 180));
    ExpectAllPanes(2, 2000);
    // Ctrl over the phase pane: twice, 0.85 squared.
    const QRect phase = Panes()[1]->rect();
    wheel(phase.center(), Qt::ControlModifier, 2);
    EXPECT_NEAR(range(1).size(), 360 * 0.85 * 0.85, 1e-9);
    ExpectAllPanes(2, 2000);
    // Out again no further than the fit; in no closer than 1 dB, the ticks following.
    wheel(QPoint(gain.left() - 15, row10), Qt::NoModifier, -20);
    EXPECT_EQ(range(0), QCPRange(-40, 0));
    wheel(QPoint(gain.left() - 15, row10), Qt::NoModifier, 40);
    EXPECT_NEAR(range(0).size(), 1, 1e-9);
    EXPECT_GE(Panes()[0]->axis(QCPAxis::atLeft)->tickVector().size(), 3);
    // A new overlay keeps the zoom when asked to, the double click returns to the fit.
    plot_.zoomValues(PlotPane::Gain, 10, -10);
    const QCPRange zoomed = range(0);
    plot_.setOverlay(ComposeOverlay(std::vector<OverlayInput>{Input("a", Curve()), Input("b", Curve())}, {}),
                     true);
    EXPECT_EQ(range(0), zoomed);
    plot_.setOverlay(ComposeOverlay(std::vector<OverlayInput>{Input("a", Curve())}, {}));
    EXPECT_EQ(range(0), QCPRange(-40, 0));
    plot_.zoomValues(PlotPane::Phase, 0.5, 0);
    Send(QEvent::MouseButtonDblClick, gain.center(), Qt::LeftButton);
    EXPECT_EQ(range(1), QCPRange(-180, 180));
}

// Values no measurement gives, as a hostile file holds them: left out, the rest drawn as usual,
// every format written.
TEST_F(Plot, ImplausibleValuesAreLeftOutOfTheDrawing) {
    auto every = [](double gain, double phase) {
        std::vector<BodePoint> c = Curve(168);
        for (BodePoint& p : c) p = {p.frequency, gain, phase};
        return c;
    };
    std::vector<BodePoint> mixed = Curve();
    mixed[10].gain = 1e300;
    mixed[11].phase = -1e308;
    mixed[12].frequency = 1e300;
    mixed[13].frequency = 5e-324;
    const struct {
        const char* name;
        std::vector<OverlayInput> in;
        ValueRange gain, phase;
    } cases[] = {
        {"gains 1e300", {Input("bad", every(1e300, 0))}, {-40, 40}, {-180, 180}},
        {"gains 1e308", {Input("bad", every(1e308, 0))}, {-40, 40}, {-180, 180}},
        {"gains -1e308", {Input("bad", every(-1e308, 0))}, {-40, 40}, {-180, 180}},
        {"phases 1e308", {Input("bad", every(-20, 1e308))}, {-30, -10}, {-180, 180}},
        // The largest plausible values still set the ranges.
        {"at the limits",
         {Input("edge", every(kPlausibleGainDb, -kPlausiblePhaseDeg))},
         {990, 1010},
         {-36000, 180}},
        {"beside a normal file",
         {Input("bad", every(1e300, 1e300)), Input("a", Curve())},
         {-40, 0},
         {-180, 180}},
        {"some points", {Input("mixed", mixed)}, {-40, 0}, {-180, 180}},
    };
    const test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(ComposeOverlay(c.in, {}));
        EXPECT_EQ(plot_.fittedValues(PlotPane::Gain), c.gain);
        EXPECT_EQ(plot_.fittedValues(PlotPane::Phase), c.phase);
        // No drawn value beyond the limits.
        for (int i = 0; i < plot_.plot()->graphCount(); ++i)
            for (const QCPGraphData& d : *plot_.plot()->graph(i)->data())
                EXPECT_TRUE(std::isnan(d.value) || std::abs(d.value) <= kPlausiblePhaseDeg) << d.value;
        for (const char* name : {"c.png", "c.svg", "c.pdf"}) {
            std::string error;
            EXPECT_EQ(plot_.exportChart(dir / name, 640, 480, error), ExportOutcome::Written)
                << name << ": " << error;
        }
    }
}

TEST_F(Plot, CoherencePaneOnlyWhileSomeResultHasIt) {
    OverlayInput with = Input("b", Curve(3));
    with.coherence = {1.0, 0.8, 0.2};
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

    ASSERT_EQ(overlay.traces[0].peaks.resonances.size(), 1u);
    ASSERT_EQ(overlay.traces[0].peaks.antiResonances.size(), 1u);
    const double resonance = overlay.traces[0].peaks.resonances[0].frequencyHz;
    const double antiResonance = overlay.traces[0].peaks.antiResonances[0].frequencyHz;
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
        ASSERT_FALSE(dir_.path.empty());
        Show(ComposeOverlay(
            std::vector<OverlayInput>{Input("first.bod", Curve()), Input("second.bod", Curve())}, {}));
    }
    std::string P(const QString& name) const { return dir_ / name.toStdString(); }
    QByteArray Read(const std::string& path) const {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    const test::TempDir dir_;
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
    EXPECT_TRUE(QDir(QString::fromStdString(dir_.path.string()))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
}

// Three results with long names and their differences: at each size an export is drawn at,
// every legend entry lies within the chart, beside the others, as wide as its text.
TEST_F(Export, LegendEntriesAreWholeAtEverySize) {
    const std::vector<OverlayInput> in = {Input("long-result-name-one.bod", Curve()),
                                          Input("long-result-name-two.bod", Curve()),
                                          Input("long-result-name-three.bod", Curve())};
    Show(ComposeOverlay(in, WithOptions(true, {{300, 10}})));
    struct Entry {
        QRect rect;
        int wants;  // its least width
        std::string name;
    };
    // The entries as the next layout places them.
    std::vector<Entry> laidOut;
    bool catchNext = false;
    QObject::connect(plot_.plot(), &QCustomPlot::afterLayout, [&] {
        if (!catchNext) return;
        catchNext = false;
        QCPLegend* legend = plot_.plot()->legend;
        for (int i = 0; i < legend->elementCount(); ++i)
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->elementAt(i)))
                // The icon, its gap and the text as Qt measures it.
                laidOut.push_back(
                    {item->outerRect(),
                     legend->iconSize().width() + legend->iconTextPadding() +
                         QFontMetrics(item->font()).horizontalAdvance(item->plottable()->name()),
                     item->plottable()->name().toStdString()});
    });
    auto expectWhole = [&](int width) {
        // Three results, two differences, the preview and the keys of the two marks.
        ASSERT_EQ(laidOut.size(), 8u);
        for (std::size_t i = 0; i < laidOut.size(); ++i) {
            const Entry& e = laidOut[i];
            EXPECT_GE(e.rect.left(), 0) << e.name;
            EXPECT_LE(e.rect.right(), width - 1) << e.name;
            EXPECT_GE(e.rect.width(), e.wants) << e.name;
            for (std::size_t j = i + 1; j < laidOut.size(); ++j)
                EXPECT_FALSE(e.rect.intersects(laidOut[j].rect)) << e.name << " and " << laidOut[j].name;
        }
    };
    // The workbench's sizes, vexolan-cli's, and a narrow one.
    const struct {
        const char* name;
        int width, height;
    } cases[] = {{"c.png", 1600, 1000},
                 {"c.svg", 800, 500},
                 {"c.pdf", 800, 500},
                 {"c.pdf", 1000, 700},
                 {"c.png", 480, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width));
        laidOut.clear();
        catchNext = true;  // the export lays the chart out first, then the widget again
        std::string error;
        ASSERT_EQ(plot_.exportChart(P(c.name), c.width, c.height, error), ExportOutcome::Written) << error;
        expectWhole(c.width);
    }
    // The widget at its own size.
    laidOut.clear();
    catchNext = true;
    plot_.plot()->replot(QCustomPlot::rpImmediateRefresh);
    expectWhole(800);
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
