/*
 * Turns one line of text into a change or a query of the amplifier and a one-line answer.
 * HandleControl splits the line into words, matches the first word together with the number of
 * arguments, and has the parsers check the values before anything is stored. A refused command
 * therefore leaves the configuration as it was. Most settings are written straight into the
 * amplifier's configuration and show from the next request that uses them, while resetting
 * counters, statistics and quitting are passed on to the caller as an action.
 */
#include "tools/ampsim/control.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vx::ampsim {

// Quoted in error replies as well as by help, so it must stay free of line breaks: a reply is one
// line.
const char* const kControlHelp =
    "fault SPEC | clear | reset | id CODE | station N[,N...] | lock on|off | defaults | "
    "plant NAME VALUE | plant noise COUNTS | plant@N NAME VALUE | plant@N noise COUNTS | "
    "excitation tuned|multisine|prbs | drift COUNTS | from-rest on|off | signal | params | stats | quit";

// Copies the text because strtoll needs a terminating zero, which a view need not have. The base
// is chosen here, so a leading zero does not mean octal: "010" is 10.
std::optional<long long> ParseInteger(std::string_view s, long long lo, long long hi) {
    if (s.empty() || s.size() > 24) return std::nullopt;
    std::string text(s);
    int base = 10;
    const char* begin = text.c_str();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    // strtoll would take a leading blank or plus sign, and a minus after the 0x, so these are
    // refused beforehand.
    if (*begin == '\0' || *begin == '+' || *begin == ' ' || (*begin == '-' && base == 16))
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, base);
    // errno catches values too large for long long, and *end catches trailing text such as "12ab".
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<double> ParseReal(std::string_view s) {
    if (s.empty() || s.size() > 40) return std::nullopt;
    std::string text(s);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", which the finiteness test refuses. Text without any
    // number leaves end at its first character, so the test of *end covers that too.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || text[0] == ' ') return std::nullopt;
    return v;
}

std::optional<double> ParseNoise(std::string_view s) {
    const auto v = ParseReal(s);
    if (!v || *v < 0.0 || *v > kMaxNoiseCounts) return std::nullopt;
    return v;
}

std::optional<double> ParseDrift(std::string_view s) {
    const auto v = ParseReal(s);
    if (!v || std::abs(*v) > kMaxDriftCounts) return std::nullopt;
    return v;
}

std::string DescribeSignal(const SignalOptions& s) {
    char drift[32];
    std::snprintf(drift, sizeof drift, "%.10g", s.driftCounts);
    return std::string("excitation=") + ExcitationKindName(s.excitation) + " drift=" + drift +
           " from-rest=" + (s.fromRest ? "on" : "off");
}

bool SetPlantParameter(PlantParams& p, std::string_view name, std::string_view value, std::string& error) {
    // A pointer to member picks the field, so all the names share one path of parsing and
    // validation.
    double PlantParams::*field = name == "gain-db"                  ? &PlantParams::gainDb
                                 : name == "anti-resonance"         ? &PlantParams::antiResonanceHz
                                 : name == "anti-resonance-damping" ? &PlantParams::antiResonanceDamping
                                 : name == "resonance"              ? &PlantParams::resonanceHz
                                 : name == "resonance-damping"      ? &PlantParams::resonanceDamping
                                                                    : nullptr;
    if (!field) {
        error = "unknown plant parameter '" + std::string(name) +
                "' (gain-db, anti-resonance, anti-resonance-damping, resonance, resonance-damping)";
        return false;
    }
    const auto v = ParseReal(value);
    if (!v) {
        error = "bad number '" + std::string(value) + "' for " + std::string(name);
        return false;
    }
    // The change is tried on a copy because ValidatePlant judges the plant as a whole; on failure
    // p keeps its old values.
    PlantParams trial = p;
    trial.*field = *v;
    if (const std::string why = ValidatePlant(trial); !why.empty()) {
        error = why;
        return false;
    }
    p = trial;
    return true;
}

namespace {
// The words are views into the line, which must outlive them. A carriage return separates like a
// blank, so "id 7\r" gives "id" and "7".
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> w;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        // Blanks at the end of the line leave j equal to i, which must not yield an empty word.
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

std::string StationListText(const AmpConfig& c) {
    std::string s;
    for (const int n : c.stations) s += (s.empty() ? "" : ",") + std::to_string(n);
    return s;
}

ControlReply Ok(std::string text) { return {ControlReply::Action::None, "ok " + text}; }
ControlReply Error(std::string text) { return {ControlReply::Action::None, "error: " + text}; }
}  // namespace

ControlReply HandleControl(Amplifier& amp, std::string_view line) {
    const auto w = Words(line);
    if (w.empty()) return Error("empty command; commands: " + std::string(kControlHelp));
    const std::string_view cmd = w[0];
    // Counts the arguments without the command itself. A known command with the wrong number of
    // them matches no branch and ends in the error at the bottom.
    auto arity = [&](std::size_t n) { return w.size() == n + 1; };
    if (cmd == "fault" && arity(1)) {
        FaultSpec f;
        std::string error;
        if (!ParseFault(w[1], f, error)) return Error(error);
        amp.Faults().Add(f);
        return Ok("fault " + f.text);
    }
    if (cmd == "clear" && arity(0)) {
        amp.Faults().Clear();
        return Ok("clear");
    }
    // Only the numbering starts over here; parameters, recorded samples and the fault plan stay.
    if (cmd == "reset" && arity(0)) {
        amp.ResetCount();
        return {ControlReply::Action::Reset, "ok reset"};
    }
    if (cmd == "id" && arity(1)) {
        // The range matches the 16 bits of the id, so the cast below loses nothing.
        const auto v = ParseInteger(w[1], 0, 0xFFFF);
        if (!v) return Error("identification code must be 0..65535 (or 0x0000..0xFFFF)");
        amp.Config().id = static_cast<std::uint16_t>(*v);
        return Ok("id " + std::to_string(*v));
    }
    if (cmd == "station" && arity(1)) {
        const auto v = ParseStationList(w[1]);
        if (!v) return Error("station takes " + std::string(kStationListRule));
        // The amplifier keeps the states of stations no longer listed: one that is listed again
        // later still has its parameters and recorded samples.
        amp.Config().stations = *v;
        return Ok("station " + std::string(w[1]));
    }
    if (cmd == "lock" && arity(1) && (w[1] == "on" || w[1] == "off")) {
        amp.Config().lockParams = w[1] == "on";
        return Ok("lock " + std::string(w[1]));
    }
    if (cmd == "defaults" && arity(0)) {
        amp.RestoreDefaults();
        return Ok("defaults");
    }
    // "plant" sets a parameter on every station, "plant@N" on one.
    if (cmd.substr(0, std::min<std::size_t>(cmd.size(), 6)) == "plant@" && arity(2)) {
        // A bare "plant@" leaves an empty text here, which ParseInteger refuses.
        const auto station = ParseInteger(cmd.substr(6), kMinStation, kMaxStation);
        if (!station || !amp.Config().Answers(static_cast<int>(*station)))
            return Error("plant@N takes one of the stations answered, N one of " +
                         StationListText(amp.Config()));
        const int n = static_cast<int>(*station);
        AmpConfig& c = amp.Config();
        if (w[1] == "noise") {
            const auto v = ParseNoise(w[2]);
            if (!v) return Error("noise must be a number of counts within 0..10000");
            c.stationNoise[n] = *v;
        } else {
            // Starts from the values now in force for the station, so its first own setting copies
            // the whole shared plant and changes one field of the copy.
            PlantParams p = c.PlantOf(n);
            std::string error;
            if (!SetPlantParameter(p, w[1], w[2], error)) return Error(error);
            c.stationPlants[n] = p;
        }
        return Ok(std::string(cmd) + " " + std::string(w[1]) + " " + std::string(w[2]));
    }
    if (cmd == "plant" && arity(2) && w[1] == "noise") {
        const auto v = ParseNoise(w[2]);
        if (!v) return Error("noise must be a number of counts within 0..10000");
        amp.Config().noiseCounts = *v;
        // A station's own noise would otherwise go on hiding the new shared value.
        amp.Config().stationNoise.clear();
        return Ok("plant noise " + std::string(w[2]));
    }
    if (cmd == "plant" && arity(2)) {
        // The one parameter changes on every station, all or none; what else was set for one stays.
        AmpConfig trial = amp.Config();
        std::string error;
        if (!SetPlantParameter(trial.plant, w[1], w[2], error)) return Error(error);
        // Stations with a plant of their own do not look at the shared one, so each needs the
        // change as well. The value may suit the shared plant and still fail with a station's
        // other values.
        for (auto& [station, p] : trial.stationPlants)
            if (!SetPlantParameter(p, w[1], w[2], error))
                return Error("station " + std::to_string(station) + ": " + error);
        amp.Config() = trial;
        return Ok("plant " + std::string(w[1]) + " " + std::string(w[2]));
    }
    if (cmd == "excitation" && arity(1)) {
        const auto kind = ExcitationKindFromName(w[1]);
        if (!kind) return Error("excitation takes tuned, multisine or prbs");
        // Used when the next run is generated; samples already recorded stay as they are.
        amp.Config().signal.excitation = *kind;
        return Ok("excitation " + std::string(w[1]));
    }
    if (cmd == "drift" && arity(1)) {
        const auto v = ParseDrift(w[1]);
        if (!v) return Error("drift must be a number of counts within -30000..30000");
        amp.Config().signal.driftCounts = *v;
        return Ok("drift " + std::string(w[1]));
    }
    if (cmd == "from-rest" && arity(1)) {
        if (w[1] != "on" && w[1] != "off") return Error("from-rest takes on or off");
        amp.Config().signal.fromRest = w[1] == "on";
        return Ok("from-rest " + std::string(w[1]));
    }
    if (cmd == "signal" && arity(0)) return Ok(DescribeSignal(amp.Config().signal));
    if (cmd == "params" && arity(0)) return Ok(amp.DescribeParameters());
    if (cmd == "stats" && arity(0)) return {ControlReply::Action::Stats, "ok "};
    if (cmd == "quit" && arity(0)) return {ControlReply::Action::Quit, "ok quit"};
    if (cmd == "help" && arity(0)) return Ok(kControlHelp);
    // Reached by unknown commands, by a wrong number of arguments and by "lock" with a word other
    // than on or off.
    return Error("bad command '" + std::string(line) + "'; commands: " + std::string(kControlHelp));
}

}  // namespace vx::ampsim
