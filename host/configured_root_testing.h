#pragma once
// Test fixture piece: a private runtime root with the program's
// configuration (AutoCAD LT's keys in the 64-bit view, per-user profiles on)
// loaded into theConfig, and its profile folder with a "Dat" folder.

#include "host/config.h"
#include "platform/fs/files.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace vxtest {

inline void writeProgramConfig(const std::filesystem::path& root) {
    const char* acadKey = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409";
    std::filesystem::path bin = root / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "config.ini") << "[SETTINGS]\r\nAcadRegPath=" << acadKey
                                      << "\r\nVornexRegPath=Software\\Tessaro\\Vornex LT\r\nInstall=ZT\r\n"
                                         "UseUserProfiles=1\r\nVornexDatPath=Tessaro\\Vornex LT\r\n"
                                         "RegHiveAutoCAD=1\r\n";
    plat::reg::Key k;
    plat::reg::Key::create(plat::reg::Hive::LocalMachine, acadKey,
                           plat::reg::keyAllAccess | plat::reg::viewWow64_64, k);
    k.setString("AcadLocation", "C:\\Program Files\\AutoCAD LT 2013");
    k.setString("ProductName", "AutoCAD LT 2013");
}

// (Re)creates theConfig from the configuration in <root>/bin (a child process too).
inline void loadProgramConfig(const std::filesystem::path& root) {
    deleteConfig();
    theConfig = new ini_config((root / "bin" / "vornexlt").string());
}

class ConfiguredRoot {
  public:
    ConfiguredRoot() {
        writeProgramConfig(root.path());
        loadProgramConfig(root.path());
        profile = theConfig->getUserDataPath();
        plat::fs::createDirectories(profile + "\\Dat");
    }
    ~ConfiguredRoot() { deleteConfig(); }

    TempRuntimeRoot root;
    std::string profile; // the per-user profile folder (Windows-style)
};

} // namespace vxtest
