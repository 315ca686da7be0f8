#include "files/print.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include "platform/atomicfile.h"
#include "platform/memoryfile.h"

namespace vx {

namespace {

QString LongTimeFormat(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) continue;  // the time zone
        out += c;
    }
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("HH:mm:ss") : out;
}

bool Paint(QPrinter& printer, const PrintPage& page) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    PaintPage(painter, page);
    return painter.end();
}

// The print engine writes straight into the file it is given and drops write errors: it writes
// into memory instead, and the file is written from there whole or not at all.
PrintOutcome PrintIntoFile(QPrinter& printer, const PrintPage& page, const std::string& path,
                           std::string& error) {
    MemoryFile scratch;
    if (!scratch.Create(error)) return PrintOutcome::FileNotWritten;
    printer.setOutputFileName(QString::fromStdString(scratch.Path()));
    if (!Paint(printer, page)) {
        error = "the printer cannot be used";
        return PrintOutcome::PrinterUnusable;
    }
    std::string pdf;
    if (!scratch.ReadAll(pdf, error) || !WriteFileAtomically(path, pdf, error))
        return PrintOutcome::FileNotWritten;
    return PrintOutcome::Printed;
}

}  // namespace

void PreparePrinter(QPrinter& printer) { printer.setResolution(kPrintDotsPerInch); }

void SuggestPdfFile(QPrinter& printer, const QString& path) {
    // A name ending in .pdf switches the printer to PDF, and the dialog would offer its file
    // printer first; the name stays with the printer when it goes back.
    const QPrinter::OutputFormat format = printer.outputFormat();
    printer.setOutputFileName(path);
    printer.setOutputFormat(format);
}

QString PrintDateLine(const QDateTime& when, const QLocale& locale) {
    QString line = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() != QTime(0, 0))
        line += QStringLiteral(" ") + locale.toString(when.time(), LongTimeFormat(locale));
    return line;
}

PrintPage ComposePrintPage(const QDateTime& when, const QString& fileName, const QImage& chart,
                           const ExcitationConditions& c, std::int32_t ampIdCode) {
    PrintPage page;
    page.dateLine = PrintDateLine(when, QLocale());
    page.fileName = fileName;
    page.chart = chart;
    page.conditionLines = {
        c.mode == 0 ? QCoreApplication::translate("vx", "加振模式：通常")
                    : QCoreApplication::translate("vx", "加振模式：上下"),
        QCoreApplication::translate("vx", "加振转矩：%1﹪").arg(c.torque),
        QCoreApplication::translate("vx", "许可回转数：%1回转").arg(c.stroke),
        c.notch == 0 ? QCoreApplication::translate("vx", "陷波滤波器：无效")
                     : QCoreApplication::translate("vx", "陷波滤波器：有效"),
        QCoreApplication::translate("vx", "伺服放大器ID编码：%1").arg(ampIdCode),
    };
    return page;
}

QRect ChartRectangle(const QImage& bitmap) {
    return QRect(QPoint(0, 80), QPoint(4 * bitmap.width() - 1, 4 * bitmap.height() + 80 - 1));
}

void PrintBitmap(QPainter& painter, const QRect& rect, const QImage& bitmap) {
    // Scaled here rather than by the paint device, which may smooth.
    const QImage stretched = bitmap.convertToFormat(QImage::Format_RGB888)
                                 .scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // A PDF or CUPS engine would otherwise store the chart as JPEG and blend its colours.
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.drawImage(rect.topLeft(), stretched);
    painter.restore();
}

void PaintPage(QPainter& painter, const PrintPage& page) {
    // The printed texts: AR PL UMing at 30 dots, so the 40-dot lines never overlap on any
    // printer.
    QFont font(QStringLiteral("AR PL UMing CN"));
    font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(30);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int ascent = QFontMetrics(font, painter.device()).ascent();
    auto text = [&](int x, int y, const QString& s) { painter.drawText(QPoint(x, y + ascent), s); };
    text(0, 0, page.dateLine);
    text(0, 40, page.fileName);
    PrintBitmap(painter, ChartRectangle(page.chart), page.chart);
    text(0, 1680, QCoreApplication::translate("vx", "加振条件"));
    for (int i = 0; i < page.conditionLines.size(); ++i) text(40, 1720 + 40 * i, page.conditionLines[i]);
}

PrintOutcome PrintOnePage(QPrinter& printer, const PrintPage& page, std::string& error) {
    const QString target = printer.outputFileName();
    if (!target.isEmpty()) {
        const PrintOutcome outcome =
            PrintIntoFile(printer, page, QFile::encodeName(target).toStdString(), error);
        printer.setOutputFileName(target);
        return outcome;
    }
    if (Paint(printer, page)) return PrintOutcome::Printed;
    error = "the printer cannot be used";
    return PrintOutcome::PrinterUnusable;
}

PrintOutcome PrintPageToPdf(const std::string& path, const PrintPage& page, std::string& error) {
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    return PrintIntoFile(printer, page, path, error);
}

}  // namespace vx
