#include "analysis/peaks.h"

#include <algorithm>
#include <cmath>

namespace vx {

// Choices, made on the plotted gain in dB without further smoothing (the computation's
// three-point mean has already smoothed it; more would shift a narrow peak):
// - A flat top (equal neighbouring values) counts once, at its middle point (the left one of
//   the two middle points of an even run), as scipy.signal.find_peaks does.
// - The first and last plotted points are never peaks: the curve is cut off there, so a
//   maximum at the edge (the rigid body's gain at 2 Hz) is no resonance.
// - Prominence is topographic, as scipy.signal.peak_prominences defines it: from the peak
//   outwards on each side until the gain rises above the peak or the edge comes, the lowest
//   point on the way is that side's base; the prominence is the peak minus the higher base.
// - A point whose frequency is not a finite positive number or whose gain is not finite
//   breaks the curve: each stretch between such points is searched as a curve of its own, so
//   NaN and infinities are never reported, nor compared with.
// - Refinement fits a parabola over log10 frequency through the peak and its neighbours; when
//   the vertex is not finite or falls outside the three points (a flat top, frequencies out of
//   order), the point itself is reported.

namespace {

bool Usable(const BodePoint& p) {
    return std::isfinite(p.frequency) && p.frequency > 0 && std::isfinite(p.gain);
}

// sign +1 finds maxima of the gain, -1 maxima of the negated gain (the dips).
void FindInStretch(std::span<const BodePoint> curve, int begin, int end, double sign,
                   std::vector<CurvePeak>& out) {
    auto y = [&](int i) { return sign * curve[static_cast<std::size_t>(i)].gain; };
    int i = begin + 1;
    while (i < end - 1) {
        if (!(y(i - 1) < y(i))) {
            ++i;
            continue;
        }
        int ahead = i + 1;
        while (ahead < end - 1 && y(ahead) == y(i)) ++ahead;
        if (y(ahead) < y(i)) {
            const int peak = (i + ahead - 1) / 2;
            const double top = y(peak);
            double leftMin = top;
            for (int j = peak; j >= begin && y(j) <= top; --j)
                if (y(j) < leftMin) leftMin = y(j);
            double rightMin = top;
            for (int j = peak; j < end && y(j) <= top; ++j)
                if (y(j) < rightMin) rightMin = y(j);
            const double prominence = top - (leftMin > rightMin ? leftMin : rightMin);
            if (std::isfinite(prominence) && prominence >= kMinProminenceDb) {
                const BodePoint& p = curve[static_cast<std::size_t>(peak)];
                CurvePeak found{p.frequency, p.gain, prominence, peak};
                const double x0 = std::log10(curve[static_cast<std::size_t>(peak - 1)].frequency);
                const double x1 = std::log10(p.frequency);
                const double x2 = std::log10(curve[static_cast<std::size_t>(peak + 1)].frequency);
                const double y0 = y(peak - 1), y1 = y(peak), y2 = y(peak + 1);
                // Newton's divided differences: y = y0 + d1 (x - x0) + d2 (x - x0)(x - x1).
                const double d01 = (y1 - y0) / (x1 - x0);
                const double d12 = (y2 - y1) / (x2 - x1);
                const double d2 = (d12 - d01) / (x2 - x0);
                if (d2 < 0) {
                    const double xv = (x0 + x1) / 2 - d01 / (2 * d2);
                    const double yv = y0 + d01 * (xv - x0) + d2 * (xv - x0) * (xv - x1);
                    const double fv = std::pow(10.0, xv);
                    if (x0 < x2 && xv >= x0 && xv <= x2 && std::isfinite(yv) && std::isfinite(fv) && fv > 0) {
                        found.frequencyHz = fv;
                        found.gainDb = sign * yv;
                    }
                }
                out.push_back(found);
            }
        }
        i = ahead;
    }
}

}  // namespace

std::span<const BodePoint> PlottedCurve(const BodeResultSet& result) {
    return std::span<const BodePoint>(result.plottedPoints.data(),
                                      static_cast<std::size_t>(PlottedCount(result.plottedPoints)));
}

CurvePeaks FindPeaks(std::span<const BodePoint> curve) {
    CurvePeaks peaks;
    const int n = static_cast<int>(curve.size());
    int begin = 0;
    while (begin < n) {
        while (begin < n && !Usable(curve[static_cast<std::size_t>(begin)])) ++begin;
        int end = begin;
        while (end < n && Usable(curve[static_cast<std::size_t>(end)])) ++end;
        if (end - begin >= 3) {
            FindInStretch(curve, begin, end, 1.0, peaks.resonances);
            FindInStretch(curve, begin, end, -1.0, peaks.antiResonances);
        }
        begin = end;
    }
    return peaks;
}

bool StrongerResonance(const CurvePeak& a, const CurvePeak& b) {
    if (a.prominenceDb != b.prominenceDb) return a.prominenceDb > b.prominenceDb;
    return a.frequencyHz < b.frequencyHz;
}

std::optional<CurvePeak> StrongestResonance(const CurvePeaks& peaks) {
    const auto& r = peaks.resonances;
    if (r.empty()) return std::nullopt;
    return *std::min_element(r.begin(), r.end(), StrongerResonance);
}

int NearestPointOverLogFrequency(std::span<const BodePoint> curve, double hz) {
    if (!(std::isfinite(hz) && hz > 0)) return -1;
    const double target = std::log10(hz);
    int nearest = -1;
    double best = 0;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const double f = curve[i].frequency;
        if (!(std::isfinite(f) && f > 0)) continue;
        const double d = std::abs(std::log10(f) - target);
        if (nearest < 0 || d < best) {
            nearest = static_cast<int>(i);
            best = d;
        }
    }
    return nearest;
}

}  // namespace vx
