#include "host/user_data_merge.h"

#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class Merge : public ::testing::Test {
  protected:
    void put(const fs::path& file, const std::string& text = "x") {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    vxtest::TempRuntimeRoot root;
    fs::path c = root.path() / "common", u = root.path() / "user";
};

TEST_F(Merge, CopyListsWithCommentsFoldersAndNoOverwrite) {
    put(c / "COPY.LST", "; data\r\n  DAT\\*.dat ; the settings\r\n\r\nMenu\r\nreadme.txt\r\n");
    put(c / "DAT/a.dat", "A");
    put(c / "DAT/b.DAT", "B");
    put(c / "DAT/c.ini");
    put(c / "Menu/Sub/m.mnu", "M");
    put(c / "readme.txt", "new");
    put(u / "readme.txt", "mine");
    tscpyfiles copier;
    copier.copy(c.string(), u.string(), (c / "COPY.LST").string(), false);
    EXPECT_EQ(copier.patterns(), (std::vector<std::string>{"DAT\\*.dat", "Menu", "readme.txt"}));
    EXPECT_EQ(read(u / "DAT/a.dat"), "A");
    EXPECT_EQ(read(u / "DAT/b.DAT"), "B");
    EXPECT_FALSE(fs::exists(u / "DAT/c.ini"));
    EXPECT_EQ(read(u / "Menu/Sub/m.mnu"), "M"); // a folder entry copies the folder's whole content
    EXPECT_EQ(read(u / "readme.txt"), "mine");  // not overwritten

    // A missing list stands for "*.*"; overwriting replaces.
    copier.copy(c.string(), u.string(), (c / "none.lst").string(), true);
    EXPECT_EQ(copier.patterns(), std::vector<std::string>{"*.*"});
    EXPECT_EQ(read(u / "readme.txt"), "new");
}

TEST_F(Merge, RecordsKeepTheShortestFolders) {
    tscpyfiles copier;
    // Folders as the copier forms them: the target, a slash, each sub-folder and a slash.
    copier.recordFolder("C:\\U/DAT/");
    copier.recordFolder("c:\\u/dat/");
    copier.recordFolder("C:\\U/");      // contained in an entry: replaces it
    copier.recordFolder("C:\\U/Menu/"); // contains C:\U/ : ignored
    copier.recordFolder("D:\\Other/");
    EXPECT_EQ(copier.records(), (std::vector<std::string>{"C:\\U/", "D:\\Other/"}));
    copier.writeLog((root.path() / "log.txt").string());
    copier.writeLog((root.path() / "log.txt").string());
    EXPECT_EQ(read(root.path() / "log.txt"), "3,C:\\U/\n3,D:\\Other/\n3,C:\\U/\n3,D:\\Other/\n");
}

TEST_F(Merge, ProgressWindowShownOnlyWhenAFileIsCopied) {
    put(c / "f.txt");
    plat::WNDCLASS cls;
    cls.className = "VxProgressTest";
    cls.proc = plat::defWindowProc;
    plat::registerClass(cls);
    plat::HWND parent = plat::createWindowEx(0, "VxProgressTest", "", 0, 0, 0, 10, 10, 0);
    plat::HWND text = plat::createWindowEx(0, "VxProgressTest", "", plat::WS_CHILD, 0, 0, 5, 5, parent, 1003);
    tscpyfiles copier;
    copier.setProgressWindow(text);
    put(u / "f.txt");
    copier.copy(c.string(), u.string(), "", false); // everything present: nothing copied
    EXPECT_FALSE(plat::isWindowVisible(parent));
    fs::remove(u / "f.txt");
    copier.setProgressWindow(text);
    copier.copy(c.string(), u.string(), "", false);
    EXPECT_TRUE(plat::isWindowVisible(parent));
    EXPECT_EQ(plat::getWindowText(text), "f.txt");
    plat::destroyWindow(parent);
}

TEST_F(Merge, DeleteListsStayInsideTheirFolder) {
    put(u / "DAT/old.dat");
    put(u / "Stale/deep/x.txt");
    put(root.path() / "outside/keep.txt");
    fs::create_directory_symlink(root.path() / "outside", u / "link");
    // Links inside the folder to a read-only file and a folder outside it: the links go, what they
    // point to stays as it was.
    put(root.path() / "outside/locked.txt");
    fs::permissions(root.path() / "outside/locked.txt", fs::perms::owner_read);
    fs::create_symlink(root.path() / "outside/locked.txt", u / "DAT/locked.txt");
    fs::create_directory_symlink(root.path() / "outside", u / "Stale/outside");
    put(c / "COPY2DSP.LST", "\\DAT\\old.dat\\ \n\tStale/\n..\n../outside\n.\nC:\\outside\nlink/keep.txt\n"
                            "DAT/../..\nDAT\\locked.txt\n\n");
    fs::permissions(u / "DAT/old.dat", fs::perms::owner_read);
    tscpyfiles::deleteListed(c.string(), "COPY2DSP.LST", u.string());
    EXPECT_FALSE(fs::exists(u / "DAT/old.dat")); // read-only, removed all the same
    EXPECT_FALSE(fs::exists(u / "Stale"));
    EXPECT_TRUE(fs::exists(root.path() / "outside/keep.txt"));
    EXPECT_FALSE(fs::is_symlink(u / "DAT/locked.txt"));
    EXPECT_EQ(fs::status(root.path() / "outside/locked.txt").permissions() & fs::perms::all,
              fs::perms::owner_read);
    EXPECT_TRUE(fs::exists(u));
    // A list that cannot be opened does nothing.
    tscpyfiles::deleteListed(c.string(), "NONE.LST", u.string());
}

TEST_F(Merge, WholeMergeImportsOlderDataOnce) {
    std::string appData = plat::fs::shellFolderPath(plat::fs::ShellFolder::AppData);
    fs::path old = plat::fs::resolve(appData + "\\Tessaro\\Vornex LT 2012");
    put(old / "Dat/Library.ini", "old library");
    put(old / "Dat/user.dat", "old user data");
    put(old / "Menu/m.mnu");
    put(c / "COPY.LST", "DAT\\*.*\n");
    put(c / "DAT/Library.ini", "common library");
    put(c / "DAT/LayerMap.cfg", "common map");
    put(c / "AutoCAD/%Profile%/profile.aws", "p");
    put(c / "PlotStyles/mono.ctb", "ctb");
    put(c / "TSInstallInfo.ini", "[TSInstall]\r\nMergeOldDatUser=\\Vornex LT 2012\\\r\n");

    UserDataMergeFolders f;
    f.common = (root.path() / "Tessaro/common").string();
    fs::create_directories(root.path() / "Tessaro");
    fs::rename(c, root.path() / "Tessaro/common");
    c = root.path() / "Tessaro/common";
    f.user = u.string() + "/";
    f.roamableRoot = (root.path() / "roam").string() + "\\";
    f.profileName = "VORNEX";
    f.acadRegPath = "Software\\CAD";
    f.acadRegPathUser = "Software\\CAD";
    f.userDataPath = appData + "\\Tessaro\\VORNEX LT/Data";
    plat::reg::Key k;
    ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser, "Software\\CAD\\Profiles\\VORNEX\\General",
                                     plat::reg::keyAllAccess, k),
              plat::reg::errorSuccess);
    k.setString("PrinterStyleSheetDir", (root.path() / "plot").string() + "\\ ");
    ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser,
                                     "Software\\CAD\\Profiles\\VORNEX\\Variables", plat::reg::keyAllAccess,
                                     k),
              plat::reg::errorSuccess);
    ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser,
                                     "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                     plat::reg::keyAllAccess, k),
              plat::reg::errorSuccess);

    MergeUserData(f);
    EXPECT_EQ(read(u / "DAT/Library.ini"), "common library"); // over the imported one
    EXPECT_EQ(read(u / "DAT/LayerMap.cfg"), "common map");
    EXPECT_EQ(read(u / "DAT/user.dat"), "old user data"); // into the folder of another case
    EXPECT_FALSE(fs::exists(u / "Menu"));                 // IsMenuMerge off
    EXPECT_FALSE(fs::exists(old / "COPYDATBAK.LST"));
    EXPECT_EQ(plat::ini::readValue((u / "TSInstallInfo.ini").string(), "TSInstall", "IsDataMerge"), "0");
    EXPECT_EQ(read(root.path() / "roam/Support/Profiles/VORNEX/profile.aws"), "p");
    EXPECT_EQ(read(root.path() / "plot/mono.ctb"), "ctb");
    EXPECT_FALSE(fs::exists(c / "TmpCopyPlotStyles.lst"));

    std::string value;
    ASSERT_EQ(plat::reg::Key::open(plat::reg::Hive::CurrentUser, "Software\\CAD\\Profiles\\VORNEX\\Variables",
                                   plat::reg::keyRead, k),
              plat::reg::errorSuccess);
    ASSERT_EQ(k.getString("SECURELOAD", value), plat::reg::errorSuccess);
    EXPECT_EQ(value, "0"); // stored with its terminating zero, read without it
    ASSERT_EQ(plat::reg::Key::open(plat::reg::Hive::CurrentUser, "Software\\Tessaro\\UninstallEx",
                                   plat::reg::keyRead, k),
              plat::reg::errorSuccess);
    ASSERT_EQ(k.getString("VORNEX LT_Data", value), plat::reg::errorSuccess);
    EXPECT_EQ(value, "-r \"VORNEX LT\\Data\" -p \"VORNEX LT\\Data\" -y -b");
    std::string log = read(u / "TSUnInstall.log");
    EXPECT_NE(log.find("3,"), std::string::npos) << log;

    // The second start imports nothing again.
    fs::remove(u / "DAT/user.dat");
    MergeUserData(f);
    EXPECT_FALSE(fs::exists(u / "DAT/user.dat"));
}

} // namespace
