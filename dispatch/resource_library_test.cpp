/*
 * Checks the in-place path helpers against tables of inputs, and the resource library against real
 * files in a temporary folder. A load failure ends the process, so that case runs in a child, and
 * the parent then reads the exit code and the recorded message box. The last test swaps the
 * current resource module and puts the earlier one back.
 */
#include "dispatch/path_text.h"
#include "dispatch/resource_library.h"

#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(PathText, CutAtLastSlash) {
    struct Case {
        const char* in;
        const char* text;
        long cutAt; // -1: nothing cut
    } cases[] = {
        {"C:\\Program Files\\Vornex\\vornexlt.exe", "C:\\Program Files\\Vornex", 23},
        {"/opt/vornex/bin/vornexlt", "/opt/vornex/bin", 15},
        {"a/b\\c/d", "a/b", 3}, // a backslash wins over a later slash
        {"vornexlt.exe", "vornexlt.exe", -1},
        {"", "", -1},
    };
    for (const auto& c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        char* p = cutAtLastSlash(buf);
        EXPECT_STREQ(buf, c.text) << c.in;
        // The returned pointer is compared as an offset: in "a/b\c/d" the backslash stands at 3,
        // and a null pointer counts as -1.
        EXPECT_EQ(p ? p - buf : -1, c.cutAt) << c.in;
    }
    EXPECT_EQ(cutAtLastSlash(nullptr), nullptr);
}

TEST(PathText, AppendBackslash) {
    struct Case {
        const char* in;
        size_t size;
        const char* out;
        bool ok;
    } cases[] = {
        {"C:\\dir", 16, "C:\\dir\\", true}, {"C:\\dir\\", 16, "C:\\dir\\", true},
        {"/tmp/", 16, "/tmp/", true},       {"", 16, "\\", true},
        {"abc", 5, "abc\\", true},  // exactly fits: 4 bytes and the zero
        {"abcd", 5, "abcd", false}, // no room: unchanged
    };
    for (const auto& c : cases) {
        char buf[16] = {};
        std::strcpy(buf, c.in);
        // buf really holds 16 bytes; c.size is the limit the function is told, so the refusal at 5
        // is tested within real storage.
        EXPECT_EQ(appendBackslash(buf, c.size), c.ok) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(ResourceLibrary, PathReplacesTheExtensionAndIsFoundInAnyCase) {
    vxtest::TempRuntimeRoot root;
    std::ofstream(root.path() / "vornexlt.vxr") << "x";
    EXPECT_EQ(resourceLibraryPath(root.path() / "vornexlt"), root.path() / "vornexlt.vxr");
    EXPECT_EQ(resourceLibraryPath(root.path() / "VORNEXLT.EXE"), root.path() / "vornexlt.vxr");
    EXPECT_EQ(resourceLibraryPath(root.path() / "other"), root.path() / "other.VXR"); // missing: as spelled
}

VX_TEST_CHILD(resource_library_missing) {
    plat::ResourceHandle h = nullptr;
    loadResourceLibrary(h); // this test program has no resource module beside it
    // Reached only if the load returned; the parent would then see 0 instead of 255.
    return 0;
}

TEST(ResourceLibrary, MissingModuleEndsTheProcessWithABox) {
    vxtest::TempRuntimeRoot root;
    vxtest::ChildProcess child("resource_library_missing");
    // The system keeps the low eight bits of the exit status, so -1 arrives as 255.
    EXPECT_EQ(child.wait(), 255); // exit code -1
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    fs::path expected = plat::programPath();
    expected.replace_extension(".VXR");
    EXPECT_EQ(boxes[0].text, "Unable to load resource library '" + expected.string() + "'.");
    EXPECT_EQ(boxes[0].caption, "Error"); // no caption of its own
    EXPECT_EQ(boxes[0].type, unsigned(plat::MB_OK | plat::MB_ICONERROR | plat::MB_SYSTEMMODAL));
}

TEST(ResourceLibrary, RestorePutsTheSavedModuleBack) {
    vxtest::TempRuntimeRoot root;
    plat::ResourceModule m;
    m.add("STRING", 1, {});
    fs::path file = root.path() / "a.vxr";
    auto bytes = m.serialize();
    // The temporary stream closes at the end of this statement, so the whole file is written out
    // before it is loaded.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    plat::ResourceHandle a = plat::loadResourceModule(file);
    ASSERT_NE(a, nullptr);
    plat::ResourceHandle saved = plat::setCurrentResourceModule(a);
    EXPECT_EQ(plat::currentResourceModule(), a);
    restoreResourceHandle(saved);
    EXPECT_EQ(plat::currentResourceModule(), saved);
    // Freed only after the restore, when the current source no longer refers to it.
    plat::freeResourceModule(a);
}

} // namespace
