#include "host/host_lookup.h"

#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;

fs::path fakeLibrary() {
    return vxtest::buildDir() / "bin" / "vx_fake_arx_host.so";
}

// Copies the fake library into the runtime root under another name.
fs::path copyAs(const vxtest::TempRuntimeRoot& root, const fs::path& rel) {
    fs::path to = root.path() / rel;
    fs::create_directories(to.parent_path());
    fs::copy_file(fakeLibrary(), to, fs::copy_options::overwrite_existing);
    return to;
}

TEST(HostLookup, NoHostInAProcessWithoutEither) {
    // This test program is neither VORNEXLT.EXE nor has it loaded VORNEX2D.ARX.
    EXPECT_EQ(FindHostModule(), nullptr);
    EXPECT_EQ(FindExport2D(), nullptr);
    EXPECT_EQ(QueryAppTitle(), "ERROR");
    EXPECT_EQ(LoadLibraryBesideHost(nullptr), nullptr);
    EXPECT_EQ(LoadLibraryBesideHost("no_such_library.dll"), nullptr); // bare name, not beside any host
}

TEST(HostLookup, SecondHostNameAndLibrariesBesideIt) {
    vxtest::TempRuntimeRoot root;
    // The other host program, loaded under a name spelled in another case.
    plat::ModuleHandle arx = plat::loadModule(copyAs(root, "host/Vornex2D.arx").string());
    ASSERT_NE(arx, nullptr) << plat::lastModuleError();
    EXPECT_EQ(FindHostModule(), arx);
    void** table = FindExport2D();
    ASSERT_NE(table, nullptr);
    auto getTable = reinterpret_cast<void** (*)()>(plat::moduleSymbol(arx, "GetExport2D"));
    EXPECT_EQ(table, getTable());
    EXPECT_EQ(QueryAppTitle(), "Fake ARX host");
    auto setSlot = reinterpret_cast<void (*)(int)>(plat::moduleSymbol(arx, "fakeSetTitleSlot"));
    setSlot(0);
    EXPECT_EQ(QueryAppTitle(), "ERROR"); // slot 94 empty
    setSlot(1);

    // A library beside the host is taken from the host's folder, not from elsewhere.
    fs::path elsewhere = copyAs(root, "elsewhere/varnadb.dll");
    plat::ModuleHandle other = plat::loadModule(elsewhere.string());
    ASSERT_NE(other, nullptr);
    fs::path beside = copyAs(root, "host/varnadb.dll");
    plat::ModuleHandle lib = LoadLibraryBesideHost("varnadb.dll");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(plat::modulePath(lib), beside);
    EXPECT_NE(lib, other);
    // Missing beside the host: no other copy is tried.
    EXPECT_EQ(LoadLibraryBesideHost("missing.dll"), nullptr);
    // A name with a separator is loaded as given.
    plat::ModuleHandle byPath = LoadLibraryBesideHost(elsewhere.string().c_str());
    EXPECT_EQ(byPath, other);

    for (auto h : {lib, other, byPath, arx})
        EXPECT_TRUE(plat::freeModule(h));
    EXPECT_EQ(FindHostModule(), nullptr);
}

// The module layer's counting, shown with a real library.
TEST(ModuleLoading, ReferenceCountsAndNames) {
    vxtest::TempRuntimeRoot root;
    fs::path file = copyAs(root, "mods/Zovov.vrx");
    plat::ModuleHandle a = plat::loadModule(file.string());
    ASSERT_NE(a, nullptr) << plat::lastModuleError();
    // Another spelling of the same file, and the bare name of a loaded module, give the same handle.
    plat::ModuleHandle b = plat::loadModule((root.path() / "mods/ZOVOV.VRX").string());
    plat::ModuleHandle c = plat::loadModule("zovov.vrx");
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, a);
    EXPECT_EQ(plat::moduleRefCount(a), 3);
    EXPECT_EQ(plat::findModule("ZOVOV.VRX"), a);
    EXPECT_EQ(plat::modulePath(a), file);
    EXPECT_NE(plat::moduleSymbol(a, "GetExport2D"), nullptr);
    EXPECT_EQ(plat::moduleSymbol(a, "NoSuchExport"), nullptr);
    EXPECT_TRUE(plat::freeModule(a));
    EXPECT_TRUE(plat::freeModule(a));
    EXPECT_EQ(plat::findModule("zovov.vrx"), a); // one reference left
    EXPECT_TRUE(plat::freeModule(a));
    EXPECT_EQ(plat::findModule("zovov.vrx"), nullptr); // unloaded
}

TEST(HostLookup, HelpThroughTheHelpLibrary) {
    vxtest::TempRuntimeRoot root;
    // Not loadable here: no help at all.
    EXPECT_EQ(ShowHtmlHelp("vornex.chm", 15, 147), 0u);
    // A help library already loaded is found by its name, as the system's loader does.
    plat::ModuleHandle help = plat::loadModule(copyAs(root, "help/VXHELP.DLL").string());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(ShowHtmlHelp("vornex.chm", 15, 147), 162u);
    auto topic = reinterpret_cast<const char* (*)()>(plat::moduleSymbol(help, "fakeLastHelpTopic"));
    EXPECT_STREQ(topic(), "vornex.chm");
}

TEST(RegistryAccess, CurrentKeyWritesAndDeletes) {
    vxtest::TempRuntimeRoot root;
    EXPECT_EQ(WriteRegString("VXLTDir", "x"), reg::errorInvalidHandle); // no current key
    ASSERT_EQ(CreateOwnRegKey(0), reg::errorSuccess);
    EXPECT_EQ(WriteRegString("VXLTDir", "C:\\Program Files\\Vornex"), reg::errorSuccess);
    EXPECT_EQ(WriteRegDword("Count", 7), reg::errorSuccess);
    CloseRegKey();

    reg::Key k;
    ASSERT_EQ(reg::Key::open(reg::Hive::CurrentUser, "Software\\Tessaro\\Vornex LT", reg::keyRead, k),
              reg::errorSuccess);
    std::uint32_t type = 0;
    std::vector<std::byte> data;
    ASSERT_EQ(k.getValue("VXLTDir", type, data), reg::errorSuccess);
    EXPECT_EQ(type, reg::typeSz);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), data.size()),
              std::string("C:\\Program Files\\Vornex", 24)); // with its NUL
    std::uint32_t count = 0;
    EXPECT_EQ(k.getDword("Count", count), reg::errorSuccess);
    EXPECT_EQ(count, 7u);

    ASSERT_EQ(OpenRegKey("Software\\Tessaro\\Vornex LT", 0), reg::errorSuccess);
    EXPECT_EQ(DeleteExeDirValue(), reg::errorSuccess);
    EXPECT_EQ(DeleteExeDirValue(), reg::errorFileNotFound);
    CloseRegKey();
    EXPECT_EQ(OpenRegKey("Software\\Tessaro\\Nothing", 0), reg::errorFileNotFound);
    EXPECT_EQ(DeleteExeDirValue(), reg::errorInvalidHandle);
}

TEST(RegistryAccess, ReadRegValueByTypeAndView) {
    vxtest::TempRuntimeRoot root;
    const char* path = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:405";
    reg::Key k;
    ASSERT_EQ(reg::Key::create(reg::Hive::LocalMachine, path, reg::keyAllAccess | reg::viewWow64_32, k),
              reg::errorSuccess);
    k.setString("Location", "C:\\Acad");
    k.setString("ACLT", "%VX_TEST_DIR%\\bin", reg::typeExpandSz);
    k.setDword("Number", 5);
    setenv("VX_TEST_DIR", "D:\\Tools", 1);

    struct Case {
        const char* name;
        std::uint32_t view;
        long result;
        const char* buffer;
    } cases[] = {
        {"Location", reg::viewWow64_32, 0, "C:\\Acad"},
        {"ACLT", reg::viewWow64_32, 0, "D:\\Tools\\bin"}, // expanded
        {"Number", reg::viewWow64_32, 0, "untouched"},    // not a text: buffer as it was
        {"Missing", reg::viewWow64_32, 0, "untouched"},
        {"Location", reg::viewWow64_64, reg::errorFileNotFound, "untouched"}, // the other view has no key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[4096];
        std::strcpy(buffer, "untouched");
        EXPECT_EQ(ReadRegValue(RegHive::LocalMachine, path, c.name, buffer, c.view), c.result);
        EXPECT_STREQ(buffer, c.buffer);
    }
    unsetenv("VX_TEST_DIR");
}

} // namespace
