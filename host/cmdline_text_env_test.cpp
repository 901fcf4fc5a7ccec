#include "host/cmdline_text.h"

#include "host/config.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;

constexpr const char* kRegPath = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409";
const std::string kToolbars = std::string(kRegPath) + "\\Profiles\\Vornex 2D 15\\Toolbars";

// A configuration with TB_HACK on and the CAD's product key.
class ToolbarFlyouts : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    void SetUp() override {
        fs::create_directories(root.path() / "bin");
        std::ofstream(root.path() / "bin" / "config.ini")
            << "[SETTINGS]\nAcadRegPath=" << kRegPath
            << "\nVornexRegPath=Software\\Tessaro\\Vornex LT\nInstall=2D\nUseUserProfiles=0\n"
               "VornexDatPath=Tessaro\\Vornex LT\nVersion2D=15.1\nTB_HACK=1\n";
        reg::Key k;
        ASSERT_EQ(reg::Key::create(reg::Hive::LocalMachine, kRegPath, reg::keyAllAccess, k),
                  reg::errorSuccess);
        k.setString("Location", "C:\\CAD");
        k.setString("ProductName", "AutoCAD LT 2013");
        theConfig = new ini_config((root.path() / "bin" / "vornexlt").string());
        ASSERT_TRUE(reg::Key::create(reg::Hive::CurrentUser, kToolbars, reg::keyAllAccess, toolbars) ==
                    reg::errorSuccess);
    }
    void TearDown() override { deleteConfig(); }
    std::string value(const char* name) {
        std::string v;
        toolbars.getString(name, v);
        return v;
    }
    reg::Key toolbars;
};

TEST_F(ToolbarFlyouts, NoneShownShowsOneForTheStart) {
    toolbars.setString("FLYOUTS2D.TB_COPY", "hide float 10 20 3");
    toolbars.setString("VXLT.MAIN", "hide");
    toolbars.setDword("VXLT.OTHER", 1); // not a string: ignored
    EXPECT_TRUE(CheckToolbarFlyouts());
    EXPECT_EQ(value("FLYOUTS2D.TB_COPY"),
              "show float 10 20 3"); // the placement kept from the fifth character
    EXPECT_EQ(pendingToolbarText, "_-TOOLBAR\nFLYOUTS2D.TB_COPY\n_HIDE\n");
}

TEST_F(ToolbarFlyouts, OneShownLeavesEverything) {
    toolbars.setString("vxlt.Main", "Show float 1 1 1");
    EXPECT_FALSE(CheckToolbarFlyouts());
    EXPECT_EQ(value("FLYOUTS2D.TB_COPY"), "");
    EXPECT_EQ(pendingToolbarText, "");
}

TEST_F(ToolbarFlyouts, WithoutTheSettingOrTheKeyNothingHappens) {
    toolbars.deleteTree("");
    reg::Key profiles;
    reg::Key::open(reg::Hive::CurrentUser, std::string(kRegPath) + "\\Profiles\\Vornex 2D 15",
                   reg::keyAllAccess, profiles);
    profiles.deleteTree("Toolbars");
    EXPECT_FALSE(CheckToolbarFlyouts());
    EXPECT_EQ(pendingToolbarText, "");
}

} // namespace
