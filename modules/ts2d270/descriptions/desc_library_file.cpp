#include "modules/ts2d270/descriptions/desc_library_file.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/runtime/runtime.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

namespace ts2d270::library_file {

namespace {

// The byte the lock holds, past the end of any library (a library of the
// most items a read takes, each at its longest, stays below 100 MB).
constexpr off_t lockByte = off_t(1) << 30;
constexpr std::size_t markSize = 16;
// A record: the mark's place in 20 digits, the mark, the old library.
constexpr std::size_t recordHead = 20 + markSize;

LibraryStepHook& stepHook() {
    static LibraryStepHook hook;
    return hook;
}

bool inGroup(gid_t gid) {
    if (gid == ::getegid())
        return true;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(0, n), gid) != groups.begin() + std::max(0, n);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file's identity, which names its record.
std::string fileKey(const struct stat& st) {
    char key[48];
    std::snprintf(key, sizeof key, "%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return key;
}

std::filesystem::path inPlaceRecord(const struct stat& st) {
    return plat::runtimeDir("library/kept") / fileKey(st);
}

// A new end mark: a NUL byte (no reader takes the file for a whole library
// while it is there), then random bytes, which no edit puts there.
std::string newMark() {
    std::string mark(markSize, '\0');
    if (::getrandom(mark.data() + 1, markSize - 1, 0) != static_cast<ssize_t>(markSize - 1)) {
        auto t =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<unsigned long long>(::getpid()) << 40);
        for (std::size_t i = 1; i < markSize; ++i, t = t * 6364136223846793005ull + 1442695040888963407ull)
            mark[i] = static_cast<char>(t >> 56);
    }
    return mark;
}

// Where the mark of a save of `text` over `old` goes: past both, on a
// 16-byte boundary, so that it never straddles a page (a write of it is
// whole or not done at all when its writer is killed).
off_t markPlace(std::string_view old, std::string_view text) {
    return static_cast<off_t>((std::max(old.size(), text.size()) + markSize - 1) / markSize * markSize);
}

std::string recordText(off_t markAt, std::string_view mark, std::string_view old) {
    char place[24];
    std::snprintf(place, sizeof place, "%020llu", static_cast<unsigned long long>(markAt));
    return std::string(place) + std::string(mark) + std::string(old);
}

// Whether the file ends with `mark` at `markAt`: a write in place cut short.
bool endsWithMark(int fd, off_t markAt, std::string_view mark) {
    struct stat st;
    char tail[markSize];
    return ::fstat(fd, &st) == 0 && st.st_size == markAt + static_cast<off_t>(markSize) &&
           plat::os::preadExact(fd, tail, markSize, markAt) && std::string_view(tail, markSize) == mark;
}

// Writes `bytes` from the start of the file and cuts it to their length;
// what stood past them (the mark) goes with the cut, the last step.
bool writeAndCut(int fd, std::string_view bytes) {
    return plat::os::pwriteAll(fd, bytes, 0) && plat::os::retry([&] { return ::fdatasync(fd); }) == 0 &&
           plat::os::retry([&] { return ::ftruncate(fd, static_cast<off_t>(bytes.size())); }) == 0 &&
           plat::os::retry([&] { return ::fsync(fd); }) == 0;
}

// Removes a record for good: the removal reaches the disk before the save
// counts as done.
bool dropRecord(const std::filesystem::path& record) {
    std::error_code ec;
    std::filesystem::remove(record, ec);
    if (ec)
        return false;
    const int dir = plat::os::openFile(record.parent_path(), O_RDONLY | O_DIRECTORY);
    if (dir < 0)
        return false;
    const bool synced = plat::os::retry([&] { return ::fsync(dir); }) == 0;
    ::close(dir);
    return synced;
}

// Gives a new library the owner and group of the one it replaces (the new
// file is the writer's). Only an administrator may give a file to another
// user; the group at least stays where the user is in it.
bool giveOwner(int fd, const struct stat& before) {
    return ::fchown(fd, before.st_uid, before.st_gid) == 0 ||
           ::fchown(fd, static_cast<uid_t>(-1), before.st_gid) == 0;
}

// What the name names now. Opened, not looked up: an open asks a network
// file system's server for the name (close-to-open), where a look-up may
// answer from the client's cache and miss another machine's rename.
bool nameStill(const std::filesystem::path& target, struct stat& named) {
    const int fd = plat::os::openFile(target, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return errno == EACCES && ::stat(target.c_str(), &named) == 0;
    // The lock is the open file description's: this close leaves it held.
    const bool known = ::fstat(fd, &named) == 0;
    ::close(fd);
    return known;
}

// A folder all may write but where only a file's owner may replace it
// (sticky, as /tmp): another user's library there is written in place.
bool replaceRefused(const std::filesystem::path& target, const struct stat& file) {
    struct stat folder;
    const uid_t me = ::geteuid();
    return me != 0 && file.st_uid != me && ::stat(target.parent_path().c_str(), &folder) == 0 &&
           (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != me;
}

bool refusedFolder(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR;
}

} // namespace

void reach(LibraryStep step) {
    if (const LibraryStepHook& hook = stepHook())
        hook(step);
}

std::optional<std::filesystem::path> writeTarget(const std::string& path) {
    std::filesystem::path native = plat::fs::resolve(path);
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(native, ec)))
        return native;
    auto target = std::filesystem::canonical(native, ec);
    if (ec)
        return std::nullopt;
    return target;
}

bool userMayWrite(const struct stat& st) {
    if (st.st_uid == ::geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    if (inGroup(st.st_gid))
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

LibraryLock::Taken LibraryLock::take(const std::filesystem::path& target, plat::os::FileLock::Kind kind,
                                     bool create) {
    release();
    const bool write = kind == plat::os::FileLock::Kind::exclusive;
    // Each turn after the first follows a save that replaced the file meanwhile.
    for (int turn = 0; turn < 1000; ++turn) {
        bool made = false;
        int fd = plat::os::openFile(target, (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT && create) {
            fd = plat::os::openFile(target, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            // No folder either (renamed or removed meanwhile): nothing there to save into.
            if (fd < 0 && errno == ENOENT)
                return Taken::missing;
            if (fd < 0)
                return refusedFolder(errno) ? Taken::folderRefused : Taken::failed;
            made = true;
        }
        if (fd < 0)
            return errno == ENOENT                     ? Taken::missing
                   : errno == EISDIR                   ? Taken::notFile
                   : errno == EACCES || errno == EPERM ? Taken::notWritable
                   : errno == EROFS                    ? Taken::folderRefused
                                                       : Taken::failed;
        struct stat held, named;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return Taken::notFile;
        }
        if (!lock_.lock(fd, kind, lockByte, 1)) {
            ::close(fd);
            return Taken::failed;
        }
        // Still the file of that name, and still there: else another save
        // replaced or removed it while this one waited.
        if (!nameStill(target, named) || !sameFile(held, named) || ::fstat(fd, &st_) != 0) {
            lock_.release();
            ::close(fd);
            continue;
        }
        fd_ = fd;
        created_ = made;
        exclusive_ = write;
        return Taken::held;
    }
    return Taken::failed;
}

void LibraryLock::release() {
    lock_.release();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    created_ = false;
    exclusive_ = false;
}

void LibraryLock::dropCreated(const std::filesystem::path& target) {
    struct stat now, named;
    if (created_ && ::fstat(fd_, &now) == 0 && now.st_size == 0 && ::stat(target.c_str(), &named) == 0 &&
        sameFile(now, named))
        ::unlink(target.c_str());
    created_ = false;
}

std::optional<std::string> LibraryLock::read() const {
    std::string bytes;
    if (fd_ < 0 || !plat::os::preadAll(fd_, bytes, 0))
        return std::nullopt;
    return bytes;
}

bool hasCutSaveRecord(const struct stat& st) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(inPlaceRecord(st), ec));
}

bool restoreCutSave(const LibraryLock& lock) {
    if (!hasCutSaveRecord(lock.st()))
        return true;
    if (!lock.exclusive())
        return false;
    const auto record = inPlaceRecord(lock.st());
    const auto kept = plat::fs::readNativeFile(record);
    if (!kept)
        return false;
    const auto markAt = kept->size() >= recordHead
                            ? plat::text::parseInteger(std::string_view(*kept).substr(0, 20), 0, INT64_MAX)
                            : std::nullopt;
    if (markAt) {
        const std::string_view mark = std::string_view(*kept).substr(20, markSize);
        const std::string_view old = std::string_view(*kept).substr(recordHead);
        // Cut short: the old library back (the mark stays until the cut, so
        // an undo cut short is found again).
        if (endsWithMark(lock.fd(), static_cast<off_t>(*markAt), mark) && !writeAndCut(lock.fd(), old))
            return false;
    }
    return dropRecord(record);
}

LibrarySave replaceLibrary(const std::filesystem::path& target, std::string_view old, std::string_view text,
                           const LibraryLock& lock) {
    const struct stat& before = lock.st();
    if (!lock.created() && (before.st_nlink > 1 || replaceRefused(target, before))) {
        const auto record = inPlaceRecord(before);
        const std::string mark = newMark();
        const off_t markAt = markPlace(old, text);
        if (!plat::fs::writeNativeFileAtomic(record, recordText(markAt, mark, old)))
            return LibrarySave::failed;
        reach(LibraryStep::beforeReplace);
        // The mark on the disk before any new byte.
        const bool written = plat::os::pwriteAll(lock.fd(), mark, markAt) &&
                             plat::os::retry([&] { return ::fdatasync(lock.fd()); }) == 0 &&
                             writeAndCut(lock.fd(), text);
        if (!written) {
            restoreCutSave(lock);
            return LibrarySave::failed;
        }
        return dropRecord(record) ? LibrarySave::saved : LibrarySave::failed;
    }
    plat::fs::AtomicFile out;
    if (!out.open(target))
        return refusedFolder(errno) ? LibrarySave::folderRefused : LibrarySave::failed;
    if (!out.write(text))
        return LibrarySave::failed;
    // Given before the rename: after it another save may hold the new file.
    if (!lock.created())
        giveOwner(out.fd(), before);
    reach(LibraryStep::beforeReplace);
    return out.commit() ? LibrarySave::saved : LibrarySave::failed;
}

} // namespace ts2d270::library_file

namespace ts2d270 {

void setLibraryStepHook(LibraryStepHook hook) {
    library_file::stepHook() = std::move(hook);
}

} // namespace ts2d270
