#pragma once
// Installs a session below the runtime root: the stand-in CAD as the CAD
// program of its registry installation (product and profile keys, program at
// "Location", vxcad.ini beside it) and the companion in a program folder of
// its own with config.ini, its resource module and the hook library beside
// it. Used by the end-to-end tests and the main job, so each run is isolated.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vxcad {

struct InstallOptions {
    std::filesystem::path buildBin; // vornexlt, vornexlt.vxr, vxcad, vxHook.DLL
    std::string acadRegPath = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409";
    std::string location = "C:\\Program Files\\Autodesk\\AutoCAD LT 2013";
    std::string productName = "AutoCAD LT 2013";
    std::string profileName = "<<Unnamed Profile>>";
    // Keys of vxcad.ini [CAD] (Script, StartBusyMs, ...) and of config.ini
    // [SETTINGS] (added to, or replacing, the defaults).
    std::vector<std::pair<std::string, std::string>> cadSettings;
    std::vector<std::pair<std::string, std::string>> configSettings;
    bool withCompanion = true; // the companion's folder and config.ini (false: the CAD only)
    bool copyCompanionProgram =
        true; // the companion program itself (tests that run its entry in a child need none)
};

struct Installed {
    std::filesystem::path programFolder; // the companion's folder (config.ini)
    std::filesystem::path companion;     // the companion program
    std::filesystem::path cadProgram;    // the CAD program (native path)
    std::filesystem::path journal;       // the CAD's journal
};

std::optional<Installed> installSession(const InstallOptions& options, std::string* error = nullptr);

} // namespace vxcad
