/*
 * Draws the program's pictures with QPainter at fixed pixel coordinates, so changing an image's
 * size means reworking the numbers that place its parts. Each public function starts from a filled
 * blank image, paints back to front and returns the finished image, with nothing cached between
 * calls. The splash and the icon share one curve shape, scaled to a rectangle, and the two buttons
 * differ just in their word. The splash subtitle is measured and drawn from the same string, font
 * and box, so the fitted size holds for what is painted.
 */
#include "app/pictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vx {

namespace {

// The fill is needed even for a transparent picture, because a new QImage starts with
// uninitialised pixels.
QImage Blank(int w, int h, QColor fill = Qt::transparent) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// A Bode-like gain curve with a dip and a peak, across the given rectangle.
QPainterPath ResponseCurve(const QRectF& r) {
    QPainterPath path;
    for (int i = 0; i <= 100; ++i) {
        const double t = i / 100.0;
        const double dip = -0.35 * std::exp(-std::pow((t - 0.55) / 0.05, 2));
        const double peak = 0.45 * std::exp(-std::pow((t - 0.7) / 0.05, 2));
        // Picture y grows downwards, so a smaller y is a higher gain. The dip term is negative and
        // subtracting it pushes the curve down: at t = 0.55, y = 0.15 + 0.275 + 0.35 = 0.775. At t
        // = 0.7 the peak lifts it to 0.15 + 0.35 - 0.45 = 0.05. The curve therefore stays inside
        // the rectangle.
        const double y = 0.15 + 0.5 * t - dip - peak;
        const QPointF p(r.left() + t * r.width(), r.top() + y * r.height());
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

QImage ButtonPicture(const QString& word) {
    QImage img = Blank(139, 50, QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(4, 5, 62, 40);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(frame);
    // A sine burst that grows, ending in an arrow.
    QPainterPath trace;
    for (int i = 0; i <= 80; ++i) {
        const double t = i / 80.0;
        // Three full periods whose height grows with t up to 13 pixels, within the frame's half
        // height of 20. At t = 1 the sine is back at zero, so the trace ends on the centre line at
        // x = 53, where the arrow takes over.
        const QPointF pt(frame.left() + 5 + t * 44, frame.center().y() - std::sin(t * 6 * M_PI) * 13 * t);
        if (i == 0)
            trace.moveTo(pt);
        else
            trace.lineTo(pt);
    }
    p.setPen(QPen(QColor(0, 60, 220), 2));
    // drawPath also fills with the current brush, so the frame's white has to be switched off for
    // an open trace.
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
    // With the frame at x = 4 this gives 56: the arrow runs from 54 to its tip at 62, short of the
    // frame's right edge at 66.
    const double ax = frame.left() + 52, ay = frame.center().y();
    p.setBrush(QColor(0, 60, 220));
    p.drawPolygon(QPolygonF({QPointF(ax + 6, ay), QPointF(ax - 2, ay - 5), QPointF(ax - 2, ay + 5)}));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(19);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(220, 0, 0));
    p.drawText(QRectF(70, 0, 67, 50), Qt::AlignCenter, word);
    return img;
}

}  // namespace

QImage SplashLogo() {
    QImage img = Blank(425, 142);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 142);
    sky.setColorAt(0, QColor(16, 52, 120));
    sky.setColorAt(1, QColor(40, 110, 190));
    p.fillRect(img.rect(), sky);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    for (int x = 20; x < 425; x += 30) p.drawLine(x, 0, x, 142);
    for (int y = 10; y < 142; y += 22) p.drawLine(0, y, 425, y);
    p.setPen(QPen(QColor(255, 214, 90), 3));
    p.drawPath(ResponseCurve(QRectF(10, 25, 405, 100)));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(46);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(20, 10, 300, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vexolan"));
    p.setFont(SplashSubtitleFont());
    p.drawText(kSplashSubtitleBox, Qt::AlignLeft | Qt::AlignVCenter, SplashSubtitle());
    return img;
}

QString SplashSubtitle() { return QStringLiteral("Frequency response analysis for MERIVO servo drives"); }

// Needs a running QGuiApplication, as font metrics do.
QFont SplashSubtitleFont() {
    // The font found for the name differs between machines: measure rather than trust a size.
    QFont font(QStringLiteral("DejaVu Sans"));
    for (int size = 15;; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        // The ink of slanted or overhanging glyphs can be wider than the advance, so the larger of
        // the two decides.
        const int width = std::max(metrics.horizontalAdvance(SplashSubtitle()),
                                   metrics.boundingRect(SplashSubtitle()).width());
        // The box is 425 - 48 = 377 pixels wide: a line of 380 at size 15 leads to a try at 14.
        // Size 8 is taken whether or not the line fits, which ends the loop.
        if (width <= kSplashSubtitleBox.width() || size <= 8) return font;
    }
}

QImage StartButtonPicture() { return ButtonPicture(QStringLiteral("START")); }
QImage StopButtonPicture() { return ButtonPicture(QStringLiteral("STOP")); }

QImage ProgramIcon() {
    QImage img = Blank(32, 32, Qt::white);
    QPainter p(&img);
    p.setPen(QPen(QColor(190, 190, 190), 1, Qt::DotLine));
    // Gives lines at 4, 11, 18 and 25 in both directions.
    for (int v = 4; v < 32; v += 7) {
        p.drawLine(v, 0, v, 31);
        p.drawLine(0, v, 31, v);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 255), 2));
    p.drawPath(ResponseCurve(QRectF(1, 2, 30, 26)));
    p.setPen(QPen(Qt::black, 1));
    // Smoothing would blur the one-pixel border over neighbouring pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    // No brush has been set, so the curve stays visible inside. An outline of size 31 starting at
    // 0 reaches pixel 31, the last one.
    p.drawRect(0, 0, 31, 31);
    return img;
}

QImage WarningSign() {
    QImage img = Blank(37, 37);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(255, 210, 0));
    p.drawPolygon(QPolygonF({QPointF(18.5, 2), QPointF(35, 34), QPointF(2, 34)}));
    // Without this the triangle's 1.5 pixel outline would thicken the exclamation mark.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(17, 12, 3, 13), 1.5, 1.5);
    p.drawEllipse(QRectF(16.8, 27.5, 3.4, 3.4));
    return img;
}

QImage OpenFolderPicture() {
    QImage img = Blank(16, 16);
    QPainter p(&img);
    p.setPen(QColor(120, 90, 0));
    p.setBrush(QColor(250, 210, 90));
    p.drawRect(1, 3, 12, 10);
    p.setBrush(QColor(255, 230, 140));
    // The lighter front is painted last so that it overlaps the back of the folder.
    p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
    return img;
}

QImage DiskettePicture() {
    QImage img = Blank(16, 16);
    QPainter p(&img);
    p.setPen(QColor(20, 20, 80));
    p.setBrush(QColor(50, 70, 160));
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(3, 9, 9, 5);
    return img;
}

QImage PrinterPicture() {
    QImage img = Blank(16, 16);
    QPainter p(&img);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 8, 6);
    p.setBrush(QColor(160, 160, 160));
    // Covers the lower edge of the upper sheet; the lower sheet is then painted over the body.
    p.drawRect(1, 6, 14, 6);
    p.setBrush(Qt::white);
    p.drawRect(4, 10, 8, 5);
    return img;
}

QImage ExitDoorPicture() {
    QImage img = Blank(16, 16);
    QPainter p(&img);
    p.setPen(QColor(80, 40, 0));
    p.setBrush(QColor(170, 110, 50));
    p.drawRect(3, 1, 9, 14);
    p.setBrush(QColor(250, 220, 0));
    p.drawEllipse(9, 7, 2, 2);
    p.setPen(QColor(200, 0, 0));
    p.drawLine(12, 8, 15, 8);
    p.drawLine(13, 6, 15, 8);
    p.drawLine(13, 10, 15, 8);
    return img;
}

}  // namespace vx
