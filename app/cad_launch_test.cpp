// The main window's creation before the CAD is found: its translucency.
#include "app/cad_launch.h"
#include "host/config.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "tests/support/companion_config.h"
#include "tests/support/temp_root.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(MainCreate, MainWindowIsLayeredWithAlpha190BeforeTheCadIsLookedFor) {
    vxtest::TempRuntimeRoot root;
    deleteConfig();
    theConfig = new ini_config(vxtest::writeCompanionConfig(root.path() / "bin", {"AT", false}).string());
    plat::WNDCLASS cls{"VORNEX MAIN TEST",
                       [](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
                           return plat::defWindowProc(h, m, w, l);
                       },
                       0};
    plat::registerClass(cls);
    const plat::HWND main =
        plat::createWindowEx(0, "VORNEX MAIN TEST", "Vornex LT", plat::WS_POPUP, 0, 0, 1, 1, 0);
    // No installation location: the creation stops with a message after step 1.
    EXPECT_FALSE(OnMainCreate(main));
    EXPECT_EQ(plat::readMessageBoxRecords().size(), 1u);
    EXPECT_TRUE(plat::getWindowLongPtr(main, plat::GWL_EXSTYLE) & plat::WS_EX_LAYERED);
    std::uint8_t alpha = 0;
    std::uint32_t flags = 0;
    ASSERT_TRUE(plat::getLayeredWindowAttributes(main, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 190);
    EXPECT_EQ(flags, plat::LWA_ALPHA);
    plat::destroyWindow(main);
    plat::unregisterClass("VORNEX MAIN TEST");
    deleteConfig();
}

} // namespace
