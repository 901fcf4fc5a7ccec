#include "dispatch/module_list.h"

#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string probeModule() {
    return (vxtest::buildDir() / "bin" / "VxProbe.vrx").string();
}

TEST(ModuleList, PositionsAndTheSystemsLoadCount) {
    moduleList list;
    EXPECT_EQ(list.add(nullptr), -1);
    EXPECT_EQ(list.count(), 0);
    // The same module loaded by two command bodies stands in the list twice.
    plat::ModuleHandle a = plat::loadModule(probeModule());
    plat::ModuleHandle b = plat::loadModule(probeModule());
    ASSERT_NE(a, nullptr) << plat::lastModuleError();
    EXPECT_EQ(list.add(a), 0);
    EXPECT_EQ(list.add(b), 1);
    EXPECT_EQ(list.lastIndex(), 1);
    EXPECT_EQ(list.get(1), b);
    EXPECT_EQ(list.get(2), nullptr);
    EXPECT_EQ(list.get(-1), nullptr);

    list.remove(-1);
    list.remove(2);
    EXPECT_EQ(list.count(), 2);
    // Removing the first frees one load: the second body's library stays.
    list.remove(0);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.get(0), b);
    EXPECT_NE(plat::findModule("VxProbe.vrx"), nullptr);
    list.remove(0);
    EXPECT_EQ(plat::findModule("VxProbe.vrx"), nullptr);
    EXPECT_EQ(list.lastIndex(), 0);
    // After the only entry went, the next add is position 0 again.
    plat::ModuleHandle c = plat::loadModule(probeModule());
    EXPECT_EQ(list.add(c), 0);
    // clear forgets without freeing: the module stays mapped.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_NE(plat::findModule("VxProbe.vrx"), nullptr);
    EXPECT_TRUE(plat::freeModule(c));
}

TEST(ModuleList, BindingIsDoneOnceAndARefusalIsTriedAnew) {
    vxtest::TempRuntimeRoot root;
    moduleList list;
    int index = -1;
    void* fn = nullptr;
    ASSERT_TRUE(bindExport(list, probeModule().c_str(), "ProbeRun", index, fn));
    EXPECT_EQ(index, 0);
    EXPECT_NE(fn, nullptr);
    // Bound: nothing is loaded again.
    EXPECT_TRUE(bindExport(list, probeModule().c_str(), "ProbeRun", index, fn));
    EXPECT_EQ(list.count(), 1);

    int otherIndex = -1;
    void* other = nullptr;
    for (int run = 0; run < 2; ++run) {
        EXPECT_FALSE(bindExport(list, probeModule().c_str(), "NoSuchExport", otherIndex, other));
        EXPECT_EQ(otherIndex, -1);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(list.count(), 1);
    }
    plat::ModuleHandle h = list.get(0);
    list.clear();
    EXPECT_TRUE(plat::freeModule(h));
}

} // namespace
