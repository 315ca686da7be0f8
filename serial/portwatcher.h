// The receive watcher of SerialPort: a thread that waits for the device's events and hands each
// batch to the main thread, blocking until the port's handlers have run.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/handover.h"
#include "serial/serialdevice.h"

namespace vx {

class SerialPort;

class PortWatcher {
public:
    // Does not start the thread; Start does.
    PortWatcher(SerialDevice& device, SerialPort& port, HandOver& handover);
    // Requests the stop and waits; the port has normally ended it with Wait already.
    ~PortWatcher();
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;

    void Start();
    // The thread ends after its current wait; clearing the event mask ends that wait.
    void RequestStop() { stopRequested_.store(true); }
    bool StopRequested() const { return stopRequested_.load(); }
    // Main thread: waits for the thread to end, running hand-overs meanwhile so that a batch
    // detected just before the stop still reaches its handlers.
    void Wait();
    bool Finished() const { return finished_.load(); }
    // How many waits have ended (each one is a wake-up of the watcher).
    uint64_t Waits() const { return waits_.load(); }
    // The receive queue's count at the last ByteReceived event; 0 once it made a packet.
    int32_t LastQueueCount() const { return queueCount_; }

private:
    void Run();
    // The dispatch of one batch, on the main thread.
    void Dispatch();

    SerialDevice& device_;
    SerialPort& port_;
    HandOver& handover_;
    PortEvents batch_;
    int32_t queueCount_ = 0;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<uint64_t> waits_{0};
    int doneFd_ = -1;  // eventfd, readable once the thread has ended
};

}  // namespace vx
