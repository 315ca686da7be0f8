/*
 * Turns cursor values into text and chart pixels back into values. The frequency text expands the
 * double exactly, rounds its digits once and places the point by hand, while gain and phase go
 * through an ordinary integer print. PointFromPixels reverses the chart mapping, so its results
 * are only as fine as whole pixels allow.
 */
#include "bode/cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bode/decimal.h"
#include "bode/plot.h"
#include "bode/rtmath.h"

namespace vx {

std::string FormatCursorFrequency(double hz) {
    if (!std::isfinite(hz)) return NonFiniteText(hz);
    if (hz == 0) return "0.0";
    // One rounding, at the first decimal or at the seventh significant digit, whichever is
    // coarser. Rounding to seven digits first would show 312.1499... as 312.2.
    const ExactDecimal exact = ExpandExactly(hz);
    const int power = std::max(-1, exact.leading - 6);
    std::string digits = RoundToPower(exact, power);
    std::string out;
    const long integerDigits = static_cast<long>(digits.size()) + power;
    // Tested after rounding because a carry can add a digit: 9999999.6 rounds to 10000000, eight
    // digits, and prints as 1.000000E+07.
    if (integerDigits > 7) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "E+%02ld", integerDigits - 1);
        out = digits.substr(0, 1) + "." + digits.substr(1, 6) + tail;
    } else if (power >= 0) {
        out = digits + std::string(static_cast<std::size_t>(power), '0') + ".0";
    } else {
        // A lone digit needs a zero before the point: 0.07 rounds to "1", is padded to "01" and
        // becomes "0.1".
        if (digits.size() < 2) digits.insert(digits.begin(), '0');
        out = digits.substr(0, digits.size() - 1) + "." + digits.back();
    }
    if (hz < 0 && out != "0.0") out.insert(out.begin(), '-');
    return out;
}

std::string FormatCursorInteger(double v) {
    if (!std::isfinite(v)) return NonFiniteText(v);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", std::nearbyint(v) + 0.0);  // + 0.0: no "-0"
    return buf;
}

BodePoint PointFromPixels(const ScreenPoint& p) {
    const double x = p.x, gainY = p.gainY, phaseY = p.phaseY;
    // Row 95 gives (70 - 95) / 1.25 = -20 dB.
    return BodePoint{std::pow(10.0, (x - kPlotLeft + kPixelsPerDecade * Log10Of2()) / kPixelsPerDecade),
                     (kGainZeroRow - gainY) / kPixelsPerDb,
                     (kPhaseZeroRow - phaseY) * kPhaseDegrees / kPhasePixels};
}

}  // namespace vx
