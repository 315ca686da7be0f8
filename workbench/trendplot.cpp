/*
 * Draws a history trend as two stacked panes, frequency above gain, over one linked UTC time axis,
 * with title, caption and legend in rows above them. The constructor builds the layout and the
 * graphs once; setTrend then only swaps their data, refits the axes and rewrites the texts. It
 * also overwrites the caption, so a text given to setCaption must be set after the trend it
 * belongs to. Rendering and export draw the same plot object and then lay it out again for the
 * widget.
 */
#include "workbench/trendplot.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vx {

namespace {

// In seconds, the unit of the time axis keys.
constexpr double kDay = 86400;

const QColor kResonanceColor(31, 90, 170);
const QColor kAntiResonanceColor(20, 140, 60);
const QColor kStrongestColor(200, 40, 30);
const QColor kWarningColor(180, 30, 20);
const QColor kPlainColor(70, 70, 70);

QString Decimal(double v) { return QString::fromStdString(TrendNumber(v)); }

// A station shows as a plain number, any other kind also in hex padded to at least four digits: 74
// gives "74 (0x004A)".
QString WhoseText(const TrendSubject& subject) {
    if (subject.kind == TrendSubject::Kind::Station)
        return QCoreApplication::translate("vx", "站号 %1").arg(subject.value);
    return QCoreApplication::translate("vx", "放大器代码 %1 (%2)")
        .arg(subject.value)
        .arg(QString::asprintf("0x%04llX", static_cast<unsigned long long>(subject.value)));
}

QString UtcText(std::int64_t utc) {
    return QDateTime::fromSecsSinceEpoch(utc, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The ticker reads keys as seconds since the epoch. Without labels an axis keeps its ticks and
// grid, so the upper pane can leave the dates to the lower one.
void SetupTimeAxis(QCPAxis* axis, bool labelled) {
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setTimeZone(QTimeZone::utc());
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd\nHH:mm"));
    ticker->setTickCount(6);
    axis->setTicker(ticker);
    axis->setTickLabels(labelled);
    axis->setLabel(labelled ? QCoreApplication::translate("vx", "时间 (UTC)") : QString());
}

// Outward by a margin and at least `minSpan` wide; `fallback` where there are no values.
QCPRange Fitted(const std::vector<double>& values, double margin, double minSpan, QCPRange fallback) {
    // minmax_element would return end() here, which must not be dereferenced.
    if (values.empty()) return fallback;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    double lower = *low, upper = *high;
    // The larger of the two growths wins. With margin 0.1 and minSpan 20, values 100..300 grow by
    // 20 to 80..320, while a lone 50 grows by 10 to 40..60, so the range never collapses to zero
    // width.
    const double grow = std::max((upper - lower) * margin, (minSpan - (upper - lower)) / 2);
    lower -= grow;
    upper += grow;
    return QCPRange(lower, upper);
}

}  // namespace

QString TrendCaption(const HistoryTrend& trend) {
    if (!trend.shift) return {};
    const TrendShift& s = *trend.shift;
    // The three-argument arg() fills %1 to %3 in one pass; each later call takes the lowest
    // markers left, so the order of the calls must follow the numbering. A percent sign without a
    // digit after it stays as text.
    return QCoreApplication::translate("vx",
                                       "最强共振点移动了 %1 %（%2 Hz → %3 Hz，分析 %4，%5 UTC），超过 %6 %")
        .arg(QString::asprintf("%+.1f", s.percent), Decimal(s.first.frequencyHz),
             Decimal(s.moved.frequencyHz))
        .arg(s.moved.id)
        .arg(UtcText(s.moved.timeUtc), Decimal(trend.thresholdPercent));
}

TrendPlot::TrendPlot(QWidget* parent) : QWidget(parent), plot_(new QCustomPlot(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    // Title, caption and legend each in a row of their own above the panes, covering no point.
    frequencyRect_ = plot_->axisRect();
    // take() releases the legend from the inset layout without deleting it, so that the grid can
    // own it below.
    frequencyRect_->insetLayout()->take(plot_->legend);
    QCPLayoutGrid* grid = plot_->plotLayout();
    // Three insertions at the top push the default axis rect from row 0 down to row 3, which
    // leaves row 4 for the gain pane.
    grid->insertRow(0);
    grid->insertRow(0);
    grid->insertRow(0);
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    title_ = new QCPTextElement(plot_, QString(), titleFont);
    caption_ = new QCPTextElement(plot_, QString(), font());
    grid->addElement(0, 0, title_);
    grid->addElement(1, 0, caption_);
    grid->addElement(2, 0, plot_->legend);
    plot_->legend->setVisible(true);
    plot_->legend->setFillOrder(QCPLegend::foColumnsFirst);
    plot_->legend->setWrap(3);
    plot_->legend->setBorderPen(Qt::NoPen);
    plot_->legend->setMargins(QMargins(4, 0, 4, 0));
    // Stretch factors must be positive, so a tiny one keeps these rows near their minimum height
    // while the panes share the rest 1 to 0.8.
    for (int row = 0; row < 3; ++row) grid->setRowStretchFactor(row, 0.001);

    gainRect_ = new QCPAxisRect(plot_);
    grid->addElement(4, 0, gainRect_);
    grid->setRowStretchFactor(3, 1);
    grid->setRowStretchFactor(4, 0.8);
    auto* margins = new QCPMarginGroup(plot_);
    for (QCPAxisRect* rect : {frequencyRect_, gainRect_}) {
        // Equal side margins put the same time at the same horizontal pixel in both panes, however
        // wide their value labels are.
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        SetupTimeAxis(rect->axis(QCPAxis::atBottom), rect == gainRect_);
        rect->axis(QCPAxis::atLeft)->setPadding(4);
    }
    // Both panes show the same span of time.
    QCPAxis* frequencyX = frequencyRect_->axis(QCPAxis::atBottom);
    QCPAxis* gainX = gainRect_->axis(QCPAxis::atBottom);
    // The two connections form a loop that ends by itself, since setRange emits nothing when the
    // range is already the one given.
    connect(frequencyX, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), gainX,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(gainX, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), frequencyX,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    frequencyRect_->axis(QCPAxis::atLeft)->setLabel(tr("频率 (Hz)"));
    gainRect_->axis(QCPAxis::atLeft)->setLabel(tr("增益 (dB)"));

    struct Look {
        QCPScatterStyle::ScatterShape shape;
        QColor color;
        bool line;
        QString name;
    };
    // graph() turns a TrendSeries into an index by a cast, so this order must match the
    // enumerators.
    const Look looks[3] = {
        {QCPScatterStyle::ssTriangle, kResonanceColor, false, tr("共振")},
        {QCPScatterStyle::ssTriangleInverted, kAntiResonanceColor, false, tr("反共振")},
        {QCPScatterStyle::ssTriangle, kStrongestColor, true, tr("最强共振")},
    };
    for (int pane = 0; pane < 2; ++pane) {
        QCPAxisRect* rect = pane == 0 ? frequencyRect_ : gainRect_;
        for (int series = 0; series < 3; ++series) {
            const Look& look = looks[series];
            QCPGraph* g = plot_->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
            g->setLineStyle(look.line ? QCPGraph::lsLine : QCPGraph::lsNone);
            g->setPen(QPen(look.color, look.line ? 2.5 : 1));
            g->setScatterStyle(QCPScatterStyle(look.shape, look.color, look.line ? look.color : Qt::white,
                                               look.line ? 9 : 8));
            g->setName(look.name);
            // addGraph enters every graph in the legend; dropping the gain ones leaves one entry
            // per series.
            if (pane == 1) g->removeFromLegend();
            graphs_[pane][series] = g;
        }
    }
    setMinimumSize(360, 280);
    // Needs the graphs and text elements created above; gives the empty chart its fallback ranges.
    setTrend(HistoryTrend{});
}

QCPGraph* TrendPlot::graph(TrendSeries series, TrendPane pane) const {
    return graphs_[static_cast<int>(pane)][static_cast<int>(series)];
}

void TrendPlot::setTrend(const HistoryTrend& trend) {
    trend_ = trend;
    std::vector<double> times, frequencies, gains;
    auto fill = [&](TrendSeries series, const std::vector<TrendPoint>& points) {
        QVector<double> keys, hz, db;
        for (const TrendPoint& p : points) {
            // A point with either value not finite is left out of both panes, which keeps their
            // counts equal and NaN out of the fitted ranges.
            if (!std::isfinite(p.frequencyHz) || !std::isfinite(p.gainDb)) continue;
            keys.push_back(static_cast<double>(p.timeUtc));
            hz.push_back(p.frequencyHz);
            db.push_back(p.gainDb);
            times.push_back(keys.back());
            frequencies.push_back(p.frequencyHz);
            gains.push_back(p.gainDb);
        }
        // The last argument declares the keys already sorted, so QCustomPlot skips sorting and
        // each series must arrive in ascending time.
        graph(series, TrendPane::Frequency)->setData(keys, hz, true);
        graph(series, TrendPane::Gain)->setData(keys, db, true);
    };
    fill(TrendSeries::Resonances, trend.resonances);
    fill(TrendSeries::AntiResonances, trend.antiResonances);
    fill(TrendSeries::Strongest, trend.strongest);

    // A day either side of a single analysis; the last week when there is none.
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    // Analyses spread over 100 days get 5 more on each side.
    const QCPRange time = Fitted(times, 0.05, 2 * kDay, QCPRange(now - 7 * kDay, now));
    frequencyRect_->axis(QCPAxis::atBottom)->setRange(time);
    gainRect_->axis(QCPAxis::atBottom)->setRange(time);
    QCPRange hz = Fitted(frequencies, 0.1, 20, QCPRange(0, 1000));
    // The margin may reach below zero: a lone 5 Hz fits to -5..15 and is cut to 0..15.
    hz.lower = std::max(hz.lower, 0.0);
    frequencyRect_->axis(QCPAxis::atLeft)->setRange(hz);
    gainRect_->axis(QCPAxis::atLeft)->setRange(Fitted(gains, 0.1, 6, QCPRange(-40, 40)));

    title_->setText(tr("%1 的共振点与反共振点").arg(WhoseText(trend.subject)));
    const QString warning = TrendCaption(trend);
    // Set each time because setCaption may have left the plain colour; without a shift the text is
    // empty and clears the old caption.
    caption_->setTextColor(kWarningColor);
    caption_->setText(warning);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendPlot::setCaption(const QString& text) {
    caption_->setTextColor(kPlainColor);
    caption_->setText(text);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

QString TrendPlot::caption() const { return caption_->text(); }
QString TrendPlot::title() const { return title_->text(); }

// Counts the points drawn, after setTrend has dropped those that are not finite.
int TrendPlot::pointCount(TrendSeries series, TrendPane pane) const {
    return graph(series, pane)->dataCount();
}

QImage TrendPlot::renderImage(int width, int height) {
    QImage image = RenderChart(*plot_, width, height);
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    return image;
}

ExportOutcome TrendPlot::exportChart(const std::string& path, int width, int height, std::string& error) {
    const ExportOutcome outcome = WriteChart(*plot_, path, width, height, error);
    // Drawing at another size laid the panes out for it; back to the widget's own.
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    return outcome;
}

}  // namespace vx
