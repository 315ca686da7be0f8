#include "files/print.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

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

}  // namespace

QString PrintDateLine(const QDateTime& when, const QLocale& locale) {
    QString line = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() != QTime(0, 0))
        line += QStringLiteral(" ") + locale.toString(when.time(), LongTimeFormat(locale));
    return line;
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
    text(0, 1680, QStringLiteral("加振条件"));
    for (int i = 0; i < page.conditionLines.size(); ++i) text(40, 1720 + 40 * i, page.conditionLines[i]);
}

}  // namespace vx
