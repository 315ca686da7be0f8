#include "bode/cursor.h"

#include "bode/rtmath.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <algorithm>


namespace vx {

namespace {

// Decimal digits of |v| rounded to `significant` digits, halves away from zero, decided on
// the exact binary value. Returns the digits and the power of ten of the first one.
std::string RoundSignificant(double v, int significant, int& exponent) {
    char exact[840];
    const auto [end, ec] = std::to_chars(exact, exact + sizeof exact, std::fabs(v), std::chars_format::scientific, 800);
    (void)ec;
    const std::string_view text(exact, static_cast<std::size_t>(end - exact));
    const std::size_t e = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] >= '0' && text[i] <= '9') digits.push_back(text[i]);
    exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    const bool up = digits[static_cast<std::size_t>(significant)] >= '5';
    digits.resize(static_cast<std::size_t>(significant));
    if (up) {
        int i = significant - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++digits[static_cast<std::size_t>(i)];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
    return digits;
}

std::string NotANumberText(double v) { return std::isnan(v) ? "NAN" : v < 0 ? "-INF" : "INF"; }

}  // namespace

std::string FormatCursorFrequency(double hz) {
    if (!std::isfinite(hz)) return NotANumberText(hz);
    if (hz == 0) return "0.0";
    int exponent = 0;
    std::string digits = RoundSignificant(hz, 7, exponent);
    if (exponent >= 7) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "E+%02d", exponent);
        return std::string(hz < 0 ? "-" : "") + digits[0] + "." + digits.substr(1) + tail;
    }
    // Place the seven digits, then round once more to one decimal.
    std::string intPart, fraction;
    if (exponent >= 0) {
        intPart = digits.substr(0, static_cast<std::size_t>(exponent + 1));
        fraction = digits.substr(static_cast<std::size_t>(exponent + 1));
    } else {
        intPart = "0";
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    fraction.resize(std::max<std::size_t>(fraction.size(), 2), '0');
    char tenth = fraction[0];
    if (fraction[1] >= '5') {
        if (tenth < '9') {
            ++tenth;
        } else {
            tenth = '0';
            int i = static_cast<int>(intPart.size()) - 1;
            while (i >= 0 && intPart[static_cast<std::size_t>(i)] == '9') intPart[static_cast<std::size_t>(i--)] = '0';
            if (i >= 0) ++intPart[static_cast<std::size_t>(i)];
            else intPart.insert(intPart.begin(), '1');
        }
    }
    std::string out = intPart + "." + tenth;
    if (hz < 0 && out != "0.0") out.insert(out.begin(), '-');
    return out;
}

std::string FormatCursorInteger(double v) {
    if (!std::isfinite(v)) return NotANumberText(v);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", std::nearbyint(v) + 0.0);  // + 0.0: no "-0"
    return buf;
}

BodePoint PointFromPixels(const ScreenPoint& p) {
    const double x = p.X, gainY = p.GainY, phaseY = p.PhaseY;
    return BodePoint{std::pow(10.0, (x - 40 + 150 * Log10Of2()) / 150), (70 - gainY) / 1.25,
                     (275 - phaseY) * 200 / 75};
}

}  // namespace vx
