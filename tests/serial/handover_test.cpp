/*
 * Checks the rendezvous between a worker, which blocks in RunOnMain, and the thread calling Drain,
 * which runs the worker's call and then releases it. Each test first waits for WakeFd to turn
 * readable, so the call is already queued when it is drained or dropped by Shutdown. RunOnMain
 * returns true for a call that was run, even one that threw, and false for one that was refused.
 */
#include "platform/handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "tests/support/serialrig.h"

namespace vx {
namespace {

bool Readable(int fd) {
    // The zero time-out makes poll report the present state: 1 if ready, 0 at once if not.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

TEST(HandOverTest, CallRunsOnTheDrainingThreadAndReleasesTheWorkerAfterwards) {
    HandOver h;
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    EXPECT_FALSE(Readable(h.WakeFd()));
    std::thread worker([&] {
        EXPECT_TRUE(h.RunOnMain([&] { ranOn = std::this_thread::get_id(); }));
        returned = true;
    });
    ASSERT_TRUE(test::WaitReadable(h.WakeFd()));
    EXPECT_FALSE(returned.load());  // blocked until the main thread has run it
    EXPECT_EQ(h.Drain(), 1);
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(Readable(h.WakeFd()));
    EXPECT_EQ(h.Drain(), 0);
}

TEST(HandOverTest, ShutdownReleasesABlockedWorkerWithoutRunningItsCall) {
    HandOver h;
    bool ran = false;
    std::atomic<int> result{-1};
    std::thread worker([&] { result = h.RunOnMain([&] { ran = true; }) ? 1 : 0; });
    ASSERT_TRUE(test::WaitReadable(h.WakeFd()));
    h.Shutdown();
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(h.Drain(), 0);
    EXPECT_FALSE(ran);
    // Nobody drains here, so a RunOnMain that still queued after Shutdown would block this thread
    // for good.
    EXPECT_FALSE(h.RunOnMain([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(HandOverTest, AThrowingCallStillReleasesItsWorkerAndLaterCallsRun) {
    HandOver h;
    std::atomic<int> released{0};
    std::thread first([&] {
        EXPECT_TRUE(h.RunOnMain([] { throw std::runtime_error("handler failed"); }));
        ++released;
    });
    ASSERT_TRUE(test::WaitReadable(h.WakeFd()));
    // The exception surfaces on the draining thread; the worker still sees true.
    EXPECT_THROW(h.Drain(), std::runtime_error);
    first.join();
    EXPECT_EQ(released.load(), 1);

    bool secondRan = false;
    std::thread second([&] {
        EXPECT_TRUE(h.RunOnMain([&] { secondRan = true; }));
        ++released;
    });
    ASSERT_TRUE(test::PumpUntil(h, [&] { return secondRan; }));
    second.join();
    EXPECT_EQ(released.load(), 2);
}

}  // namespace
}  // namespace vx
