// Helpers of the serial tests: a pseudo-terminal, a main-thread pump and a scripted device.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/handover.h"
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

    bool ok() const { return master_ >= 0 && !path_.empty(); }
    const std::string& path() const { return path_; }
    int master() const { return master_; }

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

// The main thread's event loop in small: waits on the hand-over's fd and drains, until done()
// holds or boundMs passed. Returns done().
inline bool PumpUntil(HandOver& h, const std::function<bool()>& done, int boundMs = 5000) {
    const auto start = Clock::now();
    while (!done()) {
        const int left = boundMs - int(MsSince(start));
        if (left <= 0) return false;
        pollfd p{h.WakeFd(), POLLIN, 0};
        poll(&p, 1, std::min(left, 10));
        h.Drain();
    }
    return true;
}

// Runs hand-overs for a fixed time; only for checking that something does NOT happen.
inline void PumpFor(HandOver& h, int ms) {
    PumpUntil(
        h, [] { return false; }, ms);
}

inline bool WaitReadable(int fd, int boundMs = 5000) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, boundMs) == 1;
}

// What a scripted device did and will do; shared between the test and the device it makes.
struct FakeScript {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<PortEvents> batches;  // what the next waits report
    PortEvents mask;
    bool waiting = false;
    bool maskChanged = false;
    int32_t bytesAvailable = 0;

    DeviceLineSettings driver;                  // what GetLineSettings reports
    std::optional<DeviceLineSettings> applied;  // what SetLineSettings got
    PortTimeouts timeouts;
    int32_t receiveQueueSize = 0, transmitQueueSize = 0;
    std::vector<PortEvents> masks;
    std::vector<uint32_t> flushes;  // the flags' bits
    std::string openedPath;
    int opens = 0, closes = 0, waits = 0;

    bool failOpen = false, failQueueSizes = false, failGetLineSettings = false, failSetLineSettings = false,
         failTimeouts = false;
    int error = 0;  // what LastErrno reports

    void Push(PortEvents events) {
        std::lock_guard lock(mu);
        batches.push_back(events);
        cv.notify_all();
    }
};

class FakeDevice final : public SerialDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeScript> s) : s_(std::move(s)) {}

    bool Open(const std::string& path) override {
        std::lock_guard lock(s_->mu);
        if (s_->failOpen) return false;
        s_->openedPath = path;
        ++s_->opens;
        return true;
    }
    bool SetQueueSizes(int32_t receiveSize, int32_t transmitSize) override {
        std::lock_guard lock(s_->mu);
        s_->receiveQueueSize = receiveSize;
        s_->transmitQueueSize = transmitSize;
        return !s_->failQueueSizes;
    }
    bool GetLineSettings(DeviceLineSettings& settings) override {
        std::lock_guard lock(s_->mu);
        settings = s_->driver;
        return !s_->failGetLineSettings;
    }
    bool SetLineSettings(const DeviceLineSettings& settings) override {
        std::lock_guard lock(s_->mu);
        s_->applied = settings;
        return !s_->failSetLineSettings;
    }
    bool SetTimeouts(const PortTimeouts& t) override {
        std::lock_guard lock(s_->mu);
        s_->timeouts = t;
        return !s_->failTimeouts;
    }
    bool SetEventMask(PortEvents m) override {
        std::lock_guard lock(s_->mu);
        s_->mask = m;
        s_->masks.push_back(m);
        if (s_->waiting) s_->maskChanged = true;
        s_->cv.notify_all();
        return true;
    }
    bool Flush(FlushFlags what) override {
        std::lock_guard lock(s_->mu);
        s_->flushes.push_back(what.ToBits());
        return true;
    }
    int32_t BytesAvailable() override {
        std::lock_guard lock(s_->mu);
        return s_->bytesAvailable;
    }
    bool Write(const uint8_t*, int32_t, int32_t) override { return true; }
    bool Read(uint8_t*, int32_t, int32_t) override { return true; }
    bool WaitEvent(PortEvents& events) override {
        std::unique_lock lock(s_->mu);
        ++s_->waits;
        events = {};
        if (s_->mask.Empty()) return true;
        s_->waiting = true;
        s_->cv.wait(lock, [&] { return !s_->batches.empty() || s_->maskChanged; });
        s_->waiting = false;
        if (s_->maskChanged) {
            s_->maskChanged = false;
            return true;
        }
        events = s_->batches.front() & s_->mask;
        s_->batches.pop_front();
        return true;
    }
    bool Close() override {
        std::lock_guard lock(s_->mu);
        ++s_->closes;
        return true;
    }
    int LastErrno() const override {
        std::lock_guard lock(s_->mu);
        return s_->error;
    }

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
