/*
 * Lets a worker have a function run by the thread that calls Drain, and wait for it. RunOnMain
 * queues the call and signals the eventfd; Drain takes the calls one at a time, and marking one
 * done wakes its worker. The mutex guards the queue and the flags but is not held while a function
 * runs.
 */
#include "platform/handover.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <stdexcept>

namespace vx {

HandOver::HandOver() {
    wakefd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakefd_ < 0) throw std::runtime_error("eventfd");
}

HandOver::~HandOver() {
    Shutdown();
    ::close(wakefd_);
}

bool HandOver::RunOnMain(std::function<void()> fn) {
    auto call = std::make_shared<Call>();
    call->fn = std::move(fn);
    std::unique_lock lock(mu_);
    if (shutdown_) return false;
    pending_.push_back(call);
    const uint64_t one = 1;
    (void)!::write(wakefd_, &one, sizeof one);
    // A call already taken is waited for even after shutdown, because fn may refer to the worker's
    // own variables.
    cv_.wait(lock, [&] { return call->done || (shutdown_ && !call->taken); });
    if (!call->done) {
        // Shut down before the main thread took it: make sure it is never run.
        std::erase(pending_, call);
        return false;
    }
    return true;
}

int HandOver::Drain() {
    int ran = 0;
    for (;;) {
        std::shared_ptr<Call> call;
        {
            std::lock_guard lock(mu_);
            if (pending_.empty()) {
                // Resets the eventfd under the lock that saw the queue empty, so the signal of a
                // later call is not swallowed.
                uint64_t v;
                (void)!::read(wakefd_, &v, sizeof v);
                return ran;
            }
            call = pending_.front();
            pending_.pop_front();
            call->taken = true;
        }
        // Releases the worker however the call ends.
        struct Release {
            HandOver* self;
            Call* call;
            ~Release() {
                {
                    std::lock_guard lock(self->mu_);
                    call->done = true;
                }
                self->cv_.notify_all();
            }
        } release{this, call.get()};
        ++ran;
        call->fn();
    }
}

void HandOver::Shutdown() {
    {
        std::lock_guard lock(mu_);
        shutdown_ = true;
    }
    cv_.notify_all();
}

bool HandOver::IsShutDown() const {
    std::lock_guard lock(mu_);
    return shutdown_;
}

}  // namespace vx
