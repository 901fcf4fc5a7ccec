// The process's binary boundary: the companion exports exactly its bridge
// functions; modules link the shared platform (its core or drawing side, one
// instance a process), find their host by module
// name and call it by name; a module without its export is refused.

#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "platform/text/cp1250.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path bin(const std::string& name) {
    return vxtest::buildDir() / "bin" / name;
}

// The names host/bridge.h declares with VX_BRIDGE.
std::set<std::string> bridgeHeaderNames() {
    std::ifstream in(vxtest::sourceDir() / "host/bridge.h");
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VX_BRIDGE ", 0) != 0)
            continue;
        std::size_t end = line.find('(');
        while (end > 0 && line[end - 1] == ' ')
            --end;
        std::size_t begin = end;
        while (begin > 0 &&
               (std::isalnum(static_cast<unsigned char>(line[begin - 1])) || line[begin - 1] == '_'))
            --begin;
        names.insert(line.substr(begin, end - begin));
    }
    return names;
}

// The defined global symbols of a file's dynamic symbol table (nm's upper-case
// types; lower-case ones are local and cannot be bound).
std::set<std::string> dynamicSymbols(const fs::path& file) {
    std::string out;
    EXPECT_EQ(vxtest::runProgram({"/usr/bin/nm", "-D", "--defined-only", file.string()}, &out), 0) << out;
    std::set<std::string> names;
    std::istringstream lines(out);
    std::string address, type, name;
    while (lines >> address >> type >> name)
        if (std::isupper(static_cast<unsigned char>(type[0])))
            names.insert(name);
    return names;
}

// What the linker and the sanitizer runtime (test build) put into every program.
bool linkerOrSanitizerSymbol(const std::string& name) {
    static const std::set<std::string> linker = {"_edata", "_end", "__bss_start", "_IO_stdin_used"};
    return linker.count(name) || name.rfind("__asan_", 0) == 0 || name.rfind("__ubsan_", 0) == 0 ||
           name.rfind("__lsan_", 0) == 0 || name.rfind("__sanitizer_", 0) == 0 ||
           name.rfind("__odr_asan", 0) == 0; // AddressSanitizer's marker of an exported variable
}

// A vtable, VTT or type information of a class outside the standard library
// (mangled: the class name follows as a length and a name, or as a nested
// name not in std); the standard library's and function types' may be
// instantiated in any module.
bool classTableSymbol(const std::string& name) {
    for (const char* prefix : {"_ZTV", "_ZTT", "_ZTI", "_ZTS"})
        if (name.rfind(prefix, 0) == 0 && name.size() > 5) {
            const char c = name[4];
            return std::isdigit(static_cast<unsigned char>(c)) || (c == 'N' && name[5] != 'S');
        }
    return false;
}

TEST(Boundary, CompanionExportsExactlyTheBridgeHeader) {
    std::set<std::string> header = bridgeHeaderNames();
    // The header was read.
    EXPECT_TRUE(header.count("alt_send") && header.count("acltRunMenuString") &&
                header.count("GetProfilePath"));
    std::set<std::string> exported;
    for (const std::string& s : dynamicSymbols(bin("vornexlt")))
        if (!linkerOrSanitizerSymbol(s))
            exported.insert(s);
    EXPECT_EQ(exported, header);
}

// Every module the build makes (vx_module), as the build lists them.
std::vector<fs::path> builtModules() {
    std::ifstream in(vxtest::buildDir() / "modules.list");
    std::vector<fs::path> modules;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            modules.emplace_back(line);
    return modules;
}

TEST(Boundary, ModulesUseTheSharedPlatformAndDefineNoneOfIt) {
    // The description module subclasses the platform's dialogs and controls:
    // their vtables and type information are the platform library's, not
    // copies of its own.
    std::set<std::string> checked;
    std::string names;
    for (const fs::path& module : builtModules()) {
        const std::string name = module.filename().string();
        SCOPED_TRACE(module.string());
        std::string out;
        ASSERT_EQ(vxtest::runProgram({"/usr/bin/readelf", "-d", module.string()}, &out), 0) << out;
        // The platform's core, or its drawing side that brings the core.
        EXPECT_TRUE(out.find("[libplatform.so]") != std::string::npos ||
                    out.find("[libplatform_ui.so]") != std::string::npos)
            << out;
        // A module exports its own functions only: no copy of a platform service.
        // Its own classes stay hidden, so a class's vtable, VTT or type
        // information in its dynamic table is a platform class's (the platform
        // exports what its headers declare), also one outside the namespace plat.
        for (const std::string& s : dynamicSymbols(module)) {
            EXPECT_EQ(s.find("plat"), std::string::npos) << name << " defines " << s;
            EXPECT_FALSE(classTableSymbol(s)) << name << " defines " << s;
        }
        checked.insert(name);
        names += (names.empty() ? "" : " ") + module.lexically_relative(vxtest::buildDir() / "bin").string();
    }
    std::cout << "checked: " << names << "\n";
    // The list is the build's: the three modules, the test modules and the folder probe are in it.
    for (const char* module :
         {"Zovov.vrx", "Ts2D270.vrx", "Drenix.vrx", "VxProbe.vrx", "VxNoExport.vrx", "VxFolderProbe.vrx"})
        EXPECT_TRUE(checked.count(module)) << module << " is not among: " << names;
    EXPECT_TRUE(dynamicSymbols(bin("VxProbe.vrx")).count("ProbeRun"));
    EXPECT_FALSE(dynamicSymbols(bin("VxNoExport.vrx")).count("ProbeRun"));
}

TEST(Boundary, ModuleFolderBuildsItsModuleOverItsCore) {
    // The exports and their signatures are all the module shows; the core's
    // functions they call are linked in and stay hidden.
    std::set<std::string> exported;
    for (const std::string& s : dynamicSymbols(bin("VxFolderProbe.vrx")))
        if (!linkerOrSanitizerSymbol(s))
            exported.insert(s);
    EXPECT_EQ(exported, (std::set<std::string>{"FolderProbeRun", "vxSignature_FolderProbeRun",
                                               "FolderProbeLine", "vxSignature_FolderProbeLine"}));
    plat::ModuleHandle probe = plat::loadModule(bin("VxFolderProbe.vrx").string());
    ASSERT_TRUE(probe);
    auto run = reinterpret_cast<int (*)()>(plat::moduleSymbol(probe, "FolderProbeRun"));
    ASSERT_TRUE(run);
    EXPECT_EQ(run(), 4711);
    EXPECT_STREQ(static_cast<const char*>(plat::moduleSymbol(probe, "vxSignature_FolderProbeRun")),
                 "PlainCommandExport");
    plat::freeModule(probe);
    // Its resource module beside it.
    EXPECT_TRUE(fs::exists(bin("VxFolderProbe.vxr")));
}

// The test host installed as "vornexlt" with its resource module, config.ini
// and the modules beside it.
class InstalledHost : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(folder);
        fs::copy_file(bin("vx_module_host"), folder / "vornexlt");
        fs::copy_file(bin("vornexlt.vxr"), folder / "vornexlt.vxr");
        fs::copy_file(vxtest::sourceDir() / "tests/fixtures/config/config.ini", folder / "config.ini");
        fs::copy_file(bin("VxProbe.vrx"), folder / "VxProbe.vrx");
        fs::copy_file(bin("VxNoExport.vrx"), folder / "VxNoExport.vrx");
        // The configuration is read only with the CAD's product key present.
        plat::reg::Key k;
        ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::LocalMachine,
                                         "Software\\Autodesk\\AutoCAD LT\\R18\\ACADLT-8001:405",
                                         plat::reg::keyAllAccess | plat::reg::viewWow64_64, k),
                  plat::reg::errorSuccess);
        k.setString("AcadLocation", "C:\\Program Files\\Autodesk\\AutoCAD LT 2013");
        k.setString("ProductName", "AutoCAD LT 2013");
    }
    int run(std::vector<std::string> args, std::string* out) {
        args.insert(args.begin(), (folder / "vornexlt").string());
        return vxtest::runProgram(args, out);
    }

    vxtest::TempRuntimeRoot root;
    fs::path folder = root.path() / "Vornex LT";
};

TEST_F(InstalledHost, ModuleFindsItsHostAndSharesItsPlatform) {
    std::string out;
    // Bare names in another case: the program's folder is searched without regard to case.
    ASSERT_EQ(run({"VXPROBE.VRX"}, &out), 0) << out;
    EXPECT_NE(out.find("VXPROBE.VRX: rc 0, host 1, modules 1"), std::string::npos) << out;
    // The bridge export answered with the host's configuration.
    EXPECT_NE(out.find("property: Software\\Tessaro\\Vornex LT\n"), std::string::npos) << out;
    // The module API table bound through the host's export and used by slot.
    EXPECT_NE(out.find("table: marker 1, text group 8 1, profile given\n"), std::string::npos) << out;
    // One platform: the module saw the host's current resource module, the
    // host's window table holds the module's window (its procedure runs on a
    // send), and the registry value the module set is the host's.
    EXPECT_NE(out.find("resource module: same"), std::string::npos) << out;
    EXPECT_NE(out.find("window: Sonda, 4711"), std::string::npos) << out;
    EXPECT_NE(out.find("registry: 1"), std::string::npos) << out;
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

TEST_F(InstalledHost, ModuleWithoutTheExportIsRefusedEveryTimeAndFreed) {
    std::string out;
    EXPECT_EQ(run({"VxNoExport.vrx", "VxNoExport.vrx", "VxProbe.vrx", "NoSuch.vrx"}, &out), 3) << out;
    // The failed binding leaves the list as it was; the next module binds at position 0.
    EXPECT_NE(out.find("VxNoExport.vrx: refused, modules 0\nVxNoExport.vrx: refused, modules 0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("VxProbe.vrx: rc 0, host 1, modules 1"), std::string::npos) << out;
    EXPECT_NE(out.find("NoSuch.vrx: refused, modules 1"), std::string::npos) << out;
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 4u);
    // The record holds UTF-8.
    const std::string missing =
        plat::text::cp1250ToUtf8("Funkci modulu se nepodařilo nalézt. Příkaz nelze provést.");
    EXPECT_EQ(boxes[0].text, missing);
    EXPECT_EQ(boxes[1].text, missing);
    // A module that cannot be loaded: the load box with its name, then the same refusal.
    EXPECT_EQ(boxes[2].text.rfind(plat::text::cp1250ToUtf8("Modul NoSuch.vrx nelze načíst."), 0), 0u)
        << boxes[2].text;
    EXPECT_EQ(boxes[3].text, missing);
    // The refusals are captioned with the application title of the host's module API table.
    for (size_t i : {0, 1, 3})
        EXPECT_EQ(boxes[i].caption, "VORNEX LT") << i;
}

TEST_F(InstalledHost, CloseRefusedWhileACommandRunsIsCaptionedWithTheApplicationTitle) {
    std::string out;
    ASSERT_EQ(run({"--close-while-busy"}, &out), 0) << out;
    EXPECT_NE(out.find("open: 1, boxes 1, caption: VORNEX LT\n"), std::string::npos) << out;
}

} // namespace
