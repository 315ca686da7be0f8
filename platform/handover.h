// Blocking hand-over of calls from a worker thread to the main thread.
//
// A worker calls RunOnMain and blocks until the main thread has run the call. The main thread
// runs pending calls with Drain; WakeFd becomes readable while a call is pending, so any event
// loop (a socket notifier, a poll loop, a test) can notice and drain.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vx {

class HandOver {
public:
    HandOver();
    ~HandOver();  // shuts down first
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // Worker side. Returns true once the main thread has run fn (also when fn threw), false when
    // the hand-over was shut down before it ran; then fn never runs.
    bool RunOnMain(std::function<void()> fn);

    // Main side. Runs the calls pending now, in order, and returns how many ran. An exception
    // from a call releases its worker and then leaves Drain; later calls stay pending.
    int Drain();

    int WakeFd() const { return wakefd_; }

    // Releases every blocked worker and refuses new calls, so that nothing can wait for a main
    // thread that no longer drains.
    void Shutdown();
    bool IsShutDown() const;

private:
    struct Call {
        std::function<void()> fn;
        bool taken = false;  // the main thread is running it: wait for it even after shutdown
        bool done = false;
    };

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Call>> pending_;
    bool shutdown_ = false;
    int wakefd_ = -1;
};

}  // namespace vx
