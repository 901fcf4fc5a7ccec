/*
 * Checks which folders are accepted as the runtime root, how missing ones are created and where
 * the fallback lies. Each test works in a temporary folder and steers the choice through
 * environment variables that are put back at the end of their scope. Refusing a root ends the
 * process, so those cases run in a child whose exit status is compared; accepted roots can also be
 * asked for directly.
 */
#include "platform/runtime/runtime.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stdfs = std::filesystem;

namespace {

mode_t modeOf(const stdfs::path& p) {
    // Zeroed first, so a path that cannot be examined gives mode 0 and fails the comparison. lstat
    // reports on a link itself, not its target.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Sets or clears an environment variable for one scope.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        // A null value removes the variable, which is not the same as setting it to an empty
        // string.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
    const char* name_;
    // Empty when the variable was not set before, which tells the destructor to unset it again.
    std::optional<std::string> old_;
};

} // namespace

// A refused root ends the child inside runtimeRoot, before the path is printed or 0 is returned.
VX_TEST_CHILD(runtimeRootChild) {
    std::printf("%s\n", plat::runtimeRoot().c_str());
    return 0;
}

TEST(RuntimeRoot, AnExistingRootIsUsedOnlyWhenItIsThisUsersClosedFolder) {
    vxtest::TempRuntimeRoot temp;
    const stdfs::path base = temp.path();
    // The chmod is needed because the umask cuts the mode given to mkdir: 0777 under umask 022
    // would become 0755.
    auto folder = [&](const char* name, mode_t mode) {
        stdfs::path p = base / name;
        ::mkdir(p.c_str(), 0700);
        ::chmod(p.c_str(), mode);
        return p;
    };
    stdfs::path own = folder("own", 0700);
    stdfs::path link = base / "link";
    // The target would pass by itself, so a refusal can only come from the link.
    stdfs::create_directory_symlink(own, link);
    stdfs::path file = base / "file";
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    // A folder of another user: made and given away as root, else one the system owns.
    stdfs::path foreign = "/";
    // For root, "/" is its own folder and would not show a foreign owner. Mode 0700 leaves
    // ownership as the sole reason to refuse this one.
    if (::geteuid() == 0) {
        foreign = folder("foreign", 0700);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    struct Case {
        stdfs::path root;
        bool safe;
    } cases[] = {
        {own, true},
        {folder("group", 0750), false},
        {folder("others", 0701), false},
        {folder("world", 0777), false},
        {link, false},
        {file, false},
        {foreign, false},
        {base / "missing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!plat::unsafeRootReason(c.root).has_value(), c.safe) << c.root;

    // The refusal ends the process, with the reason on standard error.
    for (const auto& c : cases) {
        // A missing folder fails the plain check, but runtimeRoot would create it and succeed, so
        // it has no refusal to test.
        if (c.safe || c.root == base / "missing")
            continue;
        EnvVar env("VORNEX_ROOT", c.root.c_str());
        vxtest::ChildProcess child("runtimeRootChild");
        EXPECT_EQ(child.wait(), plat::exitUnsafeRuntimeRoot) << c.root;
    }
    // The counterpart: the same child exits with 0 for a good folder, so the status above comes
    // from the root and not from the child.
    EnvVar env("VORNEX_ROOT", own.c_str());
    vxtest::ChildProcess child("runtimeRootChild");
    EXPECT_EQ(child.wait(), 0);
}

TEST(RuntimeRoot, AMissingRootAndTheFoldersBelowItAreMadePrivate) {
    vxtest::TempRuntimeRoot temp;
    // Two levels are missing, so the parent has to be created as well.
    const stdfs::path root = temp.path() / "new" / "root";
    EnvVar env("VORNEX_ROOT", root.c_str());
    ::umask(022);
    EXPECT_EQ(plat::runtimeRoot(), root);
    // Umask 022 takes no bits from 0700, so the exact mode can be expected.
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(temp.path() / "new"), 0700u);
    stdfs::path below = plat::runtimeDir("a/b/c");
    for (stdfs::path p : {root / "a", root / "a/b", root / "a/b/c"})
        EXPECT_EQ(modeOf(p), 0700u) << p;
    EXPECT_EQ(below, root / "a/b/c");
}

TEST(RuntimeRoot, ASquattedTmpFallbackIsRefusedWithItsReason) {
    vxtest::TempRuntimeRoot temp;
    EnvVar tmp("TMPDIR", temp.path().c_str());
    // The fallback is reached only when both this variable and VORNEX_ROOT are unset or empty.
    EnvVar xdg("XDG_RUNTIME_DIR", nullptr);
    EnvVar root("VORNEX_ROOT", nullptr);
    // Must be built the same way as the name in fallbackRoot, or the folder prepared here would
    // not be the one examined.
    const stdfs::path shared = temp.path() / ("vornex-" + std::to_string(::getuid()));
    // Another user's trap: the name made first, open to all (as root, also given away).
    ::mkdir(shared.c_str(), 0777);
    ::chmod(shared.c_str(), 0777);
    {
        vxtest::ChildProcess child("runtimeRootChild");
        EXPECT_EQ(child.wait(), plat::exitUnsafeRuntimeRoot);
    }
    // With mode 0700 the folder is no longer open to others, so this time only the foreign owner
    // can cause the refusal.
    if (::geteuid() == 0) {
        ::chmod(shared.c_str(), 0700);
        ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
        vxtest::ChildProcess child("runtimeRootChild");
        EXPECT_EQ(child.wait(), plat::exitUnsafeRuntimeRoot);
        // Given back, since the checks below expect the folder to be accepted.
        ASSERT_EQ(::chown(shared.c_str(), ::getuid(), ::getgid()), 0);
    }
    // Our own private one is used as it stands, by every process.
    ::chmod(shared.c_str(), 0700);
    EXPECT_EQ(plat::runtimeRoot(), shared);
    EXPECT_EQ(std::getenv("VORNEX_ROOT"), nullptr);
    std::string out;
    // A separate run of this same program must print the same path, which shows that the fallback
    // does not change from process to process.
    ASSERT_EQ(vxtest::runProgram({"/proc/self/exe", "--vx-child=runtimeRootChild"}, &out), 0);
    EXPECT_EQ(out, shared.string() + "\n");
}

TEST(RuntimeRoot, ALinkGivenWithASeparatorAtItsEndIsStillALink) {
    vxtest::TempRuntimeRoot temp;
    stdfs::path own = temp.path() / "own";
    ::mkdir(own.c_str(), 0700);
    stdfs::path link = temp.path() / "link";
    stdfs::create_directory_symlink(own, link);
    // With a slash at the end, lstat would follow the link and see the good folder behind it. The
    // double slash checks that more than one is removed.
    for (std::string given : {link.string() + "/", link.string() + "//"}) {
        SCOPED_TRACE(given);
        EXPECT_TRUE(plat::unsafeRootReason(given).has_value());
        EnvVar env("VORNEX_ROOT", given.c_str());
        vxtest::ChildProcess child("runtimeRootChild");
        EXPECT_EQ(child.wait(), plat::exitUnsafeRuntimeRoot);
    }
    EnvVar env("VORNEX_ROOT", (own.string() + "/").c_str());
    // A separator after a real folder does no harm, and the returned path no longer has it.
    EXPECT_EQ(plat::runtimeRoot(), own);
}
