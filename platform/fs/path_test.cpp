/*
 * Checks the path functions of the platform layer: mapping to native paths, lookup without regard
 * to case, CP1250 folding, wildcards, environment references, shell folders and drives. Tests that
 * touch the disk or expect paths below the runtime root first construct a TempRuntimeRoot, which
 * has to stand before the call under test because the root is read on every call. Most tests run a
 * table of inputs through one function and print the failing input. Folding and wildcards are pure
 * text functions and need no root.
 */
#include "platform/fs/path.h"

#include "platform/fs/files.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace stdfs = std::filesystem;
using namespace plat::fs;

TEST(FsPath, MapsWindowsSpellingsBelowTheRuntimeRoot) {
    vxtest::TempRuntimeRoot root;
    const stdfs::path r = root.path();
    // The fifth case down the mapping reads: "C:\a\\b\.\c\..\d" loses the empty and "."
    // components, ".." removes "c", and a/b/d remains. For a UNC path the server and share act as
    // the root, so two ".." after them remove nothing more. "E:rel" has no current directory of
    // its own and starts at the drive folder.
    struct Case {
        const char* in;
        stdfs::path out;
    } cases[] = {
        {"C:\\Program Files\\Vornex\\config.ini", r / "drives/c/Program Files/Vornex/config.ini"},
        {"d:/Data/x.dat", r / "drives/d/Data/x.dat"},
        {"E:rel\\a", r / "drives/e/rel/a"},
        {"C:\\a\\\\b\\.\\c\\..\\d", r / "drives/c/a/b/d"},
        {"C:\\..\\..\\etc\\passwd", r / "drives/c/etc/passwd"}, // ".." stops at the drive root
        {"\\\\server\\share\\dir\\f.txt", r / "unc/server/share/dir/f.txt"},
        {"\\\\server\\share\\..\\..\\x", r / "unc/server/share/x"},
        {"\\\\?\\C:\\long\\path", r / "drives/c/long/path"},
        {"\\Windows\\win.ini", r / "drives/c/Windows/win.ini"},
        {"/usr/share\\doc", "/usr/share/doc"},
        {"Dat\\VornexLT.Dat", "Dat/VornexLT.Dat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toNative(c.in), c.out) << c.in;
}

TEST(FsPath, NamesAreUtf8OnDiskAndCp1250InTexts) {
    vxtest::TempRuntimeRoot root;
    // "Výkresy" in CP1250 becomes UTF-8 on disk and comes back unchanged.
    stdfs::path n = toNative("C:\\V\xFDkresy");
    // The single CP1250 byte FD is U+00FD, which takes the two bytes C3 BD in UTF-8.
    EXPECT_EQ(n.filename().string(), "V\xC3\xBDkresy");
    EXPECT_EQ(fromNative(n.filename()), "V\xFDkresy");
}

TEST(FsPath, ResolvesEveryComponentWithoutRegardToCase) {
    vxtest::TempRuntimeRoot root;
    stdfs::path dat = root.path() / "drives/c/Vornex/Dat";
    stdfs::create_directories(dat);
    writeNativeFileAtomic(dat / "VornexLT.Dat", "x");
    // The literal is split because a hex escape swallows every hex digit after it, and the "e" of
    // the name is one.
    writeNativeFileAtomic(dat / "\xC4\x8C"
                                "esk\xC3\xBD.ini",
                          "y"); // "Český.ini" on disk

    EXPECT_EQ(resolve("C:\\VORNEX\\DAT\\VORNEXLT.DAT"), dat / "VornexLT.Dat");
    EXPECT_EQ(resolve("c:/vornex/dat/vornexlt.dat"), dat / "VornexLT.Dat");
    // Czech capitals fold too: "ČESKÝ.INI" in CP1250.
    EXPECT_EQ(resolve("C:\\Vornex\\Dat\\\xC8"
                      "ESK\xDD.INI"),
              dat / "\xC4\x8C"
                    "esk\xC3\xBD.ini");
    // A missing tail stays as written below the part that exists.
    EXPECT_EQ(resolve("C:\\VORNEX\\DAT\\New\\File.TXT"), dat / "New/File.TXT");
    // The same works below a Linux path (the program folder is one).
    EXPECT_EQ(resolve(fromNative(root.path()) + "\\DRIVES\\C\\vornex\\DAT\\vornexlt.dat"),
              dat / "VornexLT.Dat");
}

TEST(FsPath, ExactSpellingWinsOverAnotherCase) {
    vxtest::TempRuntimeRoot root;
    stdfs::path c = root.path() / "drives/c";
    stdfs::create_directories(c);
    writeNativeFileAtomic(c / "a.txt", "lower");
    // Both files can exist side by side because names on disk are case-sensitive. "A" (0x41) sorts
    // before "a" (0x61), which decides the last lookup below.
    writeNativeFileAtomic(c / "A.txt", "upper");
    EXPECT_EQ(resolve("C:\\A.txt"), c / "A.txt");
    EXPECT_EQ(resolve("C:\\a.txt"), c / "a.txt");
    EXPECT_EQ(resolve("C:\\a.TXT"), c / "A.txt"); // no exact one: the first in byte order
}

TEST(FsPath, FoldsCp1250Letters) {
    // Letters from 0x8A fold by adding 0x10 and those from 0xC8 by adding 0x20. 0xD7 is the
    // multiplication sign and must stay, though it lies among the letters.
    EXPECT_EQ(foldCase("ABC \x8A\x8D\x8E\xC8\xD8\xCF\xD9 \xD7"), "abc \x9A\x9D\x9E\xE8\xF8\xEF\xF9 \xD7");
    EXPECT_TRUE(equalsNoCase("P\xD8\xCDLI\x8E", "p\xF8\xEDli\x9E"));
    EXPECT_FALSE(equalsNoCase("abc", "abd"));
    // Upper case is the way back, for the same letters only.
    EXPECT_EQ(upperCase("abc \x9A\x9D\x9E\xE8\xF8\xEF\xF9 \xF7 \xDF"),
              "ABC \x8A\x8D\x8E\xC8\xD8\xCF\xD9 \xF7 \xDF");
    // The counter is an int because an unsigned char would wrap to 0 and never reach 256.
    for (int b = 0; b < 256; ++b) {
        unsigned char c = static_cast<unsigned char>(b);
        EXPECT_EQ(foldChar(upperChar(c)), foldChar(c)) << b;
    }
}

TEST(FsPath, WildcardsMatchLikeFindFirst) {
    // The pairs that fail matter as much as those that match: "*.dat" must reach the end of the
    // name, so "x.data" is refused, and "*a*b*" needs its letters in that order.
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},         {"*.*", "a.b.c", true},           {"*", ".hidden", true},
        {"*.dat", "VORNEXLT.DAT", true}, {"*.dat", "x.data", false},       {"?.dat", "a.dat", true},
        {"?.dat", "ab.dat", false},      {"foo.*", "foo", true},           {"foo.*", "foobar", false},
        {"DAT*", "database.ini", true},  {"*a*b*", "xxaYYbzz", true},      {"*a*b*", "xxbYYazz", false},
        {"lib?.ini", "LIB1.INI", true},  {"exact.txt", "Exact.Txt", true}, {"exact.txt", "exact.txt2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

TEST(FsPath, ExpandsEnvironmentReferences) {
    vxtest::TempRuntimeRoot root;
    setenv("VX_TEST_VAR", "hodnota", 1);
    // With these two unset, the lookups of USERPROFILE and APPDATA below must come from the
    // shell-folder fallback and not from the user who runs the tests.
    unsetenv("APPDATA");
    unsetenv("USERPROFILE");
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"a%VX_TEST_VAR%b", "ahodnotab"},
        {"%vx_test_var%", "hodnota"}, // names compare without regard to case
        {"%NO_SUCH_VX_VAR%\\x", "%NO_SUCH_VX_VAR%\\x"},
        {"%NO_SUCH_VX_VAR%VX_TEST_VAR%", "%NO_SUCH_VX_VARhodnota"}, // the closing "%" opens the next name
        {"100%", "100%"},
        {"%%", "%%"},
        {"%USERPROFILE%\\Docs", "C:\\Users\\user\\Docs"},
        {"%APPDATA%\\Tessaro", "C:\\Users\\user\\AppData\\Roaming\\Tessaro"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandEnvironmentStrings(c.in), c.out) << c.in;
    unsetenv("VX_TEST_VAR");
}

TEST(FsPath, ShellFoldersAndDrivesLiveUnderTheRoot) {
    vxtest::TempRuntimeRoot root;
    std::string common = shellFolderPath(ShellFolder::CommonAppData);
    EXPECT_EQ(common, "C:\\ProgramData");
    EXPECT_TRUE(stdfs::is_directory(root.path() / "drives/c/ProgramData"));
    std::string temp = shellFolderPath(ShellFolder::Temp);
    EXPECT_EQ(temp.find(' '), std::string::npos); // a work folder must not contain a blank
    EXPECT_TRUE(isDirectory(temp));

    EXPECT_TRUE(freeSpace("C:\\").has_value());
    // These checks have to come before the folder is created, since the folder alone makes the
    // drive exist.
    EXPECT_FALSE(driveExists('D'));
    EXPECT_FALSE(freeSpace("D:\\").has_value());
    stdfs::create_directories(root.path() / "drives/d");
    EXPECT_TRUE(driveExists('d'));
    EXPECT_TRUE(freeSpace("D:\\").has_value());
}
