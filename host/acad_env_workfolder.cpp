// The work folder of the DXF exchange files: chosen and prepared at start,
// cleaned of exchange files, removed at the end when this process made it.
#include "host/acad_env.h"

#include "dxf/exchange_files.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/cp1250.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

std::string workFolder;
bool workFolderCreated = false;

namespace {

// Exchange files deleted when the folder is prepared, and by DeleteExchangeFiles.
const char* const kStaleAtPrepare[] = {dxfInFileName, dxfTmpFileName, dxfOutTextFileName, dxfOutBinFileName};
const char* const kExchangeFiles[] = {dxfOutTextFileName, dxfInFileName, pointFileName, dxfOutBinFileName};

// A folder of ours that no one else can read or write: the exchange files
// carry the drawing and their names are fixed, so a shared folder would let
// another user read them or plant his own.
bool isPrivateFolder(const std::filesystem::path& native) {
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// TEMP, else TMP, as a code page 1250 text; empty when neither is set.
std::string tempVariable() {
    for (const char* name : {"TEMP", "TMP"})
        if (const char* v = std::getenv(name))
            return plat::text::utf8ToCp1250(v);
    return {};
}

void deleteIn(const std::string& folder, const char* name) {
    plat::fs::deleteFile(folder + "\\" + name);
}

} // namespace

void PrepareWorkFolder() {
    workFolderCreated = false;
    // The user's own temporary folder, as long as its path can go into a
    // command text (a blank would end the argument) and it is private.
    std::string temp = tempVariable();
    if (!temp.empty() && temp.find(' ') == std::string::npos && isPrivateFolder(plat::fs::resolve(temp))) {
        while (temp.size() > 1 && (temp.back() == '\\' || temp.back() == '/'))
            temp.pop_back();
        workFolder = temp;
        return;
    }

    // Else a folder of our own in the runtime root's temporary folder (which
    // is created private to the user).
    workFolder = plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP";
    std::filesystem::path native = plat::fs::resolve(workFolder);
    if (::mkdir(native.c_str(), 0700) == 0) {
        workFolderCreated = true;
    } else if (errno == EEXIST) {
        // Left by an earlier run: used, but not ours to remove at the end.
        struct stat st {};
        if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) != 0)
            ::chmod(native.c_str(), 0700);
    }
    // A folder that cannot be made is not fatal here: the exchanges report it.
    for (const char* name : kStaleAtPrepare)
        deleteIn(workFolder, name);
}

void DeleteExchangeFiles() {
    if (workFolder.empty())
        return;
    for (const char* name : kExchangeFiles)
        deleteIn(workFolder, name);
}

void RemoveWorkFolder() {
    if (!workFolderCreated || workFolder.empty())
        return;
    std::filesystem::path native = plat::fs::resolve(workFolder);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // Plain deletion without recursion: a folder inside stays (and keeps ours).
        if (it->symlink_status(ec).type() == std::filesystem::file_type::directory)
            continue;
        ::unlink(it->path().c_str());
    }
    ::rmdir(native.c_str());
    workFolderCreated = false;
}
