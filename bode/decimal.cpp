/*
 * Rounds doubles on their exact decimal digits. ExpandExactly yields the digits and the power of
 * ten of the first one; RoundToPower cuts that string at the wanted place. The first dropped digit
 * alone settles the direction, since nothing was rounded before it.
 */
#include "bode/decimal.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vx {

ExactDecimal ExpandExactly(double v) {
    // 800 digits after the point print every double unrounded; to_chars never looks at the
    // locale.
    char exact[840];
    const auto [end, ec] =
        std::to_chars(exact, exact + sizeof exact, std::fabs(v), std::chars_format::scientific, 800);
    (void)ec;  // the buffer always fits
    const std::string_view text(exact, static_cast<std::size_t>(end - exact));
    const std::size_t e = text.find('e');
    ExactDecimal d;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] >= '0' && text[i] <= '9') d.digits.push_back(text[i]);
    // from_chars accepts a minus sign but not a plus, so a plus is skipped first.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), d.leading);
    if (v == 0) d.leading = 0;
    return d;
}

std::string RoundToPower(const ExactDecimal& d, int power) {
    const long keep = static_cast<long>(d.leading) - power + 1;
    // With keep at 0 the first digit can still round up to one unit; below that the value is under
    // a tenth of the unit.
    if (keep < 0) return "0";
    std::string digits = d.digits;
    const bool up =
        static_cast<std::size_t>(keep) < digits.size() && digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep), '0');
    if (up) {
        long i = keep - 1;
        // Nines become zeros as the carry moves left: 9.96 at power -1 keeps "99", sees the 6 and
        // ends as "100", meaning 10.0.
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
            digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0)
            ++digits[static_cast<std::size_t>(i)];
        else
            digits.insert(digits.begin(), '1');
    }
    return digits.empty() ? "0" : digits;
}

// NaN is tested first because it compares false with 0 and would otherwise come out as "INF".
std::string NonFiniteText(double v) { return std::isnan(v) ? "NAN" : v < 0 ? "-INF" : "INF"; }

}  // namespace vx
