#pragma once
// The Bode chart bitmap: frame, grid, labels and curves on a 500 x 400 image.
#include <QColor>
#include <QFont>
#include <QImage>
#include <cstdint>
#include <vector>

#include "bode/plot.h"

namespace vx {

// "宋体" at 12 pixels, the program's one font: AR PL UMing, else WenQuanYi Micro Hei.
QFont SongtiFont(bool bold = false);

// Fixed shades of the system colours, so a chart looks the same on every desktop theme.
inline const QColor kButtonFaceColour{0xF0, 0xF0, 0xF0};
inline const QColor kMenuColour{0xF0, 0xF0, 0xF0};
inline const QColor kCurveColour{0, 0, 255};

enum class LineStyle { Solid, Dotted };

// A one-pixel line from (x0, y0) towards (x1, y1), leaving out the end point as a GDI
// canvas did, clipped to the image.
void DrawLine(QImage& image, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, QRgb colour,
              LineStyle style);

class BodeChart {
public:
    BodeChart();

    // A fresh bitmap with background, plot areas, dotted grid and labels.
    void DrawChartFrame();
    // Computed response to curves: the plot pass, then its segments on the current bitmap.
    void PlotResponse(BodeResultSet& result);
    // Curves of a result whose plottedPoints came from a file, on a fresh frame.
    void RedrawFromPlotted(BodeResultSet& result);
    // Draws segments with the curve pen onto the current bitmap.
    void DrawSegments(const std::vector<ChartSegment>& segments);

    const QImage& ChartBitmap() const { return bitmap_; }

private:
    QImage bitmap_;
};

}  // namespace vx
