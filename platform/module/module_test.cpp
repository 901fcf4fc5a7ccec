#include "platform/module/module.h"

#include "tests/support/temp_root.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace plat;

std::string upper(std::string s) {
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
    EXPECT_TRUE(freeModule(prog)); // never unloaded
    EXPECT_EQ(findModule(file + ".exe"), prog);
}

TEST(Module, LoadFailuresSetTheLastError) {
    vxtest::TempRuntimeRoot root;
    errno = 0;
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

} // namespace
