// The timers and the descriptor watches on Qt's event loop, shared by the window and the
// command-line tool.
#pragma once

#include <memory>

#include "platform/fdwatch.h"
#include "platform/timer.h"

class QObject;

namespace vx {

// Timers over QTimer (precise, single shot); Post is a queued call on the event loop.
class QtTimerSource : public TimerSource {
public:
    QtTimerSource();
    ~QtTimerSource() override;
    std::unique_ptr<OneShotTimer> CreateTimer() override;
    void Post(std::function<void()> fn) override;

private:
    std::unique_ptr<QObject> context_;
};

// Watches over QSocketNotifier.
class QtFdWatchSource : public FdWatchSource {
public:
    std::unique_ptr<FdWatch> WatchReadable(int fd) override;
};

}  // namespace vx
