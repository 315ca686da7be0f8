// One-shot timers with the semantics the handlers rely on, and a virtual clock for tests.
//
// Enabling an enabled timer, or setting the interval it already has, does not restart its
// countdown; a different interval while enabled restarts it. A timer disables itself before
// its onTimer runs. An interval of 0 never fires. Post runs work after the current handler
// has returned (a zero-delay call from the event loop).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/fdwatch.h"

namespace vx {

class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual int interval() const = 0;
    virtual void setInterval(int ms) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool on) = 0;

    std::function<void()> onTimer;
};

class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<OneShotTimer> CreateTimer() = 0;
    // Runs fn from the event loop once control has returned there.
    virtual void Post(std::function<void()> fn) = 0;
};

// Test time. Nothing happens until Advance: it fires due timers and posted calls in time
// order (posted calls are due at the moment they were posted), including those armed by the
// handlers it runs. Descriptors are readable when a test says so: MarkReadable makes the
// enabled watches of fd run once, as a call posted now (a watch disabled then runs once it is
// enabled again).
class VirtualClock : public TimerSource, public FdWatchSource {
public:
    VirtualClock();
    ~VirtualClock() override;

    std::unique_ptr<OneShotTimer> CreateTimer() override;
    void Post(std::function<void()> fn) override;
    std::unique_ptr<FdWatch> WatchReadable(int fd) override;
    void MarkReadable(int fd);

    std::int64_t Now() const { return now_; }
    // Runs everything due up to Now() + ms, then stands at Now() + ms.
    void Advance(std::int64_t ms);
    // Runs what is due now (posted calls, timers that are due).
    void RunDue() { Advance(0); }
    // Advances to each next due event until pred holds or limitMs have passed; true when pred
    // holds.
    bool AdvanceUntil(const std::function<bool()>& pred, std::int64_t limitMs);
    // Time of the next due event, or -1 when nothing is armed or posted.
    std::int64_t NextDue() const;

private:
    friend class VirtualTimer;
    friend class VirtualFdWatch;
    struct Posted {
        std::int64_t due;
        std::uint64_t seq;
        std::function<void()> fn;
    };
    std::int64_t now_ = 0;
    std::uint64_t seq_ = 0;
    std::vector<class VirtualTimer*> timers_;
    std::vector<Posted> posted_;
    std::vector<class VirtualFdWatch*> watches_;
    std::set<int> readable_;
    // Runs the enabled watches of the readable descriptors, taking their readiness.
    void RunReadable();
    // Each call to Advance fires only what is due by its own target.
    bool RunNextDue(std::int64_t target);
};

}  // namespace vx
