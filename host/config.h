#pragma once
// The companion's configuration: "config.ini" beside the program (section
// SETTINGS, and ICAD_TBPOS on the SOLVANE platform) and AutoCAD's registry
// data, read once into `theConfig` and consulted through accessors. It works
// out which CAD product runs (`hostKind`), its release year, AutoCAD's DDE
// service and window titles, AutoCAD's folders, the companion's data folders
// and the registry views for the companion's and AutoCAD's keys.

#include "common/ini_store.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// Reading the configuration failed.
class configFileError : public std::exception {
  public:
    // registry: config.ini was read, but a registry key it leads to (the
    // CAD's product key, the shell folders) could not be read.
    enum Cause { fileNotFound, generic, registry };
    configFileError(Cause cause, std::string path);
    // A registry failure: the key that failed and the profile folder that was
    // found before it (where the event log belongs; may be empty).
    configFileError(std::string path, std::string registryKey, std::string profileFolder);
    const char* what() const noexcept override { return message_.c_str(); }
    Cause cause() const { return cause_; }
    const std::string& path() const { return path_; }
    const std::string& registryKey() const { return registryKey_; }
    const std::string& profileFolder() const { return profileFolder_; }

  private:
    Cause cause_;
    std::string path_;
    std::string registryKey_;
    std::string profileFolder_;
    std::string message_;
};

// Host kinds.
enum : int { hostAcadLt = 0, hostAcad = 1, hostAcadVertical = 2, hostSolvane = 3 };

class ini_config : public prf_store {
  public:
    // Reads config.ini in the running program's folder; throws configFileError.
    ini_config();
    // The same for another program path (its folder holds config.ini).
    explicit ini_config(const std::string& programPath);

    const std::string& getAcadRegPath() const { return acadRegPath_; }
    const std::string& getAcadRegPathUser() const { return acadRegPathUser_; }
    const std::string& getVornexRegPath() const { return vornexRegPath_; }
    const std::string& getInstall() const { return install_; }
    const std::string& getUserDataPath() const { return userDataPath_; }
    const std::string& getCommonDataPath() const { return commonDataPath_; }
    const std::string& getProfileName() const { return profileName_; }
    const std::string& getAcadDde() const { return acadDde_; }
    const std::string& getAcadWindowName1() const { return acadWndName_[0]; }
    const std::string& getAcadWindowName2() const { return acadWndName_[1]; }
    const std::string& getAcadWindowName3() const { return acadWndName_[2]; }
    const std::string& getAcadWindowName4() const { return acadWndName_[3]; }
    const std::string& getAcadRoamableFolder() const { return roamableRoot_; }
    const std::string& getAcadSupportPath() const { return acadSupport_; }
    std::uint32_t getVersion2D() const { return version2D_; }
    std::uint32_t getVersionTZB() const { return versionTZB_; }
    bool getUseUserProfiles() const { return useUserProfiles_; }
    int getHostKind() const { return hostKind_; }
    int getHostRelease() const { return hostRelease_; }
    std::uint32_t getOwnKeyAccess() const { return ownKeyView_; }
    std::uint32_t getAcadKeyAccess() const { return acadKeyView_; }
    int getDdeHack() const { return ddeHack_; }
    bool getTbHack() const { return tbHack_; }
    bool getInsertsUnitless() const { return insertsUnitless_; }
    // Sets the Brenza version text to "15" and returns it.
    const std::string& getBrenzaVersion();

    // Read into the configuration without an accessor of the system; tests read them.
    const std::string& acadInstallFolder() const { return acadInstall_; }
    const std::string& programFolder() const { return programFolder_; }
    const std::string& allUsersFolder() const { return allUsersFolder_; }
    const std::string& localRootFolder() const { return localRoot_; }
    const std::string& profileNameToolbar() const { return profileNameToolbar_; }
    const std::vector<std::string>& topRows() const { return topRows_; }
    const std::vector<std::string>& rightRows() const { return rightRows_; }
    const std::vector<std::string>& leftRows() const { return leftRows_; }

  private:
    void read(const std::string& programPath);
    bool readRequired(const char* key, std::string& out);
    void readOptional(const char* key, std::string& out);
    bool dataFolder(bool common, const std::string& datPath, std::string& out);
    bool readAcadKeys();
    void readToolbarRows(const std::string& iniPath);

    std::string acadRegPath_, acadRegPathUser_, acadInstall_, acadSupport_, vornexRegPath_, install_;
    std::string userDataPath_, commonDataPath_, profileName_, profileNameToolbar_, acadDde_;
    std::string acadWndName_[4];
    std::string roamableRoot_, allUsersFolder_, localRoot_, programFolder_, brenzaVersion_;
    std::uint32_t version2D_ = 0, versionTZB_ = 0;
    bool useUserProfiles_ = false;
    bool configValid_ = false;
    int hostKind_ = 0;
    int hostRelease_ = 0;
    int loadAdtObjects_ = 0;
    std::uint32_t ownKeyView_ = 0, acadKeyView_ = 0;
    int ddeHack_ = 0;
    bool tbHack_ = false, menuHack_ = false, insertsUnitless_ = false;
    std::vector<std::string> topRows_, rightRows_, leftRows_;
};

// The one configuration, null until first use.
extern ini_config* theConfig;
// Creates theConfig when it does not exist yet (throws configFileError) and returns it.
ini_config* ensureConfig();
// Deletes theConfig.
void deleteConfig();

// Accessors that first create the configuration.
int ConfigHostRelease();
int ConfigHostKind();
std::uint32_t ConfigOwnKeyAccess();
std::uint32_t ConfigAcadKeyAccess();
bool ConfigInsertsUnitless();
std::string ConfigAcadSupportPath();
// The roamable root folder without trailing separators, + "\Support\Profiles".
std::string ConfigAcadProfilesFolder();
// The roamable root folder without trailing separators, + "\Support".
std::string ConfigAcadUserSupportFolder();

// Packs a version written as a real: major in the high 16 bits, hundredths in the low.
std::uint32_t packVersion(double v);
// The registry view flag for a RegHive value: 0 the 32-bit view, 1 the 64-bit view, else none.
std::uint32_t regHiveViewFlag(int regHive);
// The release year of a CAD release number for a host kind (2012 when not listed).
int releaseYear(int hostKind, int major, int minor);

// Loads the Brenza root and geometry libraries and AutoCAD's AcGe library,
// when present, for the rest of the process. Failures are not reported.
void PreloadBrenzaDlls();
