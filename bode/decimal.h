#pragma once
// Exact decimal rounding of doubles, for the texts that show a value: the cursor's frequency and
// the CSV export. The rounding decides on the true binary value, never on a rounded print.
#include <string>

namespace vx {

// The exact decimal expansion of |v| for a finite v: its significant digits and the power of
// ten of the first one (a double has at most 767 of them). Zero gives zeros and power 0.
struct ExactDecimal {
    std::string digits;
    int leading = 0;
};
ExactDecimal ExpandExactly(double v);

// |v| rounded to a whole multiple of 10^power, halves away from zero: the multiple's decimal
// digits, "0" when it rounds to nothing. A carry out of the first digit adds one in front.
std::string RoundToPower(const ExactDecimal& d, int power);

// The text of a value that is not a number: "NAN", "INF" or "-INF".
std::string NonFiniteText(double v);

}  // namespace vx
