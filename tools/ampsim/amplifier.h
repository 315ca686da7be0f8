#pragma once
// The simulated amplifier without any I/O: request frame in, reply bytes out.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/ampsim/excitation.h"
#include "tools/ampsim/faults.h"
#include "tools/ampsim/framing.h"
#include "tools/ampsim/plant.h"

namespace vx::ampsim {

struct AmpConfig {
    std::vector<int> stations{1};  // answered, in the order given; each has a state of its own
    std::uint16_t id = 0x1234;
    bool lockParams = false;
    bool notchFollowsMode = false;  // notches act only in runs started with the notch bit
    PlantParams plant;              // every station's, unless set for one in stationPlants
    std::uint64_t seed = 1;         // of the garbled replies and of the response noise
    double noiseCounts = 0.0;       // standard deviation of the response noise (see ResponseNoise)
    SignalOptions signal;           // every station's
    std::map<int, PlantParams> stationPlants;
    std::map<int, double> stationNoise;

    bool Answers(int station) const;
    const PlantParams& PlantOf(int station) const;
    double NoiseOf(int station) const;
};

// Largest response noise the options and the control channel take, in counts.
constexpr double kMaxNoiseCounts = 10000.0;

// Parameter numbers and their ranges (values as sent, before scaling).
constexpr int kParamNotch1Freq = 86, kParamNotch1Depth = 87, kParamNotch2Freq = 88, kParamNotch2Depth = 89;
constexpr int kParamAntiResonance0 = 96;                          // .. 99
constexpr int kNotchFreqMin = 10, kNotchFreqMax = 200;            // x 10 Hz
constexpr int kNotchDepthMin = 0, kNotchDepthMax = 40;            // dB
constexpr int kAntiResonanceMin = 10, kAntiResonanceMax = 20000;  // x 0.1 Hz
// Depth of a notch whose frequency was written but its depth never.
constexpr int kDefaultNotchDepthDb = 20;

struct Parameters {
    std::array<int, 2> notchFreq{};         // 0: never written
    std::array<int, 2> notchDepth{-1, -1};  // -1: never written
    std::array<int, 4> antiResonance{};
};

struct Outcome {
    RequestInfo info;
    int index = 0;  // 1-based number since start or reset
    bool reply = true;
    std::vector<std::uint8_t> bytes;
    int delayMs = 0;
    bool vanish = false;
    std::string note;  // what happened, for the log
};

// 8 packed BCD digits, most significant byte first; nullopt when a nibble is not a digit.
std::optional<std::uint32_t> FromPackedBcd(const std::uint8_t* bytes4);

class Amplifier {
public:
    explicit Amplifier(const AmpConfig& config);

    // nullopt when the frame is not ours to answer (another station, or too short to say).
    std::optional<Outcome> Handle(const std::vector<std::uint8_t>& frame);

    AmpConfig& Config() { return config_; }
    const AmpConfig& Config() const { return config_; }
    FaultPlan& Faults() { return faults_; }
    // The first listed station's parameters, and any station's (never written: as at start).
    const Parameters& StationParameters() const { return StationParameters(config_.stations.front()); }
    const Parameters& StationParameters(int station) const;
    int RequestCount() const { return count_; }
    void ResetCount() { count_ = 0; }
    // Every station's parameters back to their start-up state, recorded samples forgotten.
    void RestoreDefaults();
    // The notches as they act on the plant in a run started with this mode byte, of the first
    // listed station or of any.
    Notches ActiveNotches(int modeByte) const { return ActiveNotches(config_.stations.front(), modeByte); }
    Notches ActiveNotches(int station, int modeByte) const;
    std::string DescribeParameters() const;

private:
    // What one station remembers between requests.
    struct StationState {
        Parameters params;
        std::optional<RunRecord> recorded;
        std::uint64_t noiseState = 0;
    };
    StationState& State(int station);

    std::vector<std::uint8_t> PlainReply(const std::vector<std::uint8_t>& req, int length) const;
    std::string StartExcitation(int station, const std::vector<std::uint8_t>& req);
    void FillBlock(const StationState& s, const std::vector<std::uint8_t>& req,
                   std::vector<std::uint8_t>& reply) const;
    // `refusal`: the status bits a fault refuses the write with, 0 for none.
    std::uint8_t WriteParameter(Parameters& params, const std::vector<std::uint8_t>& req,
                                std::uint8_t refusal, std::string& note);
    void ApplyFaults(const std::vector<FaultSpec>& faults, Outcome& out) const;

    AmpConfig config_;
    // One request count and one fault plan for the whole line, whichever station answers.
    FaultPlan faults_;
    int count_ = 0;
    std::map<int, StationState> states_;
};

}  // namespace vx::ampsim
