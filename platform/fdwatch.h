// Watching a descriptor from the event loop: the serial port's receive path runs on the main
// thread, beside the timers, with no thread of its own.
#pragma once

#include <functional>
#include <memory>

namespace vx {

// onReadable runs from the event loop while the descriptor is readable (or hung up) and the
// watch is enabled; the handler is expected to take what is waiting. A new watch is enabled.
class FdWatch {
public:
    virtual ~FdWatch() = default;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool on) = 0;

    std::function<void()> onReadable;
};

class FdWatchSource {
public:
    virtual ~FdWatchSource() = default;
    virtual std::unique_ptr<FdWatch> WatchReadable(int fd) = 0;
};

}  // namespace vx
