// The one-shot timer semantics on the virtual clock.
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

// Checks when the virtual clock's timers fire, in which order, and what a handler may do to the
// clock while it runs. Time moves only through Advance, so due times can be compared as exact
// numbers. Handlers record clock.Now() as they run, and entry i of both lists in Fired describes
// the same call.
struct Fired {
    std::vector<std::string> names;
    std::vector<std::int64_t> at;
};

// At 60, enabling again and setting the same interval leave the due time at 100; a restart would
// have moved it to 160.
TEST(VirtualClock, ReenablingOrSameIntervalDoesNotRestartButANewIntervalDoes) {
    VirtualClock clock;
    auto t = clock.CreateTimer();
    std::vector<std::int64_t> fired;
    t->onTimer = [&] { fired.push_back(clock.Now()); };
    t->setInterval(100);
    t->setEnabled(true);
    clock.Advance(60);
    t->setEnabled(true);
    t->setInterval(100);
    clock.Advance(40);
    ASSERT_EQ(fired, std::vector<std::int64_t>{100});
    EXPECT_FALSE(t->enabled());  // one shot

    t->setEnabled(true);  // due at 200
    clock.Advance(50);
    t->setInterval(80);  // restarts at 150: due at 230
    clock.Advance(79);
    EXPECT_EQ(fired.size(), 1u);
    clock.Advance(1);
    EXPECT_EQ(fired.back(), 230);
}

TEST(VirtualClock, DisabledOrZeroIntervalNeverFires) {
    VirtualClock clock;
    auto t = clock.CreateTimer();
    int n = 0;
    t->onTimer = [&] { ++n; };
    t->setInterval(10);
    t->setEnabled(true);
    t->setEnabled(false);
    clock.Advance(100);
    t->setInterval(0);
    t->setEnabled(true);
    clock.Advance(100);
    EXPECT_EQ(n, 0);
    // -1 means that no timer is due.
    EXPECT_EQ(clock.NextDue(), -1);
}

// c is armed at 10 with 15 ms and fires at 25, ahead of a, which was enabled first but is due at
// 30.
TEST(VirtualClock, FiresInTimeOrderIncludingWhatHandlersArm) {
    VirtualClock clock;
    auto a = clock.CreateTimer();
    auto b = clock.CreateTimer();
    auto c = clock.CreateTimer();
    Fired f;
    auto note = [&](const char* n) {
        f.names.push_back(n);
        f.at.push_back(clock.Now());
    };
    a->setInterval(30);
    b->setInterval(10);
    c->setInterval(15);
    a->onTimer = [&] { note("a"); };
    c->onTimer = [&] { note("c"); };
    b->onTimer = [&] {
        note("b");
        c->setEnabled(true);                  // due at 25
        clock.Post([&] { note("posted"); });  // due now, after b returns
    };
    a->setEnabled(true);
    b->setEnabled(true);
    clock.Advance(100);
    EXPECT_EQ(f.names, (std::vector<std::string>{"b", "posted", "c", "a"}));
    EXPECT_EQ(f.at, (std::vector<std::int64_t>{10, 10, 25, 30}));
    EXPECT_EQ(clock.Now(), 100);
}

// The nested Advance runs from 10 to 110 and fires inner at 60 on the way. The outer call was only
// meant to reach 20, yet the clock stays at 110 and is not set back.
TEST(VirtualClock, AdvanceInsideAHandlerRunsWhatFallsDueMeanwhile) {
    VirtualClock clock;
    auto outer = clock.CreateTimer();
    auto inner = clock.CreateTimer();
    std::vector<std::string> order;
    inner->setInterval(50);
    inner->onTimer = [&] { order.push_back("inner@" + std::to_string(clock.Now())); };
    outer->setInterval(10);
    outer->onTimer = [&] {
        inner->setEnabled(true);
        clock.Advance(100);  // a modal box held open for 100 ms
        order.push_back("outer done@" + std::to_string(clock.Now()));
    };
    outer->setEnabled(true);
    clock.Advance(20);
    EXPECT_EQ(order, (std::vector<std::string>{"inner@60", "outer done@110"}));
    EXPECT_EQ(clock.Now(), 110);
}

}  // namespace
}  // namespace vx
