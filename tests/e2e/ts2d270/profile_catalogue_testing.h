#pragma once
// The steel-profile browser's surroundings in a test session: the build's
// sample catalogue where S_LIBRARY names it, the profile layer keys (colours
// 1 to 4) and the browser's settings.

#include "dxf/layer_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace e2e::profiles {

inline const std::string dataFolder = "C:\\ProgramData\\Tessaro\\Vornex LT";
inline const std::string settingsFile = dataFolder + "\\DAT\\VX_INSERT_S.DAT";

// The catalogue in the library folder S_LIBRARY names, the profile layer keys, and the settings.
inline void prepare(const std::vector<std::pair<std::string, std::string>>& settings) {
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Profily"));
    std::filesystem::copy_file(vxtest::buildDir() / "data" / "profiles" / "KalvorProfiles2012.sqlite",
                               plat::fs::resolve("C:\\Profily\\KalvorProfiles2012.sqlite"));
    ASSERT_TRUE(plat::fs::createDirectories(dataFolder + "\\DAT"));
    ASSERT_TRUE(plat::ini::writeString(dataFolder + "\\DAT\\Library.ini", "LIBRARY_PATHS", "S_LIBRARY",
                                       "C:\\Profily"));
    layerMap keys;
    const char* names[][2] = {{"CSPROFILY_POHLEDY", "PROFILY_POHLEDY"},
                              {"CSPROFILY_REZY", "PROFILY_REZY"},
                              {"CSPROFILY_SKRYTE", "PROFILY_SKRYTE"},
                              {"CSPROFILY_OSY", "PROFILY_OSY"}};
    int colour = 1;
    for (auto& [key, layer] : names) {
        layerInfo info;
        info.name = layer;
        info.colour = colour++;
        keys.set(key, info);
    }
    const std::string common = plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) +
                               "\\Tessaro\\Vornex LT\\DAT\\LayerMap.cfg";
    ASSERT_TRUE(plat::fs::createDirectories(common.substr(0, common.rfind('\\'))));
    ASSERT_TRUE(keys.writeFile(common, 0x10000, 0x10000));
    for (const auto& [key, value] : settings)
        ASSERT_TRUE(plat::ini::writeString(settingsFile, "VX_S", key.c_str(), value.c_str()));
}

} // namespace e2e::profiles
