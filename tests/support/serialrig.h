// Helpers of the serial tests: a pseudo-terminal, a small poll loop and a scripted device.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fdwatch.h"
#include "platform/timer.h"
#include "serial/serialdevice.h"

namespace vx::test {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - t).count();
}

// A pseudo-terminal pair; the tests play the far end on the master side.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            char name[128];
            if (ptsname_r(master_, name, sizeof name) == 0) path_ = name;
        }
    }
    ~Pty() { CloseMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Ok() const { return master_ >= 0 && !path_.empty(); }
    const std::string& Path() const { return path_; }
    int Master() const { return master_; }

    bool Write(const std::vector<uint8_t>& bytes) {
        return ::write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    // Reads exactly n bytes from the master within a generous bound.
    std::optional<std::vector<uint8_t>> ReadExactly(size_t n, int boundMs = 5000) {
        std::vector<uint8_t> out;
        const auto start = Clock::now();
        while (out.size() < n) {
            pollfd p{master_, POLLIN, 0};
            const int left = boundMs - int(MsSince(start));
            if (left <= 0 || poll(&p, 1, left) <= 0) return std::nullopt;
            uint8_t buf[256];
            const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
            if (r <= 0) return std::nullopt;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string path_;
};

inline std::vector<uint8_t> Bytes(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
    return v;
}

// The main thread's event loop in small: watches descriptors with poll and runs the watches of
// those that are readable or hung up.
class PollLoop : public FdWatchSource {
public:
    std::unique_ptr<FdWatch> WatchReadable(int fd) override { return std::make_unique<Watch>(*this, fd); }

    // Runs ready watches until done() holds or boundMs passed. Returns done().
    bool PumpUntil(const std::function<bool()>& done, int boundMs = 5000) {
        const auto start = Clock::now();
        while (!done()) {
            const int left = boundMs - int(MsSince(start));
            if (left <= 0) return false;
            std::vector<pollfd> fds;
            std::vector<Watch*> polled;
            for (Watch* w : watches_) {
                if (!w->enabled()) continue;
                fds.push_back({w->fd, POLLIN, 0});
                polled.push_back(w);
            }
            if (poll(fds.data(), fds.size(), std::min(left, 10)) <= 0) continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                // A handler may have let go of a watch or turned it off meanwhile.
                Watch* w = polled[i];
                if (fds[i].revents == 0 || std::find(watches_.begin(), watches_.end(), w) == watches_.end() ||
                    !w->enabled() || !w->onReadable)
                    continue;
                auto handler = w->onReadable;
                handler();
            }
        }
        return true;
    }
    // Runs watches for a fixed time; only for checking that something does NOT happen.
    void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }

private:
    struct Watch : FdWatch {
        Watch(PollLoop& l, int f) : loop(l), fd(f) { loop.watches_.push_back(this); }
        ~Watch() override { std::erase(loop.watches_, this); }
        bool enabled() const override { return on; }
        void setEnabled(bool v) override { on = v; }
        PollLoop& loop;
        int fd;
        bool on = true;
    };
    std::vector<Watch*> watches_;
};

inline bool WaitReadable(int fd, int boundMs = 5000) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, boundMs) == 1;
}

// What a scripted device did and will do; shared between the test and the device it makes.
struct FakeScript {
    static constexpr int kDescriptor = 1000;  // no real descriptor: the virtual clock watches it

    explicit FakeScript(VirtualClock& c) : clock(c) {}
    VirtualClock& clock;
    std::deque<PortEvents> batches;  // what the next looks report
    int32_t bytesAvailable = 0;
    bool hungUp = false;

    DeviceLineSettings driver;                  // what GetLineSettings reports
    std::optional<DeviceLineSettings> applied;  // what SetLineSettings got
    PortTimeouts timeouts;
    int32_t receiveQueueSize = 0, transmitQueueSize = 0;
    std::vector<uint32_t> flushes;  // the flags' bits
    std::string openedPath;
    int opens = 0, closes = 0, takes = 0;

    bool failOpen = false, failQueueSizes = false, failGetLineSettings = false, failSetLineSettings = false,
         failTimeouts = false;
    int error = 0;  // what LastErrno reports

    // Something arrives: the descriptor becomes readable.
    void Push(PortEvents events) {
        batches.push_back(events);
        clock.MarkReadable(kDescriptor);
    }
};

class FakeDevice final : public SerialDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeScript> s) : s_(std::move(s)) {}

    bool Open(const std::string& path) override {
        if (s_->failOpen) return false;
        s_->openedPath = path;
        ++s_->opens;
        return true;
    }
    bool SetQueueSizes(int32_t receiveSize, int32_t transmitSize) override {
        s_->receiveQueueSize = receiveSize;
        s_->transmitQueueSize = transmitSize;
        return !s_->failQueueSizes;
    }
    bool GetLineSettings(DeviceLineSettings& settings) override {
        settings = s_->driver;
        return !s_->failGetLineSettings;
    }
    bool SetLineSettings(const DeviceLineSettings& settings) override {
        s_->applied = settings;
        return !s_->failSetLineSettings;
    }
    bool SetTimeouts(const PortTimeouts& t) override {
        s_->timeouts = t;
        return !s_->failTimeouts;
    }
    bool Flush(FlushFlags what) override {
        s_->flushes.push_back(what.ToBits());
        return true;
    }
    int32_t BytesAvailable() override { return s_->bytesAvailable; }
    bool Write(const uint8_t*, int32_t, int32_t) override { return true; }
    bool Read(uint8_t*, int32_t, int32_t) override { return true; }
    int Descriptor() const override { return FakeScript::kDescriptor; }
    PortEvents TakeEvents() override {
        ++s_->takes;
        if (s_->batches.empty()) return {};
        const PortEvents events = s_->batches.front();
        s_->batches.pop_front();
        // Level-triggered, as a descriptor is: still readable while something waits.
        if (!s_->batches.empty()) s_->clock.MarkReadable(FakeScript::kDescriptor);
        return events;
    }
    bool HungUp() const override { return s_->hungUp; }
    bool Close() override {
        ++s_->closes;
        return true;
    }
    int LastErrno() const override { return s_->error; }

private:
    std::shared_ptr<FakeScript> s_;
};

inline std::function<std::unique_ptr<SerialDevice>()> FakeFactory(const std::shared_ptr<FakeScript>& s) {
    return [s] { return std::make_unique<FakeDevice>(s); };
}

}  // namespace vx::test

namespace vx {

// Event masks and flag words read as hexadecimal in a failed expectation.
template <typename E>
void PrintTo(const FlagSet<E>& flags, std::ostream* os) {
    *os << "0x" << std::hex << flags.ToBits() << std::dec;
}

}  // namespace vx
