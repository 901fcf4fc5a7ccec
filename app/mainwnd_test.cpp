#include "app/mainwnd.h"

#include "host/host_lookup.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_module.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

bool recordDispatch(std::uint32_t idcmd, std::uint32_t cmdn);

// The main procedure without the CAD start-up that its WM_CREATE runs, with
// recordDispatch as its dispatcher.
plat::LRESULT withoutStartUp(plat::HWND w, plat::UINT m, plat::WPARAM wp, plat::LPARAM lp) {
    if (m == plat::WM_CREATE) {
        // Set here because the start-up is left out; the close checks later expect it to return to
        // 0.
        theMainWindow = w;
        return 0;
    }
    if (m == WM_VX_IDCMD) {
        OnCommandMessage(wp, lp, recordDispatch);
        return 0;
    }
    return MainWndProc(w, m, wp, lp);
}

// The dispatcher: records each pair and refuses number 1.
std::vector<std::pair<std::uint32_t, std::uint32_t>> gDispatched;
bool recordDispatch(std::uint32_t idcmd, std::uint32_t cmdn) {
    // Stored before the answer, so a refused pair is recorded too.
    gDispatched.emplace_back(idcmd, cmdn);
    return idcmd != 1;
}

// Takes messages off the queue up to the first quit and drops them undispatched, so a call also
// serves to empty the queue.
bool quitPosted() {
    plat::MSG msg;
    while (plat::peekMessage(msg))
        if (msg.message == plat::WM_QUIT)
            return true;
    return false;
}

class MainWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plat::registerClass({"MainWindowTest", withoutStartUp, 0});
        plat::registerClass({"MainWindowTestCad", plat::defWindowProc, 0});
    }
    void SetUp() override {
        std::string text = "Příkaz běží";
        resources_.add("STRING", IDS_CLOSE_WHILE_BUSY,
                       std::vector<std::byte>(reinterpret_cast<const std::byte*>(text.data()),
                                              reinterpret_cast<const std::byte*>(text.data()) + text.size()));
        saved_ = plat::setCurrentResourceModule(&resources_);
        main_ = plat::createWindowEx(0, "MainWindowTest", mainWindowTitle, plat::WS_POPUP, 0, 0, 640, 480, 0);
        cad_ = plat::createWindowEx(0, "MainWindowTestCad", "AutoCAD LT", plat::WS_POPUP, 0, 0, 10, 10, 0);
        acadMainWindow = cad_;
        quitPosted();
    }
    // A case may already have destroyed either window, so the handles can be stale here.
    void TearDown() override {
        plat::destroyWindow(main_);
        plat::destroyWindow(cad_);
        acadMainWindow = 0;
        hostBusy = 1;
        quitPosted();
        plat::setCurrentResourceModule(saved_);
    }

    vxtest::TempRuntimeRoot root_;
    plat::ResourceModule resources_;
    plat::ResourceHandle saved_ = nullptr;
    plat::HWND main_ = 0, cad_ = 0;
};

TEST_F(MainWindow, CloseIsRefusedOnlyWhileACommandRunsAndTheCadWindowExists) {
    // A command running while the CAD is gone: the close waits for the command's end.
    struct Case {
        unsigned char busy;
        bool cadAlive;
        bool closes;
    } cases[] = {{1, true, false}, {0, true, true}, {1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "busy " << int(c.busy) << " cad " << c.cadAlive);
        // The framework has already run SetUp once, so TearDown comes first. Otherwise the first
        // windows would be left behind and saved_ would be overwritten with the test's own module.
        TearDown();
        SetUp();
        ASSERT_NE(main_, 0u);
        // acadMainWindow keeps the old handle, so this case is about a window that no longer
        // exists, not about a zero handle.
        if (!c.cadAlive)
            plat::destroyWindow(cad_);
        hostBusy = c.busy;
        // Earlier cases may have left records, so only the growth of the count is checked.
        const size_t boxesBefore = plat::readMessageBoxRecords().size();
        EXPECT_EQ(plat::sendMessage(main_, plat::WM_CLOSE), 0);
        EXPECT_EQ(plat::isWindow(main_), !c.closes);
        auto boxes = plat::readMessageBoxRecords();
        if (c.closes) {
            EXPECT_EQ(boxes.size(), boxesBefore);
            EXPECT_EQ(theMainWindow, 0u);
            EXPECT_TRUE(quitPosted()); // its destruction posted quit
        } else if (!c.cadAlive) {
            // No box: nobody is there to answer it. The window goes once the command ends.
            EXPECT_EQ(boxes.size(), boxesBefore);
            EXPECT_FALSE(quitPosted());
            // No second WM_CLOSE is sent: the refused close must complete by itself through the
            // messages dispatched below.
            hostBusy = 0;
            bool quit = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // The deadline turns a window that never closes into a failed check instead of a hang.
            while (plat::isWindow(main_) && std::chrono::steady_clock::now() < deadline) {
                plat::MSG msg;
                if (!plat::peekMessage(msg))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                else if (msg.message == plat::WM_QUIT)
                    quit = true;
                else
                    plat::dispatchMessage(msg);
            }
            EXPECT_FALSE(plat::isWindow(main_));
            EXPECT_EQ(theMainWindow, 0u);
            EXPECT_TRUE(quit || quitPosted());
        } else {
            // Stops the test on a mismatch, since back() needs at least one record.
            ASSERT_EQ(boxes.size(), boxesBefore + 1);
            // The UTF-8 bytes of the text that SetUp stored under IDS_CLOSE_WHILE_BUSY.
            EXPECT_EQ(boxes.back().text, "P\xC5\x99\xC3\xADkaz b\xC4\x9B\xC5\xBE\xC3\xAD");
            EXPECT_EQ(boxes.back().icon, "INFORMATION");
            EXPECT_EQ(boxes.back().owner, main_);
            EXPECT_FALSE(quitPosted());
        }
    }
}

TEST_F(MainWindow, CommandNumbersGoToTheDispatcherAs32BitValues) {
    // The list is global and survives from test to test.
    gDispatched.clear();
    EXPECT_EQ(plat::sendMessage(main_, WM_VX_IDCMD, 2001, 7), 0);
    // Both numbers need more than 16 bits; cut to 16 they would arrive as 5 and 0.
    EXPECT_EQ(plat::sendMessage(main_, WM_VX_IDCMD, 0x10005, 0x10000), 0);
    // Negative values keep their low 32 bits: -1 arrives as 0xFFFFFFFF and -2 as 0xFFFFFFFE.
    EXPECT_EQ(plat::sendMessage(main_, WM_VX_IDCMD, static_cast<plat::WPARAM>(-1), -2), 0);
    // The sender gets 0 for a refused pair as well, so the result does not tell whether the
    // command ran.
    EXPECT_EQ(plat::sendMessage(main_, WM_VX_IDCMD, 1, 1), 0); // refused: dropped
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {2001, 7}, {0x10005, 0x10000}, {0xFFFFFFFFu, 0xFFFFFFFEu}, {1, 1}};
    EXPECT_EQ(gDispatched, expected);
}

} // namespace
