#pragma once
// The overlay chart as a widget: gain (dB) above phase (degrees) over a log frequency axis
// from 2 Hz to 2 kHz, and a small coherence pane below while some result has coherence.
// Results are solid lines, differences to the first dashed and the notch preview dash-dotted,
// all in the gain and phase panes; resonances are marked with a triangle pointing up,
// anti-resonances with one pointing down, in the result's colour. The wheel zooms and a drag
// pans the frequency axis of all panes together (the value axes stay); a double click or
// resetView() returns to the full range.
#include <QString>
#include <QWidget>
#include <string>

#include "workbench/overlay.h"

class QCustomPlot;
class QCPAxis;
class QCPAxisRect;
class QEvent;
class QMouseEvent;

namespace vx {

// What lies under the mouse.
struct PlotReadout {
    double FrequencyHz = 0;  // of the pointed column
    // Of the pointed position in the pane the mouse is over; NaN in the other panes.
    double GainDb = 0;
    double PhaseDeg = 0;
    // The trace point nearest the pointed column (by log frequency) among the traces with
    // points, on the first such trace where two are equally near; -1 when there is none.
    int Trace = -1;
    int Point = -1;
    BodePoint Nearest;
};

enum class ChartFormat { None, Png, Svg, Pdf };
// By the extension of `path`, either case: png, svg, pdf; None for any other.
ChartFormat ChartFormatForPath(const std::string& path);

enum class ExportOutcome { Written, Refused, Failed };

class OverlayPlot : public QWidget {
    Q_OBJECT
public:
    explicit OverlayPlot(QWidget* parent = nullptr);
    ~OverlayPlot() override;

    // Shows `overlay` in place of what was shown, at the full frequency range; value axes fit
    // the traces.
    void setOverlay(const Overlay& overlay);
    const Overlay& overlay() const { return overlay_; }

    // The shown frequency range, Hz.
    double lowerFrequency() const;
    double upperFrequency() const;
    // Shows lower..upper Hz in every pane (kept within 2 Hz..2 kHz, at least a tenth of a decade wide).
    void setFrequencyRange(double lowerHz, double upperHz);
    // Multiplies the shown decades by `factor` (< 1 zooms in) around `centreHz`, as the wheel does.
    void zoomFrequency(double factor, double centreHz);

    // The readout at a position in this widget's pixels; false outside the panes.
    bool readoutAt(QPoint position, PlotReadout& readout) const;
    // The horizontal pixel of a frequency and back, by the axis in its current range.
    double frequencyToPixel(double hz) const;
    double pixelToFrequency(double x) const;
    bool coherenceShown() const;

    // Writes the chart as PNG, SVG or PDF, by the extension of `path` (either case), drawn at
    // width x height (pixels for PNG, points for SVG and PDF). The file is written whole or not
    // at all. Refused: another extension or an empty size; Failed: `error` holds the system's
    // reason.
    ExportOutcome exportChart(const std::string& path, int width, int height, std::string& error);
    // The same drawing to a QImage, for tests and the benchmark: replots, then renders.
    QImage renderImage(int width, int height);

    QCustomPlot* plot() const { return plot_; }

public slots:
    void resetView();

signals:
    void readoutChanged(const vx::PlotReadout& readout);
    // The mouse left the panes.
    void readoutCleared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void onMouseMove(QMouseEvent* event);
    // Every pane follows the frequency range `moved` was given, kept within the bounds.
    void onXRangeChanged(QCPAxis* moved);

    QCustomPlot* plot_ = nullptr;
    QCPAxisRect* gainRect_ = nullptr;
    QCPAxisRect* phaseRect_ = nullptr;
    QCPAxisRect* coherenceRect_ = nullptr;
    Overlay overlay_;
    bool clamping_ = false;
};

}  // namespace vx
