#include "host/library_paths.h"

#include "host/config.h"
#include "host/configured_root_testing.h"
#include "host/menuwork.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/share.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_module.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Another process that takes a lock: args root, index, flags. It writes its
// result to <root>/child.result and holds the lock until <root>/child.go exists.
VX_TEST_CHILD(libraryLockHolder) {
    fs::path root = args.at(0);
    vxtest::loadProgramConfig(root);
    int r = LockLibrary(std::atoi(args.at(1).c_str()), std::atoi(args.at(2).c_str()));
    std::ofstream(root / "child.result.tmp") << r;
    fs::rename(root / "child.result.tmp", root / "child.result");
    if (!vxtest::waitForFile(root / "child.go"))
        return 2;
    FreeLibraryShareLocks();
    deleteConfig();
    return 0;
}

class LibraryPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("VORNEX_MSGBOX_SCRIPT");
        ini = profile + "\\Dat\\Library.ini";

        plat::ResourceModule m;
        std::string text = "Knihovnu upravuje jiny uzivatel.";
        std::vector<std::byte> b(text.size());
        std::memcpy(b.data(), text.data(), text.size());
        m.add("STRING", IDS_LIBRARY_LOCKED, b);
        fs::path file = root.path() / "test.vxr";
        auto bytes = m.serialize();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        module = plat::loadResourceModule(file);
        saved = plat::setCurrentResourceModule(module);
        savedOwn = resourceModule;
        resourceModule = module;
    }
    void TearDown() override {
        FreeLibraryShareLocks();
        resourceModule = savedOwn;
        plat::setCurrentResourceModule(saved);
        plat::freeResourceModule(module);
    }
    // Configures library `index` in a new folder and gives the lock file's native path.
    fs::path library(int index, const std::string& folder) {
        EXPECT_TRUE(plat::fs::createDirectories(folder));
        EXPECT_TRUE(plat::ini::writeString(ini, "LIBRARY_PATHS", libraryKey(index), folder.c_str()));
        return plat::fs::resolve(folder) / (std::string(libraryKey(index)) + ".share");
    }
    int result(const fs::path& file) {
        int r = 0;
        std::ifstream(file) >> r;
        return r;
    }

    vxtest::ConfiguredRoot configured;
    const vxtest::TempRuntimeRoot& root = configured.root;
    const std::string& profile = configured.profile;
    std::string ini;
    plat::ResourceHandle module = nullptr, saved = nullptr, savedOwn = nullptr;
};

TEST_F(LibraryPaths, FoldersByIndex) {
    for (auto [key, value] : {std::pair{"WINDOW_LIBRARY", "C:\\Knihovny\\Okna"},
                              {"DOOR_LIBRARY", "C:\\Knihovny\\Dvere/"},
                              {"A_LIBRARY", "C:\\Knihovny\\A.mdb\\"},
                              {"S_LIBRARY", "C:\\Knihovny\\S.mdb"},
                              {"LINTEL_TEMPLATE", ""}})
        ASSERT_TRUE(plat::ini::writeString(ini, "LIBRARY_PATHS", key, value));
    const std::string dat = profile + "\\DAT";
    struct Row {
        int index;
        bool ok;
        std::string expected;
    } rows[] = {
        {0, true, "C:\\Knihovny\\Okna\\"}, // a separator appended
        {1, true, "C:\\Knihovny\\Dvere/"}, // one already there
        {9, true, "C:\\Knihovny\\A.mdb"},  // A and S lose theirs
        {10, true, "C:\\Knihovny\\S.mdb"},
        {2, false, dat},  // no key in the file
        {32, false, dat}, // an empty value
        {31, false, dat}, // an index without key
        {33, false, dat},
        {-1, false, dat},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        char buf[300];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(GetLibraryPath(r.index, buf, sizeof buf), r.ok);
        EXPECT_EQ(std::string(buf), r.expected);
    }
    // A short buffer gets at most size - 1 bytes, also when a separator is added.
    char small[8];
    std::memset(small, '#', sizeof small);
    EXPECT_TRUE(GetLibraryPath(0, small, 6));
    EXPECT_EQ(std::string(small), "C:\\Kn");
    EXPECT_EQ(small[6], '#');
    EXPECT_FALSE(GetLibraryPath(31, small, 0));
    EXPECT_EQ(small[0], 'C'); // size 0 writes nothing
}

TEST_F(LibraryPaths, NestedHoldsInOneProcess) {
    fs::path lockFile = library(0, "C:\\Knihovny\\Okna");
    EXPECT_EQ(LockLibrary(0, lockLibraryWrite), shareLockGranted);
    EXPECT_TRUE(fs::exists(lockFile));
    EXPECT_EQ(LockLibrary(0, lockLibraryWrite), shareLockGranted);
    EXPECT_EQ(LockLibrary(0, 0), shareLockGranted); // a read inside the write
    EXPECT_EQ(LockLibrary(0, lockLibraryReleaseWrite), shareLockGranted);
    EXPECT_TRUE(fs::exists(lockFile));
    // The last write goes; the reader keeps a read-mode file (made anew).
    EXPECT_EQ(LockLibrary(0, lockLibraryReleaseWrite), shareLockGranted);
    EXPECT_TRUE(fs::exists(lockFile));
    EXPECT_TRUE(plat::fs::isHeldOpen(lockFile));
    EXPECT_EQ(LockLibrary(0, lockLibraryReleaseRead), shareLockGranted);
    EXPECT_FALSE(fs::exists(lockFile));
    // Releasing what is not held does nothing.
    EXPECT_EQ(LockLibrary(0, lockLibraryReleaseRead), shareLockGranted);
    EXPECT_EQ(LockLibrary(0, lockLibraryReleaseWrite), shareLockGranted);
    EXPECT_FALSE(fs::exists(lockFile));

    // Two writes without a read: the second release deletes the file.
    EXPECT_EQ(LockLibrary(0, lockLibraryWrite), shareLockGranted);
    EXPECT_EQ(LockLibrary(0, lockLibraryWrite), shareLockGranted);
    EXPECT_EQ(LockLibrary(0, lockLibraryReleaseWrite), shareLockGranted);
    EXPECT_TRUE(fs::exists(lockFile));
    EXPECT_EQ(LockLibrary(0, lockLibraryReleaseWrite), shareLockGranted);
    EXPECT_FALSE(fs::exists(lockFile));

    // Flags 6 release every hold at once.
    EXPECT_EQ(LockLibrary(0, 0), shareLockGranted);
    EXPECT_EQ(LockLibrary(0, 0), shareLockGranted);
    EXPECT_EQ(LockLibrary(0, lockLibraryWrite), shareLockGranted);
    EXPECT_EQ(LockLibrary(0, lockLibraryReleaseRead | lockLibraryReleaseWrite), shareLockGranted);
    EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(LibraryPaths, LibrariesThatCannotBeLocked) {
    EXPECT_EQ(LockLibrary(31, 0), shareLockFailed);                // no key
    EXPECT_EQ(LockLibrary(40, lockLibraryWrite), shareLockFailed); // no key
    EXPECT_EQ(LockLibrary(2, lockLibraryWrite), shareLockFailed);  // no folder configured
    EXPECT_EQ(LockLibrary(2, lockLibraryReleaseRead), shareLockFailed);
    // A configured folder that does not exist: neither mode opens.
    ASSERT_TRUE(plat::ini::writeString(ini, "LIBRARY_PATHS", "LINTEL_LIBRARY", "C:\\Nikde\\Preklady"));
    EXPECT_EQ(LockLibrary(3, lockLibraryWrite), shareLockFailed);
    EXPECT_EQ(LockLibrary(3, 0), shareLockFailed);
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

// Another process writes: a write request here gets a read lock (2), with
// the message when asked for; reads are never refused; the lock file of the
// other process stays while it holds it, and the last holder deletes it.
TEST_F(LibraryPaths, ContendingWithAnotherProcess) {
    fs::path lockFile = library(1, "C:\\Knihovny\\Dvere");
    {
        vxtest::ChildProcess child("libraryLockHolder", {root.path().string(), "1", "1"});
        ASSERT_TRUE(vxtest::waitForFile(root.path() / "child.result"));
        EXPECT_EQ(result(root.path() / "child.result"), shareLockGranted);

        EXPECT_EQ(LockLibrary(1, lockLibraryWrite), shareLockReadOnly);
        EXPECT_TRUE(plat::readMessageBoxRecords().empty());
        // A module asks with its own resources current, none of them the companion's texts.
        plat::ResourceModule moduleTexts;
        plat::setCurrentResourceModule(&moduleTexts);
        EXPECT_EQ(LockLibrary(1, lockLibraryWrite | lockLibraryTellRefusal), shareLockReadOnly);
        plat::setCurrentResourceModule(module);
        auto boxes = plat::readMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "VORNEX");
        EXPECT_EQ(boxes[0].text, "Knihovnu upravuje jiny uzivatel.");
        EXPECT_EQ(boxes[0].icon, "INFORMATION");
        EXPECT_EQ(LockLibrary(1, 0), shareLockGranted);

        // Our last read goes while the other process still writes: the file stays.
        EXPECT_EQ(LockLibrary(1, lockLibraryReleaseRead | lockLibraryReleaseWrite), shareLockGranted);
        EXPECT_TRUE(fs::exists(lockFile));
        EXPECT_EQ(LockLibrary(1, 0), shareLockGranted);

        std::ofstream(root.path() / "child.go") << 1;
        EXPECT_EQ(child.wait(), 0);
    }
    // The writer left while we read: its release did not delete our lock file.
    EXPECT_TRUE(fs::exists(lockFile));
    EXPECT_EQ(LockLibrary(1, lockLibraryReleaseRead), shareLockGranted);
    EXPECT_FALSE(fs::exists(lockFile));

    // Now this process writes: the other one gets 2, and a reader 1.
    fs::remove(root.path() / "child.result");
    fs::remove(root.path() / "child.go");
    EXPECT_EQ(LockLibrary(1, lockLibraryWrite), shareLockGranted);
    for (const char* flags : {"1", "0"}) {
        SCOPED_TRACE(flags);
        vxtest::ChildProcess child("libraryLockHolder", {root.path().string(), "1", flags});
        ASSERT_TRUE(vxtest::waitForFile(root.path() / "child.result"));
        EXPECT_EQ(result(root.path() / "child.result"),
                  flags[0] == '1' ? shareLockReadOnly : shareLockGranted);
        std::ofstream(root.path() / "child.go") << 1;
        EXPECT_EQ(child.wait(), 0);
        fs::remove(root.path() / "child.result");
        fs::remove(root.path() / "child.go");
        EXPECT_TRUE(fs::exists(lockFile)); // we still hold it
    }
    EXPECT_EQ(LockLibrary(1, lockLibraryReleaseWrite), shareLockGranted);
    EXPECT_FALSE(fs::exists(lockFile));
}

} // namespace
