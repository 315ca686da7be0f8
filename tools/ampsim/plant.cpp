#include "tools/ampsim/plant.h"

#include <cmath>
#include <numbers>

namespace vx::ampsim {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}

const char* ValidatePlant(const PlantParams& p) {
    if (!std::isfinite(p.gainDb) || p.gainDb < -100.0 || p.gainDb > 100.0)
        return "gain must lie within -100..100 dB";
    auto inBand = [](double hz) { return hz >= 0.1 && hz <= 1e6; };  // false for NaN too
    if (!inBand(p.antiResonanceHz) || !inBand(p.resonanceHz))
        return "resonance and anti-resonance frequencies must lie within 0.1..1000000 Hz";
    // Zero damping would give an infinite peak on a bin.
    if (!(p.antiResonanceDamping > 0.0) || !(p.resonanceDamping > 0.0) || p.antiResonanceDamping > 10.0 ||
        p.resonanceDamping > 10.0)
        return "dampings must lie within (0, 10]";
    return "";
}

std::complex<double> PlantResponse(const PlantParams& p, double hz) {
    const std::complex<double> s(0.0, kTwoPi * hz);
    const double k = std::pow(10.0, p.gainDb / 20.0) * kTwoPi * 2.0;
    const double wa = kTwoPi * p.antiResonanceHz;
    const double wr = kTwoPi * p.resonanceHz;
    const auto num = s * s / (wa * wa) + 2.0 * p.antiResonanceDamping * s / wa + 1.0;
    const auto den = s * s / (wr * wr) + 2.0 * p.resonanceDamping * s / wr + 1.0;
    return k / s * num / den;
}

std::complex<double> NotchResponse(const Notch& n, double hz) {
    if (n.frequencyHz <= 0.0 || n.depthDb <= 0.0) return 1.0;
    const std::complex<double> s(0.0, kTwoPi * hz);
    const double wn = kTwoPi * n.frequencyHz;
    const double zz = kNotchPoleDamping * std::pow(10.0, -n.depthDb / 20.0);
    return (s * s + 2.0 * zz * wn * s + wn * wn) / (s * s + 2.0 * kNotchPoleDamping * wn * s + wn * wn);
}

std::complex<double> SystemResponse(const PlantParams& p, const Notches& notches, double hz) {
    return PlantResponse(p, hz) * NotchResponse(notches[0], hz) * NotchResponse(notches[1], hz);
}

}  // namespace vx::ampsim
