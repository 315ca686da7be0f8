/*
 * Answers request frames for the stations in the configuration. Handle classifies a frame, numbers
 * it, takes the faults due for it, builds the reply by request kind, seals it with a checksum and
 * lets ApplyFaults spoil it last. An excitation start stores a generated run in the station's
 * state, and later block reads serve samples from that record; parameter writes go to the same
 * state and shape the next run through ActiveNotches. Station states are created on first use and
 * outlive changes of the station list, while the request count and fault plan are shared by the
 * whole line.
 */
#include "tools/ampsim/amplifier.h"

#include <algorithm>
#include <cstdio>

#include "link/frames.h"

namespace vx::ampsim {

namespace {
// Shortest frame that carries a station byte.
constexpr std::size_t kMinAddressedFrame = 8;

// Writes the checksum into the last byte, so the reply must already have its final length and at
// least one byte. Any later change to the bytes calls for sealing again.
void Seal(std::vector<std::uint8_t>& reply) {
    const int n = static_cast<int>(reply.size());
    reply[static_cast<std::size_t>(n - 1)] = FrameChecksum(reply.data(), n);
}

// The SplitMix64 step: the state advances by a constant and the result is a mix of it, so equal
// starting states give equal byte sequences.
std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The refusal the faults give a write: as a real amplifier's, it changes nothing.
std::uint8_t RefusalOf(const std::vector<FaultSpec>& faults) {
    std::uint8_t bits = 0;
    for (const FaultSpec& f : faults) {
        if (f.kind == FaultKind::Range) bits |= kWriteRangeBit;
        if (f.kind == FaultKind::Lock) bits |= kWriteLockedBit;
    }
    return bits;
}
}  // namespace

// Reads exactly four bytes, two digits from each: 00 00 01 50 gives 0, 0, 1, then 1 * 100 + 50 =
// 150. The largest value, 99999999, fits the 32 bits.
std::optional<std::uint32_t> FromPackedBcd(const std::uint8_t* b) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int hi = b[i] >> 4, lo = b[i] & 0x0F;
        if (hi > 9 || lo > 9) return std::nullopt;
        v = v * 100 + static_cast<std::uint32_t>(hi * 10 + lo);
    }
    return v;
}

bool AmpConfig::Answers(int station) const {
    return std::find(stations.begin(), stations.end(), station) != stations.end();
}

// The result refers into the configuration, either to the shared plant or to the station's own
// entry, so it must not be kept across a change of the configuration.
const PlantParams& AmpConfig::PlantOf(int station) const {
    const auto it = stationPlants.find(station);
    return it == stationPlants.end() ? plant : it->second;
}

double AmpConfig::NoiseOf(int station) const {
    const auto it = stationNoise.find(station);
    return it == stationNoise.end() ? noiseCounts : it->second;
}

Amplifier::Amplifier(const AmpConfig& config) : config_(config) {}

// Creates the state on first use. A map keeps its elements in place, so the reference stays valid
// when other stations are added later.
Amplifier::StationState& Amplifier::State(int station) {
    auto it = states_.find(station);
    if (it != states_.end()) return it->second;
    // The noise draws from a state of their own, so garbled replies do not shift them; each
    // station from its own, the first listed one's as a single station's always was.
    const auto listed = std::find(config_.stations.begin(), config_.stations.end(), station);
    // Seed and position add up: with seed 1, the second listed station draws the noise a first one
    // would with seed 2. The state is derived once, so a later change of the seed or the list
    // leaves stations already in use alone.
    const auto position = static_cast<std::uint64_t>(listed - config_.stations.begin());
    StationState s;
    s.noiseState = (config_.seed + position) * 0x2545F4914F6CDD1Dull + 0x6A09E667F3BCC909ull;
    return states_.emplace(station, s).first->second;
}

// Looks up without creating a state, so asking for parameters never fixes a station's noise start.
// The static default keeps the returned reference valid.
const Parameters& Amplifier::StationParameters(int station) const {
    static const Parameters kAtStart{};
    const auto it = states_.find(station);
    return it == states_.end() ? kAtStart : it->second.params;
}

// The noise state is kept, so the next run continues the noise sequence instead of repeating it.
void Amplifier::RestoreDefaults() {
    for (auto& [station, s] : states_) {
        s.params = Parameters{};
        s.recorded.reset();
    }
}

Notches Amplifier::ActiveNotches(int station, int modeByte) const {
    Notches n{};
    if (config_.notchFollowsMode && (modeByte & 1) == 0) return n;
    const Parameters& params = StationParameters(station);
    for (std::size_t i = 0; i < 2; ++i) {
        // A depth written without a frequency has no effect. A frequency of 25 becomes 250 Hz,
        // with 20 dB until a depth is written; a written depth of 0 counts as written, which is
        // why -1 marks the unset one.
        if (params.notchFreq[i] == 0) continue;
        n[i].frequencyHz = params.notchFreq[i] * 10.0;
        n[i].depthDb = params.notchDepth[i] < 0 ? kDefaultNotchDepthDb : params.notchDepth[i];
    }
    return n;
}

std::string Amplifier::DescribeParameters() const {
    std::string all;
    for (const int station : config_.stations) {
        const Parameters& params = StationParameters(station);
        std::string s = config_.stations.size() > 1 ? "station " + std::to_string(station) + ": " : "";
        for (std::size_t i = 0; i < 2; ++i) {
            s += "notch" + std::to_string(i + 1) + "=";
            s += params.notchFreq[i] == 0 ? std::string("off")
                                          : std::to_string(params.notchFreq[i] * 10) + "Hz";
            s += " depth" + std::to_string(i + 1) + "=";
            s += params.notchDepth[i] < 0 ? std::to_string(kDefaultNotchDepthDb) + "dB(default)"
                                          : std::to_string(params.notchDepth[i]) + "dB";
            s += " ";
        }
        for (std::size_t i = 0; i < 4; ++i) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "antires%zu=%.1fHz%s", i, params.antiResonance[i] / 10.0,
                          i < 3 ? " " : "");
            s += buf;
        }
        if (!all.empty()) all += "; ";
        all += s;
    }
    return all;
}

// Byte 1 holds the length less 3, so 34 for a reply of 37 bytes. The length must exceed 26 for the
// fixed bytes below, and the checksum is left to Seal.
std::vector<std::uint8_t> Amplifier::PlainReply(const std::vector<std::uint8_t>& req, int length) const {
    std::vector<std::uint8_t> r(static_cast<std::size_t>(length), 0);
    r[0] = kStartByte;
    r[1] = static_cast<std::uint8_t>(length - 3);
    // Bytes 2..5 and 7..24 echo the request: the host reads none of them.
    for (std::size_t i = 2; i <= 24 && i < req.size(); ++i) r[i] = req[i];
    r[kStationByte] = req[kStationByte];
    r[25] = 0;
    r[26] = 0;
    return r;
}

std::string Amplifier::StartExcitation(int station, const std::vector<std::uint8_t>& req) {
    const int mode = req[25], torque = req[26], run = req[27];
    StationState& s = State(station);
    // Dropping the old record makes later block reads return zeros rather than samples of an
    // earlier run.
    if (run >= kRunCount) {
        s.recorded.reset();
        return "excitation start for run " + std::to_string(run) + " (no such run): nothing recorded";
    }
    // The run draws from a copy of the state, which is written back below; without that, every run
    // of the station would carry the same noise.
    ResponseNoise noise{config_.NoiseOf(station), s.noiseState};
    s.recorded = GenerateRun(config_.PlantOf(station), ActiveNotches(station, mode), run, torque, &noise,
                             config_.signal);
    s.noiseState = noise.state;
    return "excitation run " + std::to_string(run) + " torque " + std::to_string(torque) + "% mode " +
           std::to_string(mode) + (s.recorded->saturated ? " (response saturated)" : "");
}

void Amplifier::FillBlock(const StationState& s, const std::vector<std::uint8_t>& req,
                          std::vector<std::uint8_t>& reply) const {
    const std::optional<RunRecord>& recorded = s.recorded;
    const int count = req[20], first = req[21], item = req[22];
    // The samples start at byte 28, so the reply needs 29 + 2 * count bytes, the last being the
    // checksum's.
    for (int i = 0; i < count; ++i) {
        std::int16_t v = 0;
        // Samples are numbered from 1 in the request: first = 1 reads index 0. A first of 0 gives
        // a block of zeros throughout, as do samples past the end, an unknown item or a station
        // without a record.
        const int k = first - 1 + i;
        if (recorded && first >= 1 && k < kRunSamples) {
            if (item == kItemResponse) v = recorded->response[static_cast<std::size_t>(k)];
            if (item == kItemExcitation) v = recorded->excitation[static_cast<std::size_t>(k)];
        }
        // Low byte first, in two's complement: -2 goes out as FE FF.
        const auto u = static_cast<std::uint16_t>(v);
        reply[static_cast<std::size_t>(28 + 2 * i)] = static_cast<std::uint8_t>(u & 0xFF);
        reply[static_cast<std::size_t>(29 + 2 * i)] = static_cast<std::uint8_t>(u >> 8);
    }
}

// Returns the status bits of its own checks and changes the parameters only if neither these nor
// the refusal has a bit set. The request must hold at least 30 bytes, as the value sits in bytes
// 26 to 29.
std::uint8_t Amplifier::WriteParameter(Parameters& params, const std::vector<std::uint8_t>& req,
                                       std::uint8_t refusal, std::string& note) {
    const int param = req[21];
    const auto value = FromPackedBcd(&req[26]);
    int lo = 0, hi = 0;
    if (param == kParamNotch1Freq || param == kParamNotch2Freq) {
        lo = kNotchFreqMin;
        hi = kNotchFreqMax;
    } else if (param == kParamNotch1Depth || param == kParamNotch2Depth) {
        lo = kNotchDepthMin;
        hi = kNotchDepthMax;
    } else if (param >= kParamAntiResonance0 && param < kParamAntiResonance0 + 4) {
        lo = kAntiResonanceMin;
        hi = kAntiResonanceMax;
    } else {
        note = "write of unknown parameter " + std::to_string(param) + " refused";
        return kWriteLockedBit;
    }
    std::uint8_t status = 0;
    // Limits apply to the value as sent: 250 for a notch frequency lies above 200 and is refused,
    // though it would mean 2500 Hz. A value that is not BCD counts as out of range too.
    const bool inRange =
        value && *value >= static_cast<std::uint32_t>(lo) && *value <= static_cast<std::uint32_t>(hi);
    if (!inRange) status |= kWriteRangeBit;
    if (config_.lockParams) status |= kWriteLockedBit;
    const std::string shown = value ? std::to_string(*value) : std::string("(not BCD)");
    if ((status | refusal) != 0) {
        note = "write of parameter " + std::to_string(param) + " = " + shown + " refused" +
               (inRange ? "" : " (range " + std::to_string(lo) + ".." + std::to_string(hi) + ")") +
               (config_.lockParams ? " (locked)" : "");
        // The refusal bits are not included here: ApplyFaults sets them in the reply from the same
        // faults.
        return status;
    }
    const int v = static_cast<int>(*value);
    switch (param) {
    case kParamNotch1Freq:
        params.notchFreq[0] = v;
        break;
    case kParamNotch2Freq:
        params.notchFreq[1] = v;
        break;
    case kParamNotch1Depth:
        params.notchDepth[0] = v;
        break;
    case kParamNotch2Depth:
        params.notchDepth[1] = v;
        break;
    // Only the four anti-resonance numbers get here, 96 to 99 for indexes 0 to 3; unknown ones
    // have returned above.
    default:
        params.antiResonance[static_cast<std::size_t>(param - kParamAntiResonance0)] = v;
        break;
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, "parameter %d = %d (flag 0x%02X)", param, v, req[25]);
    note = buf;
    return 0;
}

// Works on a finished, sealed reply. Vanish outranks NoReply, and both outrank the rest. The
// request has been carried out by then, so a write whose reply is withheld still took effect.
void Amplifier::ApplyFaults(const std::vector<FaultSpec>& faults, Outcome& out) const {
    auto has = [&](FaultKind k) {
        return std::any_of(faults.begin(), faults.end(), [k](const FaultSpec& f) { return f.kind == k; });
    };
    for (const auto& f : faults) out.note += " [fault " + f.text + "]";
    if (has(FaultKind::Vanish)) {
        out.vanish = true;
        out.reply = false;
        return;
    }
    if (has(FaultKind::NoReply)) {
        out.reply = false;
        return;
    }
    auto& r = out.bytes;
    if (has(FaultKind::Garbled)) {
        // Seeded from the request's number, so the same request of a repeated session is garbled
        // alike.
        std::uint64_t state = config_.seed * 0x100000001B3ull + static_cast<std::uint64_t>(out.index);
        for (auto& b : r) b = static_cast<std::uint8_t>(SplitMix(state));
    }
    // Runs after the garbling, so the status bits asked for are set even in a garbled reply.
    for (const auto& f : faults) {
        switch (f.kind) {
        case FaultKind::Alarm:
            r[kStatusByte1] |= kAlarmBit;
            break;
        case FaultKind::Range:
            r[kStatusByte1] |= kWriteRangeBit;
            break;
        case FaultKind::Lock:
            r[kStatusByte1] |= kWriteLockedBit;
            break;
        case FaultKind::Stroke:
            r[kStatusByte2] |= kStrokeBit;
            break;
        case FaultKind::Emergency:
            r[kStatusByte2] |= kEmergencyBit;
            break;
        default:
            break;
        }
    }
    // A status fault on an intact reply keeps its checksum right.
    if (!has(FaultKind::Garbled)) Seal(r);
    // Length faults follow the sealing, so the checksum is not recomputed for the new length:
    // Short cuts it off, Long puts zeros behind it. Several faults add up, so delays of 100 and
    // 250 give 350 ms.
    for (const auto& f : faults) {
        if (f.kind == FaultKind::Short)
            r.resize(r.size() - std::min<std::size_t>(r.size(), static_cast<std::size_t>(f.arg)));
        if (f.kind == FaultKind::Long) r.resize(r.size() + static_cast<std::size_t>(f.arg), 0);
        if (f.kind == FaultKind::Slow) out.delayMs += f.arg;
    }
}

std::optional<Outcome> Amplifier::Handle(const std::vector<std::uint8_t>& frame) {
    // Frames dropped here are not counted and use up no fault. The size test must come first,
    // since the station byte is read next.
    if (frame.size() < kMinAddressedFrame || !config_.Answers(frame[kStationByte])) return std::nullopt;
    const int station = frame[kStationByte];
    Outcome out;
    out.info = ClassifyRequest(frame);
    out.index = ++count_;
    // Taken before the switch because a parameter write must know of a refusal before it changes
    // anything.
    const std::vector<FaultSpec> faults = faults_.Take(out.index, out.info);
    switch (out.info.kind) {
    case RequestKind::Identification:
        out.bytes = PlainReply(frame, kIdentReplyLength);
        out.bytes[27] = static_cast<std::uint8_t>(config_.id >> 8);
        out.bytes[28] = static_cast<std::uint8_t>(config_.id & 0xFF);
        out.note = "identification";
        break;
    case RequestKind::BlockRead: {
        const int count = frame[20];
        out.bytes = PlainReply(frame, 2 * count + 29);
        FillBlock(State(station), frame, out.bytes);
        out.note = "block read item 0x" +
                   std::string(frame[22] == kItemResponse     ? "12"
                               : frame[22] == kItemExcitation ? "13"
                                                              : "??") +
                   " samples " + std::to_string(frame[21]) + ".." + std::to_string(frame[21] + count - 1);
        break;
    }
    case RequestKind::ExcitationStart:
        out.bytes = PlainReply(frame, kPlainReplyLength);
        out.note = StartExcitation(station, frame);
        break;
    case RequestKind::ParameterWrite:
        out.bytes = PlainReply(frame, kPlainReplyLength);
        out.bytes[kStatusByte1] = WriteParameter(State(station).params, frame, RefusalOf(faults), out.note);
        break;
    case RequestKind::Canned:
        out.bytes = PlainReply(frame, kPlainReplyLength);
        out.note = "canned request " + std::to_string(out.info.cannedRow);
        break;
    case RequestKind::StatusQuery:
        out.bytes = PlainReply(frame, kPlainReplyLength);
        out.note = "status query";
        break;
    case RequestKind::Other:
        out.bytes = PlainReply(frame, kPlainReplyLength);
        out.note = "unknown request (" + std::to_string(frame.size()) + " bytes)";
        break;
    }
    // Seals with the status bits of the request itself; ApplyFaults seals again after adding its
    // own.
    Seal(out.bytes);
    ApplyFaults(faults, out);
    return out;
}

}  // namespace vx::ampsim
