// The module kit: the host lookup, loading beside a module, the resource
// session and the export entry.
#include "common/export2d.h"
#include "common/module_export.h"
#include "common/module_host.h"

#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

void** standInTable() {
    static void* slots[export2d::slotCount] = {};
    export2d::setSlot<export2d::slotGetAppTitle>(
        slots, +[] { return "Vornex LT 2013"; });
    return slots;
}

// The host program as the tests load it: the other host's stand-in in bin/.
std::filesystem::path standInHostFile() {
    return vxtest::buildDir() / "bin" / "VORNEX2D.arx";
}

TEST(ModuleHost, TableOfTheHostInTheProcessOrOfTheTestsStandIn) {
    EXPECT_EQ(vxmodule::hostModule(), nullptr);
    EXPECT_EQ(vxmodule::hostTable(), nullptr);
    EXPECT_EQ(vxmodule::hostAppTitle(), "ERROR");

    plat::ModuleHandle host = plat::loadModule(standInHostFile().string());
    ASSERT_NE(host, nullptr) << plat::lastModuleError();
    EXPECT_EQ(vxmodule::hostModule(), host);
    void** table = vxmodule::hostTable();
    ASSERT_NE(table, nullptr);
    EXPECT_NE(export2d::slot<export2d::slotGetVarStr>(table), nullptr); // the stand-in's own table
    EXPECT_EQ(vxmodule::hostAppTitle(), "ERROR");                       // it has no title

    vxmodule::setHostTableFinder(standInTable);
    EXPECT_EQ(vxmodule::hostTable(), standInTable());
    EXPECT_EQ(vxmodule::hostAppTitle(), "Vornex LT 2013");
    vxmodule::setHostTableFinder(nullptr);
    EXPECT_EQ(vxmodule::hostTable(), table);
    plat::freeModule(host);
}

TEST(ModuleHost, PathsAndLibrariesBesideAModule) {
    plat::ModuleHandle host = plat::loadModule(standInHostFile().string());
    ASSERT_NE(host, nullptr) << plat::lastModuleError();
    const std::string folder = plat::modulePath(host).parent_path().string() + "/";
    struct Case {
        plat::ModuleHandle anchor;
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {host, "Molvar.dll", folder + "Molvar.dll"},
        {nullptr, "Molvar.dll", "Molvar.dll"},                    // no anchor: the bare name
        {host, "C:\\Tools\\Molvar.dll", "C:\\Tools\\Molvar.dll"}, // a path of its own stays
        {host, "/opt/tools/Molvar.dll", "/opt/tools/Molvar.dll"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vxmodule::pathBeside(c.anchor, c.name), c.expected) << c.name;

    // Beside the host, case-insensitively as the file system is read; a name
    // that is not there gives null.
    plat::ModuleHandle platform = vxmodule::loadLibraryBesideHost("LIBPLATFORM.SO");
    ASSERT_NE(platform, nullptr) << plat::lastModuleError();
    EXPECT_EQ(plat::modulePath(platform).parent_path(), plat::modulePath(host).parent_path());
    plat::freeModule(platform);
    EXPECT_EQ(vxmodule::loadLibraryBesideHost("no_such_library.dll"), nullptr);
    EXPECT_EQ(vxmodule::loadLibraryBesideHost(nullptr), nullptr);
    plat::freeModule(host);
}

// A module's resources in a temporary file, with text 1 saying which.
class ResourceSessions : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    plat::AFX_MODULE_STATE state;
    plat::ResourceHandle outer = nullptr;

    void SetUp() override {
        write(file(), "modul");
        // What was current before the module's export ran: the host's resources.
        write(root.path() / "host.vxr", "hostitel");
        outer = plat::loadResourceModule(root.path() / "host.vxr");
        ASSERT_NE(outer, nullptr);
        plat::setCurrentResourceModule(outer);
    }
    static void write(const std::filesystem::path& path, const std::string& text) {
        plat::ResourceModule module;
        const auto* begin = reinterpret_cast<const std::byte*>(text.data());
        module.add("STRING", 1, std::vector<std::byte>(begin, begin + text.size()));
        const auto bytes = module.serialize();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { plat::setCurrentResourceModule(nullptr); }
    // One file name a test: a kept module stays loaded for the rest of the process.
    const std::string name =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".vxr";
    std::filesystem::path file() const { return root.path() / name; }
    vxmodule::ModuleShell shell(vxmodule::ResourceLife life) {
        return {&state, "Probe.vrx", name.c_str(), life, file()};
    }
};

TEST_F(ResourceSessions, KeptResourcesStayLoadedAndNestedSessionsRestoreWhatWasCurrent) {
    vxmodule::ModuleShell kept = shell(vxmodule::ResourceLife::kept);
    plat::ResourceHandle loaded = nullptr;
    {
        vxmodule::ResourceSession first(kept);
        ASSERT_TRUE(first.loaded());
        loaded = state.resources;
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(plat::currentResourceModule(), loaded);
        EXPECT_EQ(loaded->text(1), "modul");
        {
            vxmodule::ResourceSession inner(kept);
            EXPECT_EQ(state.resources, loaded); // loaded once
            plat::setCurrentResourceModule(nullptr);
        }
        EXPECT_EQ(plat::currentResourceModule(), loaded);
    }
    EXPECT_EQ(plat::currentResourceModule(), outer);
    EXPECT_EQ(state.resources, loaded);
    EXPECT_EQ(plat::findResourceModule(name), loaded);
}

TEST_F(ResourceSessions, PerCallResourcesAreFreedAfterTheCall) {
    vxmodule::ModuleShell perCall = shell(vxmodule::ResourceLife::perCall);
    {
        vxmodule::ResourceSession first(perCall);
        ASSERT_TRUE(first.loaded());
        EXPECT_EQ(plat::currentResourceModule(), state.resources);
        {
            vxmodule::ResourceSession inner(perCall);
            EXPECT_TRUE(inner.loaded());
        }
        EXPECT_EQ(plat::currentResourceModule(), state.resources);
        EXPECT_NE(plat::findResourceModule(name), nullptr);
    }
    EXPECT_EQ(state.resources, nullptr);
    EXPECT_EQ(plat::currentResourceModule(), outer);
    EXPECT_EQ(plat::findResourceModule(name), nullptr);
}

// A module's numbered text, or what the caller falls back on when there is none.
TEST_F(ResourceSessions, ModuleTextOrTheFallback) {
    plat::ResourceHandle module = plat::loadResourceModule(file());
    ASSERT_NE(module, nullptr);
    struct Case {
        plat::ResourceHandle resources;
        int id;
        const char* fallback;
        std::string expected;
    };
    const Case cases[] = {
        {module, 1, "?", "modul"}, // the named module's text: not the current (host's) one, not the fallback
        {module, 2, "?", "?"},     // a number the module does not have
        {module, -1, "?", "?"},    // a negative number
        {nullptr, 1, "?", "?"},    // no resources
        {module, 2, nullptr, ""},  // no fallback: empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(vxmodule::moduleText(c.resources, c.id, c.fallback), c.expected) << c.id;
    plat::freeResourceModule(module);
}

// The export's entry in its order: state, resources, host; a refusal at any
// of them ends the call with the export's refusal and leaves all as it was.
TEST_F(ResourceSessions, ExportRunsItsBodyWithStateResourcesAndHostInPlace) {
    static std::string steps;
    static bool bindResult = true;
    static plat::AFX_MODULE_STATE* expectedState = nullptr;
    expectedState = &state;
    const auto bind = +[] {
        steps += plat::AfxGetModuleState() == expectedState ? "S" : "-";
        steps +=
            plat::currentResourceModule() == expectedState->resources && expectedState->resources ? "R" : "-";
        steps += "B";
        return bindResult;
    };
    const auto body = [&] {
        steps += "body";
        return 7;
    };
    struct Case {
        vxmodule::ResourceLife life;
        bool fileThere;
        bool bound;
        bool resources;
        int result;
        const char* steps;
    };
    const Case cases[] = {
        {vxmodule::ResourceLife::perCall, true, true, true, 7, "SRBbody"},
        {vxmodule::ResourceLife::perCall, true, false, true, -1, "SRB"},
        {vxmodule::ResourceLife::perCall, false, true, true, -1, ""},        // its resources missing: refused
        {vxmodule::ResourceLife::kept, false, true, true, 7, "S-Bbody"},     // a kept one refuses nothing
        {vxmodule::ResourceLife::perCall, false, true, false, 7, "S-Bbody"}, // the state only
    };
    for (const Case& c : cases) {
        steps.clear();
        SCOPED_TRACE(static_cast<int>(&c - cases));
        vxmodule::ModuleShell s = shell(c.life);
        if (!c.fileThere)
            s.resourceOverride = root.path() / "missing.vxr";
        bindResult = c.bound;
        const int result =
            vxmodule::runExport(s, {.resources = c.resources, .bind = bind, .refused = -1}, body);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(steps, c.steps);
        EXPECT_NE(plat::AfxGetModuleState(), &state);
        EXPECT_EQ(plat::currentResourceModule(), outer);
    }
}

} // namespace
