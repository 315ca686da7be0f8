// The link on the virtual clock against the simulated amplifier, with the faults the line can
// bring: the amplifier's own (no reply, short, long, garbled, status bits, slow, vanish) and a
// line error, which a pseudo-terminal cannot produce.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/linkrig.h"
#include "tools/ampsim/amplifier.h"

namespace vx::test {

// A fake port whose device can disappear: from then on reads, the queue count, writes and
// opens fail, as the serial port reports them for a pulled adapter.
class VanishingPort : public FakePort {
public:
    using FakePort::FakePort;
    bool Open() override {
        if (vanished) {
            log.push_back("open");
            return false;
        }
        return FakePort::Open();
    }
    bool Write(const std::uint8_t* buffer, std::int32_t count) override {
        if (vanished) {
            ++writesAfterVanish;
            return false;
        }
        return FakePort::Write(buffer, count);
    }
    bool Read(std::uint8_t* buffer, std::int32_t count) override {
        return vanished ? false : FakePort::Read(buffer, count);
    }
    std::int32_t BytesAvailable() override { return vanished ? -1 : FakePort::BytesAvailable(); }

    bool vanished = false;
    int writesAfterVanish = 0;
};

// One program's link (engine, sequence, writes) with the simulated amplifier answering
// every request after the writer has returned, as the line would.
struct FaultRig : VirtualLink<VanishingPort> {
    FaultRig() {
        link.Settings().replyTimeoutMs = 500;
        port.onWrite = [this](const Bytes& req) { OnRequest(req); };
    }

    // The request with this 1-based number gets a line error instead of its reply; the intact
    // reply still arrives `lateMs` later, while the latch keeps the port open.
    void LineErrorAt(int index, int lateMs = 100) {
        lineErrorAt = index;
        lateReplyMs = lateMs;
    }
    // Adds a fault of the simulator by its own syntax ("garbled@7").
    bool AddFault(const std::string& spec) {
        ampsim::FaultSpec f;
        std::string error;
        if (!ampsim::ParseFault(spec, f, error)) return false;
        amp.Faults().Add(f);
        return true;
    }

    // Runs until the transaction is over, the port closed and nothing due any more.
    bool Settle(std::int64_t limitMs = 120000) {
        clock.RunDue();
        const bool done = clock.AdvanceUntil(
            [this] { return !link.Busy() && !port.opened && clock.NextDue() < 0; }, limitMs);
        return done;
    }

    void OnRequest(const Bytes& req) {
        const int index = ++requests;
        sentAt[index] = clock.Now();
        if (beforeReply) beforeReply(index);
        const auto out = amp.Handle(req);
        if (!out) return;
        if (index == lineErrorAt) {
            clock.Post([this] { port.LineError(); });
            if (out->reply) port.DeliverAfter(lateReplyMs, out->bytes);
            return;
        }
        if (out->vanish) {
            clock.Post([this] {
                port.vanished = true;
                port.LineError();
            });
            return;
        }
        if (!out->reply) return;
        replies[index] = out->bytes;
        port.DeliverAfter(out->delayMs, out->bytes);
    }

    int requests = 0;
    int lineErrorAt = -1;
    int lateReplyMs = 100;
    std::map<int, std::int64_t> sentAt;  // request number -> time written
    std::map<int, Bytes> replies;        // request number -> reply sent back
    std::function<void(int index)> beforeReply;
};

}  // namespace vx::test
