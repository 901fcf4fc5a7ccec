#include "host/menuwork.h"

#include "host/menuwork_cad_testing.h"
#include "tests/support/child.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace mwtest;
using namespace std::chrono_literals;

namespace {

// Another process names a command the way a CAD menu macro does.
VX_TEST_CHILD(menuwork_set_ms_cmds) {
    acadEnvKeyPath = args.at(0);
    for (size_t i = 1; i < args.size(); ++i) {
        WriteAcadEnvStr("MS_CMDS", args[i].c_str());
        // The next name only once the companion has taken this one.
        const auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
        while (env("MS_CMDS") != "" && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
    }
    return 0;
}

TEST_F(MenuQueueTest, CommandNamedByAnotherProcessReachesTheDispatcher) {
    menuWorkTimings.watchInterval = 60000; // only the change notification wakes the watcher
    std::vector<plat::LPARAM> params;
    main.onCommand = [&](plat::WPARAM w, plat::LPARAM l) {
        ran.push_back(w);
        params.push_back(l);
        SignalMenuCommandDone(); // the dispatcher at the end of the command
    };
    vxtest::ChildProcess child("menuwork_set_ms_cmds", {envKey, "zovov", "BUBLINA"});
    EXPECT_TRUE(main.pumpUntil([&] { return ran.size() == 2; }, vxtest::hangLimit));
    EXPECT_EQ(child.wait(), 0);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], plat::WPARAM(7 + 0x10000));
    EXPECT_EQ(ran[1], plat::WPARAM(8 + 0x10000));
    EXPECT_EQ(params[0], plat::LPARAM(0x10000));
    EXPECT_EQ(env("MS_CMDS"), ""); // taken
}

TEST_F(MenuQueueTest, QueueWaitsForTheRunningCommandAndStopsAtShutdown) {
    main.onCommand = [&](plat::WPARAM w, plat::LPARAM) { ran.push_back(w); }; // never says done
    menuQueuePush("ZOVOV");
    menuQueuePush("BUBLINA");
    EXPECT_TRUE(main.pumpUntil([&] { return !ran.empty(); }, vxtest::hangLimit));
    main.pumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(ran.size(), 1u); // BUBLINA waits behind the running command
    auto start = std::chrono::steady_clock::now();
    shutdownMenuWork();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(menuWorkRunning());
}

TEST_F(MenuQueueTest, UnknownAndOverlongNamesArePromptedAndSkipped) {
    main.onCommand = [&](plat::WPARAM w, plat::LPARAM) {
        ran.push_back(w);
        SignalMenuCommandDone();
    };
    menuQueuePush("NEZNAMY");
    menuQueuePush(("ZOVOV" + std::string(40, 'X')).c_str()); // must not run as a cut name
    menuQueuePush("ZOVOV");
    EXPECT_TRUE(main.pumpUntil([&] { return !ran.empty(); }, vxtest::hangLimit));
    EXPECT_EQ(ran.size(), 1u);
    std::lock_guard lock(linesLock);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "append:NEZNAMY");
    EXPECT_EQ(lines[1], "append: - nezn\xE1m\xFD p\xF8\xEDkaz"); // CP1250
    EXPECT_EQ(lines[2], "print:P\xF8\xEDkaz: ");
    EXPECT_EQ(lines[3], "append:ZOVOV" + std::string(26, 'X'));
}

TEST_F(MenuQueueTest, NamesRunInTheOrderTheyCame) {
    char buf[menuQueueRecordSize];
    main.onCommand = [&](plat::WPARAM w, plat::LPARAM) {
        ran.push_back(w);
        SignalMenuCommandDone();
    };
    for (const char* n : {"BUBLINA", "ZOVOV", "BUBLINA"})
        menuQueuePush(n);
    EXPECT_TRUE(main.pumpUntil([&] { return ran.size() == 3; }, vxtest::hangLimit));
    EXPECT_EQ(ran, (std::vector<plat::WPARAM>{8 + 0x10000, 7 + 0x10000, 8 + 0x10000}));
    EXPECT_FALSE(menuQueuePop(buf));
}

// A send the CAD finishes at once switches polling on and off before the
// poller wakes; the poller's period end must not be left to the send's
// time-out then, nor be held up by the poller's pause once polling is off.
TEST_F(EngineTest, PollEndsWhenSwitchedOffEvenBeforeThePollerWoke) {
    menuWorkTimings.pollInterval = 60000; // only the switch may end the poller's pause
    ASSERT_TRUE(initMenuWork(1));
    for (int round = 0; round < 200; ++round) {
        pollEndedEvent->reset();
        int polled = cad.polls;
        SetPollActive(true);
        if (round % 2 == 0) {
            // Every other round the poller is inside its period (it has asked the CAD).
            const auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
            while (cad.polls == polled && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
        SetPollActive(false);
        ASSERT_EQ(plat::waitForSingleObject(*pollEndedEvent, vxtest::hangLimitMs), plat::WAIT_OBJECT_0)
            << "round " << round;
    }
}

TEST_F(EngineTest, StartNeedsItsTextAndTheCadKey) {
    acadEnvKeyPath = "Software\\NoSuchCad\\FixedProfile\\General";
    EXPECT_FALSE(initMenuWork(1));
    EXPECT_FALSE(menuWorkRunning());
    acadEnvKeyPath = envKey;
    plat::setCurrentResourceModule(nullptr); // text 101 missing
    EXPECT_FALSE(initMenuWork(1));
    plat::setCurrentResourceModule(texts);
    EXPECT_TRUE(initMenuWork(1));
    EXPECT_NE(getenv("LtExecDir"), nullptr);
}

// A shutdown that does not wait for its threads leaves the engine allocated
// for them. It must stay reachable: a lost one fails the leak check of every
// program that shut down on a busy machine.
VX_TEST_CHILD(menuwork_shutdown_without_waiting) {
    acadEnvKeyPath = envKey;
    plat::setCurrentResourceModule(plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr"));
    static mwtest::FakeCad* cad = new mwtest::FakeCad; // the threads may still ask it after the shutdown
    SetCadChannel(cad);
    menuWorkTimings.threadStop = 0; // no thread is waited for
    auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    const auto before = threads();
    if (!initMenuWork(1))
        return 2;
    shutdownMenuWork();
    // The leak check at exit looks at the engine once its threads have gone.
    const auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
    while (threads() > before && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    return 0;
}

TEST_F(EngineTest, AnEngineLeftToItsThreadsStaysReachable) {
    vxtest::ChildProcess child("menuwork_shutdown_without_waiting");
    EXPECT_EQ(child.wait(), 0);
}

} // namespace
