// The process's binary boundary: the companion exports exactly its bridge
// functions; modules take the platform from its shared libraries (its core or
// drawing side, one instance a process) and hold no copy of it, find their
// host by module name and call it by name; a module without its export is
// refused.

#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "platform/text/cp1250.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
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

// A file's symbols as nm lists them with `options`: (type, name) pairs; an
// undefined symbol has no address.
std::vector<std::pair<char, std::string>> symbolTable(const fs::path& file,
                                                      std::vector<std::string> options) {
    options.insert(options.begin(), "/usr/bin/nm");
    options.push_back(file.string());
    std::string out;
    EXPECT_EQ(vxtest::runProgram(options, &out), 0) << out;
    std::vector<std::pair<char, std::string>> symbols;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; fields >> field;)
            f.push_back(field);
        if (f.size() == 2 || f.size() == 3)
            symbols.emplace_back(f[f.size() - 2][0], f.back());
    }
    return symbols;
}

// The defined global symbols of a file's dynamic symbol table (nm's upper-case
// types; lower-case ones are local and cannot be bound).
std::set<std::string> dynamicSymbols(const fs::path& file) {
    std::set<std::string> names;
    for (const auto& [type, name] : symbolTable(file, {"-D", "--defined-only"}))
        if (std::isupper(static_cast<unsigned char>(type)))
            names.insert(name);
    return names;
}

// Every symbol a file defines, its local ones too (the full symbol table): a
// module's hidden functions are local there.
std::set<std::string> definedSymbols(const fs::path& file) {
    std::set<std::string> names;
    for (const auto& [type, name] : symbolTable(file, {"--defined-only"}))
        names.insert(name);
    return names;
}

// What a file takes from the libraries it is loaded with.
std::set<std::string> undefinedSymbols(const fs::path& file) {
    std::set<std::string> names;
    for (const auto& [type, name] : symbolTable(file, {"-D", "--undefined-only"}))
        names.insert(name);
    return names;
}

// A symbol of the standard library or the type information of a function
// type: instantiated wherever it is used, in the platform and any module alike.
bool standardOrFunctionTypeSymbol(const std::string& name) {
    for (const char* prefix : {"_ZTV", "_ZTT", "_ZTI", "_ZTS", "_ZGV", "_ZZ", "_Z"})
        if (name.rfind(prefix, 0) == 0) {
            const std::string rest = name.substr(std::string(prefix).size());
            for (const char* standard : {"St", "NSt", "NKSt", "N9__gnu_cxx", "F", "PF", "PKF"})
                if (rest.rfind(standard, 0) == 0)
                    return true;
            return false;
        }
    return false;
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

std::set<std::string> intersection(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.end()));
    return both;
}

TEST(Boundary, ModulesUseTheSharedPlatformAndDefineNoneOfIt) {
    // What the platform's two libraries export: the core and the drawing side.
    const std::set<std::string> core = dynamicSymbols(bin("libplatform.so"));
    const std::set<std::string> drawing = dynamicSymbols(bin("libplatform_ui.so"));
    ASSERT_TRUE(core.count("_ZN4plat10loadModuleERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"));
    std::set<std::string> platform = core;
    platform.insert(drawing.begin(), drawing.end());
    std::set<std::string> checked, taking;
    std::string names;
    for (const fs::path& module : builtModules()) {
        const std::string name = module.lexically_relative(vxtest::buildDir() / "bin").string();
        SCOPED_TRACE(module.string());
        // What it takes of the platform, it takes from the shared libraries: the
        // library that defines it is needed (the drawing side brings the core).
        // A module that takes nothing (a linker dropping unused libraries drops
        // the platform from it) holds none of the platform either (below).
        std::string out;
        ASSERT_EQ(vxtest::runProgram({"/usr/bin/readelf", "-d", module.string()}, &out), 0) << out;
        const bool needsCore = out.find("[libplatform.so]") != std::string::npos;
        const bool needsDrawing = out.find("[libplatform_ui.so]") != std::string::npos;
        const std::set<std::string> taken = undefinedSymbols(module);
        const std::set<std::string> fromCore = intersection(taken, core);
        const std::set<std::string> fromDrawing = intersection(taken, drawing);
        EXPECT_TRUE(fromDrawing.empty() || needsDrawing)
            << name << " takes " << *fromDrawing.begin() << " without needing the drawing side\n"
            << out;
        EXPECT_TRUE(fromCore.empty() || needsCore || needsDrawing)
            << name << " takes " << *fromCore.begin() << " without needing the platform\n"
            << out;
        if (!fromCore.empty() || !fromDrawing.empty())
            taking.insert(name);
        // No copy of a platform service: nothing the platform exports is defined
        // in the module, not even hidden (a static copy's functions are local).
        for (const std::string& s : intersection(definedSymbols(module), platform))
            EXPECT_TRUE(standardOrFunctionTypeSymbol(s)) << name << " holds a copy of the platform's " << s;
        // A module exports its own functions only. Its own classes stay hidden,
        // so a class's vtable, VTT or type information in its dynamic table is a
        // platform class's (the platform exports what its headers declare), also
        // one outside the namespace plat.
        for (const std::string& s : dynamicSymbols(module)) {
            EXPECT_EQ(s.find("plat"), std::string::npos) << name << " defines " << s;
            EXPECT_FALSE(classTableSymbol(s)) << name << " defines " << s;
        }
        checked.insert(name);
        names += (names.empty() ? "" : " ") + name;
    }
    std::cout << "checked: " << names << "\n";
    // The list is the build's: the three modules, the test modules and the folder
    // probe are in it, and those that call the platform were seen taking from it.
    for (const char* module :
         {"Zovov.vrx", "Ts2D270.vrx", "Drenix.vrx", "VxProbe.vrx", "VxNoExport.vrx", "VxFolderProbe.vrx"})
        EXPECT_TRUE(checked.count(module)) << module << " is not among: " << names;
    for (const char* module : {"Zovov.vrx", "Ts2D270.vrx", "Drenix.vrx", "VxProbe.vrx", "VxFolderProbe.vrx"})
        EXPECT_TRUE(taking.count(module)) << module << " takes nothing from the platform";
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
