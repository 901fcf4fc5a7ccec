/*
 * Checks the start-up toolbar check and the error box against a temporary runtime root, with a
 * real configuration read from a written config.ini and a registry product key. The fixture
 * prepares both before it builds the configuration, because the constructor reads them at once and
 * throws when something required is missing. Each toolbar test then arranges values under the
 * profile's Toolbars key, runs the check, and compares the return value and the queued text. The
 * error box test reuses the fixture and reads back the records of the boxes shown.
 */
#include "host/cmdline_text.h"

#include "host/bridge.h"
#include "host/config.h"
#include "host/menuwork.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"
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
    // Declared before `toolbars`, so that key object is destroyed first and the root after it.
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
        // The last path piece is cut off by the constructor, which then looks for config.ini in
        // the "bin" folder written above.
        theConfig = new ini_config((root.path() / "bin" / "vornexlt").string());
        ASSERT_TRUE(reg::Key::create(reg::Hive::CurrentUser, kToolbars, reg::keyAllAccess, toolbars) ==
                    reg::errorSuccess);
    }
    void TearDown() override { deleteConfig(); }
    // A missing value reads as an empty text, which the tests use to see that nothing was written.
    std::string value(const char* name) {
        std::string v;
        toolbars.getString(name, v);
        return v;
    }
    reg::Key toolbars;
};

// Both text values start with "hide", so the loop runs to its end and the stored placement is
// reused: "show" plus " float 10 20 3".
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
    // Both the name and the state differ in case from what the code compares with, so this also
    // covers the case-blind matching.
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
    // TB_HACK stays 1 here; the check ends because the Toolbars key can no longer be opened.
    profiles.deleteTree("Toolbars");
    EXPECT_FALSE(CheckToolbarFlyouts());
    EXPECT_EQ(pendingToolbarText, "");
}

} // namespace

namespace {

// A module whose resources are absent hands the companion's error box an
// empty text: the box carries the companion's own text instead; a text of
// the module's own is shown as it is.
using ErrorBoxText = ToolbarFlyouts;

TEST_F(ErrorBoxText, AnEmptyTextGetsTheCompanionsOwn) {
    plat::ResourceHandle saved = resourceModule;
    resourceModule = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    ASSERT_TRUE(resourceModule);
    // Copied into a string, so the comparison does not depend on a view into the module after
    // `resourceModule` is put back.
    const std::string own(*resourceModule->text(9140));
    EXPECT_FALSE(own.empty());
    err_message("");
    err_message(" \r\n");
    err_message("Nesprávný výběr.");
    err_message(nullptr); // no box
    resourceModule = saved;
    std::vector<plat::MessageBoxRecord> boxes = plat::readMessageBoxRecords();
    // Four calls but three boxes, as the null text shows none.
    ASSERT_EQ(boxes.size(), 3u);
    // The records keep UTF-8; the literals of this program are CP1250.
    EXPECT_EQ(boxes[0].text, plat::text::cp1250ToUtf8(own));
    EXPECT_EQ(boxes[1].text, plat::text::cp1250ToUtf8(own));
    EXPECT_EQ(boxes[2].text, plat::text::cp1250ToUtf8("Nesprávný výběr."));
    for (const plat::MessageBoxRecord& b : boxes)
        EXPECT_EQ(b.icon, "ERROR");
}

} // namespace
