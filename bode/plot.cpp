#include "bode/plot.h"

#include <cmath>
#include <limits>

#include "bode/rtmath.h"

namespace vx {

double ChartX(double frequency) {
    return (std::log10(frequency) - Log10Of2()) * kPixelsPerDecade + kPlotLeft;
}
double GainYFromLog10(double log10Ratio) { return kGainZeroRow - log10Ratio * kPixelsPerDb * 20; }
double GainYFromRatio(double ratio) { return GainYFromLog10(std::log10(ratio)); }
double GainYFromDb(double db) { return kGainZeroRow - kPixelsPerDb * db; }
double PhaseY(double degrees) { return kPhaseZeroRow - degrees * kPhasePixels / kPhaseDegrees; }

namespace {
constexpr double kMin = std::numeric_limits<std::int32_t>::min();
constexpr double kMax = std::numeric_limits<std::int32_t>::max();

// The plot pass treats a non-positive (or NaN) frequency or gain as 1.0.
double Positive(double v) { return v > 0 ? v : 1.0; }

// Round half to even, as nearbyint in the default rounding mode, without a library call:
// adding and taking away 2^52 leaves no fraction bits, so the hardware rounds (to even).
double RoundHalfEven(double v) {
    constexpr double kShift = 4503599627370496.0;  // 2^52
    if (!(std::fabs(v) < kShift)) return v;        // already whole, or not a number
    const double r = v >= 0 ? (v + kShift) - kShift : (v - kShift) + kShift;
    return r == 0 ? std::copysign(0.0, v) : r;
}

// A point in chart pixels: the unrounded column for the range test, the rounded coordinates,
// and whether all three have a pixel at all.
struct Mapped {
    double x;
    std::int32_t pixelX, gainY, phaseY;
    bool fits;
    double logGain;  // log10 of the (replaced) gain, shared by the pixel row and the dB value
};

// One rounding per coordinate gives both its pixel and whether it has one.
std::int32_t Pixel(double v, bool& fits) {
    const double r = RoundHalfEven(v);
    fits = fits && std::isfinite(v) && r >= kMin && r <= kMax;
    if (std::isnan(v) || r <= kMin) return std::numeric_limits<std::int32_t>::min();
    if (r >= kMax) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

Mapped MapPoint(double x, double gainY, double phaseY, double logGain) {
    bool fits = true;
    const std::int32_t px = Pixel(x, fits), pg = Pixel(gainY, fits), pp = Pixel(phaseY, fits);
    return Mapped{x, px, pg, pp, fits, logGain};
}
}  // namespace

bool FitsPixel(double v) {
    if (!std::isfinite(v)) return false;
    const double r = RoundHalfEven(v);
    return r >= kMin && r <= kMax;
}

std::int32_t ToPixel(double v) {
    if (std::isnan(v)) return std::numeric_limits<std::int32_t>::min();
    const double r = RoundHalfEven(v);
    if (r <= kMin) return std::numeric_limits<std::int32_t>::min();
    if (r >= kMax) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

std::vector<ChartSegment> PlotPass(BodeResultSet& result) {
    std::vector<ChartSegment> segments;
    auto& response = result.responsePoints;
    auto map = [](const BodePoint& p) {
        const double logGain = std::log10(Positive(p.gain));
        return MapPoint(ChartX(Positive(p.frequency)), GainYFromLog10(logGain), PhaseY(p.phase), logGain);
    };
    BodePoint previous = response[0];
    previous.frequency = Positive(previous.frequency);
    previous.gain = Positive(previous.gain);
    Mapped a = map(previous);
    int n = 0;
    segments.reserve(kResultCapacity - 1);
    for (int j = 1; j < kResultCapacity; ++j) {
        BodePoint current = response[static_cast<std::size_t>(j)];
        current.frequency = Positive(current.frequency);
        current.gain = Positive(current.gain);
        const Mapped b = map(current);
        // Both ends must lie on the frequency axis; an end with no pixel at all is left out
        // the same way.
        if (a.x >= kPlotLeft && a.x <= kPlotRight && b.x >= kPlotLeft && b.x <= kPlotRight && a.fits &&
            b.fits) {
            const ChartSegment s{a.pixelX, a.gainY, a.phaseY, b.pixelX, b.gainY, b.phaseY};
            const auto i = static_cast<std::size_t>(n);
            result.screenPoints[i] = ScreenPoint{s.x0, s.gainY0, s.phaseY0};
            result.plottedPoints[i] = BodePoint{previous.frequency, 20 * a.logGain, previous.phase};
            if (n + 1 < kResultCapacity) {
                result.screenPoints[i + 1].x = kEndMarkerX;
                result.plottedPoints[i + 1].frequency = kEndMarkerFrequency;
            }
            ++n;
            segments.push_back(s);
        }
        result.lastPlottedIndex = n - 1;
        previous = current;
        a = b;
    }
    return segments;
}

std::vector<ChartSegment> RebuildScreenPoints(BodeResultSet& result) {
    const int n = PlottedCount(result.plottedPoints);
    std::vector<bool> drawable(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const BodePoint& p = result.plottedPoints[i];
        const Mapped m = MapPoint(ChartX(p.frequency), GainYFromDb(p.gain), PhaseY(p.phase), 0);
        result.screenPoints[i] = ScreenPoint{m.pixelX, m.gainY, m.phaseY};
        drawable[i] = m.fits;
    }
    if (n < kResultCapacity) result.screenPoints[static_cast<std::size_t>(n)].x = kEndMarkerX;
    std::vector<ChartSegment> segments;
    for (int k = 1; k < n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!drawable[i - 1] || !drawable[i]) continue;
        const ScreenPoint& a = result.screenPoints[i - 1];
        const ScreenPoint& b = result.screenPoints[i];
        segments.push_back(ChartSegment{a.x, a.gainY, a.phaseY, b.x, b.gainY, b.phaseY});
    }
    result.lastPlottedIndex = n > 1 ? n - 1 : 0;
    return segments;
}

}  // namespace vx
