/*
 * Tests the retry helper and the waits on events, mutexes, a pipe and an extra condition.
 * Time-outs of 0 probe the state at once, short ones show that a wait ends empty, and long ones
 * are upper limits for a wake-up that another thread brings. Results of helper threads travel
 * through atomics or the exit code and are read after a join.
 */
#include "platform/sync/sys.h"
#include "platform/sync/waitable.h"
#include "platform/thread/thread.h"
#include "tests/support/child.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace plat;
using namespace std::chrono;

TEST(Sys, RetryRepeatsOnlyInterruptedCalls) {
    int calls = 0;
    int r = sys::retry([&] {
        // Two interrupted calls and then a result make three calls; the EBADF case below must come
        // back after one.
        if (++calls < 3) {
            errno = EINTR;
            return -1;
        }
        return 7;
    });
    EXPECT_EQ(r, 7);
    EXPECT_EQ(calls, 3);
    calls = 0;
    r = sys::retry([&] {
        ++calls;
        errno = EBADF;
        return -1;
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(calls, 1);
}

TEST(Event, ManualStaysSetAutoIsTakenOnce) {
    Event manual(true, true), autoEv(false, true);
    EXPECT_EQ(waitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    manual.reset();
    EXPECT_EQ(waitForSingleObject(manual, 0), WAIT_TIMEOUT);
}

TEST(Event, TimeoutIsBoundedAndSetWakesAnotherThread) {
    Event ev(false, false);
    auto t0 = steady_clock::now();
    EXPECT_EQ(waitForSingleObject(ev, 30), WAIT_TIMEOUT);
    auto waited = steady_clock::now() - t0;
    // The lower bound catches a wait that gives up early; the upper one is loose so that a busy
    // machine does not fail the test.
    EXPECT_GE(waited, milliseconds(30));
    EXPECT_LT(waited, milliseconds(1000));

    auto th = Thread::start([&] {
        ev.set();
        return 0u;
    });
    ASSERT_TRUE(th);
    EXPECT_EQ(waitForSingleObject(ev, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(th->join(vxtest::hangLimitMs));
}

TEST(Event, AutoResetReleasesExactlyOneOfManyWaiters) {
    Event ev(false, false);
    std::atomic<int> woke{0};
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(Thread::start([&] {
            // The event stays set until someone takes it, so set() may come before or after these
            // threads begin to wait. One takes it and the other three run into their 300 ms.
            if (waitForSingleObject(ev, 300) == WAIT_OBJECT_0)
                ++woke;
            return 0u;
        }));
    ev.set();
    for (auto& t : threads)
        EXPECT_TRUE(t->join(vxtest::hangLimitMs));
    EXPECT_EQ(woke.load(), 1);
}

TEST(Wait, AnyGivesLowestSignalledIndexAllNeedsEvery) {
    Event a(true, false), b(false, true), c(true, true);
    Waitable* objs[] = {&a, &b, &c};
    EXPECT_EQ(waitForMultipleObjects(objs, false, 0), WAIT_OBJECT_0 + 1); // b taken
    // The first wait reset b, so the lowest signalled index is now 2; c is a manual event and
    // stays set.
    EXPECT_EQ(waitForMultipleObjects(objs, false, 0), WAIT_OBJECT_0 + 2);
    // For all, a is missing: nothing may be consumed meanwhile.
    b.set();
    // The attempt stops at a, index 0, before b is reached.
    EXPECT_EQ(waitForMultipleObjects(objs, true, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(b.isSet());
    a.set();
    EXPECT_EQ(waitForMultipleObjects(objs, true, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(b.isSet());
}

TEST(Wait, ForeignDescriptorAndExtraCondition) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    FdWaitable fdw(p[0]);
    Event never(true, false);
    Waitable* objs[] = {&never, &fdw};
    EXPECT_EQ(waitForMultipleObjects(objs, false, 0), WAIT_TIMEOUT);
    ASSERT_EQ(::write(p[1], "x", 1), 1);
    EXPECT_EQ(waitForMultipleObjects(objs, false, 1000), WAIT_OBJECT_0 + 1);

    Event wake(true, false);
    std::atomic<bool> flag{false};
    // wakeAt is left empty, so only the descriptor of `wake` interrupts the poll for a fresh look
    // at `flag`.
    WaitExtra extra{{wake.waitFd()}, [&] { return flag.load(); }, {}};
    Waitable* one[] = {&never};
    EXPECT_EQ(waitForMultipleObjects(one, false, 10, &extra), WAIT_TIMEOUT);
    auto th = Thread::start([&] {
        // Set before the wake-up, so the roused waiter finds ready() true.
        flag = true;
        wake.set();
        return 0u;
    });
    // With one object, index 1 equals objects.size() and stands for the extra condition.
    EXPECT_EQ(waitForMultipleObjects(one, false, 5000, &extra), WAIT_OBJECT_0 + 1);
    th->join(vxtest::hangLimitMs);
    ::close(p[0]);
    ::close(p[1]);
}

TEST(Mutex, RecursiveForOwnerExclusiveForOthers) {
    Mutex m;
    EXPECT_EQ(waitForSingleObject(m, 0), WAIT_OBJECT_0);
    // The owner's second take raises the count to 2, so the mutex becomes free only after two
    // releases.
    EXPECT_EQ(waitForSingleObject(m, 0), WAIT_OBJECT_0);
    std::atomic<std::uint32_t> other{0};
    auto th = Thread::start([&] {
        other = waitForSingleObject(m, 20);
        return 0u;
    });
    th->join(vxtest::hangLimitMs);
    EXPECT_EQ(other.load(), WAIT_TIMEOUT);
    EXPECT_TRUE(m.release());
    th = Thread::start([&] {
        other = waitForSingleObject(m, 20);
        return 0u;
    });
    th->join(vxtest::hangLimitMs);
    EXPECT_EQ(other.load(), WAIT_TIMEOUT); // still held once
    EXPECT_TRUE(m.release());
    // The count is already 0, so a third release has nothing to give back.
    EXPECT_FALSE(m.release());
    th = Thread::start([&] {
        other = waitForSingleObject(m, 1000);
        // Ownership belongs to the thread that took the mutex, so the release must happen here;
        // the exit code carries its result out.
        bool released = m.release();
        return released ? 0u : 1u;
    });
    EXPECT_TRUE(th->join(vxtest::hangLimitMs));
    EXPECT_EQ(other.load(), WAIT_OBJECT_0);
    EXPECT_EQ(th->exitCode(), 0u);
}
