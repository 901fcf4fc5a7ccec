/*
 * Checks the file operations, the atomic writer, the folder search and the share modes against
 * real files. Each test starts with a TempRuntimeRoot and then uses two kinds of name: Windows
 * paths, which the calls look up without regard to case, and native paths from resolve or
 * root.path(), which stat, chmod and listFolder need. Two child bodies, killedWriter and
 * holdWriteLock, run as processes of their own, because a writer killed halfway and a lock held by
 * another process cannot be staged inside the test's process. Where errno matters it is read right
 * after the refused call, before another call can change it.
 */
#include "platform/fs/files.h"

#include "platform/fs/path.h"
#include "platform/fs/share.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace stdfs = std::filesystem;
using namespace plat::fs;

namespace {

// The iterator promises no order, so the names are sorted to compare with a literal list. Dot
// files are listed too, which is how a temporary file left behind shows up.
std::vector<std::string> listFolder(const stdfs::path& p) {
    std::vector<std::string> out;
    for (auto& e : stdfs::directory_iterator(p))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(FsFiles, AtomicWriteReplacesWholeAndKeepsMode) {
    vxtest::TempRuntimeRoot root;
    ASSERT_TRUE(createDirectories("C:\\Data"));
    ASSERT_TRUE(writeFileAtomic("C:\\Data\\a.ini", "old"));
    // resolve finds the entry as it is spelled on disk, so n ends in a.ini although A.INI is asked
    // for.
    stdfs::path n = resolve("C:\\data\\A.INI");
    ::chmod(n.c_str(), 0600);
    ASSERT_TRUE(writeFileAtomic("C:\\DATA\\a.ini", "new content"));
    EXPECT_EQ(readFile("c:\\data\\a.ini").value_or(""), "new content");
    struct stat st;
    ASSERT_EQ(::stat(n.c_str(), &st), 0);
    // 0600 was set by hand above because a new file would hardly get it: under umask 022, for
    // example, it would have 0644. Finding 0600 again shows that the mode was carried over to the
    // replacing file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(listFolder(n.parent_path()), std::vector<std::string>{"a.ini"}); // no temporary left

    {
        // The inner block ends before the checks because the destructor is what removes the
        // uncommitted temporary file.
        AtomicFile f;
        ASSERT_TRUE(f.open(n));
        ASSERT_TRUE(f.write(std::string_view("half")));
        // abandoned without commit: the old file stays whole
    }
    EXPECT_EQ(readFile("C:\\Data\\a.ini").value_or(""), "new content");
    EXPECT_EQ(listFolder(n.parent_path()), std::vector<std::string>{"a.ini"});

    {
        // Not synced first (a work file), yet replaced whole the same way.
        AtomicFile f;
        f.setDurable(false);
        ASSERT_TRUE(f.open(n));
        ASSERT_TRUE(f.write(std::string_view("work")));
        // The bytes written so far are in the temporary file, so a reader of the target sees the
        // old content until commit renames.
        EXPECT_EQ(readFile("C:\\Data\\a.ini").value_or(""), "new content");
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(readFile("C:\\Data\\a.ini").value_or(""), "work");
    EXPECT_EQ(listFolder(n.parent_path()), std::vector<std::string>{"a.ini"});

    EXPECT_FALSE(writeFileAtomic("C:\\NoSuchFolder\\x.ini", "x")); // the folder must exist
}

TEST(FsFiles, AtomicWriteGivesANewFileThePlainCreateMode) {
    vxtest::TempRuntimeRoot root;
    // The umask belongs to the whole process, so the old one is kept here and put back after the
    // loop.
    const mode_t old = ::umask(0);
    // The expected mode is 0666 with the umask's bits cleared: for 027 the group loses write and
    // the others lose everything, which leaves 0640.
    struct Case {
        mode_t umask;
        mode_t mode;
    } cases[] = {{0, 0666}, {022, 0644}, {027, 0640}, {077, 0600}};
    for (const auto& c : cases) {
        // to_string prints decimal, so umask 022 gives new-18 and 077 gives new-63. A separate
        // name per case makes the first write create a file rather than replace one.
        stdfs::path f = root.path() / ("new-" + std::to_string(c.umask));
        ::umask(c.umask);
        ASSERT_TRUE(writeNativeFileAtomic(f, "x"));
        struct stat st;
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << "umask " << c.umask;
        // A replaced file keeps what it had, whatever the umask.
        ::chmod(f.c_str(), 0604);
        // No umask in the table turns 0666 into 0604, so this mode can only come from the file
        // being replaced.
        ASSERT_TRUE(writeNativeFileAtomic(f, "y"));
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u);
    }
    ::umask(old);
}

// Takes the native target path as its one argument. SIGKILL cannot be caught, so no destructor
// runs and the temporary file stays. Exit code 1 means the file could not be opened or written, 2
// that the signal did not end the process.
VX_TEST_CHILD(killedWriter) {
    AtomicFile f;
    if (!f.open(args.at(0)) || !f.write(std::string_view("torn")))
        return 1;
    ::raise(SIGKILL); // killed mid-write: the temporary file stays behind
    return 2;
}

TEST(FsFiles, TheNextWriterRemovesWhatAKilledWriterLeftButNotALiveWritersFile) {
    vxtest::TempRuntimeRoot root;
    const stdfs::path target = root.path() / "plan.dxf";
    const stdfs::path other = root.path() / "other.dxf";
    for (const auto& t : {target, other}) {
        vxtest::ChildProcess child("killedWriter", {t.string()});
        // Death by a signal is expected as 128 plus its number, 137 for SIGKILL, which cannot be
        // confused with the child's own codes 1 and 2.
        ASSERT_EQ(child.wait(), 128 + SIGKILL);
    }
    // Neither target exists yet, since no rename took place. Two names also show that the writer
    // of other.dxf left the leftover of plan.dxf alone.
    ASSERT_EQ(listFolder(root.path()).size(), 2u); // one temporary file each

    AtomicFile live; // another writer of the same file, still at work
    // This open already clears the killed writer's file of plan.dxf. The one-shot write below then
    // has to pass over the temporary file that live holds locked.
    ASSERT_TRUE(live.open(target));
    ASSERT_TRUE(live.write(std::string_view("live")));
    ASSERT_TRUE(writeNativeFileAtomic(target, "whole"));
    auto names = listFolder(root.path());
    // The three names are plan.dxf itself, the temporary file of live and the leftover of
    // other.dxf.
    ASSERT_EQ(names.size(), 3u) << "the killed writer's file of plan.dxf is gone, the live one's stays";
    EXPECT_EQ(std::count(names.begin(), names.end(), "plan.dxf"), 1);
    EXPECT_EQ(
        std::count_if(names.begin(), names.end(), [](auto& n) { return n.starts_with(".other.dxf.tmp-"); }),
        1); // another file's leftover is that writer's business
    // The rename of live comes last, so its content replaces the "whole" that was written in
    // between.
    ASSERT_TRUE(live.commit());
    EXPECT_EQ(readNativeFile(target).value_or(""), "live");
}

TEST(FsFiles, WholeFileReadRefusesAFifoWithoutWaiting) {
    vxtest::TempRuntimeRoot root;
    const stdfs::path fifo = root.path() / "pipe";
    // Nobody opens the other end, so a plain blocking open for reading would wait for ever here. A
    // reader that lost its check would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(readNativeFile(fifo).has_value());
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(readNativeFile(root.path()).has_value()); // a folder
    EXPECT_FALSE(readNativeFile(root.path() / "missing").has_value());
    EXPECT_EQ(errno, ENOENT);
}

TEST(FsFiles, CopyMoveAndDeleteFollowWindowsRules) {
    vxtest::TempRuntimeRoot root;
    ASSERT_TRUE(createDirectories("C:\\T"));
    ASSERT_TRUE(writeFileAtomic("C:\\T\\src.txt", "abc"));
    ASSERT_TRUE(writeFileAtomic("C:\\T\\dst.txt", "keep"));

    EXPECT_FALSE(copyFile("C:\\T\\SRC.TXT", "C:\\T\\dst.txt", true));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile("C:\\T\\dst.txt").value_or(""), "keep");
    EXPECT_TRUE(
        copyFile("C:\\T\\SRC.TXT", "C:\\T\\DST.TXT", false)); // replaces the existing file in its case
    EXPECT_EQ(readFile("C:\\T\\dst.txt").value_or(""), "abc");
    EXPECT_FALSE(copyFile("C:\\T\\missing", "C:\\T\\x", false));
    ASSERT_TRUE(setReadOnly("C:\\T\\dst.txt", true));
    // On Linux a rename over a file asks for write permission on the folder, not on the file. The
    // refusal of a read-only target, here and in the move below, therefore has to be the library's
    // own check.
    EXPECT_FALSE(copyFile("C:\\T\\src.txt", "C:\\T\\dst.txt", false));
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(moveFile("C:\\T\\src.txt", "C:\\T\\dst.txt", true));
    ASSERT_TRUE(setReadOnly("C:\\T\\dst.txt", false));

    // The target is writable again, so this refusal comes from replaceExisting being false.
    EXPECT_FALSE(moveFile("C:\\T\\src.txt", "C:\\T\\dst.txt", false));
    EXPECT_TRUE(moveFile("C:\\T\\src.txt", "C:\\T\\moved.txt", false));
    EXPECT_FALSE(exists("C:\\T\\src.txt"));

    ASSERT_TRUE(setReadOnly("C:\\T\\moved.txt", true));
    // Unlinking also depends on the folder's permissions alone, so EACCES for a read-only file is
    // again the Windows rule applied by the library.
    EXPECT_FALSE(deleteFile("C:\\T\\moved.txt"));
    EXPECT_EQ(errno, EACCES);
    ASSERT_TRUE(setReadOnly("C:\\T\\moved.txt", false));
    EXPECT_TRUE(deleteFile("C:\\T\\MOVED.TXT"));
    EXPECT_FALSE(deleteFile("C:\\T"));              // a folder is not a file
    // dst.txt is still inside; once it is deleted the same folder can be removed.
    EXPECT_TRUE(removeDirectory("C:\\T") == false); // not empty yet
    EXPECT_TRUE(deleteFile("C:\\T\\dst.txt"));
    EXPECT_TRUE(removeDirectory("c:\\t"));
}

TEST(FsFiles, ReadOnlyAttributeOfALinkIsNotTheTargets) {
    vxtest::TempRuntimeRoot root;
    ASSERT_TRUE(createDirectories("C:\\T"));
    ASSERT_TRUE(writeFileAtomic("C:\\T\\locked.txt", "x"));
    ASSERT_TRUE(setReadOnly("C:\\T\\locked.txt", true));
    stdfs::create_symlink(resolve("C:\\T\\locked.txt"), resolve("C:\\T") / "link.txt");
    // The call succeeds without changing anything. A plain chmod on the link's path would follow
    // it and make locked.txt writable, which the stat below would show.
    EXPECT_TRUE(setReadOnly("C:\\T\\link.txt", false));
    struct stat st;
    ASSERT_EQ(::stat(resolve("C:\\T\\locked.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    EXPECT_TRUE(deleteFile("C:\\T\\link.txt")); // the link goes, the file stays
    EXPECT_TRUE(exists("C:\\T\\locked.txt"));
    EXPECT_FALSE(setReadOnly("C:\\T\\missing.txt", false));
}

// Reading is refused by the permission bits as an access list refuses it, for
// root too: the entry itself, or a folder above it that cannot be searched.
TEST(FsFiles, ReadDeniedJudgesThePermissionBitsForEveryUser) {
    vxtest::TempRuntimeRoot root;
    // file is the mode of z.sqlite, folder that of Db around it and upper that of Up above both.
    struct Case {
        const char* what;
        mode_t file, folder, upper;
        bool denied;
    };
    // The test creates the entries itself, so the owner's digit decides. Folder mode 0644 gives
    // the owner read and write but no search, so nothing inside can be reached; 0311 gives write
    // and search, which is enough to reach a file whose name is known.
    const Case cases[] = {
        {"readable", 0644, 0755, 0755, false},
        {"only the owner reads", 0400, 0700, 0700, false},
        {"write only", 0200, 0755, 0755, true},
        {"no bits", 0000, 0755, 0755, true},
        {"folder lists but cannot be entered", 0644, 0644, 0755, true},
        {"folder entered but not listed", 0644, 0311, 0755, false},
        {"a folder above cannot be searched", 0644, 0755, 0600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(createDirectories("C:\\Up\\Db"));
        ASSERT_TRUE(writeFileAtomic("C:\\Up\\Db\\z.sqlite", "x"));
        // The native paths are worked out while all the folders can still be searched.
        const stdfs::path up = resolve("C:\\Up"), folder = up / "Db", file = folder / "z.sqlite";
        // The modes are set from the inside out, because an ordinary user can no longer reach the
        // file once a folder above it has lost its search bit.
        ASSERT_EQ(::chmod(file.c_str(), c.file), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        ASSERT_EQ(::chmod(up.c_str(), c.upper), 0);
        EXPECT_EQ(readDenied("C:\\Up\\Db\\z.sqlite"), c.denied);
        EXPECT_EQ(readDeniedNative(file), c.denied);
        EXPECT_FALSE(readDenied("C:\\Nowhere\\z.sqlite"));
        ::chmod(up.c_str(), 0755);
        ::chmod(folder.c_str(), 0755);
        // Removal has to list and enter both folders, so their modes are restored first, the upper
        // one before the one inside it.
        stdfs::remove_all(up);
    }
    // The folder itself: listing and entering are both needed.
    ASSERT_TRUE(createDirectories("C:\\Shut"));
    // 0300 leaves the owner write and search but no read. That would do for a folder on the way to
    // a file, but not when the folder itself is the entry asked about.
    ASSERT_EQ(::chmod(resolve("C:\\Shut").c_str(), 0300), 0);
    EXPECT_TRUE(readDenied("C:\\Shut"));
    ::chmod(resolve("C:\\Shut").c_str(), 0755);
}

TEST(FsFiles, FinderMatchesMaskWithoutRegardToCase) {
    vxtest::TempRuntimeRoot root;
    ASSERT_TRUE(createDirectories("C:\\Lib\\Sub"));
    for (const char* n : {"b.DAT", "a.dat", "c.txt", "README", "x.dat.bak"})
        ASSERT_TRUE(writeFileAtomic(std::string("C:\\Lib\\") + n, "12345"));

    // Runs a whole search and marks folders with a trailing "/", so that one list shows order,
    // spelling and kind.
    auto names = [](const char* pattern) {
        std::vector<std::string> out;
        FileFinder f(pattern);
        FindData d;
        for (bool ok = f.first(d); ok; ok = f.next(d))
            out.push_back(d.name + (d.directory ? "/" : ""));
        return out;
    };
    // x.dat.bak contains .dat but does not end in it, so the mask leaves it out.
    EXPECT_EQ(names("C:\\LIB\\*.dat"), (std::vector<std::string>{"a.dat", "b.DAT"}));
    // "*.*" also takes names without a dot, such as README and Sub. Capitals have lower byte
    // values than small letters, so these two come first.
    EXPECT_EQ(names("c:/lib/*.*"),
              (std::vector<std::string>{"README", "Sub/", "a.dat", "b.DAT", "c.txt", "x.dat.bak"}));
    EXPECT_EQ(names("C:\\Lib\\readme"), (std::vector<std::string>{"README"}));
    EXPECT_TRUE(names("C:\\Lib\\*.xyz").empty());
    EXPECT_TRUE(names("C:\\NoSuch\\*.*").empty());
    // The part after the last backslash is empty, and an empty mask matches nothing even though
    // the folder has entries.
    EXPECT_TRUE(names("C:\\Lib\\").empty());

    FileFinder f("C:\\Lib\\a.*");
    FindData d;
    ASSERT_TRUE(f.first(d));
    EXPECT_EQ(d.size, 5u);
    EXPECT_FALSE(d.directory);
    EXPECT_FALSE(f.next(d));
}

// Share modes: (held access, held share) then (new access, new share) -> opens?
TEST(FsShare, ModesConflictLikeWindowsInsideOneProcess) {
    vxtest::TempRuntimeRoot root;
    ASSERT_TRUE(createDirectories("C:\\L"));
    // An open succeeds only if the new access is within the held share and the held access is
    // within the new share. In the last row the new read is allowed by the holder, but the new
    // share does not admit the holder's write access, so it is refused.
    struct Case {
        unsigned heldAccess, heldShare, newAccess, newShare;
        bool opens;
    } cases[] = {
        // The library lock modes: write = write access sharing read; read = read access sharing both.
        {accessWrite, shareRead, accessWrite, shareRead, false},
        {accessWrite, shareRead, accessRead, shareRead | shareWrite, true},
        {accessRead, shareRead | shareWrite, accessWrite, shareRead, true},
        {accessRead, shareRead | shareWrite, accessRead, shareRead | shareWrite, true},
        // Denials seen from both sides.
        {accessRead, 0, accessRead, shareRead | shareWrite, false},
        {accessRead, shareRead | shareWrite, accessRead, 0, false},
        {accessRead, shareRead, accessRead, shareRead, true},
        {accessRead | accessWrite, shareRead | shareWrite, accessRead, shareRead, false},
    };
    for (const auto& c : cases) {
        // Both are declared inside the loop so that a case starts with no holder left over from
        // the one before.
        ShareFile a, b;
        ASSERT_TRUE(a.open("C:\\L\\x.share", c.heldAccess, c.heldShare));
        // The other spelling has to lead to the same file, or no conflict would be seen.
        bool opened = b.open("C:\\L\\X.SHARE", c.newAccess, c.newShare);
        EXPECT_EQ(opened, c.opens) << c.heldAccess << "/" << c.heldShare << " then " << c.newAccess << "/"
                                   << c.newShare;
        if (!opened) {
            EXPECT_EQ(errno, EBUSY);
        }
    }
    // Once the holder closes, the same open succeeds.
    ShareFile a, b;
    ASSERT_TRUE(a.open("C:\\L\\x.share", accessWrite, shareRead));
    EXPECT_FALSE(b.open("C:\\L\\x.share", accessWrite, shareRead));
    a.close();
    EXPECT_TRUE(b.open("C:\\L\\x.share", accessWrite, shareRead));
}

TEST(FsShare, DeleteIsRefusedWhileAnotherHolderHasTheFile) {
    vxtest::TempRuntimeRoot root;
    ASSERT_TRUE(createDirectories("C:\\L"));
    ShareFile reader, writer;
    ASSERT_TRUE(reader.open("C:\\L\\k.share", accessRead, shareRead | shareWrite));
    ASSERT_TRUE(writer.open("C:\\L\\k.share", accessWrite, shareRead));
    EXPECT_FALSE(deleteFile("C:\\L\\k.share"));
    EXPECT_EQ(errno, EBUSY);
    // Although it returns false, the call gives up the writer's own hold; otherwise the reader's
    // closeAndDelete below would be refused too.
    EXPECT_FALSE(writer.closeAndDelete()); // the reader still holds it
    EXPECT_TRUE(exists("C:\\L\\k.share"));
    EXPECT_TRUE(reader.closeAndDelete());
    EXPECT_FALSE(exists("C:\\L\\k.share"));
}

VX_TEST_CHILD(holdWriteLock) {
    // args: lock file (native), ready file, release file
    plat::fs::ShareFile f;
    if (!f.openNative(args.at(0), plat::fs::accessWrite, plat::fs::shareRead))
        return 2;
    // Written only after the lock is taken, so the parent can take this file's appearance as proof
    // that the lock is held.
    plat::fs::writeNativeFileAtomic(args.at(1), "ready");
    return vxtest::waitForFile(args.at(2)) ? 0 : 3;
}

TEST(FsShare, WriteLockOfAnotherProcessRefusesOnlyWriters) {
    vxtest::TempRuntimeRoot root;
    ASSERT_TRUE(createDirectories("C:\\L"));
    stdfs::path lock = resolve("C:\\L\\lib.share");
    stdfs::path ready = root.path() / "ready", release = root.path() / "release";
    vxtest::ChildProcess child("holdWriteLock", {lock.string(), ready.string(), release.string()});
    // Without this wait the parent could open the file before the child and take the lock itself.
    ASSERT_TRUE(vxtest::waitForFile(ready));

    ShareFile w, r;
    EXPECT_FALSE(w.open("C:\\L\\LIB.SHARE", accessWrite, shareRead));
    EXPECT_EQ(errno, EBUSY);
    EXPECT_TRUE(r.open("C:\\L\\LIB.SHARE", accessRead, shareRead | shareWrite));
    EXPECT_TRUE(isHeldOpen(lock));
    EXPECT_FALSE(r.closeAndDelete()); // the child still has it

    writeNativeFileAtomic(release, "go");
    // The child's end releases its lock, so it is awaited before the write lock is tried again.
    EXPECT_EQ(child.wait(), 0);
    EXPECT_TRUE(w.open("C:\\L\\lib.share", accessWrite, shareRead));
}
