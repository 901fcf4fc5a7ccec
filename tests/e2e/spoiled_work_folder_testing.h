#pragma once
// The companion's work folder (%TEMP%\VXTMP of the test's runtime root) made
// unusable before the companion starts, in one of the ways a user's machine
// does it: an exchange file's name taken by a folder, the work folder a file,
// or a folder nobody may write into. As root a folder's mode does not stop a
// write, so there it is made immutable (chattr +i) and made mutable again
// when the test leaves.

#include "platform/fs/path.h"
#include "tests/e2e/cad_session_testing.h"

#include <filesystem>
#include <unistd.h>

namespace e2e {

enum class Spoil { none, dxfInFolder, dxfOutFolder, workFolderAFile, workFolderReadOnly };

class SpoiledWorkFolder {
  public:
    explicit SpoiledWorkFolder(Spoil spoil) : spoil_(spoil) {
        namespace fs = std::filesystem;
        switch (spoil) {
        case Spoil::none:
            break;
        case Spoil::dxfInFolder:
        case Spoil::dxfOutFolder:
            fs::create_directories(work_ / (spoil == Spoil::dxfInFolder ? "DXFIN.DXF" : "DXFOUTB.DXF") /
                                   "taken");
            fs::permissions(work_, fs::perms::owner_all);
            break;
        case Spoil::workFolderAFile:
            fs::create_directories(work_.parent_path());
            writeFile(work_, "not a folder");
            break;
        case Spoil::workFolderReadOnly:
            fs::create_directories(work_);
            fs::permissions(work_, fs::perms::owner_all);
            if (::geteuid() == 0)
                immutable_ = fs::exists(kChattr) && vxtest::runProgram({kChattr, "+i", work_.string()}) == 0;
            else
                fs::permissions(work_, fs::perms::owner_read | fs::perms::owner_exec);
            break;
        }
    }
    ~SpoiledWorkFolder() {
        if (immutable_)
            vxtest::runProgram({kChattr, "-i", work_.string()});
        if (spoil_ == Spoil::workFolderReadOnly)
            std::filesystem::permissions(work_, std::filesystem::perms::owner_all);
    }
    SpoiledWorkFolder(const SpoiledWorkFolder&) = delete;
    SpoiledWorkFolder& operator=(const SpoiledWorkFolder&) = delete;
    // False when the folder could not be made unwritable here.
    bool unwritable() const {
        if (spoil_ != Spoil::workFolderReadOnly)
            return true;
        const std::filesystem::path probe = work_ / "probe";
        if (::access(work_.c_str(), W_OK) != 0)
            return true;
        std::error_code ec;
        if (!std::filesystem::create_directory(probe, ec))
            return true;
        std::filesystem::remove(probe, ec);
        return false;
    }

  private:
    static constexpr const char* kChattr = "/usr/bin/chattr";
    Spoil spoil_;
    std::filesystem::path work_ =
        plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP");
    bool immutable_ = false;
};

} // namespace e2e
