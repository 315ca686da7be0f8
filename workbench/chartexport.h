#pragma once
// A QCustomPlot chart drawn to an image or written as PNG, SVG or PDF, for the overlay chart and
// the trend chart alike.
#include <QImage>
#include <string>

class QCustomPlot;

namespace vx {

enum class ChartFormat { None, Png, Svg, Pdf };
// By the extension of `path`, either case: png, svg, pdf; None for any other.
ChartFormat ChartFormatForPath(const std::string& path);

enum class ExportOutcome { Written, Refused, Failed };

// The chart drawn at width x height on white; the widget's own layout is the caller's to restore.
QImage RenderChart(QCustomPlot& plot, int width, int height);

// Writes the chart by the extension of `path` (either case), drawn at width x height (pixels for
// PNG, points for SVG and PDF), whole or not at all. Refused: another extension or an empty
// size; Failed: `error` holds the system's reason.
ExportOutcome WriteChart(QCustomPlot& plot, const std::string& path, int width, int height,
                         std::string& error);

}  // namespace vx
