/*
 * Gives a test its own runtime root and finds the build and source folders. The constructor makes
 * the folder and points VORNEX_ROOT at it; the destructor restores the variable, runs the
 * registered checks and then removes the folder.
 */
#include "tests/support/temp_root.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vxtest {

namespace {
std::vector<void (*)(const fs::path&)>& rootChecks() {
    static std::vector<void (*)(const fs::path&)> checks;
    return checks;
}
} // namespace

void addRootCheck(void (*check)(const fs::path& root)) {
    rootChecks().push_back(check);
}

TempRuntimeRoot::TempRuntimeRoot() {
    // mkdtemp writes the final name over the X's, so it needs a string it can change.
    std::string tmpl = (fs::temp_directory_path() / "vxtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    if (const char* old = std::getenv("VORNEX_ROOT"))
        previous_ = old;
    setenv("VORNEX_ROOT", path_.c_str(), 1);
}

TempRuntimeRoot::~TempRuntimeRoot() {
    if (previous_)
        setenv("VORNEX_ROOT", previous_->c_str(), 1);
    else
        unsetenv("VORNEX_ROOT");
    // Must come before the removal, as the checks look at what the folder holds.
    for (auto check : rootChecks())
        check(path_);
    // VXTEST_KEEP_FAILED: a failed test's root stays for a look at its logs.
    if (std::getenv("VXTEST_KEEP_FAILED") && ::testing::Test::HasFailure()) {
        std::fprintf(stderr, "runtime root kept: %s\n", path_.c_str());
        return;
    }
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path buildDir() {
    if (const char* d = std::getenv("VX_BUILD_DIR"))
        return d;
    // A program at /build/tests/prog gives /build.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

fs::path sourceDir() {
    if (const char* d = std::getenv("VX_SOURCE_DIR"))
        return d;
    // Not __FILE__: a compiler cache with a base folder makes it relative.
    return VX_SOURCE_TREE;
}

} // namespace vxtest
