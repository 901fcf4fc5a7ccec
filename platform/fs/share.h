#pragma once
#pragma GCC visibility push(default)
// Windows share modes emulated with open-file-description (OFD) locks, which
// conflict between processes and between separate opens inside one process,
// as Windows share modes do.
//
// An open states the access it wants (read, write) and what it lets other
// holders do (share read, share write). It fails with a sharing violation
// (errno EBUSY) when it wants an access that an existing holder does not
// share, or when it refuses an access that an existing holder has. Each open
// holds shared locks on marker bytes far beyond any real file size, one per
// access it has and one per access it denies, so other opens can test for
// them; a guard byte makes test-and-take one step. Only opens through
// ShareFile take part: a plain open() of the same file is not seen.
//
// Deleting a file held open by a ShareFile is refused (plat::fs::deleteFile and
// ShareFile::closeAndDelete), as Windows refuses without delete sharing.

#include <filesystem>
#include <string_view>

namespace plat::fs {

enum : unsigned {
    accessRead = 1,
    accessWrite = 2,
    shareRead = 1,
    shareWrite = 2,
};

class ShareFile {
  public:
    ShareFile() = default;
    ~ShareFile(); // closes
    ShareFile(ShareFile&& other) noexcept;
    ShareFile& operator=(ShareFile&& other) noexcept;
    ShareFile(const ShareFile&) = delete;
    ShareFile& operator=(const ShareFile&) = delete;

    // Opens (creating when missing, never truncating) the Windows-style path
    // with the given access and share bits. False with errno EBUSY on a
    // sharing violation, other errno values when the file cannot be opened.
    // Closes what this object had open first.
    bool open(std::string_view path, unsigned access, unsigned share);
    bool openNative(const std::filesystem::path& native, unsigned access, unsigned share);

    void close();
    // Closes, then deletes the file unless another holder still has it open
    // (then the file stays and the result is false).
    bool closeAndDelete();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// True when some ShareFile (in any process) holds the native file open.
bool isHeldOpen(const std::filesystem::path& native);
// Deletes the native file unless a ShareFile holds it open (then false, errno EBUSY).
bool deleteUnlessHeld(const std::filesystem::path& native);

} // namespace plat::fs

#pragma GCC visibility pop
