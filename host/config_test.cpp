/*
 * Checks how config.ini and the registry together become a configuration, and how the process-wide
 * accessors and the library preload use it. The fixture gives each test a program path in its own
 * runtime root. Typically a test copies a sample config.ini there, edits single keys, writes the
 * CAD's registry keys and then calls `load`. The file and the keys must be in place before that
 * call, because an `ini_config` reads them while it is constructed. The last two tests put a
 * configuration into the global `theConfig` and end with `deleteConfig`, so that it is null again
 * for whoever comes next.
 */
#include "host/config.h"

#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;

// Must equal the AcadRegPath in the config.ini fixture: the tests create the product key here and
// the configuration looks for it there.
constexpr const char* kLtPath = "Software\\Autodesk\\AutoCAD LT\\R18\\ACADLT-8001:405";

// A program folder in the runtime root with a copy of a config.ini fixture.
class ConfigTest : public ::testing::Test {
  protected:
    // Overwrites the file, so a second call in the same test also undoes earlier `set` edits.
    void useFixture(const char* name) {
        fs::copy_file(vxtest::sourceDir() / "tests/fixtures/config" / name, ini,
                      fs::copy_options::overwrite_existing);
    }
    // A null value removes the key from the file, which is how the tests make a setting missing.
    void set(const char* key, const char* value) {
        ASSERT_TRUE(plat::ini::writeString(ini.string(), "SETTINGS", key, value));
    }
    // AutoCAD's product key below HKLM (and the profile data below HKCU), in a view.
    void productKey(const std::string& path, const char* productName, std::uint32_t view = 0,
                    const char* location = "C:\\Program Files\\Autodesk\\AutoCAD LT 2013") {
        // Both hives are written in the same view. A null `productName` or `location` only skips
        // the write and does not erase a value left by an earlier call, so tests that need it
        // absent delete the tree first.
        reg::Key k;
        ASSERT_EQ(reg::Key::create(reg::Hive::LocalMachine, path, reg::keyAllAccess | view, k),
                  reg::errorSuccess);
        if (location)
            k.setString("AcadLocation", location);
        if (productName)
            k.setString("ProductName", productName);
        reg::Key u;
        ASSERT_EQ(reg::Key::create(reg::Hive::CurrentUser, path, reg::keyAllAccess | view, u),
                  reg::errorSuccess);
        // RoamableRootFolder is left out on purpose: tests that need it add it themselves, and the
        // others see what the configuration falls back to.
        u.setString("LocalRootFolder", "C:\\Users\\user\\AppData\\Local\\Autodesk\\R18\\enu\\");
        u.setString("AllUsersFolder", "C:\\ProgramData\\Autodesk\\R18\\enu\\");
    }
    // Builds a new object each time and lets `configFileError` through, so one test can edit the
    // file and load again.
    ini_config load() { return ini_config(program.string()); }

    // `root` has to stay the first member: `program` and `ini` are initialised from it, in
    // declaration order.
    vxtest::TempRuntimeRoot root;
    // Only the folder of this path matters. The program file itself is not created, just its
    // parent folder in `SetUp`.
    fs::path program = root.path() / "bin" / "vornexlt";
    fs::path ini = root.path() / "bin" / "config.ini";
    void SetUp() override { fs::create_directories(program.parent_path()); }
};

TEST_F(ConfigTest, SampleConfigurationForAutoCadLt2013) {
    useFixture("config.ini");
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "e" would be read as part of \xC8.
    productKey(kLtPath, "AutoCAD LT 2013 - \xC8"
                        "e\x9Atina");
    {
        // Opened without a view flag, like the keys `productKey` has just written with its default
        // view, so the value lands beside LocalRootFolder.
        reg::Key u;
        reg::Key::open(reg::Hive::CurrentUser, kLtPath, reg::keyAllAccess, u);
        u.setString("RoamableRootFolder", "C:\\Users\\user\\AppData\\Roaming\\Autodesk\\R18\\enu\\");
    }
    ini_config c = load();
    EXPECT_EQ(c.getHostKind(), hostAcadLt);
    EXPECT_EQ(c.getHostRelease(), 2013);
    EXPECT_EQ(c.getAcadDde(), "AutoCAD LT.DDE");
    EXPECT_EQ(c.getAcadWindowName1(), "AutoCAD LT");
    EXPECT_EQ(c.getAcadWindowName2(), "AutoCAD LT - ");
    EXPECT_EQ(c.getAcadWindowName3(), "AutoCAD LT 2013");
    EXPECT_EQ(c.getAcadWindowName4(), "AutoCAD LT 2013 - ");
    EXPECT_EQ(c.getAcadRegPath(), kLtPath);
    EXPECT_EQ(c.getAcadRegPathUser(), kLtPath);
    EXPECT_EQ(c.getVornexRegPath(), "Software\\Tessaro\\Vornex LT");
    EXPECT_EQ(c.getInstall(), "AT");
    // The low half holds hundredths, so version 15.1 gives 10 and not 1: 15 * 65536 + 10 = 983050.
    // In the same way 3.05 gives 5 below.
    EXPECT_EQ(c.getVersion2D(), 15u * 65536 + 10);
    EXPECT_EQ(c.getVersionTZB(), 3u * 65536 + 5);
    EXPECT_EQ(c.getProfileName(), "Vornex 2D/TZB 15");
    EXPECT_TRUE(c.getUseUserProfiles());
    EXPECT_TRUE(c.getInsertsUnitless());
    EXPECT_FALSE(c.getTbHack());
    EXPECT_EQ(c.getDdeHack(), 0);
    EXPECT_EQ(c.getOwnKeyAccess(), 0x200u);  // RegHiveVornex=0: the 32-bit view
    EXPECT_EQ(c.getAcadKeyAccess(), 0x100u); // RegHiveAutoCAD=1: the 64-bit view
    EXPECT_EQ(c.getAcadSupportPath(), "C:\\Program Files\\Autodesk\\AutoCAD LT 2013\\support");
    EXPECT_EQ(c.getAcadRoamableFolder(), "C:\\Users\\user\\AppData\\Roaming\\Autodesk\\R18\\enu\\");
    EXPECT_EQ(c.localRootFolder(), "C:\\Users\\user\\AppData\\Local\\Autodesk\\R18\\enu\\");
    EXPECT_EQ(c.allUsersFolder(), "C:\\ProgramData\\Autodesk\\R18\\enu\\");
    // The shell folders depend on the environment, so the expected text is built from them and
    // only the tail is fixed.
    EXPECT_EQ(c.getCommonDataPath(),
              plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) + "\\Tessaro\\Vornex LT");
    EXPECT_EQ(c.getUserDataPath(),
              plat::fs::shellFolderPath(plat::fs::ShellFolder::AppData) + "\\Tessaro\\Vornex LT");
    EXPECT_EQ(c.getBrenzaVersion(), "15");
    EXPECT_TRUE(c.topRows().empty());
}

// Release table, DDE names and window patterns by product key path and name.
TEST_F(ConfigTest, ReleaseTableAndDdeNames) {
    // The year follows from host kind and release number, not from the product name: R18 means
    // 2013 for LT, while R18.2 means 2012 for the full product. R16.9 is not listed and gives 2012
    // although its key says 2006. The DDE name of the full product carries the major number alone,
    // so R18.1 and R18.2 share "AutoCAD.r18.DDE".
    struct Case {
        const char* regPath;
        const char* product;
        int kind;
        int release;
        const char* dde;
    } cases[] = {
        {"Software\\Autodesk\\AutoCAD LT\\R18\\ACADLT-8001:405", "AutoCAD LT 2013", 0, 2013,
         "AutoCAD LT.DDE"},
        {"Software\\Autodesk\\AutoCAD LT\\R8\\ACLT-1:405", "AutoCAD LT 2002", 0, 2002, "AutoCAD LT.DDE"},
        {"Software\\Autodesk\\AutoCAD LT\\R19\\ACADLT-D001:405", "AutoCAD LT 2014", 0, 2014,
         "AutoCAD LT.DDE"},
        {"Software\\Autodesk\\AutoCAD LT\\R20\\ACADLT-E001:405", "AutoCAD LT 2015", 0, 2014,
         "AutoCAD LT.DDE"},
        {"Software\\Autodesk\\AutoCAD LT\\R21\\ACADLT-F001:405", "autocad lt 2016", 0, 2015,
         "AutoCAD LT.DDE"},
        {"Software\\Autodesk\\AutoCAD LT\\R22\\ACADLT-1001:405", "AutoCAD LT 2017", 0, 2012,
         "AutoCAD LT.DDE"},
        {"Software\\Autodesk\\AutoCAD\\R18.2\\ACAD-A004:405", "AutoCAD Architecture 2012", 2, 2012,
         "AutoCAD.r18.DDE"},
        {"Software\\Autodesk\\AutoCAD\\R18.1\\ACAD-9001:409", "AutoCAD 2011", 1, 2011, "AutoCAD.r18.DDE"},
        {"Software\\Autodesk\\AutoCAD\\R17.1\\ACAD-6001:409", "AutoCAD 2008", 1, 2008, "AutoCAD.r17.DDE"},
        {"Software\\Autodesk\\AutoCAD\\R19.1\\ACAD-D000:409", "Autodesk AutoCAD Civil 3D 2014", 2, 2014,
         "AutoCAD.r19.DDE"},
        {"Software\\Autodesk\\AutoCAD\\R20.0\\ACAD-E001:409", "AutoCAD MEP 2015", 2, 2015, "AutoCAD.r20.DDE"},
        {"Software\\Autodesk\\AutoCAD\\R16.9\\ACAD-1:409", "AutoCAD 2006", 1, 2012, "AutoCAD.r16.DDE"},
        {"Software\\Autodesk\\AutoCAD\\R15.0\\ACAD-1:409", "Autodesk Mechanical Desktop 6", 2, 2000,
         "AutoCAD.r15.DDE"},
    };
    useFixture("config.ini");
    set("RegHiveAutoCAD", nullptr); // no view flag
    for (const auto& t : cases) {
        SCOPED_TRACE(t.regPath);
        set("AcadRegPath", t.regPath);
        // Each row has a key path of its own, so nothing from an earlier row has to be deleted.
        productKey(t.regPath, t.product);
        ini_config c = load();
        EXPECT_EQ(c.getHostKind(), t.kind);
        EXPECT_EQ(c.getHostRelease(), t.release);
        EXPECT_EQ(c.getAcadDde(), t.dde);
        EXPECT_EQ(c.getAcadWindowName3(), "AutoCAD LT " + std::to_string(t.release));
        EXPECT_EQ(c.getAcadWindowName4(), "AutoCAD LT " + std::to_string(t.release) + " - ");
        // Up to 2002 the roamable folder is the install folder; later it falls back to the local root.
        EXPECT_EQ(c.getAcadRoamableFolder(), t.release <= 2002
                                                 ? "C:\\Program Files\\Autodesk\\AutoCAD LT 2013"
                                                 : "C:\\Users\\user\\AppData\\Local\\Autodesk\\R18\\enu\\");
    }
}

// Each name is overridden separately: titles 1 and 3 come from the file, while 2 and 4 keep their
// defaults.
TEST_F(ConfigTest, NamesFromTheFileWinOverDefaults) {
    useFixture("config.ini");
    productKey(kLtPath, "AutoCAD LT 2013");
    set("AcadDDE", "MyCad.DDE");
    set("AcadWndName_1", "Cad");
    set("AcadWndName_3", "Cad %i");
    set("ProfileName", "M\xF9j profil");
    ini_config c = load();
    EXPECT_EQ(c.getAcadDde(), "MyCad.DDE");
    EXPECT_EQ(c.getAcadWindowName1(), "Cad");
    EXPECT_EQ(c.getAcadWindowName2(), "AutoCAD LT - ");
    EXPECT_EQ(c.getAcadWindowName3(), "Cad %i"); // taken as it stands
    EXPECT_EQ(c.getAcadWindowName4(), "AutoCAD LT 2013 - ");
    EXPECT_EQ(c.getProfileName(), "M\xF9j profil");
}

TEST_F(ConfigTest, VersionPackingAndDefaultProfileNames) {
    // A version missing from the file packs to 0. The default profile name takes its number from
    // the 2D major alone, so the row with only VersionTZB ends in 0, and with neither version the
    // 2D form is used.
    struct Case {
        const char* v2d;
        const char* vtzb;
        std::uint32_t packed2d;
        const char* profile;
    } cases[] = {
        {"15.1", "3.05", 15 * 65536 + 10, "Vornex 2D/TZB 15"},
        {"15.01", nullptr, 15 * 65536 + 1, "Vornex 2D 15"},
        {"14.999", nullptr, 14 * 65536 + 99, "Vornex 2D 14"}, // 999.5 -> 999 / 10
        {nullptr, "3", 0, "Vornex TZB 0"},
        {nullptr, nullptr, 0, "Vornex 2D 0"},
    };
    useFixture("config.ini");
    // Written once, since the loop changes only the file. The view has to match RegHiveAutoCAD=1
    // in the fixture.
    productKey(kLtPath, "AutoCAD LT 2013", reg::viewWow64_64);
    for (const auto& t : cases) {
        SCOPED_TRACE(t.profile);
        set("Version2D", t.v2d);
        set("VersionTZB", t.vtzb);
        ini_config c = load();
        EXPECT_EQ(c.getVersion2D(), t.packed2d);
        EXPECT_EQ(c.getProfileName(), t.profile);
    }
    // The fraction is rounded to thousandths before it is cut to hundredths: 0.1 becomes 100.5,
    // then 100, then 10. As 15.1 is stored slightly below its decimal value, plain truncation
    // would give 99 and then 9.
    EXPECT_EQ(packVersion(15.1), 15u * 65536 + 10);
}

// AutoCAD's keys are opened in the view of RegHiveAutoCAD: a key kept in the
// other view is not found.
TEST_F(ConfigTest, RegistryViews) {
    // `fixtureView` is where the key is written and `flag` what the configuration should open it
    // with. The value "2" stands for no flag at all.
    struct Case {
        const char* regHive;
        std::uint32_t fixtureView;
        std::uint32_t flag;
        bool found;
    } cases[] = {
        {"0", reg::viewWow64_32, 0x200, true},  {"1", reg::viewWow64_64, 0x100, true},  {"2", 0, 0, true},
        {"0", reg::viewWow64_64, 0x200, false}, {"1", reg::viewWow64_32, 0x100, false},
    };
    useFixture("config.ini");
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.regHive) + " view " + std::to_string(t.fixtureView));
        reg::Key hklm;
        reg::Key::open(reg::Hive::LocalMachine, "", reg::keyAllAccess, hklm);
        // Clears the keys of both views. Otherwise the fourth row would find the 32-bit key
        // written by the first and would not fail.
        hklm.deleteTree("Software");
        productKey(kLtPath, "AutoCAD LT 2013", t.fixtureView);
        set("RegHiveAutoCAD", t.regHive);
        set("RegHiveVornex", t.regHive);
        if (t.found) {
            ini_config c = load();
            EXPECT_EQ(c.getAcadKeyAccess(), t.flag);
            EXPECT_EQ(c.getOwnKeyAccess(), t.flag);
        } else {
            // The failure comes from the product key in HKLM; the configuration does not go on to
            // try the other view.
            EXPECT_THROW(load(), configFileError);
        }
    }
}

// Removes one required value per row, either from the file (`key`) or from the product key (a null
// name or location), and checks which cause is reported.
TEST_F(ConfigTest, MissingRequiredValuesFail) {
    struct Case {
        const char* key;         // removed from the sample
        const char* productName; // in the registry
        const char* location;
    } cases[] = {
        {"AcadRegPath", "AutoCAD LT 2013", "C:\\Acad"},
        {"VornexRegPath", "AutoCAD LT 2013", "C:\\Acad"},
        {"Install", "AutoCAD LT 2013", "C:\\Acad"},
        {"UseUserProfiles", "AutoCAD LT 2013", "C:\\Acad"},
        {"VornexDatPath", "AutoCAD LT 2013", "C:\\Acad"},
        {nullptr, nullptr, "C:\\Acad"},        // no ProductName
        {nullptr, "AutoCAD LT 2013", nullptr}, // neither AcadLocation nor Location
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.key ? t.key : t.productName ? "Location" : "ProductName");
        reg::Key hklm;
        reg::Key::open(reg::Hive::LocalMachine, "", reg::keyAllAccess, hklm);
        // `productKey` does not erase values, so without this a name or location from the previous
        // row would hide the missing one.
        hklm.deleteTree("Software");
        // Brings back the setting that the previous row removed, so that exactly one value is
        // missing.
        useFixture("config.ini");
        productKey(kLtPath, t.productName, reg::viewWow64_64, t.location);
        if (t.key)
            set(t.key, nullptr);
        // A try block instead of EXPECT_THROW, because the fields of the exception are checked
        // too.
        try {
            load();
            ADD_FAILURE() << "no error";
        } catch (const configFileError& e) {
            // What config.ini lacks is its own fault; a product key that lacks a value is the registry's.
            if (t.key) {
                EXPECT_EQ(e.cause(), configFileError::generic);
            } else {
                EXPECT_EQ(e.cause(), configFileError::registry);
                // The reported key starts with the full hive name, followed by the path as
                // config.ini gives it.
                EXPECT_EQ(e.registryKey(), std::string("HKEY_LOCAL_MACHINE\\") + kLtPath);
            }
            EXPECT_EQ(e.path(), program.parent_path().string() + "\\config.ini");
        }
    }
    // "Location" serves when "AcadLocation" is missing.
    useFixture("config.ini");
    // Reuses the key left by the last row, which has a ProductName but no AcadLocation. That row
    // must therefore stay last in the table.
    reg::Key k;
    reg::Key::open(reg::Hive::LocalMachine, kLtPath, reg::keyAllAccess | reg::viewWow64_64, k);
    k.setString("Location", "D:\\LT");
    EXPECT_EQ(load().getAcadSupportPath(), "D:\\LT\\support");
}

TEST_F(ConfigTest, MissingFileAndProgramWithoutFolder) {
    try {
        // An absent file is not reported as `fileNotFound`: it reads like an empty one, so the
        // first required key fails with `generic`.
        load(); // no config.ini: required keys are missing
        ADD_FAILURE();
    } catch (const configFileError& e) {
        EXPECT_EQ(e.cause(), configFileError::generic);
    }
    try {
        // A bare name has no folder part, so there is no place to look for config.ini; this is the
        // case that gives `fileNotFound`.
        ini_config c("vornexlt");
        ADD_FAILURE();
    } catch (const configFileError& e) {
        EXPECT_EQ(e.cause(), configFileError::fileNotFound);
    }
}

TEST_F(ConfigTest, SolvanePlatformAndToolbarRows) {
    useFixture("solvane.ini");
    ini_config c = load(); // no registry needed
    EXPECT_EQ(c.getHostKind(), hostSolvane);
    EXPECT_EQ(c.getHostRelease(), 2013);
    EXPECT_EQ(c.getAcadRegPathUser(), "Software\\SOLVANE\\2013\\User");
    // The AutoCAD DDE name, window titles and support path stay empty on this platform instead of
    // taking the AutoCAD defaults.
    EXPECT_EQ(c.getAcadDde(), "");
    EXPECT_EQ(c.getAcadWindowName1(), "");
    EXPECT_EQ(c.getAcadWindowName4(), "");
    EXPECT_EQ(c.getAcadSupportPath(), "");
    EXPECT_EQ(c.getProfileName(), "Vornex 2D 15");
    EXPECT_EQ(c.getVersion2D(), 15u * 65536 + 1);
    EXPECT_FALSE(c.getUseUserProfiles());
    EXPECT_EQ(c.profileNameToolbar(), "VornexTB");
    // The top list stops at the first gap; the left list only skips it.
    EXPECT_EQ(c.topRows(), (std::vector<std::string>{"Vornex", "K\xF3ty"}));
    EXPECT_EQ(c.rightRows(), (std::vector<std::string>{"Popisy"}));
    // L2 is missing from the list, yet L3 is still read.
    EXPECT_EQ(c.leftRows(), (std::vector<std::string>{"L0", "L1", "L3"}));

    set("AcadRegPath", "Software\\Solvane\\2012");
    // The year is taken from the registry path, and the platform name in it may be in mixed case.
    EXPECT_EQ(load().getHostRelease(), 2012);
    set("AcadRegPathUser", nullptr);
    // AcadRegPathUser is required here. The load just before succeeded, so its removal alone
    // causes the failure.
    EXPECT_THROW(load(), configFileError);
}

TEST_F(ConfigTest, ProcessWideAccessorsUseTheOneConfiguration) {
    useFixture("config.ini");
    productKey(kLtPath, "AutoCAD LT 2013", reg::viewWow64_64);
    reg::Key u;
    reg::Key::open(reg::Hive::CurrentUser, kLtPath, reg::keyAllAccess | reg::viewWow64_64, u);
    // Ends in two different separators, and both must go before "\Support" is appended:
    // "C:\Roam\/" becomes "C:\Roam".
    u.setString("RoamableRootFolder", "C:\\Roam\\/");
    ASSERT_EQ(theConfig, nullptr);
    // Set directly because `ensureConfig` would create the configuration from the running
    // program's folder, not from the fixture's. Once the pointer is set, the accessors use this
    // object, and `deleteConfig` frees it.
    theConfig = new ini_config(program.string());
    EXPECT_EQ(ConfigHostRelease(), 2013);
    EXPECT_EQ(ConfigHostKind(), hostAcadLt);
    EXPECT_EQ(ConfigAcadKeyAccess(), 0x100u);
    EXPECT_EQ(ConfigOwnKeyAccess(), 0x200u);
    EXPECT_TRUE(ConfigInsertsUnitless());
    EXPECT_EQ(ConfigAcadSupportPath(), "C:\\Program Files\\Autodesk\\AutoCAD LT 2013\\support");
    EXPECT_EQ(ConfigAcadProfilesFolder(), "C:\\Roam\\Support\\Profiles");
    EXPECT_EQ(ConfigAcadUserSupportFolder(), "C:\\Roam\\Support");
    deleteConfig();
    EXPECT_EQ(theConfig, nullptr);
}

// Three loadable libraries (copies of a test library) under the names the preload looks for.
TEST_F(ConfigTest, PreloadKeepsTheGeometryLibrariesOfTheSharedFolderLoaded) {
    useFixture("config.ini");
    productKey(kLtPath, "AutoCAD LT 2013", reg::viewWow64_64);
    theConfig = new ini_config(program.string());
    const fs::path library = vxtest::buildDir() / "bin" / "vx_fake_arx_host.so";
    ASSERT_TRUE(fs::exists(library));
    // The configuration and shell folders use Windows-style paths; `resolve` turns them into paths
    // that the file calls here can use.
    const fs::path shared = plat::fs::resolve(
        plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonProgramFiles) + "\\Tessaro Shared\\Brenza");
    const fs::path install = plat::fs::resolve(theConfig->acadInstallFolder());
    const fs::path own = plat::fs::resolve(theConfig->programFolder());
    // The Brenza pair is placed in both folders, so the test shows which one is preferred and not
    // merely that a library was found.
    for (const fs::path& folder : {shared, own}) {
        fs::create_directories(folder);
        fs::copy_file(library, folder / "BrenzaROOT_15_11x64.dll", fs::copy_options::overwrite_existing);
        fs::copy_file(library, folder / "BrenzaGE_15_11x64.dll", fs::copy_options::overwrite_existing);
    }
    fs::create_directories(install);
    fs::copy_file(library, install / "AcGe20.dll", fs::copy_options::overwrite_existing);
    // None may be loaded beforehand, or the checks after the preload would prove nothing. As the
    // libraries stay loaded, this test can pass only once per process.
    for (const char* name : {"BrenzaROOT_15_11x64.dll", "BrenzaGE_15_11x64.dll", "AcGe20.dll"})
        ASSERT_EQ(plat::findModule(name), nullptr) << name;

    PreloadBrenzaDlls();
    // Loaded for the rest of the process: the Brenza pair from the shared
    // folder (its geometry library exists there), AcGe from the CAD's folder.
    struct Expected {
        const char* name;
        fs::path folder;
    } expected[] = {
        {"BrenzaROOT_15_11x64.dll", shared}, {"BrenzaGE_15_11x64.dll", shared}, {"AcGe20.dll", install}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        plat::ModuleHandle m = plat::findModule(e.name);
        ASSERT_NE(m, nullptr);
        // Compares real files, since the copies in the two folders share their names; `canonical`
        // removes differences in spelling and links.
        EXPECT_EQ(fs::canonical(plat::modulePath(m)), fs::canonical(e.folder / e.name));
    }
    deleteConfig();
}

} // namespace
