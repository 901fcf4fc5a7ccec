#include "host/process_guard.h"

#include "platform/msgbox/msgbox.h"
#include "platform/process/process.h"
#include "platform/window/window.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Waits up to `ms` for WM_QUIT in the calling thread's queue.
bool quitArrives(std::uint32_t ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    plat::MSG msg;
    while (std::chrono::steady_clock::now() < until) {
        while (plat::peekMessage(msg))
            if (msg.message == plat::WM_QUIT)
                return true;
        plat::msgWaitForMultipleObjects({}, false, 20);
    }
    return false;
}

std::unique_ptr<plat::Process> startSleeper() {
    plat::ProcessStart how;
    how.program = "/bin/sleep";
    how.args = {"30"};
    return plat::Process::start(how);
}

// A process handle whose wait fails.
struct BrokenHandle : plat::Waitable {
    int waitFd() const override { return -1; }
    bool tryAcquire() override { return false; }
};

class ProcessGuard : public ::testing::Test {
  protected:
    // The notified thread has its queue before the guard can post to it, as the
    // companion's main thread has when the guard is made.
    void SetUp() override {
        plat::MSG msg;
        plat::peekMessage(msg);
    }
    vxtest::TempRuntimeRoot root_;
};

TEST_F(ProcessGuard, EndOfTheWatchedProcessPostsQuitToTheNotifiedThread) {
    auto cad = startSleeper();
    ASSERT_TRUE(cad);
    createProcessGuard(cad.get(), plat::currentThreadId());
    ASSERT_TRUE(theProcessGuard);
    EXPECT_FALSE(quitArrives(50));
    cad->terminate(0);
    EXPECT_TRUE(quitArrives(vxtest::hangLimitMs)); // a passing run ends as soon as it arrives
    // The thread ends by itself after posting; the destructor then finds it ended.
    const auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
    while (theProcessGuard->running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(theProcessGuard->running());
    deleteProcessGuard();
    EXPECT_EQ(theProcessGuard, nullptr);
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

TEST_F(ProcessGuard, DeletedFirstItStopsWithoutQuit) {
    auto cad = startSleeper();
    ASSERT_TRUE(cad);
    createProcessGuard(cad.get(), plat::currentThreadId());
    const auto started = std::chrono::steady_clock::now();
    deleteProcessGuard();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_FALSE(quitArrives(50));
    cad->terminate(0);
    EXPECT_FALSE(quitArrives(50)); // nobody watches any more
}

TEST_F(ProcessGuard, FailedWaitIsReportedAndEndsTheLoopAsWell) {
    BrokenHandle broken;
    createProcessGuard(&broken, plat::currentThreadId());
    EXPECT_TRUE(quitArrives(30000)); // generous: a passing run ends as soon as it arrives
    deleteProcessGuard();
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Assertion Failed !");
    EXPECT_NE(boxes[0].text.find("vxProcessGuardThread::run"), std::string::npos);
}

} // namespace
