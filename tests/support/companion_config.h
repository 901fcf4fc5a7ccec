#pragma once
// An installed companion's configuration for tests: config.ini in a folder of
// the runtime root, configured for AutoCAD LT 2013, and the CAD's product key
// in the root's registry, so that a configuration made from the program path
// in that folder reads.

#include <filesystem>
#include <string>

namespace vxtest {

inline constexpr const char* testAcadKey = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409";

struct CompanionConfig {
    std::string install = "AT";
    bool userProfiles = true;
};

// Writes `folder`/config.ini and the product key; gives the program path
// (`folder`/vornexlt) to make the configuration from.
std::filesystem::path writeCompanionConfig(const std::filesystem::path& folder,
                                           const CompanionConfig& c = {});

} // namespace vxtest
