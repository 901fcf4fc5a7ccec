// The companion's main window as the receiver of the menu queue's commands.
#include "app/mainwnd.h"

#include "host/menuwork.h"
#include "host/menuwork_cad_testing.h"
#include "tests/support/child.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using namespace mwtest;
using namespace std::chrono_literals;

namespace {

// The dispatcher behind the companion's main window: refuses while its guard
// is set (and then says nothing to the queue), else runs the command and
// signals its end.
bool dispatcherGuard = false;
std::vector<std::uint32_t> dispatcherRan;
bool guardedDispatch(std::uint32_t idcmd, std::uint32_t) {
    if (dispatcherGuard) {
        dispatcherGuard = false;
        return false;
    }
    dispatcherRan.push_back(idcmd);
    SignalMenuCommandDone();
    return true;
}

// The companion's own main window procedure (its WM_CREATE, the CAD's
// start-up, left out) with guardedDispatch as its dispatcher.
class CompanionMainWindow {
  public:
    CompanionMainWindow() {
        static bool registered = plat::registerClass({"MENUWORK TEST COMPANION", proc, 0});
        EXPECT_TRUE(registered);
        saved_ = theMainWindow;
        window_ = plat::createWindowEx(0, "MENUWORK TEST COMPANION", mainWindowTitle, 0, 0, 0, 10, 10, 0);
        theMainWindow = window_;
    }
    ~CompanionMainWindow() {
        // Without the companion's destruction (it would shut the whole process down).
        plat::setWindowProc(window_, plat::defWindowProc);
        plat::destroyWindow(window_);
        theMainWindow = saved_;
    }

  private:
    static plat::LRESULT proc(plat::HWND w, plat::UINT m, plat::WPARAM wp, plat::LPARAM lp) {
        if (m == WM_VX_IDCMD) {
            OnCommandMessage(wp, lp, guardedDispatch);
            return 0;
        }
        return m == plat::WM_CREATE ? 0 : MainWndProc(w, m, wp, lp);
    }
    plat::HWND window_ = 0, saved_ = 0;
};

TEST_F(MenuQueueTest, NextCommandRunsAfterOneTheDispatcherRefused) {
    CompanionMainWindow companion;
    dispatcherGuard = true; // another command is in progress
    dispatcherRan.clear();
    menuQueuePush("ZOVOV");
    menuQueuePush("BUBLINA");
    EXPECT_TRUE(main.pumpUntil([&] { return !dispatcherRan.empty(); }, vxtest::hangLimit));
    EXPECT_FALSE(dispatcherGuard); // ZOVOV reached the dispatcher and was refused
    ASSERT_EQ(dispatcherRan.size(), 1u);
    EXPECT_EQ(dispatcherRan[0], 8u + 0x10000u);
}

} // namespace
