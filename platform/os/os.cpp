/*
 * Wraps POSIX file calls so that callers get whole transfers and a plain success or failure. Reads
 * and writes loop over partial results, except appendRecord(), which depends on a single write.
 * FileLock holds a lock tied to an open file description, either on a file it opened itself or on
 * a descriptor lent by the caller, and owned_ decides whether release() closes or only unlocks.
 */
#include "platform/os/os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat::os {

// O_CLOEXEC is added for every caller: a descriptor inherited by an executed program would keep
// the description, and with it a lock, alive.
int openFile(const std::filesystem::path& file, int flags, mode_t mode) {
    return retry([&] { return ::open(file.c_str(), flags | O_CLOEXEC, mode); });
}

// Appends to out and does not clear it, so after a failure it still holds what was read before.
bool readAll(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        ssize_t n = retry([&] { return ::read(fd, buf, sizeof buf); });
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

// Passes its own offset on each round, so the position of the descriptor does not move. A file of
// 70000 bytes is asked for at 0 and, after a full first block, at 65536.
bool preadAll(int fd, std::string& out, off_t offset) {
    char buf[65536];
    for (;;) {
        ssize_t n = retry([&] { return ::pread(fd, buf, sizeof buf, offset); });
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, static_cast<size_t>(n));
        offset += n;
    }
}

// On failure the start of buf may already be overwritten. Asking for 0 bytes succeeds without a
// read.
bool preadExact(int fd, void* buf, size_t n, off_t offset) {
    auto* at = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = retry([&] { return ::pread(fd, at, n, offset); });
        if (r <= 0)
            return false; // an error, or the end of the file before n bytes
        at += r;
        n -= static_cast<size_t>(r);
        offset += r;
    }
    return true;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = retry([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (n < 0)
            return false;
        // A write may take only part of the bytes; the rest goes out in the next round.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool appendRecord(const std::filesystem::path& file, std::string_view line) {
    int fd = openFile(file, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0)
        return false;
    // With O_APPEND, one write finds the end and adds the line in one step, so records of several
    // processes do not overwrite each other. A loop could let another record in between, so a
    // short write counts as failure.
    bool ok =
        retry([&] { return ::write(fd, line.data(), line.size()); }) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return ok;
}

// Overwrites from offset on but never shortens the file, so a caller replacing longer content has
// to truncate it first.
bool pwriteAll(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        ssize_t n = retry([&] { return ::pwrite(fd, bytes.data(), bytes.size(), offset); });
        if (n < 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
        offset += n;
    }
    return true;
}

std::optional<std::string> readFile(const std::filesystem::path& file, size_t maxBytes) {
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
    int fd = openFile(file, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    std::optional<std::string> out;
    // Kept aside because close() may change errno before the caller sees it.
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
    } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        err = EFBIG; // refused before a byte is read
    } else {
        out.emplace();
        // A size of 0 does not skip the read, since some special files report 0 and still have
        // content.
        if (st.st_size > 0)
            out->reserve(static_cast<size_t>(st.st_size));
        if (!readAll(fd, *out)) {
            err = errno;
            out.reset();
        } else if (out->size() > maxBytes) {
            err = EFBIG; // grew while it was read
            out.reset();
        }
    }
    ::close(fd);
    if (!out)
        errno = err;
    return out;
}

// ---- FileLock ----

FileLock::~FileLock() {
    release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // Moving an object onto itself would otherwise release the lock it should keep.
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

bool FileLock::open(const std::filesystem::path& file, Kind kind) {
    release();
    int fd = openFile(file, O_RDWR | O_CREAT);
    if (fd < 0)
        return false;
    if (!lock(fd, kind)) {
        int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    // Must follow lock(), which sets owned_ to false; without this line release() would unlock but
    // leave the descriptor open.
    owned_ = true;
    return true;
}

// Waits until the range is free; a length of 0 reaches to the end of the file, however far it
// grows. The descriptor stays the caller's and must remain open while the lock is held. Separate
// opens conflict even within one process.
bool FileLock::lock(int fd, Kind kind, off_t start, off_t length) {
    release();
    struct flock fl {};
    fl.l_type = kind == Kind::exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (retry([&] { return ::fcntl(fd, F_OFD_SETLKW, &fl); }) != 0)
        return false;
    fd_ = fd;
    owned_ = false;
    return true;
}

void FileLock::release() {
    if (fd_ < 0)
        return;
    if (owned_) {
        ::close(fd_); // closing the last descriptor of the description releases its lock
    } else {
        // Start and length stay 0, which covers the whole file whichever range lock() took.
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        ::fcntl(fd_, F_OFD_SETLK, &fl);
    }
    fd_ = -1;
    owned_ = false;
}

} // namespace plat::os
