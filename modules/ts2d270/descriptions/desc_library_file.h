#pragma once
// The description library's file on disk, for the library's reads and saves
// (desc_library.cpp): the file a save writes, the lock every writer of that
// file holds whoever runs it, and the replace, whole or in place.
//
// The lock is an open-file-description lock (fcntl) of one byte of the
// library file itself, at 1 GiB, past the end of any library. Every save and
// merge holds it exclusive from its read of the file as it stands to its
// replace, through whichever name and whoever runs it; a dialog's read for a
// change holds it while it reads. It belongs to the kernel (on a network file
// system, to the server: the module's README), so it ends with the process
// that held it: a killed writer never blocks the next. Being past the end, it
// keeps no reader out where a server enforces byte-range locks. A save
// replaces the file by a rename, so a lock holds only while the name still
// names the file locked: after its wait the locker checks that and otherwise
// locks the file the name now names. A missing library is first made as an
// empty file (O_EXCL) and locked, so that two saves that both found none do
// not both make it; one that then writes nothing takes it away again.
//
// The replace is a new file beside the library renamed over it (the folder
// must take a new file; the library's owner, group and mode kept), or, for a
// file of more than one name (hard links), a write in place so that every
// name reads the new library. A save in place keeps a record of the old
// library in the runtime root, found by the file's identity through any of
// its names, and an end mark: 16 bytes (a NUL, then random ones) written past
// the end of both libraries before the new bytes, and cut off with the old
// bytes' tail once they are whole. A file that ends with its record's mark
// there is a save (or the undo of one) cut short: the next read or save of
// it puts the old library back. A file without it was written whole, or was
// changed since by other means (its bytes alone could not tell a write cut at
// some byte from an edit that ends there), and stays as it is; the record
// goes either way. Another user cannot see the record: to his reads the
// mark's NUL makes such a file damaged, so it is not written over.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "platform/os/os.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace ts2d270::library_file {

// The file a save of `path` writes: the file a link names (a chain of links
// followed to its end), so that the link stays and its file is written; none
// for a link that names no file.
std::optional<std::filesystem::path> writeTarget(const std::string& path);

// Whether the user may write the file by its owner and mode, as for any user
// (an administrator's power over every file does not make another's library
// his to replace).
bool userMayWrite(const struct stat& st);

// The lock of one library file (above).
class LibraryLock {
  public:
    enum class Taken {
        held,
        missing,       // no file, and none made
        folderRefused, // none, and its folder takes no new file (or is on a read-only file system)
        notFile,       // a folder, a FIFO, a device
        notWritable,   // an exclusive lock asked of a file the user may not open for writing
        failed,
    };
    LibraryLock() = default;
    ~LibraryLock() { release(); }
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    // Opens `target` and waits for its lock: exclusive (opened for writing)
    // or shared. `create`: a missing file is made empty first (`created`).
    Taken take(const std::filesystem::path& target, plat::os::FileLock::Kind kind, bool create);
    void release();

    int fd() const { return fd_; }
    bool exclusive() const { return exclusive_; }
    // The file as it stood when the lock was taken.
    const struct stat& st() const { return st_; }
    // The file was missing and this lock made it (empty).
    bool created() const { return created_; }
    // The file it made, taken away again while still empty (nothing was written).
    void dropCreated(const std::filesystem::path& target);
    // The file's bytes, read through the locked descriptor.
    std::optional<std::string> read() const;

  private:
    int fd_ = -1;
    plat::os::FileLock lock_;
    struct stat st_ {};
    bool created_ = false;
    bool exclusive_ = false;
};

// Whether this user's runtime root keeps a record of a save in place of the file.
bool hasCutSaveRecord(const struct stat& st);
// Puts back the library as it stood before a save in place of it that was
// cut short, and drops the record; true when no record of the file is left.
// Under the lock taken exclusive.
bool restoreCutSave(const LibraryLock& lock);

// Replaces the locked library `old` with `text` (above): saved, or
// folderRefused / failed with the library as it was.
LibrarySave replaceLibrary(const std::filesystem::path& target, std::string_view old, std::string_view text,
                           const LibraryLock& lock);

// A step another session's steps may come between (setLibraryStepHook).
void reach(LibraryStep step);

} // namespace ts2d270::library_file
