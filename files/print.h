#pragma once
// The printed page: date, file name, the chart four times enlarged, the excitation conditions.
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QRect>
#include <QStringList>
#include <cstdint>
#include <string>

#include "analysis/conditions.h"

class QPainter;
class QPrinter;

namespace vx {

struct PrintPage {
    QString dateLine;
    QString fileName;
    QImage chart;
    QStringList conditionLines;  // the five lines under "加振条件"
};

// The page's layout is in printer dots and was made for printers of this resolution; every
// printer is driven at it, so a PDF (1200 dpi) or a 600-dpi printer does not shrink the page.
constexpr int kPrintDotsPerInch = 300;

// Done to a printer before the print dialog sees it: the resolution then holds for whatever
// printer or PDF file the dialog chooses.
void PreparePrinter(QPrinter& printer);

// The print dialog's output file starts as `path`, while the printer it offers first stays the
// one it would offer without it.
void SuggestPdfFile(QPrinter& printer, const QString& path);

// The page's first line: the locale's short date, then a space and its long time without the
// time zone, unless the time is midnight exactly.
QString PrintDateLine(const QDateTime& when, const QLocale& locale);

// The page of a result: the date line of `when` in the user's locale, the file name, the
// chart, and the conditions and the identification code (in decimal) under "加振条件".
PrintPage ComposePrintPage(const QDateTime& when, const QString& fileName, const QImage& chart,
                           const ExcitationConditions& conditions, std::int32_t ampIdCode);

// Positions are the printer's device dots from the top-left of the printable area.
void PaintPage(QPainter& painter, const PrintPage& page);

// Draws the bitmap into rect by repeating or dropping pixels, never blending them.
void PrintBitmap(QPainter& painter, const QRect& rect, const QImage& bitmap);

// The chart's rectangle on the page: 0, 80 to 4 x width, 4 x height + 80.
QRect ChartRectangle(const QImage& bitmap);

enum class PrintOutcome { Printed, PrinterUnusable, FileNotWritten };

// One job of one page. A printer that prints into a file (a PDF) writes it whole or not at
// all; when it cannot, `error` holds the system's reason.
PrintOutcome PrintOnePage(QPrinter& printer, const PrintPage& page, std::string& error);

// The page into a PDF file, as the window prints it when its printer is only told to write that
// file.
PrintOutcome PrintPageToPdf(const std::string& path, const PrintPage& page, std::string& error);

}  // namespace vx
