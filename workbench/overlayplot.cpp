#include "workbench/overlayplot.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QEvent>
#include <QImage>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "platform/atomicfile.h"

namespace vx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The narrowest view, in decades: a few points of a measured curve stay in sight.
constexpr double kMinDecades = 0.1;

QColor ToQColor(OverlayColor c) { return QColor(c.Red, c.Green, c.Blue); }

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

// Points outside the visible range are left out so they set no value range; NaN breaks a line.
void SetData(QCPGraph* graph, const std::vector<BodePoint>& points, double BodePoint::*value) {
    QVector<double> keys, values;
    keys.reserve(static_cast<qsizetype>(points.size()));
    values.reserve(static_cast<qsizetype>(points.size()));
    for (const BodePoint& p : points) {
        if (!(p.Frequency > 0) || !std::isfinite(p.Frequency)) continue;
        keys.push_back(p.Frequency);
        values.push_back(std::isfinite(p.*value) ? p.*value : kNaN);
    }
    graph->setData(keys, values, true);
}

// The lowest and highest finite value in the visible range over all traces, or none.
bool ValueExtent(const Overlay& overlay, double BodePoint::*value, double& low, double& high) {
    low = std::numeric_limits<double>::infinity();
    high = -low;
    for (const OverlayTrace& t : overlay.Traces)
        for (const BodePoint& p : t.Points)
            if (p.Frequency >= overlay.MinHz && p.Frequency <= overlay.MaxHz && std::isfinite(p.*value)) {
                low = std::min(low, p.*value);
                high = std::max(high, p.*value);
            }
    return low <= high;
}

// Outward to whole steps, at least `minSpan` wide.
QCPRange StepRange(double low, double high, double step, double minSpan) {
    double lower = std::floor(low / step) * step, upper = std::ceil(high / step) * step;
    while (upper - lower < minSpan) {
        lower -= step;
        if (upper - lower < minSpan) upper += step;
    }
    return QCPRange(lower, upper);
}

void SetupFrequencyAxis(QCPAxis* axis, bool labelled) {
    axis->setScaleType(QCPAxis::stLogarithmic);
    QSharedPointer<QCPAxisTickerLog> ticker(new QCPAxisTickerLog);
    ticker->setLogBase(10);
    ticker->setSubTickCount(8);
    axis->setTicker(ticker);
    axis->setNumberFormat("g");
    axis->setNumberPrecision(6);
    axis->grid()->setSubGridVisible(true);
    axis->setTickLabels(labelled);
    axis->setLabel(labelled ? QStringLiteral("频率 (Hz)") : QString());
    axis->setRange(kOverlayMinHz, kOverlayMaxHz);
}

void SetFixedTicks(QCPAxis* axis, double step) {
    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    ticker->setTickStep(step);
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    axis->setTicker(ticker);
}

// Kept within 2 Hz..2 kHz and at least kMinDecades wide; a range pushed past an end keeps its
// width, as a drag against the end does.
QCPRange ClampFrequencies(double lower, double upper) {
    if (!(lower > 0) || !(upper > 0) || !std::isfinite(lower) || !std::isfinite(upper))
        return QCPRange(kOverlayMinHz, kOverlayMaxHz);
    if (upper < lower) std::swap(lower, upper);
    const double full = std::log10(kOverlayMaxHz / kOverlayMinHz);
    double decades = std::clamp(std::log10(upper / lower), kMinDecades, full);
    double centre = std::sqrt(lower * upper);
    lower = centre * std::pow(10.0, -decades / 2);
    upper = centre * std::pow(10.0, decades / 2);
    if (lower < kOverlayMinHz) {
        lower = kOverlayMinHz;
        upper = lower * std::pow(10.0, decades);
    }
    if (upper > kOverlayMaxHz) {
        upper = kOverlayMaxHz;
        lower = std::max(kOverlayMinHz, upper / std::pow(10.0, decades));
    }
    return QCPRange(lower, upper);
}

QString Lower(const std::string& path) { return QString::fromStdString(path).toLower(); }

}  // namespace

ChartFormat ChartFormatForPath(const std::string& path) {
    const QString name = Lower(path);
    const auto slash = name.lastIndexOf('/');
    const auto dot = name.lastIndexOf('.');
    if (dot <= slash + 1) return ChartFormat::None;  // no extension, or a name that is only one
    const QString ext = name.mid(dot + 1);
    if (ext == "png") return ChartFormat::Png;
    if (ext == "svg") return ChartFormat::Svg;
    if (ext == "pdf") return ChartFormat::Pdf;
    return ChartFormat::None;
}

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
    plot_->legend->setWrap(4);
    plot_->legend->setBorderPen(Qt::NoPen);
    plot_->legend->setMargins(QMargins(4, 2, 4, 2));
    plot_->plotLayout()->setRowStretchFactor(0, 0.001);

    phaseRect_ = new QCPAxisRect(plot_);
    coherenceRect_ = new QCPAxisRect(plot_);
    plot_->plotLayout()->addElement(2, 0, phaseRect_);
    auto* margins = new QCPMarginGroup(plot_);
    for (QCPAxisRect* rect : {gainRect_, phaseRect_, coherenceRect_}) {
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        rect->setRangeDragAxes(rect->axis(QCPAxis::atBottom), nullptr);
        rect->setRangeZoomAxes(rect->axis(QCPAxis::atBottom), nullptr);
        SetupFrequencyAxis(rect->axis(QCPAxis::atBottom), false);
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this, x] { onXRangeChanged(x); });
        rect->axis(QCPAxis::atLeft)->setPadding(4);
    }
    gainRect_->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("增益 (dB)"));
    SetFixedTicks(gainRect_->axis(QCPAxis::atLeft), 10);
    phaseRect_->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("相位 (°)"));
    SetFixedTicks(phaseRect_->axis(QCPAxis::atLeft), 90);
    coherenceRect_->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("相干"));
    SetFixedTicks(coherenceRect_->axis(QCPAxis::atLeft), 0.5);
    coherenceRect_->axis(QCPAxis::atLeft)->setRange(0, 1.05);
    plot_->plotLayout()->setRowStretchFactor(1, 1.0);
    plot_->plotLayout()->setRowStretchFactor(2, 0.75);
    coherenceRect_->setVisible(false);

    connect(plot_, &QCustomPlot::mouseMove, this, &OverlayPlot::onMouseMove);
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this] { resetView(); });
    plot_->installEventFilter(this);
    setMinimumSize(320, 240);
    rebuild();
}

OverlayPlot::~OverlayPlot() {
    // Out of the layout, the coherence pane belongs to no one but us.
    if (!coherenceRect_->layout()) delete coherenceRect_;
}

void OverlayPlot::setOverlay(const Overlay& overlay) {
    overlay_ = overlay;
    rebuild();
}

void OverlayPlot::rebuild() {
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
        plot_->plotLayout()->take(coherenceRect_);
        plot_->plotLayout()->simplify();
    }
    coherenceRect_->setVisible(withCoherence);
    // Only the lowest pane labels the frequencies.
    phaseX->setTickLabels(!withCoherence);
    phaseX->setLabel(withCoherence ? QString() : QStringLiteral("频率 (Hz)"));
    SetupFrequencyAxis(coherenceX, true);

    bool anyResonance = false, anyAntiResonance = false;
    for (const OverlayTrace& t : overlay_.Traces) {
        // One pixel wide: the raster engine draws such lines, dashed too, without stroking them
        // into paths, which keeps a redraw of ten results within a frame.
        QPen pen(ToQColor(t.Color), 1, ToPenStyle(t.Line));
        QCPGraph* gain = plot_->addGraph(gainX, gainY);
        gain->setPen(pen);
        gain->setName(QString::fromStdString(t.Name));
        SetData(gain, t.Points, &BodePoint::Gain);
        QCPGraph* phase = plot_->addGraph(phaseX, phaseY);
        phase->setPen(pen);
        phase->removeFromLegend();
        SetData(phase, t.Points, &BodePoint::Phase);
        if (!t.Coherence.empty() && withCoherence) {
            QCPGraph* coherence = plot_->addGraph(coherenceX, coherenceY);
            coherence->setPen(pen);
            coherence->removeFromLegend();
            QVector<double> keys, values;
            for (std::size_t i = 0; i < t.Points.size() && i < t.Coherence.size(); ++i) {
                if (!(t.Points[i].Frequency > 0)) continue;
                keys.push_back(t.Points[i].Frequency);
                values.push_back(std::isfinite(t.Coherence[i]) ? t.Coherence[i] : kNaN);
            }
            coherence->setData(keys, values, true);
        }
        auto addMarks = [&](const std::vector<CurvePeak>& peaks, QCPScatterStyle::ScatterShape shape) {
            if (peaks.empty()) return;
            QCPGraph* marks = plot_->addGraph(gainX, gainY);
            marks->setLineStyle(QCPGraph::lsNone);
            marks->setScatterStyle(QCPScatterStyle(shape, ToQColor(t.Color), ToQColor(t.Color), 8));
            marks->removeFromLegend();
            QVector<double> keys, values;
            for (const CurvePeak& p : peaks) {
                keys.push_back(p.FrequencyHz);
                values.push_back(p.GainDb);
            }
            marks->setData(keys, values);
        };
        addMarks(t.Peaks.Resonances, QCPScatterStyle::ssTriangle);
        addMarks(t.Peaks.AntiResonances, QCPScatterStyle::ssTriangleInverted);
        anyResonance = anyResonance || !t.Peaks.Resonances.empty();
        anyAntiResonance = anyAntiResonance || !t.Peaks.AntiResonances.empty();
    }
    // Legend entries that explain the marks; they hold no points.
    auto addKey = [&](bool shown, QCPScatterStyle::ScatterShape shape, const QString& name) {
        if (!shown) return;
        QCPGraph* key = plot_->addGraph(gainX, gainY);
        key->setLineStyle(QCPGraph::lsNone);
        key->setScatterStyle(QCPScatterStyle(shape, Qt::black, Qt::black, 8));
        key->setName(name);
    };
    addKey(anyResonance, QCPScatterStyle::ssTriangle, QStringLiteral("共振"));
    addKey(anyAntiResonance, QCPScatterStyle::ssTriangleInverted, QStringLiteral("反共振"));
    plot_->legend->setVisible(plot_->legend->itemCount() > 0);

    double low = 0, high = 0;
    if (ValueExtent(overlay_, &BodePoint::Gain, low, high)) {
        // A peak's vertex may lie beyond its points; a margin keeps its mark whole at the edge.
        for (const OverlayTrace& t : overlay_.Traces)
            for (const auto* peaks : {&t.Peaks.Resonances, &t.Peaks.AntiResonances})
                for (const CurvePeak& p : *peaks) {
                    low = std::min(low, p.GainDb);
                    high = std::max(high, p.GainDb);
                }
        gainY->setRange(StepRange(low - 2, high + 2, 10, 20));
    } else {
        gainY->setRange(-40, 40);
    }
    phaseY->setRange(ValueExtent(overlay_, &BodePoint::Phase, low, high)
                         ? StepRange(std::min(low, -180.0), std::max(high, 180.0), 90, 360)
                         : QCPRange(-180, 180));
    resetView();
}

double OverlayPlot::lowerFrequency() const { return gainRect_->axis(QCPAxis::atBottom)->range().lower; }
double OverlayPlot::upperFrequency() const { return gainRect_->axis(QCPAxis::atBottom)->range().upper; }

void OverlayPlot::setFrequencyRange(double lowerHz, double upperHz) {
    QCPAxis* x = gainRect_->axis(QCPAxis::atBottom);
    x->setRange(lowerHz, upperHz);
    onXRangeChanged(x);  // also when the range did not change, which signals nothing
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void OverlayPlot::zoomFrequency(double factor, double centreHz) {
    if (!(factor > 0) || !(centreHz > 0)) return;
    const double lower = lowerFrequency(), upper = upperFrequency();
    setFrequencyRange(centreHz * std::pow(lower / centreHz, factor),
                      centreHz * std::pow(upper / centreHz, factor));
}

void OverlayPlot::resetView() { setFrequencyRange(overlay_.MinHz, overlay_.MaxHz); }

void OverlayPlot::onXRangeChanged(QCPAxis* moved) {
    if (clamping_) return;
    clamping_ = true;
    const QCPRange clamped = ClampFrequencies(moved->range().lower, moved->range().upper);
    for (QCPAxisRect* rect : {gainRect_, phaseRect_, coherenceRect_})
        rect->axis(QCPAxis::atBottom)->setRange(clamped);
    clamping_ = false;
}

double OverlayPlot::frequencyToPixel(double hz) const {
    return gainRect_->axis(QCPAxis::atBottom)->coordToPixel(hz) + plot_->pos().x();
}

double OverlayPlot::pixelToFrequency(double x) const {
    return gainRect_->axis(QCPAxis::atBottom)->pixelToCoord(x - plot_->pos().x());
}

bool OverlayPlot::coherenceShown() const { return coherenceRect_->layout() != nullptr; }

bool OverlayPlot::readoutAt(QPoint position, PlotReadout& readout) const {
    const QPoint p = position - plot_->pos();
    QCPAxisRect* pane = nullptr;
    for (QCPAxisRect* rect : {gainRect_, phaseRect_, coherenceRect_})
        if (rect->layout() && rect->rect().contains(p)) pane = rect;
    if (!pane) return false;
    PlotReadout r;
    r.FrequencyHz = pane->axis(QCPAxis::atBottom)->pixelToCoord(p.x());
    r.GainDb = pane == gainRect_ ? gainRect_->axis(QCPAxis::atLeft)->pixelToCoord(p.y()) : kNaN;
    r.PhaseDeg = pane == phaseRect_ ? phaseRect_->axis(QCPAxis::atLeft)->pixelToCoord(p.y()) : kNaN;
    const double x = std::log10(r.FrequencyHz);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t t = 0; t < overlay_.Traces.size(); ++t) {
        const auto& points = overlay_.Traces[t].Points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!(points[i].Frequency > 0)) continue;
            const double distance = std::abs(std::log10(points[i].Frequency) - x);
            if (distance < best) {
                best = distance;
                r.Trace = static_cast<int>(t);
                r.Point = static_cast<int>(i);
                r.Nearest = points[i];
            }
        }
    }
    readout = r;
    return true;
}

void OverlayPlot::onMouseMove(QMouseEvent* event) {
    PlotReadout readout;
    if (readoutAt(event->position().toPoint() + plot_->pos(), readout))
        emit readoutChanged(readout);
    else
        emit readoutCleared();
}

bool OverlayPlot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_ && event->type() == QEvent::Leave) emit readoutCleared();
    return QWidget::eventFilter(watched, event);
}

QImage OverlayPlot::renderImage(int width, int height) {
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QCPPainter painter(&image);
        plot_->toPainter(&painter, image.width(), image.height());
    }
    // Drawing at another size laid the panes out for it; back to the widget's own.
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    return image;
}

ExportOutcome OverlayPlot::exportChart(const std::string& path, int width, int height, std::string& error) {
    const ChartFormat format = ChartFormatForPath(path);
    if (format == ChartFormat::None || width <= 0 || height <= 0) {
        error = "the extension must be png, svg or pdf and the size positive";
        return ExportOutcome::Refused;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (format) {
    case ChartFormat::Png:
        if (!renderImage(width, height).save(&buffer, "PNG")) {
            error = "cannot encode the chart as PNG";
            return ExportOutcome::Failed;
        }
        break;
    case ChartFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setResolution(72);
        QCPPainter painter;
        if (!painter.begin(&svg)) {
            error = "cannot draw the chart as SVG";
            return ExportOutcome::Failed;
        }
        painter.setMode(QCPPainter::pmVectorized);
        plot_->toPainter(&painter, width, height);
        painter.end();
        break;
    }
    case ChartFormat::Pdf: {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Vexolan"));
        pdf.setResolution(72);
        pdf.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QCPPainter painter;
        if (!painter.begin(&pdf)) {
            error = "cannot draw the chart as PDF";
            return ExportOutcome::Failed;
        }
        painter.setMode(QCPPainter::pmVectorized);
        plot_->toPainter(&painter, width, height);
        painter.end();
        break;
    }
    case ChartFormat::None:
        break;
    }
    buffer.close();
    if (format != ChartFormat::Png) plot_->replot(QCustomPlot::rpImmediateRefresh);
    if (!WriteFileAtomically(
            path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error))
        return ExportOutcome::Failed;
    return ExportOutcome::Written;
}

}  // namespace vx
