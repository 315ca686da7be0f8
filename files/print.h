#pragma once
// The printed page: date, file name, the chart four times enlarged, the excitation conditions.
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QRect>
#include <QStringList>

class QPainter;

namespace vx {

struct PrintPage {
    QString dateLine;
    QString fileName;
    QImage chart;
    QStringList conditionLines;  // the five lines under "加振条件"
};

// The page's first line: the locale's short date, then a space and its long time without the
// time zone, unless the time is midnight exactly.
QString PrintDateLine(const QDateTime& when, const QLocale& locale);

// Positions are the printer's device dots from the top-left of the printable area.
void PaintPage(QPainter& painter, const PrintPage& page);

// Draws the bitmap into rect by repeating or dropping pixels, never blending them.
void PrintBitmap(QPainter& painter, const QRect& rect, const QImage& bitmap);

// The chart's rectangle on the page: 0, 80 to 4 x width, 4 x height + 80.
QRect ChartRectangle(const QImage& bitmap);

}  // namespace vx
