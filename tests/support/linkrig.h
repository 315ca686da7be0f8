// The engine, the sequence and the parameter writes on a virtual clock, with a fake port that
// a test feeds replies and line errors through, and an observer that records what the window
// would show.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/amplink.h"
#include "link/paramwrite.h"
#include "platform/timer.h"
#include "sequence/amplifiersession.h"
#include "sequence/analysissequence.h"
#include "tools/ampsim/amplifier.h"

namespace vx::test {

using Bytes = std::vector<std::uint8_t>;

// What a request is, from its own bytes.
inline std::string RequestName(const Bytes& f) {
    if (f.size() < 26) return "short";
    switch (f[13]) {
    case 0x50:
        return "ident";
    case 0x51: {
        if (f[17] == 0x0B) return "write";
        static const std::map<std::pair<int, int>, int> kRows = {
            {{0, 1}, 1},    {{1, 1}, 2},    {{0, 0}, 3},   {{1, 0}, 4},
            {{0, 0x14}, 5}, {{1, 0x14}, 6}, {{0, 0x21}, 7}};
        const auto it = kRows.find({f[21], f[22]});
        return it == kRows.end() ? "canned?" : "canned" + std::to_string(it->second);
    }
    case 0x52:
        if (f.size() == 33) return "excite" + std::to_string(f[27]);
        return std::string(f[22] == 0x12 ? "b12/" : "b13/") + std::to_string(f[21] / 40 + 1);
    case 0x53:
        return "status";
    }
    return "other";
}

class FakePort : public PacketPort {
public:
    struct WrittenFrame {
        Bytes bytes;
        std::int64_t at;
    };

    explicit FakePort(VirtualClock& clock) : clock_(clock) {}

    void SetHandlers(std::function<void()> onPacket, std::function<void()> onLineError) override {
        onPacket_ = std::move(onPacket);
        onError_ = std::move(onLineError);
    }
    bool Open() override {
        log.push_back("open");
        if (opened || failOpen) return false;
        opened = true;
        rx.clear();
        return true;
    }
    bool Close() override {
        if (!opened) return false;
        if (inHandler > 0) {
            // As the serial port does: the close happens once the handler has returned.
            closeDue_ = true;
            return true;
        }
        log.push_back("close");
        opened = false;
        closedAt = clock_.Now();
        return true;
    }
    bool Write(const std::uint8_t* buffer, std::int32_t count) override {
        if (!opened) return false;
        writes.push_back({Bytes(buffer, buffer + count), clock_.Now()});
        log.push_back("write " + RequestName(writes.back().bytes));
        if (onWrite) onWrite(writes.back().bytes);
        return true;
    }
    bool Read(std::uint8_t* buffer, std::int32_t count) override {
        if (!opened) return false;
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), rx.size());
        std::copy_n(rx.begin(), n, buffer);
        rx.erase(rx.begin(), rx.begin() + static_cast<long>(n));
        return n == static_cast<std::size_t>(count);
    }
    std::int32_t BytesAvailable() override { return opened ? static_cast<std::int32_t>(rx.size()) : -1; }
    void SetPacketSize(std::int32_t size) override { packetSize = size; }
    bool IsOpen() const override { return opened; }

    // Bytes arriving: the packet handler runs once at least the packet size is waiting, as the
    // port's watcher does.
    void Deliver(const Bytes& bytes) {
        if (!opened) return;
        rx.insert(rx.end(), bytes.begin(), bytes.end());
        if (packetSize > 0 && static_cast<std::int32_t>(rx.size()) >= packetSize && onPacket_)
            RunHandler(onPacket_);
    }
    // The bytes arrive once the caller has returned (delayMs 0) or delayMs later, as from the line.
    void DeliverAfter(int delayMs, const Bytes& bytes) {
        if (delayMs == 0) {
            clock_.Post([this, bytes] { Deliver(bytes); });
            return;
        }
        auto t = clock_.CreateTimer();
        t->setInterval(delayMs);
        t->onTimer = [this, bytes] { Deliver(bytes); };
        t->setEnabled(true);
        delayed_.push_back(std::move(t));
    }
    void LineError() {
        if (!opened || !onError_) return;
        RunHandler(onError_);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const auto& w : writes) n.push_back(RequestName(w.bytes));
        return n;
    }

    bool opened = false;
    bool failOpen = false;
    int inHandler = 0;
    std::int32_t packetSize = 0;
    std::int64_t closedAt = -1;
    std::deque<std::uint8_t> rx;
    std::vector<WrittenFrame> writes;
    std::vector<std::string> log;
    std::function<void(const Bytes&)> onWrite;

private:
    void RunHandler(const std::function<void()>& handler) {
        ++inHandler;
        handler();
        if (--inHandler == 0 && closeDue_) {
            closeDue_ = false;
            Close();
        }
    }

    VirtualClock& clock_;
    bool closeDue_ = false;
    std::vector<std::unique_ptr<OneShotTimer>> delayed_;
    std::function<void()> onPacket_;
    std::function<void()> onError_;
};

class RecordingView : public AnalysisObserver {
public:
    void ShowWarning(const std::string& text) override {
        warnings.push_back(text);
        log.push_back("warning " + text);
        if (whileBoxOpen) whileBoxOpen(text);
    }
    void ShowInformation(const std::string& text) override {
        informations.push_back(text);
        log.push_back("information " + text);
        if (whileBoxOpen) whileBoxOpen(text);
    }
    void TransactionEnded(LinkOutcome outcome) override {
        outcomes.push_back(outcome);
        AnalysisObserver::TransactionEnded(outcome);
    }
    void ShowProgress() override {
        progressShown = true;
        log.push_back("show progress");
    }
    void HideProgress() override {
        progressShown = false;
        log.push_back("hide progress");
    }
    void SetProgressText(const std::string& text) override {
        texts.push_back(text);
        log.push_back("text " + text);
    }
    void SetProgressPosition(int p) override {
        position = p;
        positions.push_back(p);
    }
    void SetProgressStep(int s) override { step = s; }
    void StepProgress() override {
        position += step;
        positions.push_back(position);
    }
    void RunningChanged(bool running) override {
        runningReports.push_back(running);
        log.push_back(running ? "running" : "at rest");
        if (runningThrows) throw std::runtime_error("cannot show it");
    }
    void AmplifierIdentified(std::uint16_t code) override { ampIdCode = code; }
    void LinkActivity(bool busy, bool portOpen) override {
        activities.push_back({busy, portOpen});
        if (onActivity) onActivity(busy, portOpen);
    }
    ExcitationConditions ExcitationSettings() override { return controls; }
    void ConditionsTaken(const ExcitationConditions& c) override { conditions = c; }
    void ClearChart() override { log.push_back("clear chart"); }
    void PlotResponse(const std::vector<ChartSegment>& s) override {
        segments = s.size();
        log.push_back("plot");
    }
    void ResultComplete() override {
        ++completedResults;
        log.push_back("result complete");
    }

    std::vector<std::string> warnings, informations, texts, log;
    std::vector<LinkOutcome> outcomes;  // one per request, in order
    std::vector<bool> runningReports;
    std::vector<int> positions;
    int position = 0, step = 10;
    bool progressShown = false;
    bool runningThrows = false;
    int completedResults = 0;
    std::size_t segments = 0;
    ExcitationConditions controls{0, 50, 3, 0};
    ExcitationConditions conditions{};
    std::int32_t ampIdCode = 0;
    std::function<void(const std::string&)> whileBoxOpen;
    struct Activity {
        bool busy, portOpen;
        bool operator==(const Activity&) const = default;
    };
    std::vector<Activity> activities;
    std::function<void(bool busy, bool portOpen)> onActivity;
};

// The engine, the sequence and the parameter writes wired as the window wires them, on the
// virtual clock and a fake port of type Port, with the simulated amplifier at hand.
template <typename Port>
struct VirtualLink {
    VirtualClock clock;
    Port port{clock};
    RecordingView view;
    BodeResultSet result{};
    AmplifierSession session{clock, clock, view, result, {}, &port};
    AmpLink& link = session.Link();
    AnalysisSequence& sequence = session.Sequence();
    ParameterWriter& writer = session.Writer();
    ampsim::Amplifier amp{ampsim::AmpConfig{}};
};

// A whole program's link on the virtual clock. By default the simulated amplifier answers
// every request at once (after the write's caller has returned); a test can take over a
// request's answer with `answer`.
struct Rig : VirtualLink<FakePort> {
    Rig() {
        link.Settings().replyTimeoutMs = 500;
        port.onWrite = [this](const Bytes& req) {
            const int index = ++requests;
            std::optional<Bytes> reply;
            int delay = 0;
            if (answer) {
                if (auto r = answer(index, req)) {
                    if (r->empty()) return;  // no reply
                    reply = *r;
                }
            }
            if (!reply) {
                const auto out = amp.Handle(req);
                if (!out || !out->reply) return;
                reply = out->bytes;
                delay = out->delayMs;
            }
            port.DeliverAfter(delay, *reply);
        };
    }

    // Runs until the analysis or write ends (Idle, nothing outstanding, no close due).
    bool RunToIdle(std::int64_t limitMs = 60000) {
        clock.RunDue();
        return clock.AdvanceUntil([this] { return !link.Busy(); }, limitMs);
    }

    // A reply of `length` bytes with the given status bytes.
    static Bytes Reply(int length, std::uint8_t b25 = 0, std::uint8_t b26 = 0) {
        Bytes r(static_cast<std::size_t>(length), 0);
        r[0] = 0x5A;
        if (length > 26) {
            r[25] = b25;
            r[26] = b26;
        }
        return r;
    }

    int requests = 0;
    // Return nullopt for the amplifier's own answer, an empty vector for no answer.
    std::function<std::optional<Bytes>(int index, const Bytes& request)> answer;
};

}  // namespace vx::test
