// The main window's creation before the CAD is found: its translucency; the
// launch timer when the CAD ends before its window is ready.
#include "app/cad_launch.h"
#include "host/config.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "platform/msgbox/msgbox.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"
#include "platform/window/window.h"
#include "tests/support/child.h"
#include "tests/support/companion_config.h"
#include "tests/support/temp_root.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A main window for the launch to work on: a popup of a class of its own.
struct TestMainWindow {
    explicit TestMainWindow(const char* className) : className(className) {
        plat::registerClass({className,
                             [](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
                                 return plat::defWindowProc(h, m, w, l);
                             },
                             0});
        window = plat::createWindowEx(0, className, "Vornex LT", plat::WS_POPUP, 0, 0, 1, 1, 0);
    }
    ~TestMainWindow() {
        plat::destroyWindow(window);
        plat::unregisterClass(className);
    }
    const char* className;
    plat::HWND window = 0;
};

// A CAD that ends at once, never waiting for messages.
VX_TEST_CHILD(cadEndingAtOnce) {
    return 3;
}

// A CAD that ends after its input idle, before it shows a window.
VX_TEST_CHILD(cadEndingAfterItsIdle) {
    plat::signalInputIdle();
    return 3;
}

// The CAD ends before its window is ready, with or without its input idle:
// the launch ends with a box and a log entry, and the companion's loop ends
// (the timer would otherwise look for the window of a process that is gone,
// and the companion would wait beside nothing).
TEST(LaunchTimer, CadEndingBeforeItsWindowEndsTheLaunchWithABox) {
    for (const char* child : {"cadEndingAtOnce", "cadEndingAfterItsIdle"}) {
        SCOPED_TRACE(child);
        vxtest::TempRuntimeRoot root;
        plat::ResourceHandle resources =
            plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
        ASSERT_TRUE(resources);
        plat::setCurrentResourceModule(resources);
        deleteConfig();
        theConfig = new ini_config(vxtest::writeCompanionConfig(root.path() / "bin", {"AT", false}).string());
        const fs::path profile = root.path() / "profile";
        fs::create_directories(profile);
        OpenEventLog(profile.string());
        TestMainWindow mainWindow("VORNEX TIMER TEST");
        const plat::HWND main = mainWindow.window;

        plat::ProcessStart how;
        how.program = fs::read_symlink("/proc/self/exe");
        how.args = {std::string("--vx-child=") + child};
        AcadProcessRecord& cad = ResetAcadProcess();
        cad.process = plat::Process::start(how);
        ASSERT_TRUE(cad.process);
        ASSERT_EQ(plat::waitForSingleObject(*cad.process, vxtest::hangLimitMs), plat::WAIT_OBJECT_0);
        ASSERT_TRUE(plat::setTimer(main, launchTimerId, launchTimerMs, LaunchTimerProc));
        LaunchTimerProc(main, plat::WM_TIMER, launchTimerId, 0);

        auto boxes = plat::readMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, "ERROR");
        EXPECT_EQ(plat::text::cp1250ToUtf8(LoadResCString(9124)), boxes[0].text);
        bool quit = false;
        plat::MSG msg{};
        while (plat::peekMessage(msg))
            quit = quit || msg.message == plat::WM_QUIT;
        EXPECT_TRUE(quit);
        CloseEventLog();
        auto entries = readEventLog(profile / "eventlog.bin");
        ASSERT_TRUE(entries);
        bool logged = false;
        for (const EventLogEntry& e : *entries)
            logged = logged || (!e.args.empty() && std::holds_alternative<std::string>(e.args[0]) &&
                                std::get<std::string>(e.args[0]) == "%0 (%1) - launch failed: %2");
        EXPECT_TRUE(logged);

        plat::killTimer(main, launchTimerId);
        ResetAcadProcess();
        deleteConfig();
    }
}

TEST(MainCreate, MainWindowIsLayeredWithAlpha190BeforeTheCadIsLookedFor) {
    vxtest::TempRuntimeRoot root;
    deleteConfig();
    theConfig = new ini_config(vxtest::writeCompanionConfig(root.path() / "bin", {"AT", false}).string());
    TestMainWindow mainWindow("VORNEX MAIN TEST");
    const plat::HWND main = mainWindow.window;
    // No installation location: the creation stops with a message after step 1.
    EXPECT_FALSE(OnMainCreate(main));
    EXPECT_EQ(plat::readMessageBoxRecords().size(), 1u);
    EXPECT_TRUE(plat::getWindowLongPtr(main, plat::GWL_EXSTYLE) & plat::WS_EX_LAYERED);
    std::uint8_t alpha = 0;
    std::uint32_t flags = 0;
    ASSERT_TRUE(plat::getLayeredWindowAttributes(main, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 190);
    EXPECT_EQ(flags, plat::LWA_ALPHA);
    deleteConfig();
}

} // namespace
