#include "analysis/difference.h"

#include <cmath>

namespace vx {

double WrapDegrees(double degrees) {
    if (!std::isfinite(degrees)) return degrees;
    const double r = std::remainder(degrees, 360.0);  // exact, within -180..180
    return r == -180.0 ? 180.0 : r;
}

std::vector<BodePoint> CurveDifference(std::span<const BodePoint> first, std::span<const BodePoint> second) {
    std::vector<BodePoint> out;
    const std::size_t n = second.size();
    if (n == 0) return out;
    out.reserve(first.size());
    const double lowest = second.front().Frequency, highest = second.back().Frequency;
    for (const BodePoint& a : first) {
        const double f = a.Frequency;
        if (!(std::isfinite(f) && f > 0 && f >= lowest && f <= highest)) continue;
        // Last point at or below f, by bisection (terminates whatever the order).
        std::size_t lo = 0, hi = n - 1;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo + 1) / 2;
            if (second[mid].Frequency <= f)
                lo = mid;
            else
                hi = mid - 1;
        }
        const BodePoint& b0 = second[lo];
        BodePoint b = b0;
        if (b0.Frequency != f && lo + 1 < n) {
            const BodePoint& b1 = second[lo + 1];
            const double t = std::log10(f / b0.Frequency) / std::log10(b1.Frequency / b0.Frequency);
            b.Gain = b0.Gain + t * (b1.Gain - b0.Gain);
            b.Phase = b0.Phase + t * WrapDegrees(b1.Phase - b0.Phase);
        }
        out.push_back(BodePoint{f, a.Gain - b.Gain, WrapDegrees(a.Phase - b.Phase)});
    }
    return out;
}

}  // namespace vx
