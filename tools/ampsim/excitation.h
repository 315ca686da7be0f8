#pragma once
// The recorded samples of one excitation run: a periodic torque and the plant's speed response
// to it, sampled at the run's period.
#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tools/ampsim/plant.h"

namespace vx::ampsim {

constexpr int kRunSamples = 128;
constexpr int kRunCount = 3;
constexpr std::array<double, kRunCount> kRunPeriods = {0.00025, 0.002, 0.016};
// Bins carrying the excitation: those the host keeps.
constexpr int kFirstExcitedBin = 5;
constexpr int kLastExcitedBin = 62;
// Counts of 100 % torque (peak of the excitation) and of a ratio of 1 in the response.
constexpr double kExcitationScale = 8191.0;
constexpr double kResponseScale = 16384.0;

constexpr std::uint8_t kItemResponse = 0x12;
constexpr std::uint8_t kItemExcitation = 0x13;

double BinFrequency(int run, int bin);

// Runs 1 and 2 record the response leading by 2*atan(bin/64), which the host's computation
// takes off again; so the host ends up with the plant's own phase.
double RecordingLead(int run, int bin);

// Response over excitation at a bin, as recorded (chart scale: response/16384 over
// excitation/8191).
std::complex<double> RecordedRatio(const PlantParams& p, const Notches& notches, int run, int bin);

struct RunRecord {
    std::array<std::int16_t, kRunSamples> response{};
    std::array<std::int16_t, kRunSamples> excitation{};
    bool saturated = false;  // some response sample was clipped to 16 bits
};

// Measurement noise on the response: Gaussian with standard deviation `counts`, added to each
// response sample before it is rounded to 16 bits. `state` is a SplitMix64 state that the
// draws advance, so a seed gives the same noise every time and successive runs differ.
struct ResponseNoise {
    double counts = 0.0;  // 0: none
    std::uint64_t state = 0;
};

enum class ExcitationKind {
    Tuned,      // multisine on bins 5..62, bins 1..4 set so that the host's line fit is zero
    Multisine,  // the same without bins 1..4
    Prbs,       // the degree-7 maximum-length sequence with one more 0: 64 samples of each level
};
const char* ExcitationKindName(ExcitationKind kind);
std::optional<ExcitationKind> ExcitationKindFromName(std::string_view name);

// How far the samples are from the kind the host was written for. The defaults record what
// this simulator always did.
struct SignalOptions {
    ExcitationKind excitation = ExcitationKind::Tuned;
    double driftCounts = 0.0;  // a ramp on the response, from 0 at the first sample to this at the last
    bool fromRest = false;     // the plant at rest when the excitation starts: no steady state
};
constexpr double kMaxDriftCounts = 30000.0;

// Complex amplitude of each bin of a periodic excitation in counts: x(t) = sum over k = 1..64
// of Re(c[k] e^(j 2 pi k t / (128 T))); c[0] is not used.
using Components = std::array<std::complex<double>, kRunSamples / 2 + 1>;

// The system's response in counts (chart scale) at t = q T to x(t) switched on at t = 0 with
// the system at rest; without the recording lead of runs 1 and 2.
std::array<double, kRunSamples> ResponseFromRest(const PlantParams& p, const Notches& notches, int run,
                                                 const Components& c);

// torquePercent 0 gives all zeros; the excitation peak is torquePercent/100 * 8191 counts.
RunRecord GenerateRun(const PlantParams& p, const Notches& notches, int run, int torquePercent,
                      ResponseNoise* noise = nullptr, const SignalOptions& signal = {});

}  // namespace vx::ampsim
