#include "bode/chart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace vx {

namespace {

// Flat caps leave out a line's last pixel, as the original canvas did.
QPen LinePen(const QColor& colour, Qt::PenStyle style) {
    QPen pen(colour, 1, style, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

QFont LabelFont() {
    QFont font(QStringLiteral("AR PL UMing CN"));
    font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(12);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

int GridColumn(int decade, int q) {
    return ToPixel((decade + std::log10(static_cast<double>(q)) - std::log10(2.0)) * 150 + 40);
}

struct Label {
    const char* text;
    int x, y;
};

constexpr Label kLabels[] = {
    {"2", 38, 175},      {"10", 140, 175},  {"100", 285, 175},  {"1k", 435, 175},
    {"频率[Hz]", 190, 175}, {"2", 38, 355},   {"10", 140, 355},   {"100", 285, 355},
    {"1k", 435, 355},    {"频率[Hz]", 190, 355}, {"0", 20, 66},     {"-20", 10, 91},
    {"-40", 10, 116},    {"-60", 10, 141},  {"增益", 5, 23},     {"[db]", 5, 38},
    {"+100", 5, 233},    {"0", 15, 270},    {"-100", 5, 307},   {"相位", 5, 205},
    {"[deg]", 5, 220},
};

// Coordinates of a segment that ran far off the bitmap are clipped first, so the rasteriser
// never sees values near the 32-bit limits. Lines that stay near the chart are drawn as given.
constexpr double kSafe = 1 << 20;
constexpr double kClip = 1 << 16;

bool ClipToBox(double& x0, double& y0, double& x1, double& y1) {
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + kClip, kClip - x0, y0 + kClip, kClip - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        }
    }
    if (t0 > t1) return false;
    const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    const double nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
    x0 = nx0; y0 = ny0; x1 = nx1; y1 = ny1;
    return true;
}

void DrawLine(QPainter& painter, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    auto far = [](std::int32_t v) { return std::abs(static_cast<double>(v)) > kSafe; };
    if (!far(x0) && !far(y0) && !far(x1) && !far(y1)) {
        painter.drawLine(x0, y0, x1, y1);
        return;
    }
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (ClipToBox(ax, ay, bx, by))
        painter.drawLine(QPointF(std::nearbyint(ax), std::nearbyint(ay)),
                         QPointF(std::nearbyint(bx), std::nearbyint(by)));
}

}  // namespace

BodeChart::BodeChart() { DrawChartFrame(); }

void BodeChart::DrawChartFrame() {
    bitmap_ = QImage(kChartWidth, kChartHeight, QImage::Format_RGB32);
    QPainter painter(&bitmap_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);

    painter.fillRect(QRect(0, 0, 500, 400), kButtonFaceColour);
    painter.fillRect(QRect(QPoint(40, 20), QPoint(489, 169)), Qt::white);
    painter.fillRect(QRect(QPoint(40, 200), QPoint(489, 349)), Qt::white);

    painter.setPen(LinePen(Qt::black, Qt::DotLine));
    for (int q = 2; q <= 10; ++q) {
        for (int decade = 0; decade < 3; ++decade) {
            const int x = GridColumn(decade, q);
            painter.drawLine(x, 20, x, 170);
            painter.drawLine(x, 200, x, 350);
        }
    }
    for (int q = 1; q <= 5; ++q) {
        painter.drawLine(40, 25 * q + 20, 490, 25 * q + 20);
        if (q <= 3) painter.drawLine(40, 37 * q + 200, 490, 37 * q + 200);
    }

    painter.setFont(LabelFont());
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(kMenuColour);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    for (const Label& label : kLabels) {
        const QString text = QString::fromUtf8(label.text);
        // Text is placed by its top-left corner.
        painter.drawText(QPoint(label.x, label.y + metrics.ascent()), text);
    }
}

void BodeChart::DrawSegments(const std::vector<ChartSegment>& segments) {
    QPainter painter(&bitmap_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(LinePen(kCurveColour, Qt::SolidLine));
    for (const ChartSegment& s : segments) {
        DrawLine(painter, s.x0, s.gainY0, s.x1, s.gainY1);
        DrawLine(painter, s.x0, s.phaseY0, s.x1, s.phaseY1);
    }
}

void BodeChart::PlotResponse(BodeResultSet& result) { DrawSegments(PlotPass(result)); }

void BodeChart::RedrawFromPlotted(BodeResultSet& result) {
    DrawChartFrame();
    DrawSegments(RebuildScreenPoints(result));
}

}  // namespace vx
