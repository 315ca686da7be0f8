#pragma once
// The compiler may evaluate a math function of a constant at build time, correctly rounded,
// while the library rounds some results the other way: a table built from constants could
// then differ by one bit between an optimised and a debug build. Values passed through
// RuntimeValue are always computed by the library, so every build gives the same bits.
#include <cmath>

namespace vx {

inline double RuntimeValue(double v) {
    volatile double opaque = v;
    return opaque;
}

inline double Log10Of2() {
    static const double kValue = std::log10(RuntimeValue(2.0));
    return kValue;
}

}  // namespace vx
