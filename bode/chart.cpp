#include "bode/chart.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bode/rtmath.h"

namespace vx {

namespace {

// Labels as bitmap text, the same on every desktop.
QFont LabelFont() {
    QFont font = SongtiFont(true);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

int GridColumn(int decade, int q) {
    return ToPixel((decade + std::log10(RuntimeValue(q)) - Log10Of2()) * kPixelsPerDecade + kPlotLeft);
}

struct Label {
    const char* text;
    int x, y;
};

constexpr Label kLabels[] = {
    {"2", 38, 175},
    {"10", 140, 175},
    {"100", 285, 175},
    {"1k", 435, 175},
    {QT_TRANSLATE_NOOP("vx", "频率[Hz]"), 190, 175},
    {"2", 38, 355},
    {"10", 140, 355},
    {"100", 285, 355},
    {"1k", 435, 355},
    {QT_TRANSLATE_NOOP("vx", "频率[Hz]"), 190, 355},
    {"0", 20, 66},
    {"-20", 10, 91},
    {"-40", 10, 116},
    {"-60", 10, 141},
    {QT_TRANSLATE_NOOP("vx", "增益"), 5, 23},
    {"[db]", 5, 38},
    {"+100", 5, 233},
    {"0", 15, 270},
    {"-100", 5, 307},
    {QT_TRANSLATE_NOOP("vx", "相位"), 5, 205},
    {"[deg]", 5, 220},
};

}  // namespace

namespace {

// The pixels of an RGB32 image, taken once for a batch of lines.
struct Canvas {
    uchar* bits;
    qsizetype stride;
    std::int64_t width, height;
    explicit Canvas(QImage& image)
        : bits(image.bits()), stride(image.bytesPerLine()), width(image.width()), height(image.height()) {}
};

void Line(const Canvas& image, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
          QRgb colour, LineStyle style) {
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t steps = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (steps == 0) return;  // a line to its own start point draws nothing
    const std::int64_t width = image.width, height = image.height;
    const std::int64_t majorStart = xMajor ? x0 : y0;
    const std::int64_t majorSign = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const std::int64_t minorStart = xMajor ? y0 : x0;
    const std::int64_t minorDelta = xMajor ? dy : dx;
    const std::int64_t majorLimit = xMajor ? width : height;
    const std::int64_t minorLimit = xMajor ? height : width;
    // Only the steps whose major coordinate lies on the image are walked, so a line from far
    // off costs no more than one across the image.
    std::int64_t first = 0, last = steps - 1;  // the end point itself is left out
    if (majorSign > 0) {
        first = std::max(first, -majorStart);
        last = std::min(last, majorLimit - 1 - majorStart);
    } else {
        first = std::max(first, majorStart - (majorLimit - 1));
        last = std::min(last, majorStart);
    }
    if (first > last) return;
    // The minor coordinate at step i is the exact line's value rounded, halves upwards:
    // floor((2 i d + s) / 2s). It is found once (in 128 bits for far-off points, which would
    // overflow 64) and then followed step by step.
    const std::int64_t den = 2 * steps;
    std::int64_t q = 0, rem = 0;
    if (std::llabs(first) < (std::int64_t{1} << 30) && std::llabs(minorDelta) < (std::int64_t{1} << 30)) {
        const std::int64_t num = 2 * first * minorDelta + steps;
        q = num / den;
        rem = num % den;
    } else {
        const __int128 num = static_cast<__int128>(2) * first * minorDelta + steps;
        q = static_cast<std::int64_t>(num / den);  // |q| <= |d| + 1 fits 64 bits
        rem = static_cast<std::int64_t>(num % den);
    }
    if (rem < 0) {
        rem += den;
        --q;
    }
    uchar* const bits = image.bits;
    const qsizetype stride = image.stride;
    const std::int64_t twiceDelta = 2 * minorDelta;  // |2 d| <= 2 s
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t minor = minorStart + q;
        const bool on = style == LineStyle::Solid || i % 3 == 0;  // dotted: one on, two off
        if (on && minor >= 0 && minor < minorLimit) {
            const std::int64_t major = majorStart + majorSign * i;
            const int x = static_cast<int>(xMajor ? major : minor);
            const int y = static_cast<int>(xMajor ? minor : major);
            reinterpret_cast<QRgb*>(bits + y * stride)[x] = colour;
        }
        rem += twiceDelta;
        if (rem >= den) {
            rem -= den;
            ++q;
        } else if (rem < 0) {
            rem += den;
            --q;
        }
    }
}

}  // namespace

QFont SongtiFont(bool bold) {
    QFont font(QStringLiteral("AR PL UMing CN"));
    font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}

BodeChart::BodeChart() { DrawChartFrame(); }

void BodeChart::DrawChartFrame() {
    bitmap_ = QImage(kChartWidth, kChartHeight, QImage::Format_RGB32);
    {
        QPainter painter(&bitmap_);
        painter.fillRect(QRect(0, 0, kChartWidth, kChartHeight), kButtonFaceColour);
        painter.fillRect(QRect(QPoint(kPlotLeft, kGainTop), QPoint(kPlotRight - 1, kGainBottom - 1)),
                         Qt::white);
        painter.fillRect(QRect(QPoint(kPlotLeft, kPhaseTop), QPoint(kPlotRight - 1, kPhaseBottom - 1)),
                         Qt::white);
    }

    const QRgb black = qRgb(0, 0, 0);
    for (int q = 2; q <= 10; ++q) {
        for (int decade = 0; decade < 3; ++decade) {
            const int x = GridColumn(decade, q);
            DrawLine(bitmap_, x, kGainTop, x, kGainBottom, black, LineStyle::Dotted);
            DrawLine(bitmap_, x, kPhaseTop, x, kPhaseBottom, black, LineStyle::Dotted);
        }
    }
    // Gain rows every 20 dB; phase rows every 37 pixels (about 100 degrees).
    for (int q = 1; q <= 5; ++q) {
        const int gainRow = 25 * q + kGainTop, phaseRow = 37 * q + kPhaseTop;
        DrawLine(bitmap_, kPlotLeft, gainRow, kPlotRight, gainRow, black, LineStyle::Dotted);
        if (q <= 3) DrawLine(bitmap_, kPlotLeft, phaseRow, kPlotRight, phaseRow, black, LineStyle::Dotted);
    }

    QPainter painter(&bitmap_);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(LabelFont());
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(kMenuColour);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    for (const Label& label : kLabels) {
        const QString text = QCoreApplication::translate("vx", label.text);
        // Text is placed by its top-left corner.
        painter.drawText(QPoint(label.x, label.y + metrics.ascent()), text);
    }
}

void BodeChart::DrawSegments(const std::vector<ChartSegment>& segments) {
    const QRgb blue = kCurveColour.rgb();
    const Canvas canvas(bitmap_);
    for (const ChartSegment& s : segments) {
        Line(canvas, s.x0, s.gainY0, s.x1, s.gainY1, blue, LineStyle::Solid);
        Line(canvas, s.x0, s.phaseY0, s.x1, s.phaseY1, blue, LineStyle::Solid);
    }
}

void DrawLine(QImage& image, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, QRgb colour,
              LineStyle style) {
    Line(Canvas(image), x0, y0, x1, y1, colour, style);
}

void BodeChart::PlotResponse(BodeResultSet& result) { DrawSegments(PlotPass(result)); }

void BodeChart::RedrawFromPlotted(BodeResultSet& result) {
    DrawChartFrame();
    DrawSegments(RebuildScreenPoints(result));
}

}  // namespace vx
