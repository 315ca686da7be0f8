/*
 * Models a servo plant as a transfer function in s, in two forms that must agree: a complex
 * response at one frequency, and a constant with lists of poles and zeros. Both take their gain
 * from the same function and their notch damping and on/off test from the same helpers, so a
 * change to one form needs its counterpart in the other. The parameter check is separate and is
 * not called by the calculations, which divide by the configured frequencies.
 */
#include "tools/ampsim/plant.h"

#include <cmath>
#include <numbers>

namespace vx::ampsim {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool Acts(const Notch& n) { return n.frequencyHz > 0.0 && n.depthDb > 0.0; }

// Scales the pole damping by the depth: 20 dB gives 0.5 * 0.1 = 0.05. At the centre frequency only
// the damping terms remain, so the response there is 0.05 / 0.5 = 0.1, or -20 dB.
double ZeroDamping(const Notch& n) { return kNotchPoleDamping * std::pow(10.0, -n.depthDb / 20.0); }

// Roots of s^2 + 2 zeta w s + w^2.
void AddRoots(double w, double zeta, std::vector<std::complex<double>>& roots) {
    if (zeta < 1.0) {
        const double re = -zeta * w, im = w * std::sqrt(1.0 - zeta * zeta);
        roots.emplace_back(re, im);
        roots.emplace_back(re, -im);
        return;
    }
    // The larger root first, the smaller from the product: no cancellation when overdamped.
    const double large = -w * (zeta + std::sqrt(zeta * zeta - 1.0));
    roots.emplace_back(large, 0.0);
    roots.emplace_back(w * w / large, 0.0);
}
}  // namespace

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

// An integrator K/s has magnitude K / (2 pi f), so K is the linear gain at 2 Hz times 2 pi * 2.
// The default 15 dB gives about 5.62 * 12.57 = 70.7.
double RigidBodyGain(const PlantParams& p) { return std::pow(10.0, p.gainDb / 20.0) * kTwoPi * 2.0; }

// The integrator divides by s, so hz must not be 0.
std::complex<double> PlantResponse(const PlantParams& p, double hz) {
    const std::complex<double> s(0.0, kTwoPi * hz);
    const double k = RigidBodyGain(p);
    const double wa = kTwoPi * p.antiResonanceHz;
    const double wr = kTwoPi * p.resonanceHz;
    const auto num = s * s / (wa * wa) + 2.0 * p.antiResonanceDamping * s / wa + 1.0;
    const auto den = s * s / (wr * wr) + 2.0 * p.resonanceDamping * s / wr + 1.0;
    return k / s * num / den;
}

std::complex<double> NotchResponse(const Notch& n, double hz) {
    if (!Acts(n)) return 1.0;
    const std::complex<double> s(0.0, kTwoPi * hz);
    const double wn = kTwoPi * n.frequencyHz;
    const double zz = ZeroDamping(n);
    return (s * s + 2.0 * zz * wn * s + wn * wn) / (s * s + 2.0 * kNotchPoleDamping * wn * s + wn * wn);
}

std::complex<double> SystemResponse(const PlantParams& p, const Notches& notches, double hz) {
    return PlantResponse(p, hz) * NotchResponse(notches[0], hz) * NotchResponse(notches[1], hz);
}

PoleZeroForm SystemPolesAndZeros(const PlantParams& p, const Notches& notches) {
    PoleZeroForm f;
    const double wa = kTwoPi * p.antiResonanceHz;
    const double wr = kTwoPi * p.resonanceHz;
    // PlantResponse has quadratics that end in 1, while the root form needs a leading coefficient
    // of 1. Taking out 1/wa^2 and 1/wr^2 leaves this ratio, which is 4 for 250 and 500 Hz. Notches
    // add no factor, as both their quadratics already lead with s^2.
    f.constant = RigidBodyGain(p) * wr * wr / (wa * wa);
    f.poles.emplace_back(0.0, 0.0);
    AddRoots(wr, p.resonanceDamping, f.poles);
    AddRoots(wa, p.antiResonanceDamping, f.zeros);
    for (const Notch& n : notches) {
        if (!Acts(n)) continue;
        const double wn = kTwoPi * n.frequencyHz;
        AddRoots(wn, kNotchPoleDamping, f.poles);
        AddRoots(wn, ZeroDamping(n), f.zeros);
    }
    return f;
}

}  // namespace vx::ampsim
