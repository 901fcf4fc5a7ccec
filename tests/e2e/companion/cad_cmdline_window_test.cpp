// The command-line window of the companion's HOOK thread, end to end: it
// keeps its placement and follows the CAD's minimised state. The companion's
// entry runs in the child "companion_session" (cad_link_test.cpp).

#include "host/cmdline.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/window/window.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(CadCommandLine, WindowFollowsTheCadsMinimisedState) {
    vxtest::TempRuntimeRoot root;
    // The CAD's user goes on each time the test has seen the window follow.
    std::string script = e2e::writeFile(root.path() / "user.txt", "waitfor SHOWN\nminimize\nwaitfor ICONIC\n"
                                                                  "restore\nwaitfor RESTORED\nclose\n");
    auto in = e2e::install({{"Script", script}});
    // A placement kept from an earlier run: the command-line window is shown at start.
    const std::string dat = plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) +
                            "\\Tessaro\\Vornex LT\\DAT\\VORNEXLT.DAT";
    WindowPlacement44 placement;
    placement.left = 100;
    placement.top = 100;
    placement.right = 500;
    placement.bottom = 200;
    std::int32_t visible = 1;
    ASSERT_TRUE(plat::ini::writeStruct(dat, "COMMNDLINE", "COMMNDLINEPLACEMENT",
                                       std::as_bytes(std::span(&placement, 1))));
    ASSERT_TRUE(
        plat::ini::writeStruct(dat, "COMMNDLINE", "VISIBILITY", std::as_bytes(std::span(&visible, 1))));
    const fs::path results = root.path() / "results.txt";
    e2e::SessionCadGuard cadGuard{in};
    vxtest::ChildProcess companion("companion_session", {in.companion.string(), "none", results.string()});
    auto cmdLine = [] {
        for (const auto& w : plat::enumWindows())
            if (w.className == cmdLineClassName)
                return w;
        return plat::WindowInfo{};
    };
    ASSERT_TRUE(e2e::waitUntil([&] { return cmdLine().hwnd && plat::isWindowVisible(cmdLine().hwnd); }));
    const plat::HWND w = cmdLine().hwnd;
    plat::RECT r;
    ASSERT_TRUE(plat::getWindowRect(w, r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 200);
    EXPECT_FALSE(plat::isIconic(w));
    EXPECT_TRUE(e2e::tellCad(in, "_setenv\nSHOWN\n1\n"));
    EXPECT_TRUE(e2e::waitUntil([&] { return plat::isIconic(w); })); // minimised with the CAD
    EXPECT_TRUE(e2e::tellCad(in, "_setenv\nICONIC\n1\n"));
    EXPECT_TRUE(e2e::waitUntil([&] { return !plat::isIconic(w) && plat::isWindowVisible(w); }));
    EXPECT_TRUE(e2e::tellCad(in, "_setenv\nRESTORED\n1\n"));
    EXPECT_EQ(companion.wait(), 0);
}

} // namespace
