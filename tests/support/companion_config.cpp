/*
 * Prepares the two places a configuration is read from, an ini file on disk and a registry key,
 * and hands back a path beside the ini file.
 */
#include "tests/support/companion_config.h"

#include "platform/registry/registry.h"

#include <fstream>
#include <stdexcept>

namespace vxtest {

std::filesystem::path writeCompanionConfig(const std::filesystem::path& folder, const CompanionConfig& c) {
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the caller can read it.
    std::ofstream(folder / "config.ini")
        << "[SETTINGS]\r\nAcadRegPath=" << testAcadKey
        << "\r\nVornexRegPath=Software\\Tessaro\\Vornex LT\r\nInstall=" << c.install
        << "\r\nUseUserProfiles=" << (c.userProfiles ? 1 : 0)
        << "\r\nVornexDatPath=Tessaro\\Vornex LT\r\nRegHiveAutoCAD=1\r\n";
    plat::reg::Key k;
    if (plat::reg::Key::create(plat::reg::Hive::LocalMachine, testAcadKey,
                               plat::reg::keyAllAccess | plat::reg::viewWow64_64,
                               k) != plat::reg::errorSuccess)
        throw std::runtime_error("the CAD's product key cannot be created");
    k.setString("AcadLocation", "C:\\Program Files\\AutoCAD LT 2013");
    k.setString("ProductName", "AutoCAD LT 2013");
    return folder / "vornexlt";
}

} // namespace vxtest
