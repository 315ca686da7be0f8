/*
 * Puts the timer, watch and post interfaces on Qt objects, so their callbacks run from Qt's event
 * loop. The timer keeps its own enabled flag beside QTimer's state, because a timer with interval
 * 0 counts as enabled without running.
 */
#include "platform/qttimer.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace vx {

namespace {

class QtOneShotTimer : public OneShotTimer {
public:
    QtOneShotTimer() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(interval_);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Cleared before the handler runs, so that a setEnabled(true) inside it starts a new
            // countdown instead of returning early.
            enabled_ = false;
            if (onTimer) {
                // Called through a copy, so the handler may assign onTimer while it is running.
                auto handler = onTimer;
                handler();
            }
        });
    }

    int interval() const override { return interval_; }
    void setInterval(int ms) override {
        if (ms == interval_) return;
        interval_ = ms;
        // A QTimer with interval 0 would fire at once, so it is stopped first and started again
        // only for a positive interval.
        timer_.stop();
        timer_.setInterval(ms);
        if (enabled_ && ms > 0) timer_.start();
    }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool on) override {
        if (on == enabled_) return;
        enabled_ = on;
        if (on && interval_ > 0) timer_.start();
        if (!on) timer_.stop();
    }

private:
    QTimer timer_;
    int interval_ = 1000;
    bool enabled_ = false;
};

class QtFdWatch : public FdWatch {
public:
    explicit QtFdWatch(int fd) : notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] {
            if (onReadable) {
                auto handler = onReadable;
                handler();
            }
        });
    }
    bool enabled() const override { return notifier_.isEnabled(); }
    void setEnabled(bool on) override { notifier_.setEnabled(on); }

private:
    QSocketNotifier notifier_;
};

}  // namespace

QtTimerSource::QtTimerSource() : context_(std::make_unique<QObject>()) {}
QtTimerSource::~QtTimerSource() = default;

std::unique_ptr<OneShotTimer> QtTimerSource::CreateTimer() { return std::make_unique<QtOneShotTimer>(); }

void QtTimerSource::Post(std::function<void()> fn) {
    // Bound to context_, so calls still queued when the source is destroyed are dropped with it.
    QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

std::unique_ptr<FdWatch> QtFdWatchSource::WatchReadable(int fd) { return std::make_unique<QtFdWatch>(fd); }

}  // namespace vx
