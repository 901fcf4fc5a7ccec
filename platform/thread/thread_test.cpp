/*
 * Runs real threads through start, join, exit code and abandonment. Events hold each body at a
 * known point, so the test can look at a thread that is surely still running and then let it go.
 * The waits inside bodies are bounded, so a failed check does not leave a thread blocked.
 */
#include "platform/thread/thread.h"
#include "tests/support/child.h"

#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

using namespace plat;

TEST(Thread, IdExitCodeAndHandle) {
    std::atomic<ThreadId> seen{0};
    Event go(true, false);
    auto t = Thread::start([&] {
        seen = currentThreadId();
        waitForSingleObject(go, 5000);
        return 42u;
    });
    ASSERT_TRUE(t);
    EXPECT_NE(t->id(), 0u);
    EXPECT_NE(t->id(), currentThreadId());
    EXPECT_FALSE(t->exitCode());
    // The body still waits for the event, so this join has to time out.
    EXPECT_FALSE(t->join(10));
    go.set();
    EXPECT_EQ(waitForSingleObject(t->handle(), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(t->join(0));
    EXPECT_EQ(t->exitCode(), 42u);
    EXPECT_EQ(seen.load(), t->id());
    EXPECT_EQ(currentThreadId(), currentProcessId()); // gtest runs on the main thread
}

TEST(Thread, SmallStackHintIsRoundedUp) {
    std::atomic<std::size_t> size{0};
    auto t = Thread::start(
        [&] {
            pthread_attr_t a;
            // Asks for the size the running thread really has, not the one requested.
            pthread_getattr_np(pthread_self(), &a);
            std::size_t s = 0;
            pthread_attr_getstacksize(&a, &s);
            pthread_attr_destroy(&a);
            size = s;
            return 0u;
        },
        8192);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->join(vxtest::hangLimitMs));
    EXPECT_GE(size.load(), 256u * 1024u);
}

TEST(Thread, TerminateAbandonsARunningThreadSafely) {
    auto stop = std::make_shared<Event>(true, false);
    // Captured by value: the body shares ownership of the event and can use it after the Thread
    // object is gone.
    auto t = Thread::start([stop] {
        waitForSingleObject(*stop, 5000);
        return 7u;
    });
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->join(20));
    EXPECT_TRUE(t->terminate(0xFFFFFFFFu));
    EXPECT_EQ(waitForSingleObject(t->handle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(t->exitCode(), 0xFFFFFFFFu);
    // The first call has fixed the exit code, so a second one is refused.
    EXPECT_FALSE(t->terminate(1));
    t.reset(); // the abandoned body still runs and holds what it captured
    stop->set();
}
