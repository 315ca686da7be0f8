#include "bode/cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vx {
namespace {

TEST(CursorText, Frequency) {
    struct Case {
        double hz;
        const char* text;
    };
    const Case cases[] = {
        {156.25, "156.3"},  // halves away from zero
        {2.44140625, "2.4"},
        {1906.25, "1906.3"},
        {1937.5, "1937.5"},
        {123.4, "123.4"},
        {0.05, "0.1"},     // 0.05000000000000000277 rounds up either way
        {99.95, "100.0"},  // 99.95 is 99.9500000000000028..., seven digits 99.95000
        {9.96, "10.0"},
        {0.0, "0.0"},
        {-12.25, "-12.3"},
        {1234567.25, "1234567.0"},  // seven significant digits first, then one decimal
        {12345678.0, "1.234568E+07"},
        {9999999.96, "1.000000E+07"},
        {312.14999261842235, "312.1"},  // rounded once: seven digits first would give 312.15
        {0.04, "0.0"},
        {-0.04, "0.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatCursorFrequency(c.hz), c.text) << c.hz;
}

TEST(CursorText, GainAndPhaseRoundHalfToEven) {
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {{-2.5, "-2"},
                          {-3.5, "-4"},
                          {2.5, "2"},
                          {0.4, "0"},
                          {-0.4, "0"},
                          {-89.6, "-90"},
                          {1e20, "100000000000000000000"}};
    for (const Case& c : cases) EXPECT_EQ(FormatCursorInteger(c.v), c.text) << c.v;
}

TEST(CursorText, ValuesFromPixels) {
    // x 40 is 2 Hz, 190 is 20 Hz; gain row 70 is 0 dB, 45 is +20 dB; phase row 275 is 0 deg.
    const BodePoint a = PointFromPixels(ScreenPoint{40, 70, 275});
    EXPECT_NEAR(a.frequency, 2.0, 1e-12);
    EXPECT_EQ(a.gain, 0.0);
    EXPECT_EQ(a.phase, 0.0);
    const BodePoint b = PointFromPixels(ScreenPoint{190, 45, 200});
    EXPECT_NEAR(b.frequency, 20.0, 1e-12);
    EXPECT_EQ(b.gain, 20.0);
    EXPECT_EQ(b.phase, 200.0);
    // Pixels of entries a file could not map do not overflow.
    const BodePoint c = PointFromPixels(ScreenPoint{INT32_MIN, INT32_MIN, INT32_MAX});
    EXPECT_EQ(c.frequency, 0.0);
    EXPECT_GT(c.gain, 1e9);
}

}  // namespace
}  // namespace vx
