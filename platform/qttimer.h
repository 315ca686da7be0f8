// The timers and the serial hand-over on Qt's event loop, shared by the window and the
// command-line tool.
#pragma once

#include <memory>

#include "platform/timer.h"

class QObject;
class QSocketNotifier;

namespace vx {

class HandOver;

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

// Runs HandOver::Drain whenever its wake descriptor becomes readable, for as long as it lives.
class HandOverNotifier {
public:
    explicit HandOverNotifier(HandOver& handover);
    ~HandOverNotifier();

private:
    HandOver& handover_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vx
