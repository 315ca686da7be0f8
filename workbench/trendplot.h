#pragma once
// The history's trend as a chart: the frequencies of each analysis's resonances (a triangle
// pointing up) and anti-resonances (one pointing down) over time above their gains, the
// strongest resonance of each analysis joined by a bold line, a title saying whose analyses
// these are and a caption with the warning when the strongest resonance moved beyond the
// threshold. Times are UTC, as the command line gives them.
#include <QString>
#include <QWidget>
#include <string>

#include "files/historytrend.h"
#include "workbench/chartexport.h"

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPTextElement;

namespace vx {

enum class TrendSeries { Resonances, AntiResonances, Strongest };
enum class TrendPane { Frequency, Gain };

// The warning in the window's language; empty without one.
QString TrendCaption(const HistoryTrend& trend);

class TrendPlot : public QWidget {
    Q_OBJECT
public:
    explicit TrendPlot(QWidget* parent = nullptr);

    // Shows `trend` with its warning as the caption, or no caption without one.
    void setTrend(const HistoryTrend& trend);
    const HistoryTrend& trend() const { return trend_; }
    // A caption in place of the warning: why the chart is empty, say.
    void setCaption(const QString& text);
    QString caption() const;
    QString title() const;

    // The points a series draws in a pane.
    int pointCount(TrendSeries series, TrendPane pane = TrendPane::Frequency) const;

    // As OverlayPlot's: PNG, SVG or PDF by the extension, written whole or not at all.
    ExportOutcome exportChart(const std::string& path, int width, int height, std::string& error);
    QImage renderImage(int width, int height);

    QCustomPlot* plot() const { return plot_; }

private:
    QCPGraph* graph(TrendSeries series, TrendPane pane) const;

    QCustomPlot* plot_ = nullptr;
    QCPTextElement* title_ = nullptr;
    QCPTextElement* caption_ = nullptr;
    QCPAxisRect* frequencyRect_ = nullptr;
    QCPAxisRect* gainRect_ = nullptr;
    QCPGraph* graphs_[2][3] = {};  // by TrendPane, then TrendSeries
    HistoryTrend trend_;
};

}  // namespace vx
