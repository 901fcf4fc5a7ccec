/*
 * Exercises the module functions against the running test program and files built in a temporary
 * folder. The cases cover finding the program by name, the errno value behind each kind of failed
 * load, and the refusal of files or folders by link, mode or owner. The refusal test copies a real
 * system library, so its accepted case truly loads and is freed again.
 */
#include "platform/module/module.h"

#include "tests/support/other_user.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace plat;

std::string upper(std::string s) {
    // Taking unsigned char matters: toupper is undefined for negative values, which a plain char
    // can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

TEST(Module, ProgramIsFoundByItsWindowsNameInAnyCase) {
    std::string file = programPath().filename().string();
    ASSERT_FALSE(file.empty());
    ModuleHandle prog = programModule();
    EXPECT_EQ(findModule(upper(file) + ".EXE"), prog);
    EXPECT_EQ(findModule(file + ".exe"), prog);
    EXPECT_EQ(findModule(file), prog);
    EXPECT_EQ(findModule("NO_SUCH_PROGRAM.EXE"), nullptr);
    EXPECT_EQ(modulePath(prog), programPath());
    EXPECT_EQ(modulePath(nullptr), programPath());
    // The program's global scope (its libraries included) answers symbol lookups.
    EXPECT_NE(moduleSymbol(prog, "malloc"), nullptr);
    EXPECT_EQ(moduleSymbol(prog, "no_such_symbol_anywhere"), nullptr);
    // True here means accepted, not unloaded; the lookup after it shows that the entry survived.
    EXPECT_TRUE(freeModule(prog)); // never unloaded
    EXPECT_EQ(findModule(file + ".exe"), prog);
}

TEST(Module, LoadFailuresSetTheLastError) {
    vxtest::TempRuntimeRoot root;
    errno = 0;
    // Without a slash the name is looked up in the program's folder; the next load has one and is
    // looked up in its own folder.
    EXPECT_EQ(loadModule("NOSUCH.VRX"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(loadModule((root.path() / "missing.vrx").string()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // A file that is not a library.
    std::ofstream(root.path() / "junk.vrx") << "not an ELF file";
    EXPECT_EQ(loadModule((root.path() / "JUNK.VRX").string()), nullptr); // found without regard to case
    EXPECT_EQ(errno, ELIBBAD);
    EXPECT_FALSE(lastModuleError().empty());
    EXPECT_FALSE(freeModule(nullptr));
}

TEST(Module, AModuleOrFolderThatOthersOwnOrCanWriteOrALinkIsRefused) {
    vxtest::TempRuntimeRoot root;
    vxtest::OtherUser other;
    // A small library of the system stands in for a module.
    const std::filesystem::path library = "/lib/x86_64-linux-gnu/libanl.so.1";
    if (!std::filesystem::exists(library))
        GTEST_SKIP() << "no " << library << " to load";
    // chmod sets the exact mode afterwards because the umask trims the one given at creation; 0777
    // could otherwise end up as 0755 and the case would test nothing.
    auto folder = [&](const char* name, mode_t mode) {
        std::filesystem::path f = root.path() / name;
        std::filesystem::create_directory(f);
        ::chmod(f.c_str(), mode);
        return f;
    };
    auto module = [&](const std::filesystem::path& f, const char* name, mode_t mode) {
        std::filesystem::path p = f / name;
        std::filesystem::copy_file(library, p);
        ::chmod(p.c_str(), mode);
        return p;
    };
    const auto own = folder("own", 0755);
    const auto good = module(own, "good.vrx", 0755);
    // The target is the file that loads, so only the link itself can cause the refusal.
    std::filesystem::create_symlink(good, own / "link.vrx");
    struct Case {
        std::filesystem::path file;
        bool loads;
    };
    // Each refused entry breaks a single rule: a bad file sits in the 0755 folder, and a bad
    // folder holds a 0755 file. A failure therefore points at one check.
    std::vector<Case> cases = {
        {good, true},
        {module(own, "world.vrx", 0777), false},
        {module(own, "group.vrx", 0775), false},
        {own / "link.vrx", false},
        {module(folder("open", 0777), "m.vrx", 0755), false},
        {module(folder("sticky", 01777), "m.vrx", 0755), false},
        {module(folder("groupdir", 0775), "m.vrx", 0755), false},
    };
    // Without a second user the ownership cases are left out with a message, and the others still
    // run.
    if (other.made()) {
        auto theirs = module(own, "theirs.vrx", 0755);
        ASSERT_EQ(::chown(theirs.c_str(), other.uid(), other.gid()), 0);
        cases.push_back({theirs, false});
        auto theirFolder = folder("theirs", 0755);
        auto inTheirs = module(theirFolder, "m.vrx", 0755);
        // The folder changes owner only once the file is in it, and the file keeps its owner, so
        // the folder alone is at fault.
        ASSERT_EQ(::chown(theirFolder.c_str(), other.uid(), other.gid()), 0);
        cases.push_back({inTheirs, false});
    } else {
        std::printf("files of another user not tried: %s\n", other.skipReason().c_str());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each case, so an EACCES left by the previous one cannot satisfy the check
        // below.
        errno = 0;
        ModuleHandle h = loadModule(c.file.string());
        EXPECT_EQ(h != nullptr, c.loads) << lastModuleError();
        if (h)
            EXPECT_TRUE(freeModule(h));
        else
            EXPECT_EQ(errno, EACCES);
    }
}

} // namespace
