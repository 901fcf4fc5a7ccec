/*
 * Runs Process against real children: the test binary starts itself again, and an argument names
 * the child body to run. What a body returns comes back as the exit code, so each failed check
 * inside a child has its own number. Named events below the shared temporary root hold a child at
 * a known point until the parent lets it go on.
 */
#include "platform/named/named.h"
#include "platform/process/process.h"
#include "platform/window/window.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace plat;

namespace {
ProcessStart childStart(const std::string& name, std::vector<std::string> more = {}) {
    ProcessStart s;
    s.program = "/proc/self/exe";
    s.args = {"--vx-child=" + name};
    s.args.insert(s.args.end(), more.begin(), more.end());
    return s;
}
} // namespace

// Enters its message loop once "go" is set; ends with the quit code.
VX_TEST_CHILD(idle_child) {
    auto go = NamedEvent::open("go");
    // Waiting for an event is not waiting for messages, so the parent sees no idle signal during
    // this time.
    if (!go || waitForSingleObject(*go, 10000) != WAIT_OBJECT_0)
        return 2;
    MSG m;
    while (getMessage(m) > 0) {
    }
    // WM_QUIT ends the loop, and its wParam, 9 in the test below, becomes the exit code.
    return static_cast<int>(m.wParam);
}

TEST(Process, InputIdleThenQuitThroughTheMainThreadAndExitCode) {
    vxtest::TempRuntimeRoot root;
    auto go = NamedEvent::create("go", true, false);
    auto p = Process::start(childStart("idle_child"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->mainThreadId(), p->id());
    EXPECT_EQ(p->waitForInputIdle(50), WAIT_TIMEOUT);
    EXPECT_FALSE(p->exitCode());
    go->set();
    EXPECT_EQ(p->waitForInputIdle(vxtest::hangLimitMs), WAIT_OBJECT_0);
    // The first success closed the pipe, so this answer comes from the remembered state.
    EXPECT_EQ(p->waitForInputIdle(0), WAIT_OBJECT_0); // stays idle
    EXPECT_TRUE(postThreadMessage(p->mainThreadId(), WM_QUIT, 9, 0));
    EXPECT_EQ(waitForSingleObject(*p, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(p->exitCode(), 9u);
}

// Checks its working folder and environment against its arguments.
VX_TEST_CHILD(env_child) {
    char cwd[4096];
    if (args.size() != 1 || !::getcwd(cwd, sizeof cwd) || args[0] != cwd)
        return 2;
    const char* v = std::getenv("VX_T");
    if (!v || std::string(v) != "a b;\"c\"")
        return 3;
    return std::getenv("VX_NOT_PASSED") ? 4 : 0;
}

TEST(Process, ArgumentsWorkingFolderAndEnvironmentAsGiven) {
    vxtest::TempRuntimeRoot root;
    ::setenv("VX_NOT_PASSED", "1", 1);
    auto s = childStart("env_child", {root.path().string()});
    s.workDir = root.path();
    // A given environment replaces the caller's whole list, so the root must be named again and
    // VX_NOT_PASSED does not arrive.
    s.environment = std::vector<std::string>{"VX_T=a b;\"c\"", "VORNEX_ROOT=" + root.path().string()};
    auto p = Process::start(s);
    ::unsetenv("VX_NOT_PASSED");
    ASSERT_TRUE(p);
    EXPECT_EQ(waitForSingleObject(*p, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(p->exitCode(), 0u);
    // It ended without ever waiting for messages: no idle signal can come.
    EXPECT_EQ(p->waitForInputIdle(1000), WAIT_FAILED);
}

TEST(Process, StartFailureAndTerminate) {
    vxtest::TempRuntimeRoot root;
    ProcessStart missing;
    missing.program = root.path() / "no-such-program";
    int err = 0;
    EXPECT_FALSE(Process::start(missing, &err));
    // The spawn reports the failed exec as its own result, and start passes that number on.
    EXPECT_EQ(err, ENOENT);

    auto go = NamedEvent::create("go", true, false); // never set: the child waits
    auto p = Process::start(childStart("idle_child"));
    ASSERT_TRUE(p);
    auto other = Process::open(p->id());
    ASSERT_TRUE(other);
    // The second handle has its own pidfd and sees the end without being the parent.
    EXPECT_EQ(waitForSingleObject(*other, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(p->terminate(0xFFFFFFFFu));
    EXPECT_EQ(waitForSingleObject(*other, 10000), WAIT_OBJECT_0);
    // The code given to terminate wins over the real status, which would decode to 128 + 9 = 137.
    EXPECT_EQ(p->exitCode(), 0xFFFFFFFFu);
    EXPECT_FALSE(other->exitCode()); // not our child: waitable only
    // The exit code is already known, so nothing is signalled and the first code stays.
    EXPECT_FALSE(p->terminate(1));
}
