#include "serial/portwatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

#include "serial/serialport.h"

namespace vx {

namespace {

// Calls a copy, so that a handler may rebind or clear its own member while it runs.
void Fire(const std::function<void()>& handler) {
    if (!handler) return;
    auto call = handler;
    call();
}

}  // namespace

PortWatcher::PortWatcher(SerialDevice& device, SerialPort& port, HandOver& handover)
    : device_(device), port_(port), handover_(handover) {
    doneFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (doneFd_ < 0) throw std::runtime_error("eventfd");
}

PortWatcher::~PortWatcher() {
    if (thread_.joinable() && !finished_.load()) {
        RequestStop();
        device_.SetEventMask({});
        try {
            Wait();
        } catch (...) {
            // A handler's failure during destruction has nobody left to tell.
        }
    }
    if (thread_.joinable()) thread_.join();
    ::close(doneFd_);
}

void PortWatcher::Start() {
    if (!thread_.joinable() && !finished_.load()) thread_ = std::thread([this] { Run(); });
}

void PortWatcher::Run() {
    while (!StopRequested()) {
        PortEvents events;
        const bool ok = device_.WaitEvent(events);
        waits_.fetch_add(1, std::memory_order_relaxed);
        if (!ok) continue;  // a failed wait is retried at once
        batch_ = events;
        // Even an empty batch (the mask was cleared) goes over; it calls nothing.
        handover_.RunOnMain([this] { Dispatch(); });
    }
    finished_.store(true);
    const uint64_t one = 1;
    (void)!::write(doneFd_, &one, sizeof one);
}

void PortWatcher::Wait() {
    if (!thread_.joinable()) return;
    std::exception_ptr failure;
    while (!finished_.load()) {
        pollfd fds[2] = {{handover_.WakeFd(), POLLIN, 0}, {doneFd_, POLLIN, 0}};
        poll(fds, 2, -1);
        try {
            handover_.Drain();
        } catch (...) {
            // Keep waiting: the watcher must end before anything else happens. Report afterwards.
            if (!failure) failure = std::current_exception();
        }
    }
    thread_.join();
    if (failure) std::rethrow_exception(failure);
}

void PortWatcher::Dispatch() {
    struct Depth {
        int& n;
        explicit Depth(int& v) : n(v) { ++n; }
        ~Depth() { --n; }
    } depth(port_.dispatching_);

    const PortEvents ev = batch_;
    if (ev.Contains(PortEvent::Break)) Fire(port_.onBreak);
    if (ev.Contains(PortEvent::Cts)) Fire(port_.onCts);
    if (ev.Contains(PortEvent::Dsr)) Fire(port_.onDsr);
    if (ev.Contains(PortEvent::LineError)) Fire(port_.onLineError);
    if (ev.Contains(PortEvent::Ring)) Fire(port_.onRing);
    if (ev.Contains(PortEvent::CarrierDetect)) Fire(port_.onCarrierDetect);
    if (ev.Contains(PortEvent::ByteReceived)) {
        const int32_t n = device_.BytesAvailable();
        queueCount_ = n < 0 ? 0 : n;
        if (port_.onPacket && port_.packetSize != 0 && port_.packetSize <= queueCount_) {
            queueCount_ = 0;
            Fire(port_.onPacket);
        }
        Fire(port_.onByteReceived);
    }
    if (ev.Contains(PortEvent::EventChar)) Fire(port_.onEventChar);
    if (ev.Contains(PortEvent::TransmitEmpty)) Fire(port_.onTransmitEmpty);
}

}  // namespace vx
