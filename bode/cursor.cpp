#include "bode/cursor.h"

#include "bode/rtmath.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <algorithm>


namespace vx {

namespace {

// The exact decimal expansion of |v|: its digits and the power of ten of the first one.
struct ExactDecimal {
    std::string digits;
    int leading = 0;
};

ExactDecimal Expand(double v) {
    char exact[840];
    const auto [end, ec] = std::to_chars(exact, exact + sizeof exact, std::fabs(v), std::chars_format::scientific, 800);
    (void)ec;
    const std::string_view text(exact, static_cast<std::size_t>(end - exact));
    const std::size_t e = text.find('e');
    ExactDecimal d;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] >= '0' && text[i] <= '9') d.digits.push_back(text[i]);
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), d.leading);
    return d;
}

// The value rounded to a whole multiple of 10^power, halves away from zero: the multiple's
// decimal digits ("0" when it rounds to nothing).
std::string RoundToPower(const ExactDecimal& d, int power) {
    const long keep = static_cast<long>(d.leading) - power + 1;
    if (keep < 0) return "0";
    std::string digits = d.digits;
    const bool up = static_cast<std::size_t>(keep) < digits.size() && digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep), '0');
    if (up) {
        long i = keep - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) ++digits[static_cast<std::size_t>(i)];
        else digits.insert(digits.begin(), '1');
    }
    return digits.empty() ? "0" : digits;
}

std::string NotANumberText(double v) { return std::isnan(v) ? "NAN" : v < 0 ? "-INF" : "INF"; }

}  // namespace

std::string FormatCursorFrequency(double hz) {
    if (!std::isfinite(hz)) return NotANumberText(hz);
    if (hz == 0) return "0.0";
    // One rounding, at the first decimal or at the seventh significant digit, whichever is
    // coarser. Rounding to seven digits first would show 312.1499... as 312.2.
    const ExactDecimal exact = Expand(hz);
    const int power = std::max(-1, exact.leading - 6);
    std::string digits = RoundToPower(exact, power);
    std::string out;
    const long integerDigits = static_cast<long>(digits.size()) + power;
    if (integerDigits > 7) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "E+%02ld", integerDigits - 1);
        out = digits.substr(0, 1) + "." + digits.substr(1, 6) + tail;
    } else if (power >= 0) {
        out = digits + std::string(static_cast<std::size_t>(power), '0') + ".0";
    } else {
        if (digits.size() < 2) digits.insert(digits.begin(), '0');
        out = digits.substr(0, digits.size() - 1) + "." + digits.back();
    }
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
