/*
 * Simulates timers, posted calls and readable descriptors on a clock that moves only when Advance
 * is called. Timers and watches register raw pointers with the clock and remove them in their
 * destructors, so the clock must outlive them. Advance calls RunNextDue until nothing is due by
 * its target; readiness travels the same way, as a posted RunReadable. One counter, seq_, numbers
 * posts and armings alike, which makes the order of simultaneous events repeatable.
 */
#include "platform/timer.h"

#include <algorithm>
#include <utility>

namespace vx {

class VirtualTimer : public OneShotTimer {
public:
    explicit VirtualTimer(VirtualClock& clock) : clock_(clock) { clock_.timers_.push_back(this); }
    ~VirtualTimer() override {
        auto& v = clock_.timers_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }

    int interval() const override { return interval_; }
    void setInterval(int ms) override {
        if (ms == interval_) return;
        interval_ = ms;
        if (enabled_) Arm();
    }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool on) override {
        if (on == enabled_) return;
        enabled_ = on;
        if (on) Arm();
    }

    // An enabled timer with interval 0 has a due time from Arm but is held back here and in Armed.
    bool Due(std::int64_t target) const { return enabled_ && interval_ > 0 && due_ <= target; }
    std::int64_t Due() const { return due_; }
    std::uint64_t Seq() const { return seq_; }
    bool Armed() const { return enabled_ && interval_ > 0; }

    void Fire() {
        // Cleared first, so a handler that enables the timer again arms it from the current
        // virtual time.
        enabled_ = false;
        if (onTimer) {
            auto handler = onTimer;  // the handler may rebind or destroy nothing of ours
            handler();
        }
    }

private:
    void Arm() {
        due_ = clock_.now_ + interval_;
        seq_ = ++clock_.seq_;
    }

    VirtualClock& clock_;
    int interval_ = 1000;
    bool enabled_ = false;
    std::int64_t due_ = 0;
    std::uint64_t seq_ = 0;
};

class VirtualFdWatch : public FdWatch {
public:
    VirtualFdWatch(VirtualClock& clock, int fd) : clock_(clock), fd_(fd) { clock_.watches_.push_back(this); }
    ~VirtualFdWatch() override { std::erase(clock_.watches_, this); }

    bool enabled() const override { return enabled_; }
    void setEnabled(bool on) override {
        if (on == enabled_) return;
        enabled_ = on;
        // Captures the clock and not this watch, which may be destroyed before the posted call
        // runs.
        if (on && clock_.readable_.contains(fd_)) clock_.Post([&clock = clock_] { clock.RunReadable(); });
    }
    int Fd() const { return fd_; }

private:
    VirtualClock& clock_;
    int fd_;
    bool enabled_ = true;
};

VirtualClock::VirtualClock() = default;
VirtualClock::~VirtualClock() = default;

std::unique_ptr<OneShotTimer> VirtualClock::CreateTimer() { return std::make_unique<VirtualTimer>(*this); }

void VirtualClock::Post(std::function<void()> fn) { posted_.push_back({now_, ++seq_, std::move(fn)}); }

std::unique_ptr<FdWatch> VirtualClock::WatchReadable(int fd) {
    return std::make_unique<VirtualFdWatch>(*this, fd);
}

void VirtualClock::MarkReadable(int fd) {
    readable_.insert(fd);
    Post([this] { RunReadable(); });
}

void VirtualClock::RunReadable() {
    // A handler may add or remove watches: look each one up afresh.
    for (bool ran = true; ran;) {
        ran = false;
        for (VirtualFdWatch* w : watches_) {
            if (!w->enabled() || !readable_.contains(w->Fd())) continue;
            // Readiness is taken before the handler runs, so a MarkReadable for the same
            // descriptor inside the handler is kept for another run.
            readable_.erase(w->Fd());
            if (w->onReadable) {
                auto handler = w->onReadable;
                handler();
            }
            ran = true;
            // The handler may have changed watches_ and invalidated the iterator, so the scan
            // starts over from the beginning.
            break;
        }
    }
}

bool VirtualClock::RunNextDue(std::int64_t target) {
    VirtualTimer* timer = nullptr;
    for (VirtualTimer* t : timers_) {
        if (!t->Due(target)) continue;
        // The earliest due time wins, then the lower sequence number: of a timer due at 100 with
        // seq 3 and a post due at 100 with seq 5, the timer runs first.
        if (!timer || t->Due() < timer->Due() || (t->Due() == timer->Due() && t->Seq() < timer->Seq()))
            timer = t;
    }
    auto post = posted_.end();
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (it->due > target) continue;
        if (post == posted_.end() || it->due < post->due || (it->due == post->due && it->seq < post->seq))
            post = it;
    }
    const bool takePost = post != posted_.end() && (!timer || post->due < timer->Due() ||
                                                    (post->due == timer->Due() && post->seq < timer->Seq()));
    if (takePost) {
        now_ = std::max(now_, post->due);
        // Moved out and erased before the call, because fn may post again and reallocate posted_.
        auto fn = std::move(post->fn);
        posted_.erase(post);
        if (fn) fn();
        return true;
    }
    if (timer) {
        now_ = std::max(now_, timer->Due());
        timer->Fire();
        return true;
    }
    return false;
}

void VirtualClock::Advance(std::int64_t ms) {
    const std::int64_t target = now_ + std::max<std::int64_t>(ms, 0);
    // Events armed by handlers count too: from 0, Advance(250) fires a 100 ms timer that its
    // handler enables again at 100 and at 200, then leaves now_ at 250.
    while (RunNextDue(target)) {
    }
    now_ = std::max(now_, target);
}

std::int64_t VirtualClock::NextDue() const {
    std::int64_t next = -1;
    for (const VirtualTimer* t : timers_)
        if (t->Armed() && (next < 0 || t->Due() < next)) next = t->Due();
    for (const Posted& p : posted_)
        if (next < 0 || p.due < next) next = p.due;
    return next;
}

bool VirtualClock::AdvanceUntil(const std::function<bool()>& pred, std::int64_t limitMs) {
    const std::int64_t limit = now_ + limitMs;
    while (!pred()) {
        const std::int64_t next = NextDue();
        // Nothing more can happen within the limit, so time goes straight there and pred is asked
        // once more. An event due exactly at the limit still runs.
        if (next < 0 || next > limit) {
            Advance(limit - now_);
            return pred();
        }
        Advance(std::max<std::int64_t>(next - now_, 0));
    }
    return true;
}

}  // namespace vx
