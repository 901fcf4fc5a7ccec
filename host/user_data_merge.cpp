#include "host/user_data_merge.h"

#include "host/acad_env.h"
#include "host/config.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/internal.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

bool separator(char c) {
    return c == '\\' || c == '/';
}

std::string trimmed(std::string_view s, std::string_view chars) {
    std::size_t b = s.find_first_not_of(chars);
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(chars);
    return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    auto text = plat::fs::readFile(file);
    if (!text)
        return out;
    std::string line;
    for (char c : *text) {
        if (c == '\n' || c == '\r') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

// A delete-list entry stays inside its folder: no drive, no "." or ".."
// component, and no link on the way that leads out of it.
bool insideFolder(const std::string& folder, const std::string& entry) {
    if (entry.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= entry.size()) {
        std::size_t end = entry.find_first_of("\\/", start);
        std::string part = entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::error_code ec;
    fs::path base = fs::weakly_canonical(plat::fs::resolve(folder), ec);
    fs::path parent = fs::weakly_canonical(plat::fs::resolve(folder + "\\" + entry).parent_path(), ec);
    if (ec)
        return false;
    auto [b, p] = std::mismatch(base.begin(), base.end(), parent.begin(), parent.end());
    return b == base.end();
}

} // namespace

void tscpyfiles::setProgressWindow(plat::HWND window) {
    progress_ = window;
    shown_ = false;
}

void tscpyfiles::readList(const std::string& listFile) {
    patterns_.clear();
    if (listFile.empty() || !plat::fs::isFile(listFile)) {
        patterns_.push_back("*.*");
        return;
    }
    for (const std::string& line : lines(listFile)) {
        std::string entry = trimmed(line.substr(0, line.find(';')), " \t");
        if (!entry.empty())
            patterns_.push_back(entry);
    }
}

void tscpyfiles::copy(const std::string& source, const std::string& target, const std::string& listFile,
                      bool overwrite) {
    patterns_.clear();
    records_.clear();
    readList(listFile);
    std::string from = hostInternal::trimSeparators(source) + "/",
                to = hostInternal::trimSeparators(target) + "/";
    for (const std::string& pattern : patterns_)
        copyPattern(from, to, pattern, overwrite);
    progress_ = 0;
}

int tscpyfiles::copyPattern(const std::string& source, const std::string& target, const std::string& pattern,
                            bool overwrite) {
    // The folder names of the pattern (before its last separator) and its mask.
    std::size_t last = pattern.find_last_of("\\/");
    std::string folderPart = last == std::string::npos ? "" : pattern.substr(0, last + 1);
    int copied = 0;
    bool targetReady = false;
    std::string targetFolder;
    plat::fs::FileFinder finder(source + pattern);
    plat::fs::FindData entry;
    for (bool more = finder.first(entry); more; more = finder.next(entry)) {
        if (entry.directory) {
            // A folder goes as a whole, under the same folder names as in the source.
            copied += copyPattern(source + folderPart + entry.name + "\\",
                                  target + folderPart + entry.name + "/", "*.*", overwrite);
            continue;
        }
        if (!targetReady) {
            targetFolder = target;
            bool ok = true;
            if (folderPart.empty()) {
                ok = ensureFolder(targetFolder);
            } else {
                std::size_t start = 0;
                while (ok && start < folderPart.size()) {
                    std::size_t end = folderPart.find_first_of("\\/", start);
                    std::string name = folderPart.substr(start, end - start);
                    start = end + 1;
                    if (name.empty())
                        continue;
                    targetFolder += name;
                    ok = ensureFolder(targetFolder);
                    targetFolder += "/";
                }
            }
            if (!ok)
                return copied; // the pattern ends here
            targetReady = true;
        }
        if (!plat::fs::copyFile(source + folderPart + entry.name, targetFolder + entry.name, !overwrite))
            continue;
        ++copied;
        if (progress_) {
            if (!shown_) {
                shown_ = true;
                plat::showWindow(plat::getParent(progress_), plat::SW_SHOWNORMAL);
                plat::MSG msg;
                while (plat::peekMessage(msg))
                    plat::dispatchMessage(msg);
            }
            plat::setWindowText(progress_, entry.name);
        }
        recordFolder(targetFolder);
    }
    return copied;
}

bool tscpyfiles::ensureFolder(std::string folder) {
    folder = hostInternal::trimSeparators(folder);
    if (plat::fs::createDirectory(folder) || plat::fs::isDirectory(folder))
        return true;
    std::size_t at = folder.find_last_of("\\/");
    if (at == std::string::npos || at == 0)
        return false;
    if (!ensureFolder(folder.substr(0, at)))
        return false;
    return plat::fs::createDirectory(folder) || plat::fs::isDirectory(folder);
}

void tscpyfiles::recordFolder(const std::string& folder) {
    std::string f = plat::fs::foldCase(folder);
    for (std::string& r : records_) {
        std::string e = plat::fs::foldCase(r);
        if (f == e || f.find(e) != std::string::npos)
            return;
        if (e.find(f) != std::string::npos) {
            r = folder;
            return;
        }
    }
    records_.push_back(folder);
}

void tscpyfiles::writeLog(const std::string& logFile) const {
    std::ofstream out(plat::fs::resolve(logFile), std::ios::binary | std::ios::app);
    for (const std::string& r : records_)
        out << "3," << r << "\n";
}

void tscpyfiles::deleteListed(const std::string& base, const std::string& listName,
                              const std::string& target) {
    std::string list = hostInternal::trimSeparators(base) + "\\" + listName;
    std::string folder = hostInternal::trimSeparators(target);
    if (!plat::fs::isFile(list))
        return;
    for (const std::string& line : lines(list)) {
        std::string entry = trimmed(line, "\\/ \t");
        if (entry.empty())
            continue;
        if (!insideFolder(folder, entry)) {
            LogEvent(theEventLog, 2, 1, 41, logText, "delete list %0: entry outside its folder refused: %1",
                     logText, listName.c_str(), logText, entry.c_str(), logEnd);
            continue;
        }
        deleteTree(folder + "\\" + entry);
    }
}

bool tscpyfiles::deleteTree(const std::string& path) {
    plat::fs::setReadOnly(path, false);
    if (plat::fs::deleteFile(path))
        return true;
    if (!plat::fs::isDirectory(path))
        return false;
    plat::fs::FileFinder finder(path + "\\*");
    plat::fs::FindData entry;
    for (bool more = finder.first(entry); more; more = finder.next(entry))
        deleteTree(path + "\\" + entry.name);
    return plat::fs::removeDirectory(path);
}

void DisableSecureLoad(const std::string& key) {
    plat::reg::Key k;
    if (plat::reg::Key::open(plat::reg::Hive::CurrentUser, key, plat::reg::keyAllAccess, k) !=
        plat::reg::errorSuccess)
        return;
    k.setString("SECURELOAD", std::string("0", 2));
    // Loading of unsigned code by the CAD is switched off for this profile: leave a trace of it.
    LogEvent(theEventLog, 3, 1, 42, logText, "SECURELOAD 0 set for %0", logText, key.c_str(), logEnd);
}

void RegisterUninstallHelper(const UserDataMergeFolders& f) {
    std::string lower = plat::fs::foldCase(f.common.substr(0, 515));
    std::size_t at = lower.find("tessaro");
    if (at == std::string::npos)
        return;
    std::string helper = f.common.substr(0, at + 7) + "\\TSUnInstallEx.exe";

    std::string data = f.userDataPath;
    std::string appData = plat::fs::shellFolderPath(plat::fs::ShellFolder::AppData);
    if (!appData.empty() && plat::fs::foldCase(data.substr(0, appData.size())) == plat::fs::foldCase(appData))
        data = data.substr(appData.size());
    std::size_t v = data.find("VORNEX");
    std::string n = v == std::string::npos ? "" : data.substr(v);
    std::string valueName = n, argument = n;
    std::replace(valueName.begin(), valueName.end(), '\\', '_');
    std::replace(valueName.begin(), valueName.end(), '/', '_');
    std::replace(argument.begin(), argument.end(), '/', '\\');

    plat::reg::Key run;
    if (plat::reg::Key::open(plat::reg::Hive::CurrentUser,
                             "Software\\Microsoft\\Windows\\CurrentVersion\\Run", plat::reg::keyAllAccess,
                             run) == plat::reg::errorSuccess)
        run.setString("TSUNINSTALLEX", helper + std::string(1, '\0'));
    plat::reg::Key un;
    if (plat::reg::Key::create(plat::reg::Hive::CurrentUser, "Software\\Tessaro\\UninstallEx",
                               plat::reg::keyAllAccess | f.ownKeyView, un) == plat::reg::errorSuccess)
        un.setString(valueName,
                     "-r \"" + argument + "\" -p \"" + argument + "\" -y -b" + std::string(1, '\0'));
}

namespace {

// The hidden wait window with its text control 1003, shown at the first copied file.
plat::LRESULT waitProc(plat::HWND w, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp) {
    return plat::defWindowProc(w, msg, wp, lp);
}

// Writes a one-line or two-line list file.
void writeList(const std::string& path, const std::string& text) {
    std::ofstream(plat::fs::resolve(path), std::ios::binary | std::ios::trunc) << text;
}

} // namespace

void MergeUserData(const UserDataMergeFolders& f) {
    const std::string c = hostInternal::trimSeparators(f.common), u = hostInternal::trimSeparators(f.user);
    plat::WNDCLASS cls;
    cls.className = "VxMergeWait";
    cls.proc = waitProc;
    plat::registerClass(cls);
    plat::HWND wait = plat::createWindowEx(0, "VxMergeWait", "", 0, 0, 0, 300, 80, 0);
    plat::HWND progress =
        wait ? plat::createWindowEx(0, "VxMergeWait", "", plat::WS_CHILD, 10, 10, 280, 20, wait, 1003) : 0;
    tscpyfiles copier;
    tscpyfiles::deleteListed(c, "COPY2DSP.LST", u);
    tscpyfiles::deleteListed(c, "COPYTZBSP.LST", u);
    if (wait)
        copier.setProgressWindow(progress);
    copier.copy(c, u, c + "\\COPY.LST", false);
    copier.writeLog(u + "\\TSUnInstall.log");
    RegisterUninstallHelper(f);

    std::string profiles =
        hostInternal::trimSeparators(hostInternal::trimSeparators(f.roamableRoot) + "\\Support\\Profiles");
    copier.copy(c + "\\AutoCAD\\%Profile%", profiles + "\\" + f.profileName, "", true);
    copier.writeLog(u + "\\TSUnInstall.log");
    DisableSecureLoad(f.acadRegPathUser + "\\Profiles\\" + f.profileName + "\\Variables");

    char buffer[4096] = {};
    ReadRegValue(RegHive::CurrentUser, (f.acadRegPath + "\\Profiles\\" + f.profileName + "\\General").c_str(),
                 "PrinterStyleSheetDir", buffer, f.acadKeyView);
    std::string plotStyles = buffer;
    while (!plotStyles.empty() && (separator(plotStyles.back()) || plotStyles.back() == ' '))
        plotStyles.pop_back();

    auto flag = [](const std::string& folder, const char* key, const char* def) {
        auto v = plat::ini::readValue(folder + "\\TSInstallInfo.ini", "TSInstall", key);
        return v ? v->substr(0, 259) : std::string(def);
    };
    std::string oldData = flag(c, "MergeOldDatUser", "");
    std::string isDataMerge = flag(u, "IsDataMerge", "1"), isMenuMerge = flag(u, "IsMenuMerge", "0");
    if (!oldData.empty()) {
        std::string o = oldData;
        if (separator(o.front()))
            o = hostInternal::trimSeparators(
                    plat::fs::shellFolderPath(plat::fs::ShellFolder::AppData).substr(0, 259)) +
                "\\Tessaro" + o;
        o = hostInternal::trimSeparators(o);
        if (isDataMerge == "1") {
            std::string list = o + "\\COPYDATBAK.LST";
            writeList(list, isMenuMerge == "1" ? "Dat\nMenu\n" : "Dat\n");
            copier.copy(o, u, list, true);
            plat::fs::deleteFile(list);
            plat::ini::writeString(u + "\\TSInstallInfo.ini", "TSInstall", "IsDataMerge", "0");
            plat::fs::copyFile(c + "\\DAT\\Library.ini", u + "\\DAT\\Library.ini", false);
            plat::fs::copyFile(c + "\\DAT\\LayerMap.cfg", u + "\\DAT\\LayerMap.cfg", false);
        }
    }
    if (!plotStyles.empty()) {
        std::string list = c + "\\TmpCopyPlotStyles.lst";
        writeList(list, "*.*\n");
        copier.copy(c + "\\PlotStyles", plotStyles, list, false);
        plat::fs::deleteFile(list);
    }
    if (wait)
        plat::destroyWindow(wait);
}

void MergeUserDataFromConfig() {
    const ini_config* config = ensureConfig();
    UserDataMergeFolders f;
    char buffer[1024] = {};
    GetProfilePath(1, buffer, 260);
    f.common = buffer;
    GetProfilePath(0, buffer, 260);
    f.user = buffer;
    f.roamableRoot = config->getAcadRoamableFolder();
    f.profileName = config->getProfileName();
    f.acadRegPath = config->getAcadRegPath();
    f.acadRegPathUser = config->getAcadRegPathUser();
    f.userDataPath = config->getUserDataPath();
    f.acadKeyView = config->getAcadKeyAccess();
    f.ownKeyView = config->getOwnKeyAccess();
    MergeUserData(f);
}
