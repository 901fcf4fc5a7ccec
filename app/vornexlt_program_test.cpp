// The installed vornexlt program: what it shows and logs when it cannot start.
#include "host/eventlog.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;

// An installed companion in the runtime root: the program and its resource
// module in a folder of their own, config.ini beside them, and AutoCAD's
// product key in the registry.
class InstalledCompanion : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(folder);
        fs::copy_file(vxtest::buildDir() / "bin" / "vornexlt", program);
        fs::copy_file(vxtest::buildDir() / "bin" / "vornexlt.vxr", folder / "vornexlt.vxr");
        fs::copy_file(vxtest::sourceDir() / "tests/fixtures/config/config.ini", folder / "config.ini");
        reg::Key k;
        ASSERT_EQ(reg::Key::create(reg::Hive::LocalMachine,
                                   "Software\\Autodesk\\AutoCAD LT\\R18\\ACADLT-8001:405",
                                   reg::keyAllAccess | reg::viewWow64_64, k),
                  reg::errorSuccess);
        k.setString("AcadLocation", "C:\\Program Files\\Autodesk\\AutoCAD LT 2013");
        k.setString("ProductName", "AutoCAD LT 2013");
    }
    int run(std::string* out) {
        return vxtest::runProgram({program.string()}, out, std::chrono::seconds(60));
    }

    vxtest::TempRuntimeRoot root;
    fs::path folder = root.path() / "Vornex LT";
    fs::path program = folder / "vornexlt";
};

TEST_F(InstalledCompanion, MissingCadInstallationIsShownAndTheLogIsClosed) {
    // The profile folder (per-user data) with the log's threshold; the CAD's key lacks its location.
    std::string profile = plat::fs::shellFolderPath(plat::fs::ShellFolder::AppData) + "\\Tessaro\\Vornex LT";
    ASSERT_TRUE(plat::fs::createDirectories(profile + "\\DAT"));
    ASSERT_TRUE(plat::ini::writeString(profile + "\\DAT\\VORNEXLT.DAT", "LOG", "SEVERITY", "3"));
    std::string out;
    EXPECT_EQ(run(&out), 3) << out; // a failed launch, told apart from a normal end
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].text,
        "Unable to find: HKEY_LOCAL_MACHINE\\Software\\Autodesk\\AutoCAD LT\\R18\\ACADLT-8001:405->Location");
    fs::path log = plat::fs::resolve(profile + "\\eventlog.bin");
    std::string error;
    auto recs = readEventLog(log, &error);
    ASSERT_TRUE(recs) << error << "\n" << out;
    // The start record, the failed launch step (an error, so logged at threshold 3) and the stop record.
    ASSERT_EQ(recs->size(), 3u);
    EXPECT_EQ((*recs)[0].code, 2u);
    EXPECT_EQ((*recs)[1].severity, 1u);
    ASSERT_EQ((*recs)[1].args.size(), 4u);
    EXPECT_EQ(
        std::get<std::string>((*recs)[1].args[3]),
        "Unable to find: HKEY_LOCAL_MACHINE\\Software\\Autodesk\\AutoCAD LT\\R18\\ACADLT-8001:405->Location");
    EXPECT_EQ((*recs)[2].code, 6u);
}

TEST_F(InstalledCompanion, ConfigurationErrorIsShownAndEndsTheProgram) {
    ASSERT_TRUE(plat::ini::writeString((folder / "config.ini").string(), "SETTINGS", "AcadRegPath", nullptr));
    std::string out;
    EXPECT_EQ(run(&out), 255); // the entry's -1
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Konfiguraci programu nelze na\xC4\x8D\xC3\xADst: " + folder.string() + "\\config.ini");
    EXPECT_EQ(boxes[0].caption, "VORNEX LT");
}

TEST_F(InstalledCompanion, MissingResourceModuleEndsTheProgramFirst) {
    fs::remove(folder / "vornexlt.vxr");
    fs::remove(folder / "config.ini");
    std::string out;
    EXPECT_EQ(run(&out), 255);
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to load resource library '" + (folder / "vornexlt.VXR").string() + "'.");
    EXPECT_EQ(boxes[0].type, unsigned(plat::MB_OK | plat::MB_ICONERROR | plat::MB_SYSTEMMODAL));
}

} // namespace
