#include "platform/fs/share.h"

#include "platform/fs/path.h"
#include "platform/os/os.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat::fs {
namespace {

// Marker bytes far beyond any real file size (locks there never touch data).
constexpr off_t kBase = off_t(1) << 62;
constexpr off_t kGuard = kBase;
constexpr off_t kHasRead = kBase + 1;
constexpr off_t kHasWrite = kBase + 2;
constexpr off_t kDeniesRead = kBase + 3;
constexpr off_t kDeniesWrite = kBase + 4;

int lockOp(int fd, int cmd, short type, off_t start, off_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    fl.l_pid = 0; // required for OFD locks
    int r = os::retry([&] { return ::fcntl(fd, cmd, &fl); });
    if (r == 0 && cmd == F_OFD_GETLK)
        return fl.l_type == F_UNLCK ? 0 : 1;
    return r;
}

// True when another open file description holds a lock in [start, start+len).
bool heldByOthers(int fd, off_t start, off_t len) {
    return lockOp(fd, F_OFD_GETLK, F_WRLCK, start, len) == 1;
}

// The guard serialises test-and-take between opens. It needs a writable
// descriptor; read-only opens of a file we may not write go without it.
bool takeGuard(int fd, bool writable) {
    if (!writable)
        return false;
    return lockOp(fd, F_OFD_SETLKW, F_WRLCK, kGuard, 1) == 0;
}
void dropGuard(int fd) {
    lockOp(fd, F_OFD_SETLK, F_UNLCK, kGuard, 1);
}

bool takeMarkers(int fd, unsigned access, unsigned share) {
    struct Mark {
        bool on;
        off_t at;
    } marks[] = {{(access & accessRead) != 0, kHasRead},
                 {(access & accessWrite) != 0, kHasWrite},
                 {(share & shareRead) == 0, kDeniesRead},
                 {(share & shareWrite) == 0, kDeniesWrite}};
    for (auto& m : marks)
        if (m.on && lockOp(fd, F_OFD_SETLK, F_RDLCK, m.at, 1) != 0)
            return false;
    return true;
}

bool violates(int fd, unsigned access, unsigned share) {
    if ((access & accessRead) && heldByOthers(fd, kDeniesRead, 1))
        return true;
    if ((access & accessWrite) && heldByOthers(fd, kDeniesWrite, 1))
        return true;
    if (!(share & shareRead) && heldByOthers(fd, kHasRead, 1))
        return true;
    if (!(share & shareWrite) && heldByOthers(fd, kHasWrite, 1))
        return true;
    return false;
}

// Opens for the lock dance: read-write when we may, else what access asks.
int openForLocks(const std::filesystem::path& p, unsigned access, bool create, bool& writable) {
    int flags = O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = ::open(p.c_str(), flags | O_RDWR, 0644);
    writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR) && !(access & accessWrite))
        fd = ::open(p.c_str(), flags | O_RDONLY, 0644);
    return fd;
}

} // namespace

ShareFile::~ShareFile() {
    close();
}

ShareFile::ShareFile(ShareFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)) {}

ShareFile& ShareFile::operator=(ShareFile&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = std::exchange(o.fd_, -1);
        path_ = std::move(o.path_);
    }
    return *this;
}

bool ShareFile::open(std::string_view path, unsigned access, unsigned share) {
    return openNative(resolve(path), access, share);
}

bool ShareFile::openNative(const std::filesystem::path& native, unsigned access, unsigned share) {
    close();
    // A holder that deleted the file between our open and our guard leaves
    // us an unlinked inode: open again, a bounded number of times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool writable = false;
        int fd = openForLocks(native, access, true, writable);
        if (fd < 0)
            return false;
        bool guarded = takeGuard(fd, writable);
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        if (violates(fd, access, share)) {
            ::close(fd); // releases the guard with the description
            errno = EBUSY;
            return false;
        }
        bool ok = takeMarkers(fd, access, share);
        int err = errno;
        if (guarded)
            dropGuard(fd);
        if (!ok) {
            ::close(fd);
            errno = err;
            return false;
        }
        fd_ = fd;
        path_ = native;
        return true;
    }
    errno = EBUSY;
    return false;
}

void ShareFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool ShareFile::closeAndDelete() {
    if (fd_ < 0)
        return false;
    lockOp(fd_, F_OFD_SETLKW, F_WRLCK, kGuard, 1); // fails on a read-only descriptor; then unguarded
    lockOp(fd_, F_OFD_SETLK, F_UNLCK, kHasRead, 4);
    bool held = heldByOthers(fd_, kHasRead, 4);
    bool deleted = !held && ::unlink(path_.c_str()) == 0;
    int err = held ? EBUSY : errno;
    close(); // releases the guard after the unlink
    if (!deleted)
        errno = err;
    return deleted;
}

bool isHeldOpen(const std::filesystem::path& native) {
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = heldByOthers(fd, kHasRead, 4);
    ::close(fd);
    return held;
}

bool deleteUnlessHeld(const std::filesystem::path& native) {
    bool writable = false;
    int fd = openForLocks(native, accessRead, false, writable);
    if (fd < 0) {
        // A file we cannot open (no read permission) has no ShareFile holder of ours.
        return ::unlink(native.c_str()) == 0;
    }
    takeGuard(fd, writable);
    if (heldByOthers(fd, kHasRead, 4)) {
        ::close(fd);
        errno = EBUSY;
        return false;
    }
    bool ok = ::unlink(native.c_str()) == 0;
    int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

} // namespace plat::fs
