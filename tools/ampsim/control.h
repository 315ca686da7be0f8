#pragma once
// Commands of the control channel (one per stdin line) and the number parsing shared with the
// command line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/stationlist.h"
#include "tools/ampsim/amplifier.h"

namespace vx::ampsim {

// Decimal, or hexadecimal with 0x; nullopt when malformed or outside lo..hi.
std::optional<long long> ParseInteger(std::string_view s, long long lo, long long hi);
std::optional<double> ParseReal(std::string_view s);

// The standard deviation of the response noise, 0..kMaxNoiseCounts counts.
std::optional<double> ParseNoise(std::string_view s);
// The drift of the response at the last sample, -kMaxDriftCounts..kMaxDriftCounts counts.
std::optional<double> ParseDrift(std::string_view s);

// "excitation=KIND drift=COUNTS from-rest=on|off"
std::string DescribeSignal(const SignalOptions& s);

// Sets one plant parameter by its option name (gain-db, anti-resonance,
// anti-resonance-damping, resonance, resonance-damping); false with a message otherwise.
[[nodiscard]] bool SetPlantParameter(PlantParams& p, std::string_view name, std::string_view value,
                                     std::string& error);

// The summary's counters belong to the simulator's line, not to the amplifier: Stats and Reset ask
// the simulator to answer with them or to zero them.
struct ControlReply {
    enum class Action { None, Stats, Reset, Quit } action = Action::None;
    std::string text;  // one line, "ok ..." or "error: ..."; for Stats the summary follows "ok "
};

ControlReply HandleControl(Amplifier& amp, std::string_view line);

extern const char* const kControlHelp;

}  // namespace vx::ampsim
