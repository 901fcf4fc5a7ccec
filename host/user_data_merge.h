#pragma once
// The per-user data merge at start (installations with per-user profiles):
// the user's copy of the data is refreshed from the common data folder by
// list-driven deletes and copies, the CAD's product profile folder is filled,
// the CAD's secure loading is switched off for that profile, the data of an
// older installation is imported once, the plot styles are copied and what was
// copied is recorded for the uninstaller.

#include "platform/window/window.h"

#include <string>
#include <vector>

// The list-driven copier.
class tscpyfiles {
  public:
    tscpyfiles() = default;
    virtual ~tscpyfiles() = default;

    // The control that shows the name of each copied file (its parent is shown
    // at the first copied file); 0 for none.
    void setProgressWindow(plat::HWND window);
    // Copies every pattern of the list file (no list, or one that cannot be
    // read: "*.*") from `source` to `target`; the target folders of copied files are recorded.
    void copy(const std::string& source, const std::string& target, const std::string& listFile,
              bool overwrite);
    void readList(const std::string& listFile);
    // Copies what one pattern ("name", "*.dat", "DAT\*.dat", a folder) matches; the number of files copied.
    int copyPattern(const std::string& source, const std::string& target, const std::string& pattern,
                    bool overwrite);
    static bool ensureFolder(std::string folder);
    void recordFolder(const std::string& folder);
    // Appends "3,<folder>\n" for every recorded folder.
    void writeLog(const std::string& logFile) const;

    // Deletes, below `target`, what the delete list `base`\`listName` names. Entries that
    // are not plain relative paths inside the target (".", "..", absolute ones) are refused.
    static void deleteListed(const std::string& base, const std::string& listName, const std::string& target);
    // A file, or a folder with everything below it.
    static bool deleteTree(const std::string& path);

    const std::vector<std::string>& patterns() const { return patterns_; }
    const std::vector<std::string>& records() const { return records_; }

  private:
    plat::HWND progress_ = 0;
    bool shown_ = false;
    std::vector<std::string> patterns_;
    std::vector<std::string> records_;
};

// What the merge works on (from the configuration in the program).
struct UserDataMergeFolders {
    std::string common;          // C: GetProfilePath(1), trailing separators cut
    std::string user;            // U: GetProfilePath(0), trailing separators cut
    std::string roamableRoot;    // the CAD's RoamableRootFolder
    std::string profileName;     // the CAD profile of the product
    std::string acadRegPath;     // the CAD's key (HKEY_CURRENT_USER)
    std::string acadRegPathUser; // the CAD's per-user key
    std::string userDataPath;    // the configuration's per-user data folder
    std::uint32_t acadKeyView = 0, ownKeyView = 0;
};

// Sets "SECURELOAD" to "0" in that key below HKEY_CURRENT_USER (when it opens).
void DisableSecureLoad(const std::string& key);
// Registers the uninstall helper for the per-user data folder (nothing when
// the common folder's path holds no "tessaro").
void RegisterUninstallHelper(const UserDataMergeFolders& folders);
// The whole merge.
void MergeUserData(const UserDataMergeFolders& folders);
// The merge with the folders of the configuration (what the start runs).
void MergeUserDataFromConfig();
