#pragma once
// The simulated servo plant: a rigid body with one anti-resonance and one resonance
// (two-inertia system), followed by the amplifier's two notch filters.
#include <array>
#include <complex>
#include <vector>

namespace vx::ampsim {

struct PlantParams {
    double gainDb = 15.0;  // rigid-body gain at 2 Hz (speed/torque, chart scale)
    double antiResonanceHz = 250.0;
    double antiResonanceDamping = 0.05;
    double resonanceHz = 500.0;
    double resonanceDamping = 0.05;
};

// One notch filter; frequency 0 or depth 0 means it has no effect.
struct Notch {
    double frequencyHz = 0.0;
    double depthDb = 0.0;
};
using Notches = std::array<Notch, 2>;

// Damping of the notch's poles: sets its width (about ±50 % of its frequency at -3 dB).
constexpr double kNotchPoleDamping = 0.5;

// Empty when valid, else why not.
const char* ValidatePlant(const PlantParams& p);

// K of PlantResponse: the gain of its rigid body.
double RigidBodyGain(const PlantParams& p);
// speed/torque = K/s * (s^2/wa^2 + 2 za s/wa + 1) / (s^2/wr^2 + 2 zr s/wr + 1)
std::complex<double> PlantResponse(const PlantParams& p, double hz);
// (s^2 + 2 zz wn s + wn^2) / (s^2 + 2 zp wn s + wn^2) with zz/zp = depth as a ratio.
std::complex<double> NotchResponse(const Notch& n, double hz);
// Plant with both notches in series: the ratio the chart shows for a perfect measurement.
std::complex<double> SystemResponse(const PlantParams& p, const Notches& notches, double hz);

// The same system as constant * prod(s - zeros) / prod(s - poles), s in rad/s; a root that
// occurs twice is listed twice. There are always more poles than zeros.
struct PoleZeroForm {
    std::vector<std::complex<double>> poles;
    std::vector<std::complex<double>> zeros;
    double constant = 0.0;
};
PoleZeroForm SystemPolesAndZeros(const PlantParams& p, const Notches& notches);

}  // namespace vx::ampsim
