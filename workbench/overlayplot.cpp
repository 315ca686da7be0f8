/*
 * Draws an Overlay in up to three stacked panes (gain, phase, coherence) that share one frequency
 * range, and reports the point nearest the mouse. setOverlay stores the overlay and rebuild makes
 * graphs, marks, legend and fitted value ranges from it. Every change of an axis, by drag, wheel
 * or call, ends in onXRangeChanged or onValueRangeChanged, which clamp the range; the first copies
 * it to all panes, the second adapts the tick step. The legend's columns depend on the width, so
 * they are fitted again on a resize and around each drawing at another size.
 */
#include "workbench/overlayplot.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace vx {

namespace {

// Serves two purposes: a gap in a drawn line, and a readout value that does not belong to the pane
// under the mouse.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The narrowest view, in decades: a few points of a measured curve stay in sight.
constexpr double kMinDecades = 0.1;

QColor ToQColor(OverlayColor c) { return QColor(c.red, c.green, c.blue); }

Qt::PenStyle ToPenStyle(TraceLine line) {
    switch (line) {
    case TraceLine::Solid:
        return Qt::SolidLine;
    case TraceLine::Dashed:
        return Qt::DashLine;
    case TraceLine::DashDotted:
        return Qt::DashDotLine;
    case TraceLine::Dotted:
        return Qt::DotLine;
    }
    return Qt::SolidLine;
}

// The member pointer tells which quantity is meant; anything other than gain gets the phase limit.
double Limit(double BodePoint::*value) {
    return value == &BodePoint::gain ? kPlausibleGainDb : kPlausiblePhaseDeg;
}

bool Plausible(double v, double limit) { return std::isfinite(v) && std::abs(v) <= limit; }

// A logarithmic axis has no place for zero or negative frequencies.
bool Drawable(double hz) { return hz > 0 && std::isfinite(hz); }

// NaN breaks a line where a value is not plausible.
void SetData(QCPGraph* graph, const std::vector<BodePoint>& points, double BodePoint::*value) {
    QVector<double> keys, values;
    keys.reserve(static_cast<qsizetype>(points.size()));
    values.reserve(static_cast<qsizetype>(points.size()));
    for (const BodePoint& p : points) {
        // A point without a usable frequency is left out altogether, so the line runs on between
        // its neighbours; only an unusable value makes a gap.
        if (!Drawable(p.frequency)) continue;
        keys.push_back(p.frequency);
        values.push_back(Plausible(p.*value, Limit(value)) ? p.*value : kNaN);
    }
    // The last argument says the keys are already sorted, so QCustomPlot does not sort them. It
    // holds because a trace's frequencies rise.
    graph->setData(keys, values, true);
}

// The lowest and highest plausible value in the visible range over all traces, or none; points
// outside the range set no value range.
bool ValueExtent(const Overlay& overlay, double BodePoint::*value, double& low, double& high) {
    // The limits start crossed, so if no point qualifies they stay crossed and the result is
    // false. The caller must not use them then.
    low = std::numeric_limits<double>::infinity();
    high = -low;
    for (const OverlayTrace& t : overlay.traces)
        for (const BodePoint& p : t.points)
            if (p.frequency >= overlay.minHz && p.frequency <= overlay.maxHz &&
                Plausible(p.*value, Limit(value))) {
                low = std::min(low, p.*value);
                high = std::max(high, p.*value);
            }
    return low <= high;
}

bool MarkShown(const CurvePeak& p) {
    return Drawable(p.frequencyHz) && Plausible(p.gainDb, kPlausibleGainDb);
}

// Outward to whole steps, at least `minSpan` wide: a step added below, then above, in turn.
ValueRange StepRange(double low, double high, double step, double minSpan) {
    // With 2..7, step 10 and minSpan 20, rounding outward gives 0..10. One step is missing and
    // goes below, giving -10..10. The 1e-9 keeps rounding noise from adding a step to a range that
    // is already wide enough.
    double lower = std::floor(low / step) * step, upper = std::ceil(high / step) * step;
    const double missing = std::ceil((minSpan - (upper - lower)) / step - 1e-9);
    if (missing > 0) {
        lower -= std::ceil(missing / 2) * step;
        upper += std::floor(missing / 2) * step;
    }
    return {lower, upper};
}

// Log ticks whose mantissas come from the coarsest set that labels at least two frequencies and
// leaves no more than a third of the shown decades without a label, at the ends or between two:
// decades at the full view, then 2 and 5 between them, every digit, every half, fifth, tenth and
// twentieth of one. A finer set gives the sub ticks.
class FrequencyTicker : public QCPAxisTicker {
protected:
    // This and the count below only satisfy the base class: the two vector functions are replaced
    // and ignore both numbers.
    double getTickStep(const QCPRange&) override { return 1; }
    int getSubTickCount(double) override { return 0; }
    QVector<double> createTickVector(double, const QCPRange& range) override {
        // Tries the sets from the coarsest on and stops at the first readable one; the last is
        // taken even if it is not. The choice stays in set_ for createSubTickVector, which
        // QCustomPlot calls after this.
        set_ = 0;
        while (set_ + 1 < kSets && !Readable(Ticks(set_, range), range)) ++set_;
        return Ticks(set_, range);
    }
    QVector<double> createSubTickVector(int, const QVector<double>& ticks) override {
        // For each set, the one whose marks go between its labels, -1 for none. The finer set must
        // contain the coarser: halves are followed by tenths, because fifths (1.2, 1.4, 1.6) would
        // miss 1.5.
        static constexpr int kFiner[kSets] = {2, 2, 3, 5, 5, 6, -1};
        QVector<double> sub;
        if (ticks.size() < 2 || kFiner[set_] < 0) return sub;
        // Both sets compute a shared frequency by the same formula, so the exact comparison in
        // contains() finds the duplicates.
        for (double v : Ticks(kFiner[set_], QCPRange(ticks.front(), ticks.back())))
            if (v > ticks.front() && v < ticks.back() && !ticks.contains(v)) sub.push_back(v);
        return sub;
    }

private:
    static constexpr int kSets = 7;

    // In hundredths: 100 is a mantissa of 1.
    static std::vector<int> Mantissas(int set) {
        // The first two sets must return here: their step in the table is 0 and the loop below
        // would never end.
        if (set == 0) return {100};
        if (set == 1) return {100, 200, 500};
        static constexpr int kStep[kSets] = {0, 0, 100, 50, 20, 10, 5};
        std::vector<int> hundredths;
        for (int k = 100; k < 1000; k += kStep[set]) hundredths.push_back(k);
        return hundredths;
    }
    // The set's ticks from the decade below the range to the one above it.
    static QVector<double> Ticks(int set, const QCPRange& range) {
        QVector<double> ticks;
        // Written as negated comparisons so that NaN is refused too, which keeps log10 and the
        // conversions to int within their domain.
        if (!(range.lower > 0) || !(range.upper > range.lower) || !std::isfinite(range.upper)) return ticks;
        // One decade more at each side gives the sub ticks a neighbour beyond the edge. For
        // 2..2000 the decades run from 0.1 to 10000.
        const int first = static_cast<int>(std::floor(std::log10(range.lower))) - 1;
        const int last = static_cast<int>(std::floor(std::log10(range.upper))) + 1;
        const std::vector<int> hundredths = Mantissas(set);
        // For k = 250, e = 3 gives 250 * 10 = 2500 and e = 0 gives 250 / 100 = 2.5. Dividing by an
        // exact power of ten avoids multiplying by 0.01, which is itself already rounded.
        for (int e = first; e <= last; ++e)
            for (int k : hundredths)  // k 10^(e-2), rounded once, as the label's decimal value
                ticks.push_back(e >= 2 ? k * std::pow(10.0, e - 2) : k / std::pow(10.0, 2 - e));
        return ticks;
    }
    // Measures the widest unlabelled stretch in decades, both ends included. For 2..2000 with one
    // label per decade the stretches are 0.7, 1, 1 and 0.3, and the limit is 3 / 3 = 1. The set
    // passes by equality, so the 1e-9 is needed against rounding.
    static bool Readable(const QVector<double>& ticks, const QCPRange& range) {
        int labels = 0;
        double last = std::log10(range.lower), widest = 0;
        for (double v : ticks)
            if (range.contains(v)) {
                ++labels;
                widest = std::max(widest, std::log10(v) - last);
                last = std::log10(v);
            }
        widest = std::max(widest, std::log10(range.upper) - last);
        return labels >= 2 && widest <= std::log10(range.upper / range.lower) / 3 * (1 + 1e-9);
    }

    int set_ = 0;
};

// Also sets the full frequency range. On an axis whose signal is already connected, that moves all
// panes through onXRangeChanged, so a view worth keeping must be read beforehand.
void SetupFrequencyAxis(QCPAxis* axis, bool labelled) {
    axis->setScaleType(QCPAxis::stLogarithmic);
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new FrequencyTicker));
    axis->setNumberFormat("g");
    axis->setNumberPrecision(6);
    axis->grid()->setSubGridVisible(true);
    axis->setTickLabels(labelled);
    axis->setLabel(labelled ? QCoreApplication::translate("vx", "频率 (Hz)") : QString());
    axis->setRange(kOverlayMinHz, kOverlayMaxHz);
}

// Per PlotPane: the grid step of the fitted values and the narrowest zoom.
constexpr double kValueStep[3] = {10, 90, 0.5};
// Both tables are indexed by the numeric value of PlotPane, so a change in the order of that enum
// must be made here too.
constexpr double kMinValueSpan[3] = {1, 5, 0.05};

// The pane's own step while it shows two of them; a 1-2-5 step that gives three ticks when zoomed
// closer.
double ValueStep(int pane, double span) {
    // In the gain pane a span of 25 dB keeps the step of 10. A span of 12 starts from 1: a step of
    // 5 would give 2.4 intervals, too few, and 2 gives 6, so 2 is used. The span must be positive,
    // which ClampValues sees to.
    if (span >= 2 * kValueStep[pane]) return kValueStep[pane];
    const double step = std::pow(10.0, std::floor(std::log10(span / 3)));
    for (double m : {5.0, 2.0})
        if (span / (step * m) >= 3) return step * m;
    return step;
}

void SetFixedTicks(QCPAxis* axis, double step) {
    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    ticker->setTickStep(step);
    // Lets the ticker use whole multiples of the step where single steps would crowd the axis.
    // onValueRangeChanged casts the ticker back to this type, so the value axes must keep it.
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    axis->setTicker(ticker);
}

// Within `fitted` and no narrower than `minSpan`, about the same centre.
QCPRange ClampValues(const QCPRange& range, const ValueRange& fitted, double minSpan) {
    const double full = fitted.upper - fitted.lower;
    if (!std::isfinite(range.lower) || !std::isfinite(range.upper))
        return QCPRange(fitted.lower, fitted.upper);
    // The width is settled first, then the position. The inner min keeps the lower bound of the
    // clamp from passing the upper one when the fitted range is itself very narrow.
    const double span = std::clamp(range.upper - range.lower, std::min(minSpan, full), full);
    // A range beyond an end is shifted and keeps its width: 30..60 within -40..40 becomes 10..40.
    const double lower = std::clamp(range.center() - span / 2, fitted.lower, fitted.upper - span);
    return QCPRange(lower, lower + span);
}

// Kept within 2 Hz..2 kHz and at least kMinDecades wide; a range pushed past an end keeps its
// width, as a drag against the end does.
QCPRange ClampFrequencies(double lower, double upper) {
    if (!(lower > 0) || !(upper > 0) || !std::isfinite(lower) || !std::isfinite(upper))
        return QCPRange(kOverlayMinHz, kOverlayMaxHz);
    if (upper < lower) std::swap(lower, upper);
    const double full = std::log10(kOverlayMaxHz / kOverlayMinHz);
    double decades = std::clamp(std::log10(upper / lower), kMinDecades, full);
    // Width and centre are taken on the logarithmic scale, where the geometric mean is the middle
    // on screen. 1..100 is two decades wide about 10; its lower end is below 2, so it becomes
    // 2..200.
    double centre = std::sqrt(lower * upper);
    lower = centre * std::pow(10.0, -decades / 2);
    upper = centre * std::pow(10.0, decades / 2);
    if (lower < kOverlayMinHz) {
        lower = kOverlayMinHz;
        upper = lower * std::pow(10.0, decades);
    }
    if (upper > kOverlayMaxHz) {
        upper = kOverlayMaxHz;
        // The width is at most the full range, so the max matters only when rounding would put the
        // lower end just under 2 Hz.
        lower = std::max(kOverlayMinHz, upper / std::pow(10.0, decades));
    }
    return QCPRange(lower, upper);
}

}  // namespace

OverlayPlot::OverlayPlot(QWidget* parent) : QWidget(parent), plot_(new QCustomPlot(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->setNoAntialiasingOnDrag(true);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    // The legend in its own row above the panes, so it never covers a curve.
    gainRect_ = plot_->axisRect();
    gainRect_->insetLayout()->take(plot_->legend);
    plot_->plotLayout()->insertRow(0);
    plot_->plotLayout()->addElement(0, 0, plot_->legend);
    plot_->legend->setVisible(true);
    plot_->legend->setFillOrder(QCPLegend::foColumnsFirst);
    plot_->legend->setBorderPen(Qt::NoPen);
    plot_->legend->setMargins(QMargins(4, 2, 4, 2));
    // A stretch close to zero leaves the legend's row about as high as its entries need, so the
    // panes get the remaining height.
    plot_->plotLayout()->setRowStretchFactor(0, 0.001);

    phaseRect_ = new QCPAxisRect(plot_);
    coherenceRect_ = new QCPAxisRect(plot_);
    plot_->plotLayout()->addElement(2, 0, phaseRect_);
    // Gives all panes the same left and right margins whatever the width of their tick labels, so
    // one frequency stands at the same x in each.
    auto* margins = new QCPMarginGroup(plot_);
    for (PlotPane pane : {PlotPane::Gain, PlotPane::Phase, PlotPane::Coherence}) {
        QCPAxisRect* rect = paneRect(pane);
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        QCPAxis* y = rect->axis(QCPAxis::atLeft);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        // A vertical drag moves the values only while they are zoomed: they stay within the fit.
        rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
        // The plot's own wheel zoom changes frequencies only; wheelOverValues handles the values.
        rect->setRangeZoom(Qt::Horizontal);
        rect->setRangeDragAxes(x, y);
        rect->setRangeZoomAxes(x, nullptr);
        SetupFrequencyAxis(x, false);
        connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this, x] { onXRangeChanged(x); });
        connect(y, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this, pane] { onValueRangeChanged(pane); });
        y->setPadding(4);
        SetFixedTicks(y, kValueStep[static_cast<int>(pane)]);
    }
    gainRect_->axis(QCPAxis::atLeft)->setLabel(tr("增益 (dB)"));
    phaseRect_->axis(QCPAxis::atLeft)->setLabel(tr("相位 (°)"));
    coherenceRect_->axis(QCPAxis::atLeft)->setLabel(tr("相干"));
    // Must come before setRange below: the signal is already connected and its handler clamps the
    // new range to fitted_.
    fitted_[static_cast<int>(PlotPane::Coherence)] = {0, 1.05};
    coherenceRect_->axis(QCPAxis::atLeft)->setRange(0, 1.05);
    plot_->plotLayout()->setRowStretchFactor(1, 1.0);
    plot_->plotLayout()->setRowStretchFactor(2, 0.75);
    coherenceRect_->setVisible(false);

    connect(plot_, &QCustomPlot::mouseMove, this, &OverlayPlot::onMouseMove);
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this] { resetView(); });
    // The filter sees the plot's events before the plot does, which eventFilter relies on for the
    // wheel and for resizing.
    plot_->installEventFilter(this);
    setMinimumSize(320, 240);
    rebuild(false);
}

// This body runs before QWidget deletes its children, so plot_ and the pane's layout pointer can
// still be used here.
OverlayPlot::~OverlayPlot() {
    // Out of the layout, the coherence pane belongs to no one but us.
    if (!coherenceRect_->layout()) delete coherenceRect_;
}

QCPAxisRect* OverlayPlot::paneRect(PlotPane pane) const {
    switch (pane) {
    case PlotPane::Gain:
        return gainRect_;
    case PlotPane::Phase:
        return phaseRect_;
    case PlotPane::Coherence:
        return coherenceRect_;
    }
    return gainRect_;
}

// The overlay is kept as a copy, because resetView and readoutAt read it long after this call.
void OverlayPlot::setOverlay(const Overlay& overlay, bool keepView) {
    overlay_ = overlay;
    rebuild(keepView);
}

void OverlayPlot::rebuild(bool keepView) {
    // The view is read before anything changes: setting up the coherence axis further down resets
    // the frequencies of all panes.
    const double lowerHz = lowerFrequency(), upperHz = upperFrequency();
    // A pane's zoomed values, to keep; none where it shows its fit.
    std::optional<QCPRange> zoomed[3];
    for (int i = 0; i < 3; ++i) {
        const QCPRange shown = paneRect(static_cast<PlotPane>(i))->axis(QCPAxis::atLeft)->range();
        // A pane counts as zoomed when its range differs from the last fit. Only such a range is
        // kept; an unzoomed pane follows the fit of the new data.
        if (keepView && (ValueRange{shown.lower, shown.upper} != fitted_[i])) zoomed[i] = shown;
    }

    plot_->clearGraphs();
    QCPAxis* gainX = gainRect_->axis(QCPAxis::atBottom);
    QCPAxis* gainY = gainRect_->axis(QCPAxis::atLeft);
    QCPAxis* phaseX = phaseRect_->axis(QCPAxis::atBottom);
    QCPAxis* phaseY = phaseRect_->axis(QCPAxis::atLeft);
    QCPAxis* coherenceX = coherenceRect_->axis(QCPAxis::atBottom);
    QCPAxis* coherenceY = coherenceRect_->axis(QCPAxis::atLeft);

    const bool withCoherence = HasCoherence(overlay_);
    if (withCoherence && !coherenceRect_->layout()) {
        plot_->plotLayout()->addElement(3, 0, coherenceRect_);
        plot_->plotLayout()->setRowStretchFactor(3, 0.35);
    } else if (!withCoherence && coherenceRect_->layout()) {
        // Hiding the pane alone would leave its row in the layout. It is taken out, and simplify
        // removes the empty row, so the other panes get the height.
        plot_->plotLayout()->take(coherenceRect_);
        plot_->plotLayout()->simplify();
    }
    coherenceRect_->setVisible(withCoherence);
    // Only the lowest pane labels the frequencies.
    phaseX->setTickLabels(!withCoherence);
    phaseX->setLabel(withCoherence ? QString() : tr("频率 (Hz)"));
    SetupFrequencyAxis(coherenceX, true);

    bool anyResonance = false, anyAntiResonance = false;
    for (const OverlayTrace& t : overlay_.traces) {
        // One pixel wide: the raster engine draws such lines, dashed too, without stroking them
        // into paths, which keeps a redraw of ten results within a frame.
        QPen pen(ToQColor(t.color), 1, ToPenStyle(t.line));
        QCPGraph* gain = plot_->addGraph(gainX, gainY);
        gain->setPen(pen);
        gain->setName(QString::fromStdString(t.name));
        SetData(gain, t.points, &BodePoint::gain);
        QCPGraph* phase = plot_->addGraph(phaseX, phaseY);
        phase->setPen(pen);
        // Only the gain graph stays in the legend, so each trace is named there once although it
        // is drawn in several panes.
        phase->removeFromLegend();
        SetData(phase, t.points, &BodePoint::phase);
        if (!t.coherence.empty() && withCoherence) {
            QCPGraph* coherence = plot_->addGraph(coherenceX, coherenceY);
            coherence->setPen(pen);
            coherence->removeFromLegend();
            QVector<double> keys, values;
            for (std::size_t i = 0; i < t.points.size() && i < t.coherence.size(); ++i) {
                if (!Drawable(t.points[i].frequency)) continue;
                keys.push_back(t.points[i].frequency);
                values.push_back(std::isfinite(t.coherence[i]) ? t.coherence[i] : kNaN);
            }
            coherence->setData(keys, values, true);
        }
        // Draws one kind of mark as a graph without a line and tells whether there was any. Marks
        // that cannot be shown are skipped, and an empty list adds no graph.
        auto addMarks = [&](const std::vector<CurvePeak>& peaks, QCPScatterStyle::ScatterShape shape) {
            QVector<double> keys, values;
            for (const CurvePeak& p : peaks)
                if (MarkShown(p)) {
                    keys.push_back(p.frequencyHz);
                    values.push_back(p.gainDb);
                }
            if (keys.isEmpty()) return false;
            QCPGraph* marks = plot_->addGraph(gainX, gainY);
            marks->setLineStyle(QCPGraph::lsNone);
            marks->setScatterStyle(QCPScatterStyle(shape, ToQColor(t.color), ToQColor(t.color), 8));
            marks->removeFromLegend();
            marks->setData(keys, values);
            return true;
        };
        // addMarks stands left of the || on purpose: on the right it would be skipped once a
        // former trace had marks, and the later traces would lose theirs.
        anyResonance = addMarks(t.peaks.resonances, QCPScatterStyle::ssTriangle) || anyResonance;
        anyAntiResonance =
            addMarks(t.peaks.antiResonances, QCPScatterStyle::ssTriangleInverted) || anyAntiResonance;
    }
    // Legend entries that explain the marks; they hold no points.
    auto addKey = [&](bool shown, QCPScatterStyle::ScatterShape shape, const QString& name) {
        if (!shown) return;
        QCPGraph* key = plot_->addGraph(gainX, gainY);
        key->setLineStyle(QCPGraph::lsNone);
        key->setScatterStyle(QCPScatterStyle(shape, Qt::black, Qt::black, 8));
        key->setName(name);
    };
    addKey(anyResonance, QCPScatterStyle::ssTriangle, tr("共振"));
    addKey(anyAntiResonance, QCPScatterStyle::ssTriangleInverted, tr("反共振"));
    plot_->legend->setVisible(plot_->legend->itemCount() > 0);
    // Has to follow the last addGraph, since the column count comes from the widths of all
    // entries.
    fitLegend(plot_->viewport().width());

    double low = 0, high = 0;
    if (ValueExtent(overlay_, &BodePoint::gain, low, high)) {
        // A peak's vertex may lie beyond its points; a margin keeps its mark whole at the edge.
        for (const OverlayTrace& t : overlay_.traces)
            for (const auto* peaks : {&t.peaks.resonances, &t.peaks.antiResonances})
                for (const CurvePeak& p : *peaks)
                    if (MarkShown(p)) {
                        low = std::min(low, p.gainDb);
                        high = std::max(high, p.gainDb);
                    }
        // Values from -33.5 to 6 dB become -35.5..8 with the margin and -40..10 in whole steps.
        fitted_[0] = StepRange(low - 2, high + 2, kValueStep[0], 20);
    } else {
        fitted_[0] = {-40, 40};
    }
    // Shows at least -180..180 and grows by quarter turns: a highest phase of 200 degrees gives
    // -180..270.
    fitted_[1] = ValueExtent(overlay_, &BodePoint::phase, low, high)
                     ? StepRange(std::min(low, -180.0), std::max(high, 180.0), kValueStep[1], 360)
                     : ValueRange{-180, 180};
    for (int i = 0; i < 3; ++i) {
        const QCPRange fit(fitted_[i].lower, fitted_[i].upper);
        // fitted_ already holds the new fit, against which the handler clamps; a kept zoom that
        // reaches beyond the new data is moved inside it.
        paneRect(static_cast<PlotPane>(i))->axis(QCPAxis::atLeft)->setRange(zoomed[i].value_or(fit));
        onValueRangeChanged(static_cast<PlotPane>(i));  // also when the range did not change
    }
    if (keepView)
        setFrequencyRange(lowerHz, upperHz);
    else
        setFrequencyRange(overlay_.minHz, overlay_.maxHz);
}

// Wraps the legend to the given width. Entries fill row by row, so with five entries in three
// columns the first column holds entries 0 and 3 and is as wide as the wider of them.
void OverlayPlot::fitLegend(int width) {
    QCPLegend* legend = plot_->legend;
    // Widths of the entries in their order; cells left empty by removed graphs hold none.
    std::vector<int> widths;
    for (int i = 0; i < legend->elementCount(); ++i)
        if (QCPLayoutElement* item = legend->elementAt(i))
            widths.push_back(item->minimumOuterSizeHint().width());
    const int count = static_cast<int>(widths.size());
    const int room = width - legend->margins().left() - legend->margins().right();
    // The most columns whose widest entries fit side by side; one column at least.
    int columns = std::max(count, 1);
    // Goes down from one row for all entries; a single column is accepted without a test, even if
    // it is too wide.
    for (; columns > 1; --columns) {
        int needed = (columns - 1) * legend->columnSpacing();
        for (int c = 0; c < columns; ++c) {
            int widest = 0;
            for (int i = c; i < count; i += columns)
                widest = std::max(widest, widths[static_cast<std::size_t>(i)]);
            needed += widest;
        }
        if (needed <= room) break;
    }
    legend->setWrap(columns);
    legend->setFillOrder(QCPLegend::foColumnsFirst, true);  // the entries again, without gaps
    // A legend of no cells would be no wider than its margins, and so would the panes below it.
    if (count == 0) legend->expandTo(1, 1);
}

double OverlayPlot::lowerFrequency() const { return gainRect_->axis(QCPAxis::atBottom)->range().lower; }
double OverlayPlot::upperFrequency() const { return gainRect_->axis(QCPAxis::atBottom)->range().upper; }

// The range asked for is a wish: onXRangeChanged clamps it and gives it to all panes, so read it
// back with lowerFrequency and upperFrequency.
void OverlayPlot::setFrequencyRange(double lowerHz, double upperHz) {
    QCPAxis* x = gainRect_->axis(QCPAxis::atBottom);
    x->setRange(lowerHz, upperHz);
    onXRangeChanged(x);  // also when the range did not change, which signals nothing
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void OverlayPlot::zoomFrequency(double factor, double centreHz) {
    if (!(factor > 0) || !(centreHz > 0)) return;
    const double lower = lowerFrequency(), upper = upperFrequency();
    // Scales the distances from the centre in decades. Factor 0.5 about 100 Hz turns 2..2000 into
    // about 14..447. A factor below 1 zooms in, and the centre stays in place unless the clamp
    // shifts the range.
    setFrequencyRange(centreHz * std::pow(lower / centreHz, factor),
                      centreHz * std::pow(upper / centreHz, factor));
}

void OverlayPlot::zoomValues(PlotPane pane, double factor, double centre) {
    if (!(factor > 0) || !std::isfinite(centre)) return;
    QCPAxis* y = paneRect(pane)->axis(QCPAxis::atLeft);
    const QCPRange r = y->range();
    // The same on a linear scale: -40..40 with factor 0.5 about 20 becomes -10..30.
    y->setRange(centre + (r.lower - centre) * factor, centre + (r.upper - centre) * factor);
    onValueRangeChanged(pane);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

ValueRange OverlayPlot::fittedValues(PlotPane pane) const { return fitted_[static_cast<int>(pane)]; }

void OverlayPlot::resetView() {
    for (int i = 0; i < 3; ++i)
        paneRect(static_cast<PlotPane>(i))
            ->axis(QCPAxis::atLeft)
            ->setRange(fitted_[i].lower, fitted_[i].upper);
    // Also queues the one replot that shows the value ranges set above.
    setFrequencyRange(overlay_.minHz, overlay_.maxHz);
}

void OverlayPlot::onXRangeChanged(QCPAxis* moved) {
    // Setting a range signals rangeChanged, which leads back here for each pane; the flag ends
    // that recursion. onValueRangeChanged uses the same flag.
    if (clamping_) return;
    clamping_ = true;
    const QCPRange clamped = ClampFrequencies(moved->range().lower, moved->range().upper);
    // The coherence pane is included even while it is out of the layout, so it shows the right
    // frequencies when it returns.
    for (QCPAxisRect* rect : {gainRect_, phaseRect_, coherenceRect_})
        rect->axis(QCPAxis::atBottom)->setRange(clamped);
    clamping_ = false;
}

void OverlayPlot::onValueRangeChanged(PlotPane pane) {
    if (clamping_) return;
    clamping_ = true;
    const int i = static_cast<int>(pane);
    QCPAxis* y = paneRect(pane)->axis(QCPAxis::atLeft);
    // The clamp comes before the tick step, which must be chosen for the span really shown.
    y->setRange(ClampValues(y->range(), fitted_[i], kMinValueSpan[i]));
    qSharedPointerCast<QCPAxisTickerFixed>(y->ticker())->setTickStep(ValueStep(i, y->range().size()));
    clamping_ = false;
}

// The axis counts pixels within plot_, callers within this widget; the position of plot_ is the
// difference. pixelToFrequency is the inverse.
double OverlayPlot::frequencyToPixel(double hz) const {
    return gainRect_->axis(QCPAxis::atBottom)->coordToPixel(hz) + plot_->pos().x();
}

double OverlayPlot::pixelToFrequency(double x) const {
    return gainRect_->axis(QCPAxis::atBottom)->pixelToCoord(x - plot_->pos().x());
}

bool OverlayPlot::coherenceShown() const { return coherenceRect_->layout() != nullptr; }

// Takes a position in this widget and returns false outside the panes, leaving `readout` as it
// was. Over a pane it always fills in the frequency; the trace and point keep their defaults when
// no drawn point is found.
bool OverlayPlot::readoutAt(QPoint position, PlotReadout& readout) const {
    const QPoint p = position - plot_->pos();
    std::optional<PlotPane> over;
    // A pane out of the layout is passed over, since it keeps a rectangle that could still contain
    // the position.
    for (PlotPane pane : {PlotPane::Gain, PlotPane::Phase, PlotPane::Coherence})
        if (paneRect(pane)->layout() && paneRect(pane)->rect().contains(p)) over = pane;
    if (!over) return false;
    const QCPAxisRect* rect = paneRect(*over);
    const QCPAxis* x = rect->axis(QCPAxis::atBottom);
    const QCPAxis* y = rect->axis(QCPAxis::atLeft);
    PlotReadout r;
    r.pane = *over;
    r.frequencyHz = x->pixelToCoord(p.x());
    r.gainDb = *over == PlotPane::Gain ? y->pixelToCoord(p.y()) : kNaN;
    r.phaseDeg = *over == PlotPane::Phase ? y->pixelToCoord(p.y()) : kNaN;
    // Pixels of the pane's own axes, so a dB and a decade weigh as they look.
    const QRectF drawn = QRectF(rect->rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t t = 0; t < overlay_.traces.size(); ++t) {
        const OverlayTrace& trace = overlay_.traces[t];
        // The equal sizes are what makes the index into the coherence below valid.
        if (*over == PlotPane::Coherence && trace.coherence.size() != trace.points.size()) continue;
        for (std::size_t i = 0; i < trace.points.size(); ++i) {
            const BodePoint& point = trace.points[i];
            const double value = *over == PlotPane::Gain    ? point.gain
                                 : *over == PlotPane::Phase ? point.phase
                                                            : trace.coherence[i];
            const double limit = *over == PlotPane::Gain    ? kPlausibleGainDb
                                 : *over == PlotPane::Phase ? kPlausiblePhaseDeg
                                                            : 1;
            if (!Drawable(point.frequency) || !Plausible(value, limit)) continue;
            const QPointF at(x->coordToPixel(point.frequency), y->coordToPixel(value));
            // Only points inside the pane compete, so zooming in never picks one out of sight. The
            // half pixel around it admits points lying on the edge.
            if (!drawn.contains(at)) continue;
            const double distance = std::hypot(at.x() - p.x(), at.y() - p.y());
            // With equal distances the earlier trace and point win.
            if (distance < best) {
                best = distance;
                r.trace = static_cast<int>(t);
                r.point = static_cast<int>(i);
                r.nearest = point;
            }
        }
    }
    readout = r;
    return true;
}

void OverlayPlot::onMouseMove(QMouseEvent* event) {
    PlotReadout readout;
    // The event counts from plot_, while readoutAt subtracts that offset itself, so it is added
    // here first.
    if (readoutAt(event->position().toPoint() + plot_->pos(), readout))
        emit readoutChanged(readout);
    else
        emit readoutCleared();
}

// Handles the wheel over a pane's value axis, or inside the pane with Ctrl held. In all other
// places it returns false and QCustomPlot zooms the frequencies.
bool OverlayPlot::wheelOverValues(QWheelEvent* event) {
    const QPointF at = event->position();
    for (PlotPane pane : {PlotPane::Gain, PlotPane::Phase, PlotPane::Coherence}) {
        const QCPAxisRect* rect = paneRect(pane);
        if (!rect->layout()) continue;
        const QRect inner = rect->rect();
        const bool onAxis = at.x() >= rect->outerRect().left() && at.x() < inner.left() &&
                            at.y() >= inner.top() && at.y() <= inner.bottom();
        const bool ctrlInside = (event->modifiers() & Qt::ControlModifier) && inner.contains(at.toPoint());
        if (!onAxis && !ctrlInside) continue;
        // QCustomPlot's step for the frequencies: 0.85 a notch.
        const double notches = event->angleDelta().y() / 120.0;
        // One notch forward (120) multiplies the span by 0.85, one back divides by it, and the
        // value under the pointer is the centre.
        zoomValues(pane, std::pow(0.85, notches), rect->axis(QCPAxis::atLeft)->pixelToCoord(at.y()));
        return true;
    }
    return false;
}

bool OverlayPlot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_) {
        switch (event->type()) {
        case QEvent::Leave:
            emit readoutCleared();
            break;
        case QEvent::Resize:
            // The plot has not handled this event yet and its viewport still has the old size, so
            // the width comes from the event.
            fitLegend(static_cast<QResizeEvent*>(event)->size().width());
            break;
        case QEvent::Wheel:
            // Returning true keeps the event from the plot, which would otherwise zoom the
            // frequencies as well.
            if (wheelOverValues(static_cast<QWheelEvent*>(event))) return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QImage OverlayPlot::renderImage(int width, int height) {
    // The legend is wrapped for the image's width, as the widget's columns might not fit it.
    fitLegend(std::max(width, 1));
    QImage image = RenderChart(*plot_, width, height);
    // Drawing at another size laid the panes out for it; back to the widget's own.
    fitLegend(plot_->viewport().width());
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    return image;
}

ExportOutcome OverlayPlot::exportChart(const std::string& path, int width, int height, std::string& error) {
    // A request that will be refused goes straight on for its error text, without disturbing the
    // legend on screen.
    if (ChartFormatForPath(path) == ChartFormat::None || width <= 0 || height <= 0)
        return WriteChart(*plot_, path, width, height, error);
    fitLegend(width);
    // Restores the widget's layout on leaving, whether the export succeeded or failed, and only
    // after WriteChart has finished drawing.
    const auto back = qScopeGuard([this] {
        fitLegend(plot_->viewport().width());
        plot_->replot(QCustomPlot::rpImmediateRefresh);
    });
    return WriteChart(*plot_, path, width, height, error);
}

}  // namespace vx
