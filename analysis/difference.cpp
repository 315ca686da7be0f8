/*
 * Each point of the first curve is bracketed in the second by bisection, the second is
 * interpolated there if needed, and the difference is taken; the phase is wrapped both while
 * interpolating and at the end.
 */
#include "analysis/difference.h"

#include <cmath>

namespace vx {

double WrapDegrees(double degrees) {
    if (!std::isfinite(degrees)) return degrees;
    const double r = std::remainder(degrees, 360.0);  // exact, within -180..180
    // An odd number of half turns can come out at either end: 540 gives -180, 180 stays 180.
    return r == -180.0 ? 180.0 : r;
}

std::vector<BodePoint> CurveDifference(std::span<const BodePoint> first, std::span<const BodePoint> second) {
    std::vector<BodePoint> out;
    const std::size_t n = second.size();
    if (n == 0) return out;
    out.reserve(first.size());
    const double lowest = second.front().frequency, highest = second.back().frequency;
    for (const BodePoint& a : first) {
        const double f = a.frequency;
        if (!(std::isfinite(f) && f > 0 && f >= lowest && f <= highest)) continue;
        // Last point at or below f, by bisection (terminates whatever the order).
        std::size_t lo = 0, hi = n - 1;
        while (lo < hi) {
            // Rounded up so that lo = mid always advances; with lo 0 and hi 1, rounding down would
            // loop forever.
            const std::size_t mid = lo + (hi - lo + 1) / 2;
            if (second[mid].frequency <= f)
                lo = mid;
            else
                hi = mid - 1;
        }
        const BodePoint& b0 = second[lo];
        BodePoint b = b0;
        if (b0.frequency != f && lo + 1 < n) {
            const BodePoint& b1 = second[lo + 1];
            const double t = std::log10(f / b0.frequency) / std::log10(b1.frequency / b0.frequency);
            b.gain = b0.gain + t * (b1.gain - b0.gain);
            // From 170 to -170 the step is +20, so halfway gives 180, not 0.
            b.phase = b0.phase + t * WrapDegrees(b1.phase - b0.phase);
        }
        out.push_back(BodePoint{f, a.gain - b.gain, WrapDegrees(a.phase - b.phase)});
    }
    return out;
}

}  // namespace vx
