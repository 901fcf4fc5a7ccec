/*
 * Builds the program's configuration from config.ini next to the program and from the CAD's
 * registry keys, and serves it process-wide. Construction does all the reading: the settings come
 * first, then the data folders, then the product key, from which the kind of CAD, its release and
 * its folders are derived. A required value that is missing ends in a configFileError, so a
 * constructed object is a complete one. The functions at the end create the single shared object
 * on first use and pass its values on.
 */
#include "host/config.h"

#include "host/internal.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/module/module.h"
#include "platform/text/ascii.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ini_config* theConfig = nullptr;

namespace {

namespace reg = plat::reg;

using plat::text::asciiUpper;

// The two missing cases are handled first because npos is the largest size_t, so std::max would
// pick it over a real position. For "C:\a/b" the result is 4, the later of 2 and 4.
size_t lastSeparator(const std::string& s) {
    size_t b = s.rfind('\\'), f = s.rfind('/');
    if (b == std::string::npos)
        return f;
    if (f == std::string::npos)
        return b;
    return std::max(b, f);
}

// The format must hold exactly one conversion for a long; a result longer than 127 characters is
// cut.
std::string format1(const char* fmt, long v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Reads a text value of an open store into `out`; false when missing.
bool storeText(ini_store& s, const char* name, std::string& out) {
    // getString hands over a buffer made with new[], which has to be released here. When the value
    // is missing `out` keeps its content, and the defaults set before readOptional rely on that.
    char* t = nullptr;
    if (!s.getString(name, t))
        return false;
    out = t;
    delete[] t;
    return true;
}

// The shell's folder value from "Shell Folders" of a hive, for when the shell gives none.
constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool shellFoldersValue(reg::Hive hive, const char* name, std::string& out) {
    reg_store s;
    if (!s.open(hive, kShellFoldersKey, 0))
        return false;
    return storeText(s, name, out);
}

// Beginnings of ProductName that mark a vertical product, compared without regard to ASCII case.
const char* const kVerticalProducts[] = {
    "Autodesk Architectural Desktop", "AutoCAD Architecture", "Autodesk MAP",
    "Autodesk AutoCAD MAP",           "Autodesk Civil 3D",    "Autodesk AutoCAD Civil 3D",
    "Autodesk Mechanical Desktop",    "AutoCAD MEP",
};

} // namespace

// The message is built from the member, as the parameter has been moved from by then. Members are
// initialised in the order of their declaration, so `path_` has to be declared before `message_`.
configFileError::configFileError(Cause cause, std::string path)
    : cause_(cause), path_(std::move(path)),
      message_(
          std::string(cause == fileNotFound ? "configuration file not found: " : "configuration invalid: ") +
          path_) {}

// For a registry value or key that could not be read; besides the key it carries the profile
// folder, so a handler can use both.
configFileError::configFileError(std::string path, std::string registryKey, std::string profileFolder)
    : cause_(registry), path_(std::move(path)), registryKey_(std::move(registryKey)),
      profileFolder_(std::move(profileFolder)), message_("registry key unreadable: " + registryKey_) {}

// Packs a version as major in the high 16 bits and hundredths in the low ones. 15.1 gives 15 and
// 10, so 15 * 65536 + 10 = 983050. Adding 0.5 to the thousandths makes up for a fraction such as
// 0.0999999, which would otherwise come out as 9.
std::uint32_t packVersion(double v) {
    double major = std::floor(v);
    auto hundredths = static_cast<std::uint32_t>(static_cast<long>((v - major) * 1000 + 0.5) / 10);
    return static_cast<std::uint32_t>(major) * 65536u + hundredths;
}

// Any number other than 0 and 1 gives no flag, which leaves the registry view to the system's
// default.
std::uint32_t regHiveViewFlag(int regHive) {
    if (regHive == 0)
        return reg::viewWow64_32;
    if (regHive == 1)
        return reg::viewWow64_64;
    return 0;
}

// The same major number means different years by product: 18 is 2013 for the LT kind, which
// ignores the minor number, while for the full and vertical kinds 18.0, 18.1 and 18.2 are 2010,
// 2011 and 2012. Pairs not listed count as 2012.
int releaseYear(int hostKind, int major, int minor) {
    if (hostKind == hostAcadLt) {
        switch (major) {
        case 7:
            return 2000;
        case 8:
            return 2002;
        case 9:
            return 2004;
        case 10:
            return 2005;
        case 11:
            return 2006;
        case 12:
            return 2007;
        case 13:
            return 2008;
        case 14:
            return 2009;
        case 15:
            return 2010;
        case 16:
            return 2011;
        case 17:
            return 2012;
        case 18:
            return 2013;
        case 19:
            return 2014;
        case 20:
            return 2014;
        case 21:
            return 2015;
        case 2000:
            return 2000;
        default:
            return 2012;
        }
    }
    if (hostKind == hostAcad || hostKind == hostAcadVertical) {
        switch (major) {
        case 15:
            return 2000;
        case 16:
            return minor == 0 ? 2004 : minor == 1 ? 2005 : minor == 2 ? 2006 : 2012;
        case 17:
            return minor == 0 ? 2007 : minor == 1 ? 2008 : minor == 2 ? 2009 : 2012;
        case 18:
            return minor == 0 ? 2010 : minor == 1 ? 2011 : minor == 2 ? 2012 : 2012;
        case 19:
            return minor == 0 ? 2013 : minor == 1 ? 2014 : 2012;
        case 20:
            return minor == 0 ? 2015 : 2012;
        default:
            return 2012;
        }
    }
    return 2012;
}

ini_config::ini_config() : ini_config(plat::programPath().string()) {}

ini_config::ini_config(const std::string& programPath) {
    read(programPath);
}

// The version is fixed; it goes through the member because the caller gets a reference.
const std::string& ini_config::getBrenzaVersion() {
    brenzaVersion_ = "15";
    return brenzaVersion_;
}

bool ini_config::readRequired(const char* key, std::string& out) {
    return storeText(*this, key, out);
}

void ini_config::readOptional(const char* key, std::string& out) {
    storeText(*this, key, out);
}

// A data folder: the shell's (common) application-data folder, or the registry's
// "Shell Folders" value, + "\" + VornexDatPath, without trailing separators.
bool ini_config::dataFolder(bool common, const std::string& datPath, std::string& out) {
    // The registry is asked only when the shell returns an empty path. If both fail, `out` is left
    // as it was.
    std::string base = plat::fs::shellFolderPath(common ? plat::fs::ShellFolder::CommonAppData
                                                        : plat::fs::ShellFolder::AppData);
    if (base.empty() && !shellFoldersValue(common ? reg::Hive::LocalMachine : reg::Hive::CurrentUser,
                                           common ? "Common AppData" : "AppData", base))
        return false;
    out = hostInternal::trimSeparators(hostInternal::trimSeparators(base) + "\\" + datPath);
    return true;
}

// `ok` carries the outcome from step to step: once it is false the later steps are skipped and the
// end of the function throws. `configValid_` becomes true only at the end of one of the two
// product branches.
void ini_config::read(const std::string& programPath) {
    configValid_ = false;
    configFileError::Cause cause = configFileError::fileNotFound;
    acadWndName_[0] = "AutoCAD LT";
    acadWndName_[1] = "AutoCAD LT - ";
    acadWndName_[2].clear();
    acadWndName_[3].clear();

    std::string iniPath = "config.ini";
    // Without a separator in the path there is no program folder; no file is opened and the cause
    // stays fileNotFound. "C:\App\bin\vornexlt" gives the folder "C:\App\bin".
    size_t sep = lastSeparator(programPath.substr(0, 1023));
    bool ok = sep != std::string::npos;
    if (ok) {
        programFolder_ = programPath.substr(0, sep);
        iniPath = programFolder_ + "\\config.ini";
        open(iniPath.c_str(), "SETTINGS");
        setTextMode();
        cause = configFileError::generic;
    }

    if (ok) {
        // These are optional: the two window names set above stay unless the file has its own, and
        // an empty DDE name or later window name is filled in once the release is known.
        readOptional("AcadDDE", acadDde_);
        readOptional("AcadWndName_1", acadWndName_[0]);
        readOptional("AcadWndName_2", acadWndName_[1]);
        readOptional("AcadWndName_3", acadWndName_[2]);
        readOptional("AcadWndName_4", acadWndName_[3]);
        ok = readRequired("AcadRegPath", acadRegPath_);
    }
    // Decides which product branch runs below. The path is upper-cased first, so the spelling in
    // the file does not matter.
    const bool solvane = ok && asciiUpper(acadRegPath_).find("SOLVANE") != std::string::npos;
    if (ok) {
        if (solvane)
            ok = readRequired("AcadRegPathUser", acadRegPathUser_);
        else
            acadRegPathUser_ = acadRegPath_;
    }
    std::string datPath;
    if (ok)
        ok = readRequired("VornexRegPath", vornexRegPath_) && readRequired("Install", install_);
    if (ok) {
        int v = 0;
        // The setting's number is turned into a registry view flag; a missing setting gives 0, no
        // flag.
        ownKeyView_ = getInt("RegHiveVornex", v) ? regHiveViewFlag(v) : 0;
        acadKeyView_ = getInt("RegHiveAutoCAD", v) ? regHiveViewFlag(v) : 0;
        v = 0;
        // Keeps its number, unlike the switches after it, which become true for any value but 0.
        ddeHack_ = getInt("DDE_HACK", v) ? v : 0;
        v = 0;
        tbHack_ = getInt("TB_HACK", v) && v != 0;
        v = 0;
        menuHack_ = getInt("MENU_HACK", v) && v != 0;
        v = 0;
        insertsUnitless_ = getInt("INSERTS_UNITLESS", v) && v != 0;
        double d = 0;
        version2D_ = getDouble("Version2D", d) ? packVersion(d) : 0;
        d = 0;
        versionTZB_ = getDouble("VersionTZB", d) ? packVersion(d) : 0;
        v = 0;
        // Unlike the switches above, this one must be present: without it the configuration is
        // invalid.
        ok = getInt("UseUserProfiles", v);
        useUserProfiles_ = v != 0;
        if (ok)
            ok = readRequired("VornexDatPath", datPath);
    }
    // From here on what fails is the registry: config.ini has given all it must.
    std::string failedKey;
    if (ok) {
        // The first folder that fails names the key for the exception, and the second is then not
        // tried.
        if (!dataFolder(true, datPath, commonDataPath_))
            failedKey = std::string("HKEY_LOCAL_MACHINE\\") + kShellFoldersKey + "->Common AppData";
        else if (!dataFolder(false, datPath, userDataPath_))
            failedKey = std::string("HKEY_CURRENT_USER\\") + kShellFoldersKey + "->AppData";
        ok = failedKey.empty();
    }
    if (ok) {
        // A missing name is composed from the versions: with Version2D 15.1 and no VersionTZB the
        // high 16 bits give 15 and the name is "Vornex 2D 15".
        if (!readRequired("ProfileName", profileName_)) {
            const char* fmt = version2D_ && versionTZB_ ? "Vornex 2D/TZB %li"
                              : versionTZB_ == 0        ? "Vornex 2D %li"
                                                        : "Vornex TZB %li";
            profileName_ = format1(fmt, static_cast<long>(version2D_ >> 16));
        }
        readOptional("ProfileNameToolbar", profileNameToolbar_);
        int v = 0;
        if (getInt("LoadADTObjects", v))
            loadAdtObjects_ = v;
    }
    if (ok && solvane) {
        // This product has no AutoCAD product key to read: the release comes from the path alone,
        // and the values that describe an AutoCAD are emptied.
        hostKind_ = hostSolvane;
        hostRelease_ = acadRegPath_.find("2013") != std::string::npos ? 2013 : 2012;
        acadDde_.clear();
        acadInstall_.clear();
        acadSupport_.clear();
        roamableRoot_.clear();
        allUsersFolder_.clear();
        localRoot_.clear();
        for (auto& w : acadWndName_)
            w.clear();
        configValid_ = true;
    } else if (ok) {
        ok = readAcadKeys();
        if (!ok)
            failedKey = "HKEY_LOCAL_MACHINE\\" + acadRegPath_;
        if (ok) {
            if (acadDde_.empty()) {
                if (hostKind_ == hostAcadLt) {
                    acadDde_ = "AutoCAD LT.DDE";
                } else {
                    // The release piece is the second to last of the path:
                    // "...\R18.2\ACAD-A001:409" gives "R18.2". Its first letter is skipped and
                    // strtoul stops at the dot, so the name becomes "AutoCAD.r18.DDE".
                    std::string rest = acadRegPath_.substr(0, acadRegPath_.rfind('\\'));
                    size_t b = rest.rfind('\\');
                    std::string piece = b == std::string::npos ? rest : rest.substr(b + 1);
                    unsigned long n = piece.size() > 1 ? std::strtoul(piece.c_str() + 1, nullptr, 10) : 0;
                    acadDde_ = format1("AutoCAD.r%lu.DDE", static_cast<long>(n));
                }
            }
            // Filled in only now because the release had to be found first; for 2013 these are
            // "AutoCAD LT 2013" and "AutoCAD LT 2013 - ". Names given in config.ini are kept.
            if (acadWndName_[2].empty())
                acadWndName_[2] = format1("AutoCAD LT %li", hostRelease_);
            if (acadWndName_[3].empty())
                acadWndName_[3] = format1("AutoCAD LT %li - ", hostRelease_);
            configValid_ = true;
        }
    }
    topRows_.clear();
    rightRows_.clear();
    leftRows_.clear();
    // Comes after all other settings have been read, since it opens the store again on a different
    // section.
    if (configValid_ && hostKind_ == hostSolvane)
        readToolbarRows(iniPath);
    // A recorded key means that config.ini was complete and the registry failed, so this exception
    // goes before the general one.
    if (!configValid_ && !failedKey.empty())
        throw configFileError(iniPath, failedKey, useUserProfiles_ ? userDataPath_ : commonDataPath_);
    if (!configValid_)
        throw configFileError(cause, iniPath);
}

// AutoCAD's product key: install folder, product kind, release and profile folders.
bool ini_config::readAcadKeys() {
    reg_store product;
    // Returns false when the product key, its install folder or its product name cannot be read;
    // the caller then reports the key.
    if (!product.open(reg::Hive::LocalMachine, acadRegPath_.c_str(), acadKeyView_))
        return false;
    // AcadLocation is preferred and Location is the substitute.
    if (!storeText(product, "AcadLocation", acadInstall_) && !storeText(product, "Location", acadInstall_))
        return false;
    acadSupport_ = acadInstall_ + "\\support";
    std::string productName;
    if (!storeText(product, "ProductName", productName))
        return false;
    hostKind_ = hostAcad;
    // Vertical products are looked for first, and the LT test then applies only to what is still a
    // plain AutoCAD. The kind has to be settled before the release, because releaseYear depends on
    // it.
    for (const char* v : kVerticalProducts)
        if (plat::text::startsWithAsciiNoCase(productName, v))
            hostKind_ = hostAcadVertical;
    if (hostKind_ == hostAcad && plat::text::startsWithAsciiNoCase(productName, "AutoCAD LT"))
        hostKind_ = hostAcadLt;

    // The release: the second-to-last piece of the path ("R18.2" of "...\R18.2\ACAD-...").
    std::string release;
    size_t cut = lastSeparator(acadRegPath_);
    if (cut != std::string::npos) {
        std::string before = acadRegPath_.substr(0, cut);
        size_t s = lastSeparator(before);
        release = s == std::string::npos ? before : before.substr(s + 1);
    }
    const char* p = release.c_str();
    if (*p == 'R')
        ++p;
    char* end = nullptr;
    // "R18.2" gives major 18 and minor 2; "R18" has no dot, so its minor number is 0. A piece
    // without leading digits gives major 0, which releaseYear turns into 2012.
    long major = std::strtol(p, &end, 10);
    long minor = *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
    hostRelease_ = releaseYear(hostKind_, static_cast<int>(major), static_cast<int>(minor));

    // Up to 2002 the install folder also serves as the roamable folder; later releases keep their
    // folders per user.
    if (hostRelease_ <= 2002) {
        storeText(product, "AcadLocation", roamableRoot_);
    } else {
        reg_store user;
        // A user key that cannot be opened is no failure: the folders just stay as they are.
        if (user.open(reg::Hive::CurrentUser, acadRegPath_.c_str(), acadKeyView_)) {
            if (roamableRoot_.empty())
                storeText(user, "RoamableRootFolder", roamableRoot_);
            if (localRoot_.empty())
                storeText(user, "LocalRootFolder", localRoot_);
            // Second choice for a user key without RoamableRootFolder: the local folder takes its
            // place.
            if (roamableRoot_.empty())
                storeText(user, "LocalRootFolder", roamableRoot_);
            if (allUsersFolder_.empty())
                storeText(user, "AllUsersFolder", allUsersFolder_);
        }
    }
    return true;
}

// Reads rows numbered 0 to 7. The top and right rows end at the first missing number, while the
// left ones are collected from all eight numbers.
void ini_config::readToolbarRows(const std::string& iniPath) {
    open(iniPath.c_str(), "ICAD_TBPOS");
    bool topDone = false, rightDone = false;
    for (int i = 0; i < 8; ++i) {
        std::string v;
        if (!topDone) {
            if (storeText(*this, format1("TOP_ROW_%li", i).c_str(), v))
                topRows_.push_back(v);
            else
                topDone = true;
        }
        if (!rightDone) {
            if (storeText(*this, format1("RIGHT_ROW_%li", i).c_str(), v))
                rightRows_.push_back(v);
            else
                rightDone = true;
        }
        if (storeText(*this, format1("LEFT_ROW_%li", i).c_str(), v))
            leftRows_.push_back(v);
    }
}

// ---- process-wide ----

ini_config* ensureConfig() {
    // When the constructor throws, `theConfig` stays null, so the exception reaches the caller and
    // the next call reads everything again.
    if (!theConfig)
        theConfig = new ini_config();
    return theConfig;
}

void deleteConfig() {
    delete theConfig;
    // Set to null so that ensureConfig can build a new object and a second call has nothing to
    // delete.
    theConfig = nullptr;
}

namespace {
// Deletes the configuration at exit when the program entry did not.
struct ConfigAtExit {
    ~ConfigAtExit() { deleteConfig(); }
} configAtExit;
} // namespace

// This and the following functions read the configuration on first use, so each of them can throw
// configFileError.
int ConfigHostRelease() {
    return ensureConfig()->getHostRelease();
}
int ConfigHostKind() {
    return ensureConfig()->getHostKind();
}
std::uint32_t ConfigOwnKeyAccess() {
    return ensureConfig()->getOwnKeyAccess();
}
std::uint32_t ConfigAcadKeyAccess() {
    return ensureConfig()->getAcadKeyAccess();
}
bool ConfigInsertsUnitless() {
    return ensureConfig()->getInsertsUnitless();
}
std::string ConfigAcadSupportPath() {
    return ensureConfig()->getAcadSupportPath();
}
std::string ConfigAcadProfilesFolder() {
    return hostInternal::trimSeparators(ensureConfig()->getAcadRoamableFolder()) + "\\Support\\Profiles";
}
std::string ConfigAcadUserSupportFolder() {
    return hostInternal::trimSeparators(ensureConfig()->getAcadRoamableFolder()) + "\\Support";
}

void PreloadBrenzaDlls() {
    ini_config* cfg = ensureConfig();
    const std::string version = cfg->getBrenzaVersion();
    const std::string platform = "11x64";
    std::string shared = hostInternal::trimSeparators(
        plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonProgramFiles) + "\\Tessaro Shared\\Brenza\\");
    const std::string ge = "\\BrenzaGE_" + version + "_" + platform + ".dll";
    // The GE library alone decides the folder: if it is in the shared one, both Brenza libraries
    // are loaded from there, otherwise both come from the program's folder.
    std::string folder = !shared.empty() && plat::fs::exists(shared + ge) ? shared : cfg->programFolder();
    auto load = [](const std::string& windowsPath) {
        plat::loadModule(plat::fs::resolve(windowsPath).string());
    };
    load(folder + "\\BrenzaROOT_" + version + "_" + platform + ".dll");
    // This one comes from the CAD's own install folder and is loaded between the two others.
    load(cfg->acadInstallFolder() + "\\AcGe20.dll");
    load(folder + ge);
}
