/*
 * Checks the life and state of named objects, first through several handles in one process and
 * then with child processes. Each test works in its own temporary runtime root, so names cannot
 * clash between tests. In the two-process tests the parent creates the "ready" event before it
 * starts the child, because the child only opens it, and waits on it before looking at what the
 * child did. Children report failures through distinct exit codes.
 */
#include "platform/named/named.h"
#include "platform/shm/shared_memory.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace plat;

namespace {
const char* kInstance = "TESSARO_VORNEX_2D_1_TZB_2";
}

TEST(NamedEvent, CreateOpenAndAlreadyExists) {
    vxtest::TempRuntimeRoot root;
    EXPECT_FALSE(NamedEvent::open("Local\\VX_IC_IN_EVENT_7"));
    // Starts as the opposite of the expected value, so the check also proves that create() wrote
    // it.
    bool existed = true;
    auto a = NamedEvent::create("Local\\VX_IC_IN_EVENT_7", false, false, &existed);
    ASSERT_TRUE(a);
    EXPECT_FALSE(existed);
    // The bare name is the same object; the reset kind is the creator's.
    auto b = NamedEvent::create("VX_IC_IN_EVENT_7", true, true, &existed);
    ASSERT_TRUE(b);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(b->manualReset());
    EXPECT_FALSE(b->isSet());
    // Puts one byte in the shared FIFO; the wait through b reads it, which leaves nothing for a.
    a->set();
    EXPECT_EQ(waitForSingleObject(*b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitForSingleObject(*a, 0), WAIT_TIMEOUT); // auto reset: taken once
    // Other names, also ones that are not file names, are other objects.
    auto c = NamedEvent::create("../x/y", true, false, &existed);
    ASSERT_TRUE(c);
    EXPECT_FALSE(existed);
    struct stat st {};
    ASSERT_EQ(::stat(named::objectDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Both handles must go, since each has its own lock on the presence file and either would keep
    // the event alive.
    a.reset();
    b.reset();
    EXPECT_FALSE(NamedEvent::open("VX_IC_IN_EVENT_7")); // gone with its last holder
}

TEST(NamedEvent, ManualStaysSetForEveryHandleUntilReset) {
    vxtest::TempRuntimeRoot root;
    auto a = NamedEvent::create("m", true, true);
    auto b = NamedEvent::open("m");
    ASSERT_TRUE(a && b);
    // Both waits succeed on the single initial byte because a manual-reset event is not consumed.
    EXPECT_EQ(waitForSingleObject(*b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitForSingleObject(*a, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(b->reset());
    EXPECT_EQ(waitForSingleObject(*a, 10), WAIT_TIMEOUT);
}

// Opens what the parent made, answers through the mapping.
VX_TEST_CHILD(named_peer) {
    auto ready = NamedEvent::open("ready");
    auto go = NamedEvent::open("go");
    bool existed = false;
    auto mem = SharedMemory::create("page", 4096, &existed);
    // existed must be true here, otherwise the child would be writing to a page of its own.
    if (!ready || !go || !mem || !existed)
        return 2;
    // The child writes at offset 0 and the parent at offset 100, so neither overwrites the other's
    // text. Each writes before it sets its event, so the other side reads finished text.
    std::strcpy(static_cast<char*>(mem->data()), "from child");
    ready->set();
    if (waitForSingleObject(*go, vxtest::hangLimitMs) != WAIT_OBJECT_0)
        return 3;
    return std::strcmp(static_cast<char*>(mem->data()) + 100, "from parent") == 0 ? 0 : 4;
}

TEST(NamedObjects, EventAndSharedMemorySeenFromTwoProcesses) {
    vxtest::TempRuntimeRoot root;
    auto ready = NamedEvent::create("ready", false, false);
    auto go = NamedEvent::create("go", true, false);
    auto mem = SharedMemory::create("page", 4096);
    ASSERT_TRUE(ready && go && mem);
    vxtest::ChildProcess child("named_peer");
    ASSERT_EQ(waitForSingleObject(*ready, vxtest::hangLimitMs), WAIT_OBJECT_0);
    EXPECT_STREQ(static_cast<const char*>(mem->data()), "from child");
    std::strcpy(static_cast<char*>(mem->data()) + 100, "from parent");
    go->set();
    EXPECT_EQ(child.wait(), 0);
}

// Holds the single-instance event until it is killed.
VX_TEST_CHILD(instance_owner) {
    auto inst = NamedEvent::create(kInstance, true, false);
    auto ready = NamedEvent::open("ready");
    if (!inst || !ready)
        return 2;
    // Signalled only once the instance event is held, so the parent cannot test for it too early.
    ready->set();
    Event never(true, false);
    // Nobody sets this event. The limit of 20 seconds ends the child if the parent never kills it.
    waitForSingleObject(never, 20000);
    return 0;
}

TEST(NamedObjects, SingleInstanceVanishesWhenItsOwnerIsKilled) {
    vxtest::TempRuntimeRoot root;
    auto ready = NamedEvent::create("ready", true, false);
    ASSERT_TRUE(ready);
    vxtest::ChildProcess child("instance_owner");
    ASSERT_EQ(waitForSingleObject(*ready, vxtest::hangLimitMs), WAIT_OBJECT_0);
    {
        // The inner scope closes this second handle before the kill; if it stayed open, the name
        // would survive its owner.
        bool existed = false;
        auto second = NamedEvent::create(kInstance, true, false, &existed);
        ASSERT_TRUE(second);
        EXPECT_TRUE(existed);
    }
    ::kill(child.pid(), SIGKILL);
    // Waiting first makes sure the process has ended and the kernel has dropped its locks before
    // the name is tried again.
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    EXPECT_FALSE(NamedEvent::open(kInstance));
    bool existed = true;
    auto again = NamedEvent::create(kInstance, true, false, &existed);
    ASSERT_TRUE(again);
    EXPECT_FALSE(existed);
}
