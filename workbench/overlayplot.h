#pragma once
// The overlay chart as a widget: gain (dB) above phase (degrees) over a log frequency axis
// from 2 Hz to 2 kHz, and a small coherence pane below while some result has coherence.
// Results are solid lines, differences to the first dashed and the notch preview dash-dotted,
// all in the gain and phase panes; resonances are marked with a triangle pointing up,
// anti-resonances with one pointing down, in the result's colour. The wheel zooms and a drag
// pans the frequency axis of all panes together; the wheel over a pane's value axis, or with
// Ctrl held over the pane, zooms that pane's values, and a drag pans them while they are zoomed.
// A double click or resetView() returns to the full range and the fitted values.
//
// A gain beyond ±kPlausibleGainDb or a phase beyond ±kPlausiblePhaseDeg is no measured value:
// it is left out of the drawing (a gap in its line), the value ranges and the readout, so a
// hostile file cannot stretch an axis beyond what can be drawn.
#include <QString>
#include <QWidget>
#include <string>

#include "workbench/chartexport.h"
#include "workbench/overlay.h"

class QCustomPlot;
class QCPAxis;
class QCPAxisRect;
class QEvent;
class QMouseEvent;
class QWheelEvent;

namespace vx {

constexpr double kPlausibleGainDb = 1000;
constexpr double kPlausiblePhaseDeg = 36000;

enum class PlotPane { Gain, Phase, Coherence };

struct ValueRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const ValueRange&) const = default;
};

// What lies under the mouse.
struct PlotReadout {
    PlotPane pane = PlotPane::Gain;
    double frequencyHz = 0;  // of the pointed column
    // Of the pointed position in the pane the mouse is over; NaN in the other panes.
    double gainDb = 0;
    double phaseDeg = 0;
    // The drawn trace point nearest the mouse on the screen, by both axes of the pane it is
    // over (the coherence pane: traces with coherence), on the first such trace where two are
    // equally near; -1 when that pane shows none.
    int trace = -1;
    int point = -1;
    BodePoint nearest;
};

class OverlayPlot : public QWidget {
    Q_OBJECT
public:
    explicit OverlayPlot(QWidget* parent = nullptr);
    ~OverlayPlot() override;

    // Shows `overlay` in place of what was shown, at the full frequency range with value axes
    // that fit the traces; with `keepView`, at the frequency range shown and with the value
    // ranges zoomed into kept as far as they lie within the new fitted ones.
    void setOverlay(const Overlay& overlay, bool keepView = false);
    const Overlay& overlay() const { return overlay_; }

    // The shown frequency range, Hz.
    double lowerFrequency() const;
    double upperFrequency() const;
    // Shows lower..upper Hz in every pane (kept within 2 Hz..2 kHz, at least a tenth of a decade wide).
    void setFrequencyRange(double lowerHz, double upperHz);
    // Multiplies the shown decades by `factor` (< 1 zooms in) around `centreHz`, as the wheel does.
    void zoomFrequency(double factor, double centreHz);
    // Multiplies the shown span of a pane's values by `factor` around `centre`, kept within the
    // fitted range and no narrower than a few of its grid steps' tenths.
    void zoomValues(PlotPane pane, double factor, double centre);
    // The values a pane would show at a reset.
    ValueRange fittedValues(PlotPane pane) const;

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
    void rebuild(bool keepView);
    QCPAxisRect* paneRect(PlotPane pane) const;
    // As many legend columns as `width` holds whole, so no entry is cut.
    void fitLegend(int width);
    bool wheelOverValues(QWheelEvent* event);
    void onMouseMove(QMouseEvent* event);
    // Every pane follows the frequency range `moved` was given, kept within the bounds.
    void onXRangeChanged(QCPAxis* moved);
    void onValueRangeChanged(PlotPane pane);

    QCustomPlot* plot_ = nullptr;
    QCPAxisRect* gainRect_ = nullptr;
    QCPAxisRect* phaseRect_ = nullptr;
    QCPAxisRect* coherenceRect_ = nullptr;
    Overlay overlay_;
    ValueRange fitted_[3];  // by PlotPane
    bool clamping_ = false;
};

}  // namespace vx
