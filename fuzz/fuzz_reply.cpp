// The reply handler fed arbitrary byte streams in every SequenceState and step: the engine,
// the analysis sequence and the parameter writes on the virtual clock, driven by right answers
// (with the simulated plant's samples) to a state and step the input chooses, then given
// replies of any length and
// content, line errors, a vanishing device, clicks and time. Checked after every action, once
// the deferred work has run: the state and step are valid, the port is closed whenever the
// link is idle (unless the identification read is out or the line-error latch holds it), no
// close ran inside a handler; and at the end, with time enough, everything comes to rest.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "tests/support/faultrig.h"
#include "tools/ampsim/excitation.h"

namespace {

using vx::test::Bytes;

void Check(bool ok) {
    if (!ok) std::abort();
}

struct Harness : vx::test::VirtualLink<vx::test::VanishingPort> {
    Harness() {
        port.onWrite = [this](const Bytes& req) {
            last = req;
            ++requests;
            if (requests == target) answering = false;
            if (requests == stopAt) clock.Post([this] { sequence.StartOrStop(); });
            if (answering) Answer();
        };
    }
    // An amplifier's answer to the last request, after the writer has returned: the right
    // length, clear status, and block reads carrying the simulated plant's samples of the last
    // run started (worked out once: generating them per request would cost most of the time).
    void Answer() {
        if (last.size() < 26) return;
        int length = vx::kPlainReplyLength;
        if (last[13] == 0x50) length = vx::kIdentReplyLength;
        if (last[13] == 0x52 && last.size() == vx::kExcitationLength) run = last[27] < 3 ? last[27] : -1;
        if (last[13] == 0x52 && last.size() == vx::kBlockReadLength) length = 2 * last[20] + 29;
        Bytes r(static_cast<std::size_t>(length), 0);
        r[0] = 0x5A;
        r[1] = static_cast<std::uint8_t>(length - 2);
        r[6] = last[6];
        if (last[13] == 0x50) {
            r[27] = 0x12;
            r[28] = 0x34;
        }
        if (length > 29 && run >= 0) {
            const auto& rec = runs[static_cast<std::size_t>(run)];
            for (int i = 0; i < last[20]; ++i) {
                const int k = last[21] - 1 + i;
                const std::int16_t v = k < 0 || k >= vx::ampsim::kRunSamples ? 0
                                       : last[22] == vx::kItemResponse
                                           ? rec.response[static_cast<std::size_t>(k)]
                                           : rec.excitation[static_cast<std::size_t>(k)];
                r[static_cast<std::size_t>(28 + 2 * i)] =
                    static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF);
                r[static_cast<std::size_t>(29 + 2 * i)] =
                    static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
            }
        }
        clock.Post([this, r] { port.Deliver(r); });
    }
    static inline std::array<vx::ampsim::RunRecord, 3> runs{};
    int run = -1;

    void CheckInvariants() {
        const vx::SequenceStatus& st = sequence.Status();
        const auto state = static_cast<std::int32_t>(st.state);
        Check(state >= 0 && state <= 2);
        Check(st.step >= 0 && st.step <= 29);
        if (st.state == vx::SequenceState::Stopping) Check(st.step <= 3);
        // An analysis and a write never hold the link together.
        Check(!(sequence.Active() && writer.Writing()));
        if (!link.Busy() && !link.State().errorLatch) Check(!port.opened);
    }

    Bytes last;
    int requests = 0;
    int target = -1;  // the request left unanswered when the drive ends
    int stopAt = -1;  // a stop click arrives before this request's reply
    bool answering = true;
};

constexpr int kTimeouts[] = {100, 500, 1000, 10000};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int r = 0; r < 3; ++r)
        Harness::runs[static_cast<std::size_t>(r)] =
            vx::ampsim::GenerateRun(vx::ampsim::PlantParams{}, {}, r, 50 - 16 * r);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Harness h;
    h.link.Settings().replyTimeoutMs = kTimeouts[in.ConsumeIntegralInRange(0, 3)];
    h.view.controls = {in.ConsumeIntegralInRange(0, 1), in.ConsumeIntegralInRange(1, 200),
                       in.ConsumeIntegralInRange(1, 30), in.ConsumeIntegralInRange(0, 1)};
    h.view.runningThrows = in.ConsumeBool();

    // Drive to the chosen state and step: the request the input picks is left outstanding.
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:  // an analysis: 1 identification, s + 2 step s
        h.target = in.ConsumeIntegralInRange(1, 31);
        h.sequence.StartOrStop();
        break;
    case 1:  // the wind-down after a stop
        h.stopAt = in.ConsumeIntegralInRange(1, 30);
        h.target = h.stopAt + in.ConsumeIntegralInRange(1, 2);
        h.sequence.StartOrStop();
        break;
    case 2:  // a parameter write
        h.target = 1;
        if (in.ConsumeBool())
            h.writer.WriteCursorFrequency(vx::FrequencyParameter::Notch1, "123.4");
        else
            h.writer.WriteNotchDepth(vx::DepthParameter::Notch1, 0);
        break;
    default:  // idle, after nothing or after a whole analysis
        if (in.ConsumeBool()) h.sequence.StartOrStop();
        break;
    }
    h.clock.RunDue();
    h.clock.AdvanceUntil([&] { return !h.answering || !h.link.Busy(); }, 60000);
    h.CheckInvariants();

    for (int action = 0; action < 200 && in.remaining_bytes() > 0; ++action) {
        switch (in.ConsumeIntegralInRange(0, 10)) {
        case 0:
        case 1: {  // bytes of any length and content
            const auto n = in.ConsumeIntegralInRange<std::size_t>(0, 300);
            h.port.Deliver(in.ConsumeBytes<std::uint8_t>(n));
            break;
        }
        case 2: {  // the awaited length, any content
            Bytes b = in.ConsumeBytes<std::uint8_t>(
                static_cast<std::size_t>(std::max(h.link.State().expectedReplyLength, 0)));
            b.resize(static_cast<std::size_t>(std::max(h.link.State().expectedReplyLength, 0)), 0);
            h.port.Deliver(b);
            break;
        }
        case 3:  // the amplifier's own answer to the last request
            if (!h.last.empty()) h.Answer();
            break;
        case 4:
            h.port.LineError();
            break;
        case 5:
            h.clock.Advance(in.ConsumeIntegralInRange(0, 4000));
            break;
        case 6:
            h.sequence.StartOrStop();
            break;
        case 7: {
            const std::string text = in.ConsumeRandomLengthString(12);
            h.writer.WriteCursorFrequency(vx::FrequencyParameterAt(in.ConsumeIntegralInRange(-1, 6)), text);
            break;
        }
        case 8: {
            const auto target = vx::DepthParameterAt(in.ConsumeIntegralInRange(-1, 2));
            h.writer.WriteNotchDepth(target, in.ConsumeIntegralInRange(0, 40));
            break;
        }
        case 9:  // the device goes, and the watcher reports it; or it is plugged in again
            if (!h.port.vanished) {
                h.port.vanished = true;
                h.port.LineError();
            } else {
                h.port.vanished = false;
            }
            break;
        default:  // the amplifier answers everything from now on, or nothing
            h.answering = !h.answering;
            break;
        }
        h.clock.RunDue();
        h.CheckInvariants();
    }

    // Left alone long enough, every transaction ends: time-outs, the latch, the wind-down.
    h.answering = false;
    h.clock.AdvanceUntil([&] { return h.clock.NextDue() < 0; }, 600000);
    h.CheckInvariants();
    Check(h.clock.NextDue() < 0);
    Check(h.sequence.Status().state == vx::SequenceState::Idle);
    Check(!h.link.Busy());
    Check(!h.port.opened);
    return 0;
}
