#include "workbench/overlayplot.h"

#include <qcustomplot.h>

#include <QImage>

namespace vx {

ChartFormat ChartFormatForPath(const std::string&) { return ChartFormat::None; }

OverlayPlot::OverlayPlot(QWidget* parent) : QWidget(parent), plot_(new QCustomPlot(this)) {}
OverlayPlot::~OverlayPlot() = default;
void OverlayPlot::setOverlay(const Overlay& overlay) { overlay_ = overlay; }
double OverlayPlot::lowerFrequency() const { return kOverlayMinHz; }
double OverlayPlot::upperFrequency() const { return kOverlayMaxHz; }
void OverlayPlot::setFrequencyRange(double, double) {}
void OverlayPlot::zoomFrequency(double, double) {}
bool OverlayPlot::readoutAt(QPoint, PlotReadout&) const { return false; }
double OverlayPlot::frequencyToPixel(double) const { return 0; }
double OverlayPlot::pixelToFrequency(double) const { return 0; }
bool OverlayPlot::coherenceShown() const { return false; }
ExportOutcome OverlayPlot::exportChart(const std::string&, int, int, std::string&) {
    return ExportOutcome::Refused;
}
QImage OverlayPlot::renderImage(int, int) { return {}; }
void OverlayPlot::resetView() {}
void OverlayPlot::rebuild() {}
void OverlayPlot::onMouseMove(QMouseEvent*) {}
void OverlayPlot::onXRangeChanged() {}

}  // namespace vx
