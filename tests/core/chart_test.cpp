#include "bode/chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <set>

namespace vx {
namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kFace = kButtonFaceColour.rgb();

bool IsGridRow(int y) {
    return y == 45 || y == 70 || y == 95 || y == 120 || y == 145 || y == 237 || y == 274 || y == 311;
}

int CountColour(const QImage& img, QRgb c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == c;
    return n;
}

TEST(Lines, StartIncludedEndLeftOut) {
    struct Case {
        std::int64_t x0, y0, x1, y1;
        int pixels;
        bool startDrawn;
    };
    const Case cases[] = {
        {10, 10, 20, 10, 10, true},                       // right
        {20, 10, 10, 10, 10, true},                       // left
        {50, 50, 50, 20, 30, true},                       // up: the start at row 50 is drawn, row 20 is not
        {10, 10, 20, 15, 10, true},                       // shallow diagonal: one pixel per column
        {10, 10, 13, 30, 20, true},                       // steep diagonal: one pixel per row
        {30, 30, 30, 30, 0, false},                       // a line to its own start draws nothing
        {50, 70, 50, -2000000000, 71, true},              // far off: clipped to the image, rows 70..0
        {-3000000000LL, 5, 3000000000LL, 5, 100, false},  // crosses the whole image
        {200, 200, 300, 300, 0, false},                   // entirely outside
    };
    for (const Case& c : cases) {
        QImage img(100, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        DrawLine(img, c.x0, c.y0, c.x1, c.y1, kBlue, LineStyle::Solid);
        EXPECT_EQ(CountColour(img, kBlue), c.pixels) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        if (c.startDrawn) {
            EXPECT_EQ(img.pixel(int(c.x0), int(c.y0)), kBlue);
        }
        if (c.x1 >= 0 && c.x1 < 100 && c.y1 >= 0 && c.y1 < 100) {
            EXPECT_NE(img.pixel(int(c.x1), int(c.y1)), kBlue);
        }
    }
}

TEST(ChartFrame, AreasAndSize) {
    BodeChart chart;
    const QImage& img = chart.ChartBitmap();
    ASSERT_EQ(img.width(), 500);
    ASSERT_EQ(img.height(), 400);
    EXPECT_EQ(img.pixel(0, 0), kFace);
    EXPECT_EQ(img.pixel(499, 399), kFace);
    EXPECT_EQ(img.pixel(41, 21), kWhite);    // inside the gain area
    EXPECT_EQ(img.pixel(489, 169), kWhite);  // right and bottom edges are exclusive
    EXPECT_EQ(img.pixel(490, 100), kFace);
    EXPECT_EQ(img.pixel(300, 170), kFace);
    EXPECT_EQ(img.pixel(41, 201), kWhite);  // phase area
    EXPECT_EQ(img.pixel(489, 349), kWhite);
    EXPECT_EQ(img.pixel(300, 350), kFace);
    EXPECT_EQ(img.pixel(300, 185), kFace);  // the gap between the plots
}

TEST(ChartFrame, GridColumnsAreTheDocumentedOnes) {
    const std::set<int> columns = {40,  66,  85,  100, 112, 122, 130, 138, 145, 190, 216, 235, 250, 262,
                                   272, 280, 288, 295, 340, 366, 385, 400, 412, 422, 430, 438, 445};
    BodeChart chart;
    const QImage& img = chart.ChartBitmap();
    for (int x = 40; x < 500; ++x) {  // the axis labels lie left of x = 40
        int blackGain = 0, blackPhase = 0;
        for (int y = 20; y < 170; ++y)
            if (!IsGridRow(y) && img.pixel(x, y) == kBlack) ++blackGain;
        for (int y = 200; y < 350; ++y)
            if (!IsGridRow(y) && img.pixel(x, y) == kBlack) ++blackPhase;
        const bool expected = columns.count(x) > 0;
        EXPECT_EQ(blackGain > 0, expected) << "gain column " << x;
        EXPECT_EQ(blackPhase > 0, expected) << "phase column " << x;
        if (expected) {
            // Dotted: some dots, some gaps.
            EXPECT_GT(blackGain, 30) << x;
            EXPECT_LT(blackGain, 120) << x;
        }
        // Lines stop short of their end point: nothing at the bottom edges.
        EXPECT_NE(img.pixel(x, 170), kBlack) << x;
        EXPECT_NE(img.pixel(x, 350), kBlack) << x;
    }
}

TEST(ChartFrame, GridRows) {
    BodeChart chart;
    const QImage& img = chart.ChartBitmap();
    for (int y = 20; y < 350; ++y) {
        int black = 0;
        for (int x = 41; x < 490; ++x)
            if (x != 66 && img.pixel(x, y) == kBlack && img.pixel(x, y - 1) != kBlack) ++black;
        if (IsGridRow(y)) {
            EXPECT_GT(black, 100) << y;
        }
    }
    EXPECT_NE(img.pixel(489, 45), kBlack) << "row 45 ends before x = 490 is reached or at a gap";
}

TEST(ChartFrame, LabelsAreDrawn) {
    BodeChart chart;
    const QImage& img = chart.ChartBitmap();
    auto inked = [&](int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (qGray(img.pixel(x, y)) < 100) ++n;
        return n;
    };
    EXPECT_GT(inked(190, 175, 60, 16), 20);  // 频率[Hz], upper row
    EXPECT_GT(inked(190, 355, 60, 16), 20);  // and lower row
    EXPECT_GT(inked(5, 23, 30, 14), 10);     // 增益
    EXPECT_GT(inked(5, 205, 30, 14), 10);    // 相位
    EXPECT_EQ(inked(300, 380, 150, 18), 0);  // nothing in the bottom strip
}

TEST(ChartCurves, ConstantResultDrawsStraightLines) {
    BodeResultSet result{};
    for (int k = 0; k < 192; ++k)
        result.responsePoints[k] = BodePoint{k < 168 ? 2.5 + 11.5 * k : 5000, 1.0, 0.0};
    BodeChart chart;
    chart.PlotResponse(result);
    const QImage& img = chart.ChartBitmap();
    const int x0 = result.screenPoints[0].x;
    EXPECT_EQ(img.pixel(x0, 70), kBlue);   // 0 dB
    EXPECT_EQ(img.pixel(x0, 275), kBlue);  // 0 degrees
    int blueRow70 = 0;
    for (int x = 0; x < 500; ++x) blueRow70 += img.pixel(x, 70) == kBlue;
    const int lastX = ToPixel(ChartX(2.5 + 11.5 * 167));
    EXPECT_EQ(blueRow70, lastX - x0);  // from the first point up to, not including, the end point
    EXPECT_NE(img.pixel(lastX, 70), kBlue);
}

TEST(ChartCurves, FiftyDecibelsIsDrawnAboveTheGainArea) {
    BodeResultSet result{};
    for (auto& p : result.responsePoints) p = BodePoint{5000, 1, 0};
    result.responsePoints[0] = BodePoint{10, 316.22776601683796, 0};
    result.responsePoints[1] = BodePoint{20, 316.22776601683796, 0};
    result.responsePoints[2] = BodePoint{30, 316.22776601683796, 0};
    BodeChart chart;
    chart.PlotResponse(result);
    EXPECT_EQ(result.screenPoints[0].gainY, 8);
    EXPECT_EQ(chart.ChartBitmap().pixel(result.screenPoints[0].x + 1, 8), kBlue);
}

TEST(ChartCurves, PlottingTwiceDrawsOnTheSameBitmap) {
    BodeResultSet a{};
    for (int k = 0; k < 192; ++k) a.responsePoints[k] = BodePoint{k < 100 ? 3.0 + 5 * k : 5000, 1.0, 0.0};
    BodeResultSet b = a;
    for (auto& p : b.responsePoints) p.gain = 0.1;  // -20 dB
    BodeChart chart;
    chart.PlotResponse(a);
    chart.PlotResponse(b);
    const int x = a.screenPoints[5].x;
    EXPECT_EQ(chart.ChartBitmap().pixel(x, 70), kBlue);
    EXPECT_EQ(chart.ChartBitmap().pixel(x, 95), kBlue);
    chart.DrawChartFrame();
    EXPECT_NE(chart.ChartBitmap().pixel(x, 70), kBlue);
}

TEST(ChartCurves, FarOffCoordinatesAreClippedNotCrashed) {
    BodeResultSet result{};
    for (int k = 0; k < 192; ++k) result.plottedPoints[k] = BodePoint{3.0 + k, 0, 0};
    result.plottedPoints[10].gain = 1.7e9;  // y near -2^31
    result.plottedPoints[11].phase = -5e9;  // beyond 32 bits: no segments
    result.plottedPoints[12].phase = 4e6;   // far above, still 32 bits
    BodeChart chart;
    chart.RedrawFromPlotted(result);
    const QImage& img = chart.ChartBitmap();
    // The segment from entry 9 to entry 10 runs straight up from row 70 out of the bitmap.
    const int x9 = result.screenPoints[9].x;
    EXPECT_EQ(img.pixel(x9, 70), kBlue);
    EXPECT_EQ(result.lastPlottedIndex, 191);
}

TEST(ChartCurves, RedrawFromFileUsesAFreshFrame) {
    BodeResultSet result{};
    for (int k = 0; k < 192; ++k) result.plottedPoints[k] = BodePoint{3.0 + k, -20, 0};
    result.plottedPoints[50].frequency = 65535.0;
    BodeChart chart;
    BodeResultSet other{};
    for (int k = 0; k < 192; ++k) other.responsePoints[k] = BodePoint{3.0 + k, 1, 0};
    chart.PlotResponse(other);  // 0 dB curve
    chart.RedrawFromPlotted(result);
    const QImage& img = chart.ChartBitmap();
    const int x = result.screenPoints[10].x;
    EXPECT_EQ(img.pixel(x, 95), kBlue);  // -20 dB from the file
    EXPECT_NE(img.pixel(x, 70), kBlue);  // the old curve is gone
    EXPECT_EQ(result.lastPlottedIndex, 49);
}

}  // namespace
}  // namespace vx
